// Integer parsing and printing, byte swaps and 64-bit arithmetic.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "kernel/bridge.h"
#include "kernel/rtl_numbers.h"
#include "support/guest_fixture.h"
#include "support/guest_suite.h"
#include "bridge_fixture.h"

namespace VAVODO_TEST_FILE {

// Drives the number routines through their bridges, mostly from tables of cases. Text, records and
// result slots live in guest memory, and many outputs are first filled with a marker so that a
// missing or stray write shows. kParseCases feeds both the byte parser and the wide parser, which
// must agree except on two whitespace characters. 64-bit arguments go in as two words, low half
// first, and 64-bit results come back with the low half in g_eax and the high half in g_edx.
const uint32_t kArgs = 0x00180000;
const uint32_t kText = 0x00200000;
const uint32_t kValue = 0x00210000;
const uint32_t kStr = 0x00220000;
const uint32_t kBuf = 0x00230000;

class RtlNumbers : public vavodo_test::GuestMemorySuite {
protected:
    // 0x40000 bytes from kText reach through kValue and kStr to 0x10000 bytes past kBuf, so one
    // fill clears the four areas.
    void SetUp() override { vavodo_fill(kText, 0, 0x40000); }

    uint32_t call(void (*bridge)(), std::initializer_list<uint32_t> args) {
        return vavodo_test::call_at(kArgs, bridge, args);
    }
    // Copies exactly n bytes and looks for no terminator, so it also suits output that has none.
    static std::string bytes(uint32_t at, uint32_t n) {
        std::string s(n, '\0');
        vavodo_copy_out(s.data(), at, n);
        return s;
    }

    vavodo_test::GuestThread thread_;
};

struct ParseCase {
    const char* text;
    uint32_t base;
    uint32_t status;
    uint32_t value;
};

// Base 0 picks the base from the prefix: "017" is octal, 1 * 8 + 7 = 15, while "19" is decimal.
// Parsing stops at the first character that is not a digit of the base, so "12" in base 3 is 1 * 3
// + 2 = 5 and "1012" in base 2 is 5. Text without digits succeeds with 0. A magnitude of 2^32 or
// more reports overflow and still stores 0xFFFFFFFF, whatever the sign.
const ParseCase kParseCases[] = {
    {"123", 10, 0, 123},
    {" -0x1A", 0, 0, uint32_t(-26)},
    {"0x1A", 0, 0, 26},
    {"0X1a", 0, 0, 26},
    {"017", 0, 0, 15},
    {"19", 0, 0, 19},
    {"+42abc", 10, 0, 42},
    {"ff", 16, 0, 255},
    {"FFFFFFFF", 16, 0, 0xFFFFFFFF},
    {"4294967295", 10, 0, 0xFFFFFFFF},
    {"4294967296", 10, XSTATUS_INTEGER_OVERFLOW, 0xFFFFFFFF},
    {"-4294967296", 10, XSTATUS_INTEGER_OVERFLOW, 0xFFFFFFFF},
    {"100000000", 16, XSTATUS_INTEGER_OVERFLOW, 0xFFFFFFFF},
    {"1012", 2, 0, 5},
    {"z", 36 - 20, 0, 0},
    {"\t\n\v\f\r 7", 10, 0, 7},
    {"", 10, 0, 0},
    {"-", 10, 0, 0},
    {"0x", 16, 0, 0},
    {"12", 3, 0, 5},
    {"9", 8, 0, 0},
};

TEST_F(RtlNumbers, CharToInteger) {
    for (const ParseCase& c : kParseCases) {
        // The terminator is copied too, otherwise the tail of a longer earlier case would be
        // parsed as more digits.
        vavodo_copy_in(kText, c.text, uint32_t(strlen(c.text) + 1));
        wr32(kValue, 0xDEADBEEF);
        EXPECT_EQ(call(bridge_RtlCharToInteger, {kText, c.base, kValue}), c.status) << c.text;
        EXPECT_EQ(rd32(kValue), c.value) << c.text << " base " << c.base;
    }
}

TEST_F(RtlNumbers, CharToIntegerBadArguments) {
    vavodo_copy_in(kText, "12", 3);
    // An unsupported base is refused before the result is written, so the marker has to survive.
    for (uint32_t base : {1u, 17u, 36u, 0xFFFFFFFFu}) {
        wr32(kValue, 0xDEADBEEF);
        EXPECT_EQ(call(bridge_RtlCharToInteger, {kText, base, kValue}), XSTATUS_INVALID_PARAMETER) << base;
        EXPECT_EQ(rd32(kValue), 0xDEADBEEFu);
    }
    EXPECT_EQ(call(bridge_RtlCharToInteger, {kText, 10, 0}), XSTATUS_INVALID_PARAMETER);
    // A four-byte result at 0xFFFFFFFE would run past the top of the 32-bit address space.
    EXPECT_EQ(call(bridge_RtlCharToInteger, {kText, 10, 0xFFFFFFFE}), XSTATUS_INVALID_PARAMETER);
    wr32(kValue, 0xDEADBEEF);
    // Missing text is not an error: it parses as 0, and that 0 is stored over the marker.
    EXPECT_EQ(call(bridge_RtlCharToInteger, {0, 10, kValue}), 0u);
    EXPECT_EQ(rd32(kValue), 0u);
}

TEST_F(RtlNumbers, UnicodeStringToInteger) {
    for (const ParseCase& c : kParseCases) {
        std::string t(c.text);
        if (t.find_first_of("\v\f") != std::string::npos) continue;  // the wide form does not skip those
        for (size_t i = 0; i < t.size(); i++) wr16(kText + 2 * uint32_t(i), uint8_t(t[i]));
        // If this unit were read, "123" would come out as 1239.
        wr16(kText + 2 * uint32_t(t.size()), '9');  // beyond Length: must not be read
        wr16(kStr, uint16_t(2 * t.size()));
        // The maximum takes in the extra '9', so Length alone tells the parser where to stop.
        wr16(kStr + 2, uint16_t(2 * t.size() + 2));
        wr32(kStr + 4, kText);
        wr32(kValue, 0xDEADBEEF);
        EXPECT_EQ(call(bridge_RtlUnicodeStringToInteger, {kStr, c.base, kValue}), c.status) << c.text;
        EXPECT_EQ(rd32(kValue), c.value) << c.text;
    }
}

TEST_F(RtlNumbers, UnicodeStringToIntegerDoesNotSkipVerticalTab) {
    // The vertical tab is neither skipped nor a digit, so parsing ends at once with 0 and the '5'
    // is not reached.
    const char16_t text[] = u"\v5";
    vavodo_copy_in(kText, text, 4);
    wr16(kStr, 4);
    wr16(kStr + 2, 6);
    wr32(kStr + 4, kText);
    EXPECT_EQ(call(bridge_RtlUnicodeStringToInteger, {kStr, 10, kValue}), 0u);
    EXPECT_EQ(rd32(kValue), 0u);
    const char16_t spaced[] = u" \t\r\n5";
    vavodo_copy_in(kText, spaced, 10);
    // The record keeps its earlier maximum of 6, so the parse must go by Length: 10 bytes are five
    // units, four of whitespace and then '5'.
    wr16(kStr, 10);
    EXPECT_EQ(call(bridge_RtlUnicodeStringToInteger, {kStr, 10, kValue}), 0u);
    EXPECT_EQ(rd32(kValue), 5u);
    EXPECT_EQ(call(bridge_RtlUnicodeStringToInteger, {kStr, 1, kValue}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_RtlUnicodeStringToInteger, {0, 10, kValue}), 0u);
    EXPECT_EQ(rd32(kValue), 0u);
}

TEST_F(RtlNumbers, IntegerToChar) {
    struct Case {
        // The number is treated as unsigned and padded with zeros on the left to fill `length`
        // exactly: 255 in base 16 gives "00FF" for 4 and "FF" for 2, but cannot fit in 1. No
        // terminator is added.
        uint32_t value, base, length;
        uint32_t status;
        const char* text;  // the bytes written (exactly `length` of them)
    } cases[] = {
        {255, 16, 4, 0, "00FF"},
        {255, 16, 2, 0, "FF"},
        {255, 16, 1, XSTATUS_BUFFER_TOO_SMALL, ""},
        {0, 10, 1, 0, "0"},
        {0, 10, 3, 0, "000"},
        {0xFFFFFFFF, 2, 32, 0, "11111111111111111111111111111111"},
        {0xFFFFFFFF, 10, 10, 0, "4294967295"},
        {uint32_t(-5), 10, 12, 0, "004294967291"},
        {12345, 8, 6, 0, "030071"},
        {1, 1, 4, XSTATUS_INVALID_PARAMETER, ""},
        {1, 17, 4, XSTATUS_INVALID_PARAMETER, ""},
    };
    for (const Case& c : cases) {
        vavodo_fill(kBuf, '#', 64);
        EXPECT_EQ(call(bridge_RtlIntegerToChar, {c.value, c.base, c.length, kBuf}), c.status) << c.text;
        uint32_t n = uint32_t(strlen(c.text));
        EXPECT_EQ(bytes(kBuf, n), c.text);
        // Nothing beyond the caller's `length` bytes (nor anything at all on failure).
        EXPECT_EQ(rd8(kBuf + (c.status ? 0 : c.length)), '#') << c.text;
    }
    EXPECT_EQ(call(bridge_RtlIntegerToChar, {1, 10, 4, 0}), XSTATUS_INVALID_PARAMETER);
    // A length that would run past the window is refused, not written.
    EXPECT_EQ(call(bridge_RtlIntegerToChar, {1, 10, 0x20, 0xFFFFFFF0u}), XSTATUS_INVALID_PARAMETER);
}

TEST_F(RtlNumbers, IntegerToUnicodeString) {
    struct Case {
        // Base 10 prints the value as signed and the other bases as unsigned, so uint32_t(-5) is
        // "-5" in decimal but "FFFFFFFB" in hexadecimal. Base 0, which the parsers accept, is
        // refused here.
        uint32_t value, base;
        // Counted in bytes: "1234" takes 8, so 8 is enough and 7 is too small.
        uint16_t maximum;
        uint32_t status;
        const char16_t* text;
        // The terminator needs two bytes more than the text and is left out without an error when
        // they are lacking, as for "1234" with a maximum of 8.
        bool terminated;
    } cases[] = {
        {uint32_t(-5), 10, 20, 0, u"-5", true},
        {uint32_t(-5), 16, 20, 0, u"FFFFFFFB", true},
        {uint32_t(-5), 2, 80, 0, u"11111111111111111111111111111011", true},
        {1234, 10, 8, 0, u"1234", false},
        {1234, 10, 7, XSTATUS_BUFFER_TOO_SMALL, u"", false},
        {0, 10, 2, 0, u"0", false},
        {0x7FFFFFFF, 10, 40, 0, u"2147483647", true},
        {0x80000000, 10, 40, 0, u"-2147483648", true},
        {8, 8, 40, 0, u"10", true},
        {8, 0, 40, XSTATUS_INVALID_PARAMETER, u"", false},
        {8, 1, 40, XSTATUS_INVALID_PARAMETER, u"", false},
    };
    for (const Case& c : cases) {
        vavodo_fill(kBuf, 0x55, 128);
        wr16(kStr, 0x1111);
        wr16(kStr + 2, c.maximum);
        wr32(kStr + 4, kBuf);
        std::u16string want(c.text);
        EXPECT_EQ(call(bridge_RtlIntegerToUnicodeString, {c.value, c.base, kStr}), c.status);
        // A failed call must leave both the record's length and the buffer as they were.
        if (c.status) {
            EXPECT_EQ(rd16(kStr), 0x1111);
            EXPECT_EQ(rd16(kBuf), 0x5555);
            continue;
        }
        EXPECT_EQ(rd16(kStr), 2 * want.size());
        for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(rd16(kBuf + 2 * uint32_t(i)), want[i]);
        // Without room for a terminator, the unit after the text must still hold the 0x55 fill.
        EXPECT_EQ(rd16(kBuf + 2 * uint32_t(want.size())), c.terminated ? 0 : 0x5555);
    }
    wr32(kStr + 4, 0);
    EXPECT_EQ(call(bridge_RtlIntegerToUnicodeString, {1, 10, kStr}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_RtlIntegerToUnicodeString, {1, 10, 0}), XSTATUS_INVALID_PARAMETER);
}

TEST_F(RtlNumbers, ByteSwaps) {
    EXPECT_EQ(call(bridge_RtlUlongByteSwap, {0x12345678}), 0x78563412u);
    EXPECT_EQ(call(bridge_RtlUlongByteSwap, {0xFF000001}), 0x010000FFu);
    // The upper half of the argument is ignored and does not leak into the result.
    EXPECT_EQ(call(bridge_RtlUshortByteSwap, {0xABCD1234}), 0x3412u);
    EXPECT_EQ(call(bridge_RtlUshortByteSwap, {0x00FF}), 0xFF00u);
}

TEST_F(RtlNumbers, ExtendedIntegerMultiply) {
    struct Case {
        int64_t a;
        int32_t b;
    } cases[] = {{3, 4}, {-3, 4}, {0x123456789LL, -2}, {INT64_MAX, 2}, {-1, -1}, {0, 7}, {INT64_MIN, -1}};
    for (const Case& c : cases) {
        uint64_t a = uint64_t(c.a);
        call(bridge_RtlExtendedIntegerMultiply, {uint32_t(a), uint32_t(a >> 32), uint32_t(c.b)});
        // The multiplier is sign-extended to 64 bits and the product is taken modulo 2^64.
        // Unsigned arithmetic keeps the overflowing cases defined: INT64_MAX * 2 wraps to
        // 0xFFFFFFFFFFFFFFFE.
        uint64_t want = a * uint64_t(int64_t(c.b));
        EXPECT_EQ(g_eax, uint32_t(want));
        EXPECT_EQ(g_edx, uint32_t(want >> 32));
    }
}

TEST_F(RtlNumbers, ExtendedLargeIntegerDivide) {
    struct Case {
        uint64_t dividend;
        uint32_t divisor;
        // For 2^63 / 3 the quotient times 3 is 0x7FFFFFFFFFFFFFFE, which leaves 2. A zero divisor
        // gives a zero quotient and a zero remainder instead of a fault.
        uint64_t quotient;
        uint32_t remainder;
    } cases[] = {
        {100, 7, 14, 2},
        {0xFFFFFFFFFFFFFFFFull, 0x10, 0x0FFFFFFFFFFFFFFFull, 15},
        {0x8000000000000000ull, 3, 0x2AAAAAAAAAAAAAAAull, 2},
        {5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        wr32(kValue, 0xDEADBEEF);
        call(bridge_RtlExtendedLargeIntegerDivide, {uint32_t(c.dividend), uint32_t(c.dividend >> 32), c.divisor, kValue});
        EXPECT_EQ(g_eax, uint32_t(c.quotient));
        EXPECT_EQ(g_edx, uint32_t(c.quotient >> 32));
        EXPECT_EQ(rd32(kValue), c.remainder);
        // The remainder pointer is optional: with 0 there the quotient must still come back.
        call(bridge_RtlExtendedLargeIntegerDivide, {uint32_t(c.dividend), uint32_t(c.dividend >> 32), c.divisor, 0});
        EXPECT_EQ(g_eax, uint32_t(c.quotient));
    }
}

TEST_F(RtlNumbers, ExtendedMagicDivide) {
    // Division by 10 with the reciprocal 0xCCCCCCCCCCCCCCCD and shift 3.
    const uint64_t magic = 0xCCCCCCCCCCCCCCCDull;
    for (int64_t v : std::initializer_list<int64_t>{0, 9, 10, 12345678901LL, -12345678901LL, -10, INT64_MAX}) {
        wr32(kArgs + 16, 3);
        call(bridge_RtlExtendedMagicDivide, {uint32_t(uint64_t(v)), uint32_t(uint64_t(v) >> 32), uint32_t(magic),
                                             uint32_t(magic >> 32), 3});
        int64_t got = int64_t(uint64_t(g_eax) | uint64_t(g_edx) << 32);
        // C++ division truncates towards zero, so -12345678901 has to give -1234567890 and not one
        // less.
        EXPECT_EQ(got, v / 10) << v;
    }
}

}  // namespace

// The string and character routines, and strtod, isspace and strcmp.
#include <gtest/gtest.h>

#include <string>

#include "crt_host_call.h"
#include "guest/crt/crt.h"
#include "runtime/guest_memory.h"
#include "runtime/x87.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks the guest runtime's string, character and text-to-number routines against tables of
// inputs and expected results. Each test plants its text in guest memory, calls the routine by
// guest address or through host_call, and reads back registers or memory. The tests share these
// four fixed buffers and overwrite them for each case. They lie 0x100 bytes apart, so a planted
// text must stay shorter than that.
const uint32_t kA = 0x00300000, kB = 0x00300100, kOut = 0x00300200, kEnd = 0x00300300;

class CrtStrings : public GuestCodeTest {};

// A sign must be followed directly by digits, so "- 5" gives 0, and too many digits wrap:
// 4294967297 is 2^32 + 1 and gives 1. The control-character cases split the literal before the 7
// because a hex escape would otherwise take the digit as part of itself.
TEST_F(CrtStrings, Atoi) {
    const struct {
        const char* text;
        uint32_t want;
    } cases[] = {
        {"  \t\n42x", 42}, {"-17", uint32_t(-17)}, {"+8", 8}, {"- 5", 0}, {"", 0},
        {"4294967297", 1},                    // wraps modulo 2^32
        {"-2147483648", 0x80000000u},
        {"99999999999999999999", 0x630FFFFFu},  // 10^20 - 1 mod 2^32
        // The digit and white-space ranges at their ends and one past them.
        {"90/1", 90}, {"09:1", 9}, {"\r7", 7}, {"\t7", 7}, {"\x08" "7", 0}, {"\x0e" "7", 0},
    };
    for (const auto& c : cases) {
        ImagePlanter().cstr(kA, c.text);
        EXPECT_EQ(GuestCall(0x00100231).args({kA}).pops(0).result(Result::Eax).run().eax, c.want) << c.text;
    }
}

TEST_F(CrtStrings, IsdigitAndIsspace) {
    for (uint32_t c = 0; c < 256; c++) {
        const bool digit = c >= '0' && c <= '9';
        // The routine may answer with any non-zero value for a digit, so only zero against
        // non-zero is compared.
        EXPECT_EQ(GuestCall(0x00100236).args({c}).pops(0).result(Result::Eax).run().eax != 0, digit) << c;
        const bool space = c == ' ' || (c >= 9 && c <= 13);
        EXPECT_EQ(host_call(crt_isspace, {c}) != 0, space) << c;
    }
    // Callers pass sign-extended bytes: only 0 to 255 are characters.
    for (uint32_t c : {0x130u, 0x139u, 0xFFFFFF30u, 0xFFFFFFB5u}) {
        // The low bytes of 0x130 and 0xFFFFFF30 are the digit '0', so a routine that looked at the
        // low byte alone would fail here.
        EXPECT_EQ(GuestCall(0x00100236).args({c}).pops(0).result(Result::Eax).run().eax, 0u) << std::hex << c;
    }
    for (uint32_t c : {0x109u, 0x120u, 0xFFFFFF20u, 0xFFFFFF0Du}) EXPECT_EQ(host_call(crt_isspace, {c}), 0u) << c;
}

TEST_F(CrtStrings, StrncpyPadsAndStrchrFindsTheTerminator) {
    ImagePlanter().cstr(kA, "ab");
    // The fill marks bytes the routine has not touched, so writing past the count becomes visible.
    for (uint32_t i = 0; i < 8; i++) wr8(kOut + i, '#');
    EXPECT_EQ(GuestCall(0x00100740).args({kOut, kA, 5}).pops(0).result(Result::Eax).run().eax, kOut);
    // Count 5 copies two characters and pads with three zeros; the sixth byte must keep its mark.
    const uint8_t want[] = {'a', 'b', 0, 0, 0, '#'};
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(rd8(kOut + i), want[i]) << i;
    GuestCall(0x00100740).args({kOut, kA, 1}).pops(0).result(Result::Eax).run();
    // The 'b' is left from the previous copy: a count of 1 replaces the 'a' and must not write a
    // terminator after it.
    EXPECT_EQ(rd8(kOut + 1), 'b') << "no terminator when count ends first";
    // Count 2 (the text without its terminator) and 0 (nothing written).
    for (uint32_t i = 0; i < 8; i++) wr8(kOut + i, '#');
    GuestCall(0x00100740).args({kOut, kA, 2}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd8(kOut + 1), 'b');
    EXPECT_EQ(rd8(kOut + 2), '#') << "count 2 ends at the text's last byte";
    // The target is the text's own second byte, so copying even one character would turn the 'b'
    // into an 'a'.
    GuestCall(0x00100740).args({kA + 1, kA, 0}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd8(kA + 1), 'b') << "count 0 writes nothing";

    ImagePlanter().cstr(kA, "hello");
    const struct {
        uint32_t c, want;
    } finds[] = {{'l', kA + 2}, {'h', kA}, {'z', 0}, {0, kA + 5}, {0x16C, kA + 2}};
    // The search value is cut to a byte, so 0x16C finds 'l'. Searching for 0 gives the
    // terminator's address, kA + 5, rather than 0.
    for (const auto& f : finds)
        EXPECT_EQ(GuestCall(0x001008B0).args({kA, f.c}).pops(0).result(Result::Eax).run().eax, f.want) << f.c;
}

TEST_F(CrtStrings, Comparisons) {
    const struct {
        const char *a, *b;
        // Only the sign is compared, so a routine may return any positive or negative difference.
        int sign;
    } nocase[] = {
        // Letters fold to lower case, so they sort after '[' and '_'.
        {"abc", "ABC", 0}, {"A", "[", 1}, {"Z", "_", 1}, {"z", "_", 1}, {"abc", "abcd", -1}, {"", "", 0},
        // A and Z fold; '@' and '[' just outside them do not.
        {"A", "a", 0}, {"Z", "z", 0}, {"@", "`", -1}, {"[", "{", -1},
    };
    for (const auto& c : nocase) {
        ImagePlanter().cstr(kA, c.a).cstr(kB, c.b);
        const int32_t r = int32_t(GuestCall(0x001012E4).args({kA, kB}).pops(0).result(Result::Eax).run().eax);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
        // The same pairs go through the case-sensitive comparison, with std::string as the judge:
        // "abc" against "ABC" is 0 above but positive here.
        const int32_t s = int32_t(host_call(crt_strcmp, {kA, kB}));
        EXPECT_EQ((s > 0) - (s < 0), std::string(c.a).compare(c.b) > 0 ? 1 : std::string(c.a).compare(c.b) < 0 ? -1 : 0);
    }
    const struct {
        // The arrays keep the bytes after an embedded zero, which a plain C string would lose.
        char a[5], b[5];
        uint32_t count, want;
    } bounded[] = {
        {"abc", "abd", 0, 0},
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, uint32_t(-1)},
        {"b", "a", 1, 1},
        {"ab\0x", "ab\0y", 4, 0},  // stops after a's first zero
        {"\xff", "\x01", 1, 1},    // unsigned bytes
    };
    for (const auto& c : bounded) {
        // Copies all five bytes, so the differing 'x' and 'y' after the zero really are in memory
        // and the routine has to stop before them.
        vavodo_copy_in(kA, c.a, 5);
        vavodo_copy_in(kB, c.b, 5);
        GuestCallResult r = GuestCall(0x000FF950).args({kA, kB, c.count}).pops(0).result(Result::Regs).run();
        // This routine must give exactly -1, 0 or 1, and in ecx as well as eax.
        EXPECT_EQ(r.eax, c.want) << c.count;
        EXPECT_EQ(r.ecx, c.want) << c.count;
    }
}

// Counts are in 16-bit units while the addresses are in bytes, so unit i of the output sits at
// kOut + 2 * i.
TEST_F(CrtStrings, WideCopyPadsAndWideSearchFindsTheFirstMatch) {
    ImagePlanter().wstr(kA, u"xy");
    for (uint32_t i = 0; i < 8; i++) wr16(kOut + 2 * i, 0x2323);
    // A count of 4 writes two characters and two zeros, 8 bytes, and leaves the fifth unit as
    // filled.
    EXPECT_EQ(GuestCall(0x00101405).args({kOut, kA, 4}).pops(0).result(Result::Eax).run().eax, kOut);
    const uint16_t want[] = {'x', 'y', 0, 0, 0x2323};
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(rd16(kOut + 2 * i), want[i]) << i;
    // n 2 (the text without its terminator) and n 0 (nothing written).
    for (uint32_t i = 0; i < 8; i++) wr16(kOut + 2 * i, 0x2323);
    GuestCall(0x00101405).args({kOut, kA, 2}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd16(kOut + 2), 'y');
    EXPECT_EQ(rd16(kOut + 4), 0x2323u);
    GuestCall(0x00101405).args({kOut + 4, kA, 0}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd16(kOut + 4), 0x2323u);

    ImagePlanter().wstr(kA, u"abcabd");
    const struct {
        const char16_t* needle;
        uint32_t want;
    } searches[] = {{u"abd", kA + 6}, {u"ab", kA}, {u"", kA}, {u"abe", 0}, {u"dd", 0}, {u"d", kA + 10}};
    for (const auto& s : searches) {
        ImagePlanter().wstr(kB, s.needle);
        // "abd" first matches "ab" at the start, fails on the 'c' and is found at unit 3, which is
        // byte address kA + 6. An empty needle is found at the start.
        EXPECT_EQ(GuestCall(0x00101442).args({kA, kB}).pops(0).result(Result::Eax).run().eax, s.want);
    }
}

// The text repeats its first three characters, so a search must return the earliest match.
// Matching is by exact case, and "data\x" must fail at the text's terminator.
TEST_F(CrtStrings, StrstrFindsTheFirstMatch) {
    ImagePlanter().cstr(kA, "d:\\d:\\data\\");
    const struct {
        const char* needle;
        uint32_t want;
    } searches[] = {{"d:\\", kA}, {"data", kA + 6}, {"", kA}, {"D:\\", 0}, {"data\\x", 0}, {"\\", kA + 2}};
    for (const auto& s : searches) {
        ImagePlanter().cstr(kB, s.needle);
        EXPECT_EQ(host_call(crt_strstr, {kA, kB}), s.want) << s.needle;
    }
    // With both texts empty there is still a match, at the start.
    ImagePlanter().cstr(kA, "").cstr(kB, "");
    EXPECT_EQ(host_call(crt_strstr, {kA, kB}), kA);
}

TEST_F(CrtStrings, StrtodReadsDecimalFormsInTheCLocale) {
    const struct {
        const char* text;
        double want;
        // The number of characters read, leading blanks included. It is 0 when no number is found,
        // and an exponent without digits is left unread: "1e+" uses one character.
        uint32_t used;
    } cases[] = {
        {"  1.5xyz", 1.5, 5},   {"-0.125", -0.125, 6}, {"+2e3", 2000.0, 4},   {"1e", 1.0, 1},
        {"1e+", 1.0, 1},        {".5", 0.5, 2},        {"5.", 5.0, 2},        {"abc", 0.0, 0},
        {".", 0.0, 0},          {"0.1", 0.1, 3},       {"1e400", INFINITY, 5}, {"1e-400", 0.0, 6},
        {"inf", 0.0, 0},        {"0x10", 0.0, 1},
    };
    for (const auto& c : cases) {
        ImagePlanter().cstr(kA, c.text);
        const uint32_t esp = g_esp;
        // The arguments are pushed last first, with a made-up return address on top, because the
        // routine is called directly here.
        vavodo_push32(kEnd);
        vavodo_push32(kA);
        vavodo_push32(0x00012345);
        crt_strtod();
        // Restores the stack whatever the routine removed, so the cases do not creep downwards.
        g_esp = esp;
        // The result is on the x87 stack and has to be popped, or the cases would fill it up.
        EXPECT_EQ(vavodo_fpop(), c.want) << c.text;
        EXPECT_EQ(rd32(kEnd), kA + c.used) << c.text;
    }
}

// A radix outside 2 to 36 gives an empty text, yet the buffer's address is still returned.
TEST_F(CrtStrings, ItoaSignedInRadixTenUnsignedElsewhere) {
    const struct {
        uint32_t value, radix;
        const char* want;
    } cases[] = {
        {0, 10, "0"},          {7, 10, "7"},      {1234567, 10, "1234567"}, {uint32_t(-45), 10, "-45"},
        {0x80000000u, 10, "-2147483648"},         {0xFFFFFFFFu, 16, "ffffffff"}, {5, 2, "101"},
        {35, 36, "z"},         {12, 1, ""},
        // The radix range at its ends and past them; digit 9 and the first letter.
        {5, 0, ""},            {35, 37, ""},      {0xFFFFFFFFu, 36, "1z141z3"}, {0x80000000u, 2, "10000000000000000000000000000000"},
        {9, 16, "9"},          {10, 16, "a"},
        // Only radix 10 is signed.
        {0xFFFFFFFFu, 9, "12068657453"},          {0xFFFFFFFFu, 11, "1904440553"},
    };
    for (const auto& c : cases) {
        // The first four bytes are made non-zero, so an empty result shows that the routine wrote
        // the terminator itself.
        wr32(kOut, 0x23232323);
        EXPECT_EQ(host_call(crt_itoa, {c.value, kOut, c.radix}), kOut);
        std::string got;
        for (uint32_t a = kOut; rd8(a); a++) got += char(rd8(a));
        EXPECT_EQ(got, c.want) << c.value << " radix " << c.radix;
    }
}

}  // namespace

// Counted strings: initialisation limits, appends, copies, case mapping,
// comparisons, creation and freeing on the guest heap.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "kernel/bridge.h"
#include "kernel/rtl_strings.h"
#include "kernel/text_tables.h"
#include "runtime/address_space.h"
#include "runtime/guest_heap.h"
#include "support/guest_fixture.h"
#include "support/guest_suite.h"
#include "bridge_fixture.h"

namespace VAVODO_TEST_FILE {

// Checks the counted-string routines on records built by hand in guest memory. A record is eight
// bytes: a 16-bit length, a 16-bit maximum and a 32-bit buffer address, so two of them sit side by
// side at kStr and kStr + 8. Text goes to kText and kText2, a bridge is run through call, and the
// test then reads back the status, the record and the buffer. SetUp resets the guest heap because
// some routines allocate their result there. The final test calls the host forms directly with
// host structures.
const uint32_t kArgs = 0x00180000;  // where the argument words go (guest esp)
const uint32_t kStr = 0x00200000;   // counted-string records
const uint32_t kText = 0x00210000;  // character data
// The gap from kText is 0x20000 bytes, which leaves room for the longest text used, 40000 wide
// units plus a terminator, or 80002 bytes.
const uint32_t kText2 = 0x00230000;
const uint32_t kDst = 0x00250000;

class RtlStrings : public vavodo_test::GuestMemorySuite {
protected:
    void SetUp() override {
        // 64u << 20 is 67108864 bytes. The sizes and the heap are set again for each test so that
        // blocks taken by one do not carry over into the next.
        g_xbox_total_ram = 64u << 20;
        g_xbox_map_size = 0;
        xbox_HeapReset();
        vavodo_fill(kStr, 0, 0x100000);
    }

    uint32_t call(void (*bridge)(), std::initializer_list<uint32_t> args) {
        return vavodo_test::call_at(kArgs, bridge, args);
    }

    // The terminator is copied as well, which the routines that take zero-terminated text depend
    // on.
    static void put_text(uint32_t at, const std::string& s) { vavodo_copy_in(at, s.c_str(), uint32_t(s.size() + 1)); }
    static void put_wide(uint32_t at, const std::u16string& s) {
        vavodo_copy_in(at, s.c_str(), uint32_t(2 * (s.size() + 1)));
    }
    // Both counts are in bytes, for wide strings too, so three wide units need a length of 6.
    // Nothing is checked here, which lets tests build records that are inconsistent on purpose.
    static void put_counted(uint32_t at, uint16_t length, uint16_t maximum, uint32_t buffer) {
        wr16(at, length);
        wr16(at + 2, maximum);
        wr32(at + 4, buffer);
    }
    static std::string bytes(uint32_t at, uint32_t n) {
        std::string s(n, '\0');
        vavodo_copy_out(s.data(), at, n);
        return s;
    }
    // Here n counts 16-bit units, hence the 2 * n bytes copied.
    static std::u16string units(uint32_t at, uint32_t n) {
        std::u16string s(n, u'\0');
        vavodo_copy_out(s.data(), at, 2 * n);
        return s;
    }

    vavodo_test::GuestThread thread_;
};

TEST_F(RtlStrings, InitAnsiStringLimits) {
    struct Case {
        uint32_t length;
        // The maximum is the length plus 1 for the terminator and must fit in 16 bits, so the
        // length is capped at 0xFFFE. Mere truncation would turn 70000 into 4464.
        uint16_t want_length, want_maximum;
    } cases[] = {{0, 0, 1}, {5, 5, 6}, {0xFFFE, 0xFFFE, 0xFFFF}, {0xFFFF, 0xFFFE, 0xFFFF}, {70000, 0xFFFE, 0xFFFF}};
    for (const Case& c : cases) {
        vavodo_fill(kText, 'a', c.length);
        wr8(kText + c.length, 0);
        call(bridge_RtlInitAnsiString, {kStr, kText});
        EXPECT_EQ(rd16(kStr), c.want_length) << c.length;
        EXPECT_EQ(rd16(kStr + 2), c.want_maximum) << c.length;
        EXPECT_EQ(rd32(kStr + 4), kText);
    }
    // The record starts with nonzero values to prove that a null source clears the length, the
    // maximum and the buffer.
    put_counted(kStr, 7, 7, 7);
    call(bridge_RtlInitAnsiString, {kStr, 0});
    EXPECT_EQ(rd32(kStr), 0u);
    EXPECT_EQ(rd32(kStr + 4), 0u);
    call(bridge_RtlInitAnsiString, {0, kText});  // no record: nothing happens
}

TEST_F(RtlStrings, InitUnicodeStringKeepsMaximumInSixteenBits) {
    struct Case {
        uint32_t units;
        // The maximum is the length plus 2 and has to stay even, so it tops out at 0xFFFE and the
        // length at 0xFFFC. 0x7FFF units would be 0xFFFE bytes, and adding 2 to that would wrap
        // the maximum to 0.
        uint16_t want_length, want_maximum;
    } cases[] = {{0, 0, 2}, {3, 6, 8}, {0x7FFE, 0xFFFC, 0xFFFE}, {0x7FFF, 0xFFFC, 0xFFFE}, {40000, 0xFFFC, 0xFFFE}};
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < c.units; i++) wr16(kText + 2 * i, u'w');
        wr16(kText + 2 * c.units, 0);
        call(bridge_RtlInitUnicodeString, {kStr, kText});
        EXPECT_EQ(rd16(kStr), c.want_length) << c.units;
        EXPECT_EQ(rd16(kStr + 2), c.want_maximum) << c.units;
        // A wrapped maximum would fall below the length, and a routine that relies on it would see
        // no room at all.
        EXPECT_GE(rd16(kStr + 2), rd16(kStr));
    }
}

TEST_F(RtlStrings, AppendStringToString) {
    put_text(kText, "Hello");
    put_text(kText2, ", world");
    const uint32_t dst = kStr, src = kStr + 8;
    put_counted(dst, 5, 16, kText);
    put_counted(src, 7, 8, kText2);
    EXPECT_EQ(call(bridge_RtlAppendStringToString, {dst, src}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd16(dst), 12);
    EXPECT_EQ(bytes(kText, 12), "Hello, world");

    // The result needs 5 + 7 = 12 bytes and 11 are offered. The append is refused as a whole, not
    // cut short, and the length stays 5.
    put_counted(dst, 5, 11, kText);
    EXPECT_EQ(call(bridge_RtlAppendStringToString, {dst, src}), XSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(rd16(dst), 5);

    struct Bad {
        uint32_t dst, src;
    } bad[] = {{0, src}, {dst, 0}};
    for (const Bad& b : bad) EXPECT_EQ(call(bridge_RtlAppendStringToString, {b.dst, b.src}), XSTATUS_INVALID_PARAMETER);
    // A nonzero length with no buffer is a bad argument, first for the source and then for the
    // destination.
    put_counted(src, 7, 8, 0);
    EXPECT_EQ(call(bridge_RtlAppendStringToString, {dst, src}), XSTATUS_INVALID_PARAMETER);
    put_counted(src, 7, 8, kText2);
    put_counted(dst, 5, 16, 0);
    EXPECT_EQ(call(bridge_RtlAppendStringToString, {dst, src}), XSTATUS_INVALID_PARAMETER);
    // A destination whose buffer would run past the window is refused.
    put_counted(dst, 0, 16, 0xFFFFFFFCu);
    // 0xFFFFFFFC plus the maximum of 16 wraps round to 0x0C.
    EXPECT_EQ(call(bridge_RtlAppendStringToString, {dst, src}), XSTATUS_INVALID_PARAMETER);
}

TEST_F(RtlStrings, AppendUnicode) {
    put_wide(kText, u"ab");
    put_wide(kText2, u"cde");
    const uint32_t dst = kStr, src = kStr + 8;
    put_counted(dst, 4, 20, kText);
    put_counted(src, 6, 8, kText2);
    EXPECT_EQ(call(bridge_RtlAppendUnicodeStringToString, {dst, src}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd16(dst), 10);
    EXPECT_EQ(units(kText, 5), u"abcde");

    // This form takes zero-terminated text instead of a record. It adds 6 bytes to the 10 already
    // there, which makes 16.
    EXPECT_EQ(call(bridge_RtlAppendUnicodeToString, {dst, kText2}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd16(dst), 16);
    EXPECT_EQ(units(kText, 8), u"abcdecde");
    // A third append would need 22 bytes and the maximum is 20.
    EXPECT_EQ(call(bridge_RtlAppendUnicodeToString, {dst, kText2}), XSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(call(bridge_RtlAppendUnicodeToString, {dst, 0}), XSTATUS_INVALID_PARAMETER);
    put_counted(dst, 0, 20, 0);
    EXPECT_EQ(call(bridge_RtlAppendUnicodeToString, {dst, kText2}), XSTATUS_INVALID_PARAMETER);
}

TEST_F(RtlStrings, CopyAndUpperString) {
    put_text(kText, "Mixed Case \xE9t\xE9");
    vavodo_fill(kDst, '#', 32);
    const uint32_t dst = kStr, src = kStr + 8;
    put_counted(src, 14, 15, kText);
    put_counted(dst, 0, 32, kDst);
    EXPECT_EQ(call(bridge_RtlCopyString, {dst, src}), 0u);
    EXPECT_EQ(rd16(dst), 14);
    // The fifteenth byte is still the '#' from the fill.
    EXPECT_EQ(bytes(kDst, 15), std::string("Mixed Case \xE9t\xE9#"));  // no terminator

    // Unlike an append, a copy into a short buffer is cut to the maximum: five letters are stored,
    // and the space at index 5 is left over from the previous copy.
    put_counted(dst, 0, 5, kDst);
    call(bridge_RtlUpperString, {dst, src});
    EXPECT_EQ(rd16(dst), 5);
    EXPECT_EQ(bytes(kDst, 6), "MIXED ");

    put_counted(dst, 0, 32, kDst);
    call(bridge_RtlUpperString, {dst, src});
    // Accented bytes are mapped too: 0xE9 becomes 0xC9.
    EXPECT_EQ(bytes(kDst, 14), "MIXED CASE \xC9T\xC9");

    // A source without a buffer copies nothing and says so.
    put_counted(src, 14, 15, 0);
    // The length starts at 3 so that its reset to 0 can be seen.
    put_counted(dst, 3, 32, kDst);
    call(bridge_RtlCopyString, {dst, src});
    EXPECT_EQ(rd16(dst), 0);
    call(bridge_RtlCopyString, {0, src});
    call(bridge_RtlCopyString, {dst, 0});
}

TEST_F(RtlStrings, CaseMappingOfUnicodeStrings) {
    put_wide(kText, u"Straße Ωmega ÿ Жук");
    const uint32_t dst = kStr, src = kStr + 8;
    // The text has 18 units, so its length is 36 bytes.
    const uint16_t len = 2 * 18;
    put_counted(src, len, len + 2, kText);
    put_counted(dst, 0, 64, kDst);
    EXPECT_EQ(call(bridge_RtlUpcaseUnicodeString, {dst, src, 0}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd16(dst), len);
    // Mapping goes unit by unit and keeps the length, so ß, which has no single-unit capital in
    // the table, stays as it is. ÿ moves from U+00FF to U+0178. The nineteenth unit is the
    // terminator.
    EXPECT_EQ(units(kDst, 19), std::u16string(u"STRAßE ΩMEGA Ÿ ЖУК") + u'\0');
    EXPECT_EQ(call(bridge_RtlDowncaseUnicodeString, {dst, src, 0}), XSTATUS_SUCCESS);
    EXPECT_EQ(units(kDst, 18), u"straße ωmega ÿ жук");

    // Allocation from the guest heap.
    put_counted(dst, 0, 0, 0);
    // A third argument of 1 makes the routine allocate the buffer itself and fill in the record,
    // so the empty record is valid here, while the same call with 0 needs a buffer.
    EXPECT_EQ(call(bridge_RtlUpcaseUnicodeString, {dst, src, 1}), XSTATUS_SUCCESS);
    uint32_t block = rd32(dst + 4);
    EXPECT_GE(block, XBOX_HEAP_BASE);
    EXPECT_EQ(block % 16, 0u);
    EXPECT_EQ(rd16(dst + 2), len + 2);
    EXPECT_EQ(units(block, 3), u"STR");
    call(bridge_RtlFreeUnicodeString, {dst});
    EXPECT_EQ(rd32(dst), 0u);
    EXPECT_EQ(rd32(dst + 4), 0u);
    // A size of 0 shows that the heap no longer knows the block, so the free released it and did
    // not merely clear the record.
    EXPECT_EQ(xbox_HeapBlockSize(block), 0u);

    // This offers 34 bytes for a text of 36.
    put_counted(dst, 0, len - 2, kDst);
    EXPECT_EQ(call(bridge_RtlUpcaseUnicodeString, {dst, src, 0}), XSTATUS_BUFFER_TOO_SMALL);
    put_counted(dst, 0, 64, 0);
    EXPECT_EQ(call(bridge_RtlUpcaseUnicodeString, {dst, src, 0}), XSTATUS_INVALID_PARAMETER);
    put_counted(src, len, len, 0);
    EXPECT_EQ(call(bridge_RtlUpcaseUnicodeString, {dst, src, 0}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_RtlUpcaseUnicodeString, {0, src, 0}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_RtlUpcaseUnicodeString, {dst, 0, 0}), XSTATUS_INVALID_PARAMETER);
    // Terminator only when it fits.
    put_counted(src, 4, 6, kText);
    put_counted(dst, 0, 4, kDst);
    // Two units fill the maximum of 4, so this marker just behind them must survive.
    wr16(kDst + 4, 0x7777);
    EXPECT_EQ(call(bridge_RtlDowncaseUnicodeString, {dst, src, 0}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd16(kDst + 4), 0x7777);
}

TEST_F(RtlStrings, Characters) {
    struct Case {
        void (*bridge)();
        // Bits above the character are ignored: 0x1234567A is handled as 0x7A, 'z'. Byte 0xFF maps
        // to 0x9F because the byte routines follow the ANSI code page, where ÿ and Ÿ have those
        // codes. The signs 0xD7 and 0xF7 lie among the accented letters but have no case.
        uint32_t in, out;
    } cases[] = {
        {bridge_RtlUpperChar, 'a', 'A'},         {bridge_RtlUpperChar, 0x1234567A, 'Z'}, {bridge_RtlUpperChar, '1', '1'},
        {bridge_RtlUpperChar, 0xE9, 0xC9},        {bridge_RtlUpperChar, 0xFF, 0x9F},      {bridge_RtlUpperChar, 0xF7, 0xF7},
        {bridge_RtlLowerChar, 'Q', 'q'},          {bridge_RtlLowerChar, 0x8A, 0x9A},      {bridge_RtlLowerChar, 0xD7, 0xD7},
        {bridge_RtlUpcaseUnicodeChar, u'ж', u'Ж'}, {bridge_RtlUpcaseUnicodeChar, 0xABCD0061, 'A'},
        {bridge_RtlUpcaseUnicodeChar, 0x101, 0x100}, {bridge_RtlUpcaseUnicodeChar, 0x17E, 0x17D},
        {bridge_RtlUpcaseUnicodeChar, 0x178, 0x178}, {bridge_RtlUpcaseUnicodeChar, 0xFF41, 0xFF21},
        {bridge_RtlDowncaseUnicodeChar, u'Σ', u'σ'}, {bridge_RtlDowncaseUnicodeChar, 0x178, 0xFF},
        {bridge_RtlDowncaseUnicodeChar, 0x139, 0x13A}, {bridge_RtlDowncaseUnicodeChar, u'Ё', u'ё'},
        {bridge_RtlDowncaseUnicodeChar, u'€', u'€'},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.bridge, {c.in}), c.out) << std::hex << c.in;
}

TEST_F(RtlStrings, CaseTablesAreConsistent) {
    // Goes through the 65536 units and requires that mapping a result again changes nothing.
    // Otherwise folded text could change when folded a second time.
    for (uint32_t u = 0; u < 0x10000; u++) {
        uint16_t up = text_wide_upper(uint16_t(u)), low = text_wide_lower(uint16_t(u));
        if (up != u) {
            EXPECT_EQ(text_wide_upper(up), up) << std::hex << u;
        }
        if (low != u) {
            EXPECT_EQ(text_wide_lower(low), low) << std::hex << u;
        }
    }
    for (uint32_t c = 0; c < 256; c++) {
        // Each byte must survive the trip to wide and back, which also means that no two bytes
        // share a wide unit.
        EXPECT_EQ(text_wide_to_ansi(text_ansi_to_wide(uint8_t(c))), c);
        uint8_t up = text_byte_upper(uint8_t(c));
        // Bytes that are already upper case are left out: 'A' maps to itself, and its lower form
        // is 'a', not 'A'.
        if (up != c) {
            EXPECT_EQ(text_byte_lower(up), c) << std::hex << c;
        }
    }
}

TEST_F(RtlStrings, CompareString) {
    struct Case {
        const char *a, *b;
        uint32_t fold;
        // The result is the difference of the first unequal bytes or, if one text is a prefix of
        // the other, the difference of the lengths. Bytes count as unsigned, so 0xFF against 'a'
        // gives 255 - 97 = 158.
        int32_t want;
    } cases[] = {
        {"abc", "abcd", 0, -1}, {"abcd", "abc", 0, 1},  {"ABC", "abc", 1, 0},  {"ABC", "abc", 0, 'A' - 'a'},
        {"abd", "abc", 0, 1},   {"", "", 0, 0},         {"\xE9", "\xC9", 1, 0}, {"\xFF", "a", 0, 0xFF - 'a'},
    };
    for (const Case& c : cases) {
        put_text(kText, c.a);
        put_text(kText2, c.b);
        // The maximum is 0 on purpose: a comparison has to go by the length alone.
        put_counted(kStr, uint16_t(strlen(c.a)), 0, kText);
        put_counted(kStr + 8, uint16_t(strlen(c.b)), 0, kText2);
        EXPECT_EQ(int32_t(call(bridge_RtlCompareString, {kStr, kStr + 8, c.fold})), c.want) << c.a << " " << c.b;
    }
    // A missing buffer or record compares as 0, which a caller cannot tell from equality.
    put_counted(kStr + 8, 3, 0, 0);
    EXPECT_EQ(call(bridge_RtlCompareString, {kStr, kStr + 8, 0}), 0u);
    EXPECT_EQ(call(bridge_RtlCompareString, {0, kStr, 0}), 0u);
}

TEST_F(RtlStrings, CompareUnicodeString) {
    struct Case {
        const char16_t *a, *b;
        uint32_t fold;
        // Lengths are subtracted in bytes, so one missing wide unit gives 6 - 8 = -2.
        int32_t want;
    } cases[] = {
        {u"abc", u"abcd", 0, -2}, {u"ЖУК", u"жук", 1, 0}, {u"b", u"a", 0, 1}, {u"A", u"a", 0, 'A' - 'a'},
    };
    for (const Case& c : cases) {
        std::u16string a(c.a), b(c.b);
        put_wide(kText, a);
        put_wide(kText2, b);
        put_counted(kStr, uint16_t(2 * a.size()), 0, kText);
        put_counted(kStr + 8, uint16_t(2 * b.size()), 0, kText2);
        EXPECT_EQ(int32_t(call(bridge_RtlCompareUnicodeString, {kStr, kStr + 8, c.fold})), c.want);
    }
}

TEST_F(RtlStrings, EqualString) {
    struct Case {
        // std::string with an explicit size keeps the embedded zero byte, where a plain C string
        // would end after "a".
        std::string a, b;
        uint32_t fold;
        uint32_t want;
    } cases[] = {
        {"abc", "abc", 0, 1},
        {"abc", "ABC", 0, 0},
        {"abc", "ABC", 1, 1},
        {"abc", "abcd", 0, 0},
        {std::string("a\0x", 3), std::string("a\0y", 3), 0, 1},  // the comparison stops at a zero byte
    };
    for (const Case& c : cases) {
        vavodo_copy_in(kText, c.a.data(), uint32_t(c.a.size()));
        vavodo_copy_in(kText2, c.b.data(), uint32_t(c.b.size()));
        put_counted(kStr, uint16_t(c.a.size()), 0, kText);
        put_counted(kStr + 8, uint16_t(c.b.size()), 0, kText2);
        EXPECT_EQ(call(bridge_RtlEqualString, {kStr, kStr + 8, c.fold}), c.want) << c.a << " " << c.b;
    }
    // Two empty strings without buffers are not equal here, whereas RtlEqualUnicodeString reports
    // such a pair as equal.
    put_counted(kStr, 0, 0, 0);
    put_counted(kStr + 8, 0, 0, 0);
    EXPECT_EQ(call(bridge_RtlEqualString, {kStr, kStr + 8, 0}), 0u);
}

TEST_F(RtlStrings, EqualUnicodeString) {
    put_wide(kText, u"Path");
    put_wide(kText2, u"PATH");
    put_counted(kStr, 8, 10, kText);
    put_counted(kStr + 8, 8, 10, kText2);
    EXPECT_EQ(call(bridge_RtlEqualUnicodeString, {kStr, kStr + 8, 0}), 0u);
    EXPECT_EQ(call(bridge_RtlEqualUnicodeString, {kStr, kStr + 8, 1}), 1u);
    put_counted(kStr + 8, 6, 10, kText2);
    EXPECT_EQ(call(bridge_RtlEqualUnicodeString, {kStr, kStr + 8, 1}), 0u);
    put_counted(kStr, 0, 0, 0);
    put_counted(kStr + 8, 0, 0, 0);
    EXPECT_EQ(call(bridge_RtlEqualUnicodeString, {kStr, kStr + 8, 0}), 1u);
    // With a nonzero length, a missing buffer on one side makes the strings unequal.
    put_counted(kStr, 2, 2, 0);
    put_counted(kStr + 8, 2, 2, kText);
    EXPECT_EQ(call(bridge_RtlEqualUnicodeString, {kStr, kStr + 8, 0}), 0u);
}

TEST_F(RtlStrings, CreateAndFreeUnicodeString) {
    put_wide(kText, u"created");
    // The result is 1 for success and 0 for failure, not a status code. The text is copied to a
    // new heap block with its terminator: 14 bytes of text and a maximum of 16.
    EXPECT_EQ(call(bridge_RtlCreateUnicodeString, {kStr, kText}), 1u);
    uint32_t block = rd32(kStr + 4);
    EXPECT_EQ(rd16(kStr), 14);
    EXPECT_EQ(rd16(kStr + 2), 16);
    EXPECT_EQ(units(block, 8), std::u16string(u"created") + u'\0');
    EXPECT_EQ(call(bridge_RtlCreateUnicodeString, {kStr, 0}), 0u);
    EXPECT_EQ(call(bridge_RtlCreateUnicodeString, {0, kText}), 0u);
    // The ANSI free is applied to the wide record, which has the same layout, and must clear it in
    // the same way.
    call(bridge_RtlFreeAnsiString, {kStr});
    EXPECT_EQ(rd32(kStr), 0u);
    EXPECT_EQ(rd32(kStr + 4), 0u);
    call(bridge_RtlFreeAnsiString, {0});
}

TEST_F(RtlStrings, HostForms) {
    xbox_ansi_string a;
    xbox_RtlInitAnsiString(&a, "host");
    EXPECT_EQ(a.Length, 4);
    EXPECT_EQ(a.MaximumLength, 5);
    xbox_unicode_string w;
    xbox_RtlInitUnicodeString(&w, u"wide");
    EXPECT_EQ(w.Length, 8);
    EXPECT_EQ(w.MaximumLength, 10);
    xbox_ansi_string b;
    xbox_RtlInitAnsiString(&b, "HOST");
    // The last argument asks for case to be ignored, so "host" and "HOST" match with 1 and differ
    // with 0.
    EXPECT_EQ(xbox_RtlEqualString(&a, &b, 1), 1);
    EXPECT_EQ(xbox_RtlEqualString(&a, &b, 0), 0);
    EXPECT_EQ(xbox_RtlEqualString(&a, nullptr, 0), 0);
}

}  // namespace

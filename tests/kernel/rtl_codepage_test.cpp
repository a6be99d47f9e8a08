// ANSI <-> UTF-16 conversions of counted strings and buffers.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "kernel/bridge.h"
#include "kernel/rtl_codepage.h"
#include "runtime/address_space.h"
#include "runtime/guest_heap.h"
#include "support/guest_fixture.h"
#include "support/guest_suite.h"
#include "bridge_fixture.h"

namespace VAVODO_TEST_FILE {

// Guest esp for every bridge call: the argument words are laid out from here.
const uint32_t kArgs = 0x00180000;
// Each record is 8 bytes: a 16-bit length at +0, a 16-bit maximum at +2 and the buffer address at
// +4. The two sit back to back, so a write beyond the destination record would land in the source
// record.
const uint32_t kDst = 0x00200000, kSrc = 0x00200008;  // counted-string records
const uint32_t kIn = 0x00210000, kOut = 0x00220000, kResult = 0x00230000;

// The bridge tests lay counted records and raw text in guest memory, run a bridge through call and
// read back the records, the output bytes and the stored count. The last test uses host structures
// instead.
class RtlCodepage : public vavodo_test::GuestMemorySuite {
protected:
    void SetUp() override {
        g_xbox_total_ram = 64u << 20;
        g_xbox_map_size = 0;
        xbox_HeapReset();
        // Clears 0x00200000 to 0x0023FFFF in one go, which covers both records, the input, the
        // output and the result word.
        vavodo_fill(kDst, 0, 0x40000);
    }
    uint32_t call(void (*bridge)(), std::initializer_list<uint32_t> args) {
        return vavodo_test::call_at(kArgs, bridge, args);
    }
    // Length and maximum are in bytes, for UTF-16 strings too, and the length leaves out the
    // terminator.
    static void put_counted(uint32_t at, uint16_t length, uint16_t maximum, uint32_t buffer) {
        wr16(at, length);
        wr16(at + 2, maximum);
        wr32(at + 4, buffer);
    }
    // Takes a count of 16-bit units, not bytes, and doesn't stop at a zero, so a test can ask for
    // one unit more to check the terminator.
    static std::u16string units(uint32_t at, uint32_t n) {
        std::u16string s(n, u'\0');
        vavodo_copy_out(s.data(), at, 2 * n);
        return s;
    }
    static std::string bytes(uint32_t at, uint32_t n) {
        std::string s(n, '\0');
        vavodo_copy_out(s.data(), at, n);
        return s;
    }

    vavodo_test::GuestThread thread_;
};

// Six source bytes become six units, or 12 bytes, and the terminator brings the need to 14. Byte
// 0x80 must come out as the euro sign, which is Windows-1252; a plain widening to Latin-1 would
// give U+0080.
TEST_F(RtlCodepage, AnsiToUnicodeIntoCallerBuffer) {
    vavodo_copy_in(kIn, "Caf\xE9 \x80", 6);
    put_counted(kSrc, 6, 7, kIn);
    put_counted(kDst, 0, 14, kOut);
    EXPECT_EQ(call(bridge_RtlAnsiStringToUnicodeString, {kDst, kSrc, 0}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd16(kDst), 12);
    EXPECT_EQ(units(kOut, 7), std::u16string(u"Café €") + u'\0');

    // One byte short of the 14 needed: the call fails instead of truncating the string.
    put_counted(kDst, 0, 13, kOut);
    EXPECT_EQ(call(bridge_RtlAnsiStringToUnicodeString, {kDst, kSrc, 0}), 0xC0000205u);
    put_counted(kDst, 0, 14, 0);
    EXPECT_EQ(call(bridge_RtlAnsiStringToUnicodeString, {kDst, kSrc, 0}), XSTATUS_INVALID_PARAMETER);
    put_counted(kSrc, 6, 7, 0);
    EXPECT_EQ(call(bridge_RtlAnsiStringToUnicodeString, {kDst, kSrc, 0}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_RtlAnsiStringToUnicodeString, {0, kSrc, 0}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_RtlAnsiStringToUnicodeString, {kDst, 0, 0}), XSTATUS_INVALID_PARAMETER);
}

// A third argument of 1 makes the call allocate the destination buffer from the guest heap and
// fill in the whole record. Three characters give length 6 and maximum 8, the extra 2 being the
// terminator.
TEST_F(RtlCodepage, AnsiToUnicodeAllocatesAndRefusesEmptyOrHugeSources) {
    vavodo_copy_in(kIn, "abc", 3);
    put_counted(kSrc, 3, 4, kIn);
    EXPECT_EQ(call(bridge_RtlAnsiStringToUnicodeString, {kDst, kSrc, 1}), XSTATUS_SUCCESS);
    uint32_t block = rd32(kDst + 4);
    EXPECT_GE(block, XBOX_HEAP_BASE);
    EXPECT_EQ(rd16(kDst), 6);
    EXPECT_EQ(rd16(kDst + 2), 8);
    EXPECT_EQ(units(block, 4), std::u16string(u"abc") + u'\0');

    // An empty source is refused even though the destination has room for a terminator.
    put_counted(kSrc, 0, 4, kIn);
    put_counted(kDst, 0, 8, kOut);
    EXPECT_EQ(call(bridge_RtlAnsiStringToUnicodeString, {kDst, kSrc, 0}), XSTATUS_UNSUCCESSFUL);
    // 2 x 0x8000 + 2 bytes cannot be described by a 16-bit MaximumLength.
    put_counted(kSrc, 0x8000, 0x8001, kIn);
    EXPECT_EQ(call(bridge_RtlAnsiStringToUnicodeString, {kDst, kSrc, 1}), XSTATUS_INVALID_PARAMETER);
}

// The Cyrillic letter has no place in the code page and becomes '?', while the euro sign and the
// accented letter map to 0x80 and 0xE9. Eight source bytes give four characters, plus a
// terminator.
TEST_F(RtlCodepage, UnicodeToAnsi) {
    const std::u16string text = u"Ж€é!";
    vavodo_copy_in(kIn, text.data(), 8);
    put_counted(kSrc, 8, 10, kIn);
    put_counted(kDst, 0, 5, kOut);
    EXPECT_EQ(call(bridge_RtlUnicodeStringToAnsiString, {kDst, kSrc, 0}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd16(kDst), 4);
    // The explicit count of 5 keeps the trailing NUL in the expected string, so the terminator is
    // compared too.
    EXPECT_EQ(bytes(kOut, 5), std::string("?\x80\xE9!\0", 5));

    // The marker shows that a refused conversion leaves the buffer's first byte alone: 4 bytes
    // would hold the text but not its terminator.
    vavodo_fill(kOut, '#', 8);
    put_counted(kDst, 0, 4, kOut);
    EXPECT_EQ(call(bridge_RtlUnicodeStringToAnsiString, {kDst, kSrc, 0}), 0xC0000205u);
    EXPECT_EQ(rd8(kOut), '#');

    // With allocation asked for, the null buffer and zero maximum going in don't matter; both are
    // replaced.
    put_counted(kDst, 0, 0, 0);
    EXPECT_EQ(call(bridge_RtlUnicodeStringToAnsiString, {kDst, kSrc, 1}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd16(kDst + 2), 5);
    EXPECT_EQ(bytes(rd32(kDst + 4), 5), std::string("?\x80\xE9!\0", 5));

    put_counted(kSrc, 0, 2, kIn);
    put_counted(kDst, 0, 5, kOut);
    EXPECT_EQ(call(bridge_RtlUnicodeStringToAnsiString, {kDst, kSrc, 0}), XSTATUS_UNSUCCESSFUL);
}

// The arguments are destination, its size in bytes, where to store the byte count, source and
// source size in bytes. Unlike the counted-string calls, these truncate to fit and count no
// terminator.
TEST_F(RtlCodepage, BufferConversions) {
    vavodo_copy_in(kIn, "hello", 5);
    wr32(kResult, 0xDEADBEEF);
    EXPECT_EQ(call(bridge_RtlMultiByteToUnicodeN, {kOut, 20, kResult, kIn, 5}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd32(kResult), 10u);
    EXPECT_EQ(units(kOut, 5), u"hello");
    // A small destination takes what fits.
    EXPECT_EQ(call(bridge_RtlMultiByteToUnicodeN, {kOut, 6, kResult, kIn, 5}), XSTATUS_SUCCESS);
    // Six bytes hold three units, and the count tells what was written, not the 10 bytes the whole
    // source needs.
    EXPECT_EQ(rd32(kResult), 6u);
    EXPECT_EQ(call(bridge_RtlMultiByteToUnicodeN, {0, 6, kResult, kIn, 5}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_RtlMultiByteToUnicodeN, {kOut, 20, kResult, kIn, 0}), XSTATUS_UNSUCCESSFUL);
    EXPECT_EQ(rd32(kResult), 0u);
    // The count is optional: a zero address for it is accepted.
    EXPECT_EQ(call(bridge_RtlMultiByteToUnicodeN, {kOut, 20, 0, kIn, 5}), XSTATUS_SUCCESS);

    const std::u16string wide = u"mIxé";
    vavodo_copy_in(kIn, wide.data(), 8);
    EXPECT_EQ(call(bridge_RtlUnicodeToMultiByteN, {kOut, 10, kResult, kIn, 8}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd32(kResult), 4u);
    EXPECT_EQ(bytes(kOut, 4), "mIx\xE9");
    EXPECT_EQ(call(bridge_RtlUpcaseUnicodeToMultiByteN, {kOut, 10, kResult, kIn, 8}), XSTATUS_SUCCESS);
    // Upcasing reaches past ASCII: 0xE9 becomes 0xC9.
    EXPECT_EQ(bytes(kOut, 4), "MIX\xC9");
    EXPECT_EQ(call(bridge_RtlUpcaseUnicodeToMultiByteN, {kOut, 2, kResult, kIn, 8}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd32(kResult), 2u);
    EXPECT_EQ(call(bridge_RtlUnicodeToMultiByteN, {0, 10, kResult, kIn, 8}), XSTATUS_INVALID_PARAMETER);
    // Ranges that leave the window are refused before anything is touched.
    EXPECT_EQ(call(bridge_RtlUnicodeToMultiByteN, {0xFFFFFFF0u, 0x20, kResult, kIn, 8}), XSTATUS_INVALID_PARAMETER);

    // The size calls only report what a conversion would take: 7 bytes double to 14, and 8 bytes
    // of UTF-16 halve to 4.
    EXPECT_EQ(call(bridge_RtlMultiByteToUnicodeSize, {kResult, kIn, 7}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd32(kResult), 14u);
    EXPECT_EQ(call(bridge_RtlUnicodeToMultiByteSize, {kResult, kIn, 8}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd32(kResult), 4u);
    EXPECT_EQ(call(bridge_RtlUnicodeToMultiByteSize, {kResult, kIn, 0}), XSTATUS_UNSUCCESSFUL);
}

TEST_F(RtlCodepage, HostForms) {
    xbox_ansi_string a;
    xbox_RtlInitAnsiString(&a, "x\xE9");
    xbox_unicode_string w{};
    EXPECT_EQ(xbox_RtlAnsiStringToUnicodeString(&w, &a, 1), XSTATUS_SUCCESS);
    EXPECT_EQ(w.Length, 4);
    // Building a string from the bare pointer relies on the terminator that the conversion adds
    // beyond Length.
    EXPECT_EQ(std::u16string(w.Buffer), u"xé");
    xbox_ansi_string back{};
    EXPECT_EQ(xbox_RtlUnicodeStringToAnsiString(&back, &w, 1), XSTATUS_SUCCESS);
    EXPECT_EQ(std::string(back.Buffer), "x\xE9");
    // The host forms allocate with the C heap, not the guest heap, and the caller owns both
    // converted buffers.
    std::free(w.Buffer);
    std::free(back.Buffer);
    EXPECT_EQ(xbox_RtlAnsiStringToUnicodeString(&w, nullptr, 1), XSTATUS_INVALID_PARAMETER);
}

}  // namespace

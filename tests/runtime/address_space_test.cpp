// The executable image's part of the guest layout: header, sections, kernel
// thunk table, main thread block and thread-local block, and damaged images.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/address_space.h"
#include "runtime/dispatch.h"
#include "runtime/guest_memory.h"
#include "kernel/kernel_binding.h"
#include "support/guest_layout.h"

using vavodo_test::GuestLayout;
using vavodo_test::XbeBuilder;

namespace VAVODO_TEST_FILE {

// Every guest word of [lo, hi) is zero.
bool all_zero(uint32_t lo, uint32_t hi) {
    // Steps one byte at a time, so neither bound needs alignment. hi is exclusive, and an empty
    // range counts as zero.
    for (uint32_t a = lo; a < hi; a++)
        if (rd8(a)) return false;
    return true;
}

// Ranges use the sections' virtual sizes, with an exclusive end: .text gives 0x11000 + 1437696 =
// 0x170000. The image range starts at the first section and leaves out the header page at 0x10000.
// The byte total counts only data copied from the file, which is why it is as small as 784.
TEST(ImageLayout, TypicalImageLoadsHeaderSectionsAndRanges) {
    GuestLayout layout;
    ASSERT_EQ(layout.result(), 1);
    EXPECT_EQ(memcmp(vavodo_host(0x10000), "XBEH", 4), 0);
    EXPECT_EQ(rd32(0x10104), 0x10000u);
    for (uint32_t a = 0x11000; a < 0x11100; a++) ASSERT_EQ(rd8(a), 0xCC) << std::hex << a;
    // Thunk entries are stored as bit 31 plus the kernel ordinal, so the first is ordinal 1 and
    // the fourth is 0x16F.
    EXPECT_EQ(rd32(0x170000), 0x80000001u);
    EXPECT_EQ(rd32(0x17000C), 0x8000016Fu);
    EXPECT_EQ(g_xbox_code_lo, 0x11000u);
    EXPECT_EQ(g_xbox_code_hi, 0x170000u);
    EXPECT_EQ(g_xbox_image_lo, 0x11000u);
    EXPECT_EQ(g_xbox_image_hi, 0x6C0000u);
    // The addresses the game's data lives at are inside loaded sections.
    for (uint32_t a :
         {0x122E00u, 0x1275AFu, 0x139F58u, 0x1D8580u, 0x1E7820u, 0x1EE224u, 0x4AD050u, 0x4B7601u, 0x6B1CE0u, 0x6B1D08u})
        EXPECT_TRUE(a >= g_xbox_image_lo && a < g_xbox_image_hi) << std::hex << a;
    EXPECT_TRUE(layout.logged("  XBE header: 4096 bytes at "));
    EXPECT_TRUE(layout.logged(" (Xbox VA 0x00010000)\n  XBE sections: 3 (headers at file offset 0x00000200)\n"));
    EXPECT_TRUE(
        layout.logged("  [ 0] .text        VA=0x00011000 vsize=1437696  raw=0x00001000 rsize=256      (BSS)\n"));
    EXPECT_TRUE(layout.logged("  Loaded 3/3 sections (784 bytes total)\n"));
    EXPECT_FALSE(layout.logged("ERROR"));
}

TEST(ImageLayout, SectionBssIsZeroedOverWhatWasThere) {
    // A header size of 8 KB copies .text's file bytes (0xCC) over the whole
    // first page of .text; loading .text must zero what lies past its data.
    GuestLayout layout(XbeBuilder::typical().header_size(0x2000));
    ASSERT_EQ(layout.result(), 1);
    EXPECT_EQ(rd8(0x110FF), 0xCC);
    // The header copy puts file offset 0x1000 at guest 0x11000. Sections have to be loaded after
    // it, and the zeroing must reach past the 0x100 bytes of file data, or 0xCC would remain here.
    EXPECT_TRUE(all_zero(0x11100, 0x12000));
    EXPECT_TRUE(layout.logged("  XBE header: 8192 bytes at "));
}

// The three values sit on both sides of the accepted range: 0 is just below it, 0x10001 is one
// above 64 KB, and 0xFFFFFFFF is the largest the field can hold. The fallback is a fixed 4096
// bytes, not the nearest bound.
TEST(ImageLayout, HeaderSizeOutsideOneTo64KBCopiesOnePage) {
    for (uint32_t declared : {0u, 0x10001u, 0xFFFFFFFFu}) {
        GuestLayout layout(XbeBuilder::typical().header_size(declared));
        EXPECT_TRUE(layout.logged("  XBE header: 4096 bytes at ")) << declared;
    }
}

TEST(ImageLayout, SectionDataLandsAtItsAddress) {
    std::vector<uint8_t> bytes(300);
    // Because 7 is odd, the pattern takes 256 different values before it repeats, so data shifted
    // by a few bytes would not match.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    GuestLayout layout(XbeBuilder::typical().section(".extra", 0x700000, 0x2000, bytes));
    ASSERT_EQ(layout.result(), 1);
    for (size_t i = 0; i < bytes.size(); i++) ASSERT_EQ(rd8(0x700000 + static_cast<uint32_t>(i)), bytes[i]) << i;
    EXPECT_TRUE(all_zero(0x700000 + 300, 0x702000));
    // The image's end moves by the section's virtual size, 0x2000, not by its 300 data bytes.
    EXPECT_EQ(g_xbox_image_hi, 0x702000u);
    EXPECT_EQ(g_xbox_code_hi, 0x170000u);  // not executable
}

struct RawPastEnd {
    const char* what;
    XbeBuilder image;
    const char* warning;
    const char* loaded;
};

// A section whose data does not fit is not copied in part. In the first case 8 of .data's 16 bytes
// are present, yet the total drops by the full 16, from 784 to 768, and all 16 bytes read zero.
// The section still counts as loaded, and the layout completes with an error line.
TEST(ImageLayout, RawDataPastTheImageIsLeftZeroedAndReported) {
    const RawPastEnd cases[] = {
        {"file cut inside .data's data", XbeBuilder::typical().truncate(0x3008),
         "  WARNING: section 2 (.data) raw data 0x00003000+16 runs past the 12296-byte image -- left zeroed\n",
         "  Loaded 3/3 sections (768 bytes total)\n"},
        // In 32 bits the end would wrap to a small offset inside the file.
        {"raw offset near 4 GB", XbeBuilder::typical().raw_location(2, 0xFFFFFFF8, 16),
         "  WARNING: section 2 (.data) raw data 0xFFFFFFF8+16 runs past the 16384-byte image -- left zeroed\n",
         "  Loaded 3/3 sections (768 bytes total)\n"},
    };
    for (const RawPastEnd& c : cases) {
        GuestLayout layout(c.image);
        EXPECT_EQ(layout.result(), 1) << c.what;
        EXPECT_TRUE(layout.logged(c.warning)) << c.what << "\n" << layout.log();
        EXPECT_TRUE(layout.logged(c.loaded)) << c.what;
        EXPECT_TRUE(
            layout.logged("  ERROR: 1 section(s) had no data in the image -- the XBE is truncated or was read "
                          "short; the title will not run\n"))
            << c.what;
        EXPECT_TRUE(all_zero(0x1E0000, 0x1E0010)) << c.what;
        EXPECT_TRUE(layout.logged("xbox_MemoryLayoutInit: complete\n")) << c.what;
    }
}

// Uses the same wild offset as the failing case above, but with size 0. With nothing to copy, the
// offset does not matter.
TEST(ImageLayout, EmptyRawDataIsNotAnError) {
    GuestLayout layout(XbeBuilder::typical().raw_location(2, 0xFFFFFFF8, 0));
    EXPECT_FALSE(layout.logged("WARNING: section"));
    EXPECT_FALSE(layout.logged("ERROR"));
}

TEST(ImageLayout, SectionsOutsideLowRamAreNeitherLoadedNorCounted) {
    // .low starts below 0x10000, and .high ends at 0x03FFF000 + 0x1001 = 0x04000001, one byte past
    // RAM. Each is left out whole: no data is copied, no line names it, and only the total in
    // "3/5" shows that it exists.
    XbeBuilder image = XbeBuilder::typical()
                           .section(".low", 0x8000, 0x1000, std::vector<uint8_t>(16, 0x55))
                           .section(".high", 0x03FFF000, 0x1001, std::vector<uint8_t>(16, 0x66));
    GuestLayout layout(image);
    ASSERT_EQ(layout.result(), 1);
    EXPECT_TRUE(all_zero(0x8000, 0x8010));
    EXPECT_TRUE(all_zero(0x03FFF000, 0x03FFF010));
    EXPECT_TRUE(layout.logged("  Loaded 3/5 sections (784 bytes total)\n")) << layout.log();
    EXPECT_FALSE(layout.logged(".low"));
    EXPECT_FALSE(layout.logged(".high"));
}

TEST(ImageLayout, UnreadableSectionNameShowsAsQuestionMark) {
    // Offset 20 of a 56-byte section header holds the address of the name. The address given here
    // lies outside the image, so the loader must print a placeholder and not follow it.
    GuestLayout layout(XbeBuilder::typical().field32(0x200 + 20, 0x7FFFFFFF));
    EXPECT_TRUE(layout.logged("  [ 0] ?            VA=0x00011000 ")) << layout.log();
}

// The code range is one span from the lowest start to the highest end of the executable sections.
// With .text2 at 0x700000 it also takes in .data at 0x1E0000, so being inside the range does not
// prove that an address is code.
TEST(ImageLayout, SeveralExecutableSectionsWidenTheCodeRange) {
    GuestLayout layout(XbeBuilder::typical().section(".text2", 0x700000, 0x1000, {}, true));
    EXPECT_EQ(g_xbox_code_lo, 0x11000u);
    EXPECT_EQ(g_xbox_code_hi, 0x701000u);
}

// Both bounds at 0 mean that no code range is known. The image range does not depend on the
// executable flag and is still set.
TEST(ImageLayout, NoExecutableSectionLeavesTheCodeRangeUnknown) {
    GuestLayout layout(XbeBuilder().section(".data", 0x11000, 0x1000, std::vector<uint8_t>(4, 1)));
    EXPECT_EQ(g_xbox_code_lo, 0u);
    EXPECT_EQ(g_xbox_code_hi, 0u);
    EXPECT_EQ(g_xbox_image_lo, 0x11000u);
    EXPECT_EQ(g_xbox_image_hi, 0x12000u);
}

struct ThunkCase {
    const char* what;
    XbeBuilder image;
    const char* line;
    uint32_t base, count;  // handed to the kernel binding (0: nothing)
};

std::vector<uint32_t> ordinals(uint32_t n) {
    std::vector<uint32_t> v;
    for (uint32_t i = 1; i <= n; i++) v.push_back(i);
    return v;
}

// The header word at 0x158 is the table's address XORed with one of two keys, and a key is
// accepted when the result is usable as an address. For 0x12345678 neither result is in range, so
// a warning is logged and nothing is bound. A table that is too long is cut to 378 entries.
TEST(ImageLayout, KernelThunkTable) {
    const ThunkCase cases[] = {
        {"retail key", XbeBuilder::typical(), "  Kernel thunks: 4 entries at Xbox VA 0x00170000\n", 0x170000, 4},
        {"debug key", XbeBuilder::typical().debug_key(), "  Kernel thunks: 4 entries at Xbox VA 0x00170000\n", 0x170000,
         4},
        {"400 entries", XbeBuilder::typical().kernel_thunks(0x171000, ordinals(400)),
         "  Kernel thunks: 378 entries at Xbox VA 0x00171000\n", 0x171000, 378},
        {"neither key", XbeBuilder::typical().field32(0x158, 0x12345678),
         "  WARNING: kernel thunk VA 0xFD85A72A out of range (raw=0x12345678)\n", 0, 0},
        // Without its zero word the table ends where RAM ends.
        {"table at the end of RAM",
         XbeBuilder::typical()
             .section(".last", 0x03FFF000, 0x1000, std::vector<uint8_t>(0x1000, 0xFF))
             .field32(0x158, 0x03FFFFF8 ^ XbeBuilder::kRetailKey),
         "  Kernel thunks: 2 entries at Xbox VA 0x03FFFFF8\n", 0x03FFFFF8, 2},
    };
    for (const ThunkCase& c : cases) {
        // These globals outlive a layout. Clearing them keeps the result of an earlier case, such
        // as 0x171000 and 378, from being taken for this one's.
        g_thunk_table_base = 0;
        g_thunk_table_count = 0;
        GuestLayout layout(c.image);
        EXPECT_EQ(layout.result(), 1) << c.what;
        EXPECT_TRUE(layout.logged(c.line)) << c.what << "\n" << layout.log();
        EXPECT_EQ(g_thunk_table_base, c.base) << c.what;
        EXPECT_EQ(g_thunk_table_count, c.count) << c.what;
    }
}

TEST(ImageLayout, ShortImageSkipsTheThunkTable) {
    std::vector<uint8_t> image = XbeBuilder::typical().build();
    // The thunk field occupies bytes 344 to 347, so 348 bytes are needed to read it. With 347 the
    // last byte is missing, and the step is skipped without a warning.
    image.resize(347);
    GuestLayout layout(image);
    EXPECT_EQ(layout.result(), 1);
    EXPECT_FALSE(layout.logged("Kernel thunks"));
    EXPECT_FALSE(layout.logged("kernel thunk VA"));
}

TEST(MainThread, TibAndThreadRecords) {
    // No TLS directory, so TIB +4 keeps the stack top.
    GuestLayout layout(XbeBuilder::typical().field32(0x12C, 0));
    ASSERT_EQ(layout.result(), 1);
    // The stack starts at 0x009A0000 and is 8192 KB long, ending at 0x011A0000 where the heap
    // begins. ESP starts 16 bytes below that end.
    EXPECT_EQ(g_esp, 0x0119FFF0u);
    EXPECT_EQ(g_fs_base, 0x4000u);
    // The first word of the block is the head of the exception handler chain, and all ones marks
    // the chain as empty. Offset 0x18 holds the block's own address.
    EXPECT_EQ(rd32(0x4000), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(0x4004), 0x0119FFF0u);
    EXPECT_EQ(rd32(0x4008), 0x009A0000u);
    EXPECT_EQ(rd32(0x4018), 0x4000u);
    EXPECT_EQ(rd32(0x4020), 0x00981000u);
    EXPECT_EQ(rd32(0x4028), 0x00980000u);
    // A chain of two pointers: fs:[0x28] leads to 0x00980000, whose word at 0x28 leads to the data
    // area at 0x00920000.
    EXPECT_EQ(rd32(0x980028), 0x00920000u);
    EXPECT_TRUE(all_zero(0x981000, 0x981400));
    EXPECT_EQ(g_tls_template_va, 0);
    EXPECT_EQ(g_tls_total, 0u);
    EXPECT_TRUE(layout.logged("  Stack: 8192 KB at Xbox VA 0x009A0000 (ESP = 0x0119FFF0)\n"));
    EXPECT_TRUE(layout.logged("  TIB: fake TIB at VA 0x4000, TLS at 0x00980000, RW data at 0x00920000\n"));
    EXPECT_FALSE(layout.logged("  TLS:"));
}

TEST(MainThread, ThreadLocalBlock) {
    GuestLayout layout;  // 16 template bytes 0xA0.. and 0x20 bytes of zero fill: A = 0x30
    ASSERT_EQ(layout.result(), 1);
    // The first word of the block is a pointer that replaces the first four template bytes, so the
    // template comparison starts at byte 4.
    EXPECT_EQ(rd32(0x990000), 0x00990200u);
    for (uint32_t i = 4; i < 16; i++) EXPECT_EQ(rd8(0x990000 + i), 0xA0 + i) << i;
    EXPECT_TRUE(all_zero(0x990010, 0x990034));
    EXPECT_TRUE(all_zero(0x990200, 0x990240));
    // The block is 0x30 bytes of data plus a 4-byte word, 0x34 in total, and fs:[4] points at its
    // end. The logged index is the distance back to the start in words: -52 / 4 = -13.
    EXPECT_EQ(rd32(0x4004), 0x00990004u + 0x30);
    EXPECT_EQ(g_tls_template_va, 1);
    EXPECT_EQ(g_tls_total, 0x34u);
    EXPECT_TRUE(layout.logged("  TLS: 52-byte block at 0x00990000, fs:[4] = 0x00990034 (index will be -13)\n  TIB: "));
}

// made is the expected g_tls_template_va, which in these tests is 1 when a block was built and 0
// when not. total is the block size including its 4-byte word.
struct TlsCase {
    const char* what;
    uint32_t start, end, zero_fill;
    int made;
    uint32_t total;
};

// An end before the start counts as an empty template. Data is rounded up to 16 bytes and 4 are
// added: 0x8 gives 0x10 + 4 = 0x14, and 0x21 gives 0x30 + 4 = 0x34. The block lies between
// 0x00990000 and the stack at 0x009A0000, so a 0x10000 zero fill plus the template can't fit and
// no block is made.
TEST(MainThread, ThreadLocalBlockFromOddDirectories) {
    const TlsCase cases[] = {
        {"end before start", 0x1E0010, 0x1E0000, 0x8, 1, 0x14},
        {"zero fill only", 0, 0, 0x21, 1, 0x34},
        {"block would reach the stack area", 0x1E0000, 0x1E0010, 0x10000, 0, 0},
        {"template outside RAM", 0x7FFFFFF0, 0x80000000, 0, 0, 0},
        {"huge template", 0x10000, 0xFFFFFFF0, 0, 0, 0},
    };
    for (const TlsCase& c : cases) {
        GuestLayout layout(XbeBuilder::typical().tls(0x170100, c.start, c.end, c.zero_fill));
        EXPECT_EQ(layout.result(), 1) << c.what;
        EXPECT_EQ(g_tls_template_va, c.made) << c.what;
        EXPECT_EQ(g_tls_total, c.total) << c.what;
        // Without a block, TIB +4 must keep the stack top and not point into an area that was
        // never set up.
        EXPECT_EQ(rd32(0x4004), c.made ? 0x00990000u + c.total : 0x0119FFF0u) << c.what;
    }
}

TEST(MainThread, TlsDirectoryOutsideRamIsIgnored) {
    GuestLayout layout(XbeBuilder::typical().field32(0x12C, 0x7FFFFFF0));
    EXPECT_EQ(layout.result(), 1);
    EXPECT_EQ(g_tls_template_va, 0);
    EXPECT_EQ(rd32(0x4004), 0x0119FFF0u);
}

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    // A fixed linear congruential sequence, so a failing image comes back the same on each run.
    // The byte is taken from bits 16 to 23 because the low bits of such a generator repeat after
    // very short periods.
    for (uint8_t& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

// Damage to the image must not fail the layout: each of these inputs, down to the empty one, still
// returns 1 and reaches the final log line. The cut header list ends 20 bytes into the second
// entry, and the many_sections image claims 0xFFFFFFFF sections, so the loader can't trust the
// count.
TEST(DamagedImage, LayoutStandsWhateverTheImage) {
    std::vector<uint8_t> header_cut = XbeBuilder::typical().build();
    header_cut.resize(0x200 + 56 + 20);
    std::vector<uint8_t> all_ones(0x4000, 0xFF);
    std::vector<uint8_t> many_sections = XbeBuilder::typical().field32(0x11C, 0xFFFFFFFF).build();
    const std::vector<uint8_t> images[] = {{},
                                           std::vector<uint8_t>(16, 0),
                                           header_cut,
                                           all_ones,
                                           many_sections,
                                           noise(0x10000, 1),
                                           noise(0x200, 2),
                                           noise(0x20000, 3)};
    for (const std::vector<uint8_t>& image : images) {
        GuestLayout layout(image);
        EXPECT_EQ(layout.result(), 1) << image.size();
        EXPECT_TRUE(layout.logged("xbox_MemoryLayoutInit: complete\n")) << image.size();
    }
}

TEST(DamagedImage, SectionHeadersCutShortStopTheSectionList) {
    std::vector<uint8_t> image = XbeBuilder::typical().build();
    image.resize(0x200 + 2 * 56 + 10);  // the third header is incomplete
    GuestLayout layout(image);
    // The count drops to the two headers that are complete. The 634 bytes left hold none of the
    // sections' data, so both are counted as loaded with 0 bytes and reported as having no data.
    EXPECT_TRUE(layout.logged("  Loaded 2/2 sections (0 bytes total)\n")) << layout.log();
    EXPECT_TRUE(layout.logged("  ERROR: 2 section(s) had no data"));
}

}  // namespace

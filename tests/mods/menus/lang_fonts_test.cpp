// Font rebuilding: the output buffer, the fonts declined, the atlas size, the
// placing of bitmap and composed glyphs with their parts, the rebuilt chunk's
// ranges, records, texture header and pixels, the advance changes, and the
// chunk as the game's own font install reads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "font_builder.h"
#include "guest/text/font_table.h"
#include "guest/text/text_bench.h"
#include "lang_pack_test.h"
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// A multiple of 4096, so a chunk appended here begins on the boundary its pixel data must also
// meet; the alignment checks add kOut because offsets are rounded in the output as a whole, not
// within the chunk.
constexpr size_t kOut = 4096;   // where the caller's output ends, padded
// Not zero, so code that takes an offset inside the chunk for one inside the package reads the
// wrong bytes.
constexpr size_t kLead = 48;    // the font chunk's place in its package
// Two values that differ from each other and from 0, so a pixel tells whether it came from the
// base letter, from a part or from nothing.
constexpr uint8_t kInkValue = 200, kPartValue = 255;

// Coverage bytes of a w x h bitmap: pixel (x, y) = fn(x, y).
std::string coverage(uint32_t w, uint32_t h, const std::function<uint8_t(uint32_t, uint32_t)>& fn) {
    // Rows run top to bottom and pixels left to right, without padding between rows, so byte x + y
    // * w is pixel (x, y).
    std::string s;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) s += char(fn(x, y));
    return s;
}
std::string solid(uint32_t w, uint32_t h, uint8_t v = kPartValue) {
    return coverage(w, h, [v](uint32_t, uint32_t) { return v; });
}
// The result lies in 1 to 250, so a pixel that was not drawn (0) can't pass for a drawn one. A
// step right adds 1 and a step down adds 7, which shows a shifted or wrongly strided row: (0, 0)
// is 1, (9, 15) is 1 + 114 = 115.
uint8_t pattern(uint32_t x, uint32_t y) { return uint8_t(1 + (x + 7 * y) % 250); }

// The plain test font: cell 16, 128 x 32 pixels, letters 'A' to 'D' side by
// side (8 wide, 16 high). 'A' has ink (200) in columns 1-6 of rows 6-15;
// 'B' only coverage 96 (no ink); 'C' one pixel 97 at (2, 3); 'D' reaches
// past the font's right and bottom edges. A few marks show orientation.
FontBuilder plain_font(uint32_t width = 128, uint32_t height = 32) {
    FontBuilder f(16, width, height);
    // The last record is 'D'. In a 128 x 32 font it spans columns 124 to 131 and rows 20 to 35, of
    // which columns 128 to 131 and rows 32 to 35 have no pixels behind them. The advances 8 to 11
    // differ so that a mixed-up record is noticed.
    f.range('A', {{0, 0, 7, 15, 8, 16}, {8, 0, 15, 15, 9, 16}, {16, 0, 23, 15, 10, 16},
                  {int32_t(width) - 4, int32_t(height) - 12, int32_t(width) + 3, int32_t(height) + 3, 11, 16}});
    // 96 and 97 sit on the two sides of the ink threshold: a letter of 96 counts as having no ink,
    // a single pixel of 97 counts as ink.
    f.ink(1, 6, 6, 10, kInkValue).ink(8, 0, 8, 16, 96).ink(18, 3, 1, 1, 97);
    // Fills just the part of 'D' that lies inside the font.
    f.ink(width - 4, height - 12, 4, 12, kInkValue);
    f.ink(40, 1, 1, 1, 1).ink(41, 2, 1, 1, 2).ink(width - 1, 20, 1, 1, 3);
    return f;
}

class LangFonts : public LangPackTest {
protected:
    // The switch is set before any test calls glyphs(), which resets and reloads the language
    // state.
    void SetUp() override {
        LangPackTest::SetUp();
        minimal_pack();
        // The upscaled fonts have their own tests.
        set_switch("MK_LANG_NOULTRA", "1");
    }
    // The growth cap outlives a single buffer, so it goes back to 0 (no cap) here; otherwise a
    // test that set it would make later tests fail to grow their output.
    void TearDown() override {
        buf_free(&out_);
        buf_room_cap_for_tests(0);
        LangPackTest::TearDown();
    }

    // glyphs.bin planted and loaded; the letters the package uses marked.
    void glyphs(const GlyphsBin& g, std::initializer_list<uint32_t> used = {}) {
        // The order matters: the file must be in place before the reset, and mk_lang_on() then
        // loads it afresh instead of keeping the glyphs of the previous case.
        pack_file("glyphs.bin", g.bytes);
        lang_reset_for_tests();
        ASSERT_EQ(mk_lang_on(), 1);
        // The marks are shared between cases. Without clearing them a code used by an earlier case
        // would still count as used and take a place in the atlas.
        std::memset(s_used, 0, sizeof s_used);
        for (uint32_t u : used) lang_mark(u);
    }
    // font() over the chunk inside a package (bytes before and after it),
    // appended to an output that holds kOut bytes.
    int rebuild(const Bytes& chunk) {
        // The 0xEE bytes around the chunk are neither zero nor a valid header, so a read before
        // its start or past its end does not look like harmless empty data.
        source_.assign(kLead, 0xEE);
        source_.insert(source_.end(), chunk.begin(), chunk.end());
        source_.insert(source_.end(), 64, 0xEE);
        buf_free(&out_);
        // These bytes stand for package data already written. A declined or failed font must leave
        // the length at exactly this size.
        const std::vector<uint8_t> lead(kOut, 0);
        EXPECT_EQ(buf_put(&out_, lead.data(), lead.size()), 1);
        // Starts at 5 rather than 0, because font() adds the glyphs it placed to the caller's
        // count: 6 afterwards means one glyph, 5 means none.
        letters_ = 5;
        const int r = font(&out_, source_.data(), uint32_t(kLead), uint32_t(kLead + chunk.size()), &letters_);
        // Copied after failures too, so a test can check that nothing was appended.
        written_.assign(out_.data, out_.data + out_.len);
        return r;
    }
    // Needs a rebuild() that returned 1; after a declined font there is no chunk at kOut to look
    // at.
    FontView view() const { return FontView(written_, kOut); }
    // The private-use record of `code` in the rebuilt chunk (its last range).
    FontRecord private_record(uint32_t code) const {
        // The new range is appended behind the font's own and starts at 0xE000, so the code's
        // distance from there is its record index: 0xE002 is record 2. A font without placed
        // glyphs may have no such range, and then the first-code check fails.
        const FontView v = view();
        const size_t r = v.range_count() - 1;
        EXPECT_EQ(v.first(r), 0xE000u);
        return v.record(r, code - 0xE000);
    }

    lang_buf out_;
    Bytes source_, written_;
    int letters_ = 0;
};

// --- the output buffer ------------------------------------------------------------

TEST_F(LangFonts, TheOutputBufferDoublesFrom64KbWithZeroBytes) {
    // Drives the growth from both sides: sizes that fit, a size one byte past the capacity, and
    // sizes whose sum with the current length would wrap.
    lang_buf b;
    std::vector<uint8_t> bytes(65537, 0xAB);
    ASSERT_EQ(buf_put(&b, bytes.data(), 10), 1);
    EXPECT_EQ(b.cap, 65536u);
    EXPECT_EQ(b.len, 10u);
    // 10 + 65527 = 65537, one byte more than the first 64 KB, so the capacity doubles once.
    ASSERT_EQ(buf_put(&b, bytes.data(), 65527), 1);
    EXPECT_EQ(b.cap, 131072u) << "65537 bytes";
    EXPECT_EQ(b.len, 65537u);
    for (size_t i = b.len; i < b.cap; i++) ASSERT_EQ(b.data[i], 0) << "new bytes are zero: " << i;
    // Rounds 65537 up to 17 x 4096 = 69632. The skipped bytes are padding and must be zero, while
    // the last byte written, at 65536, stays.
    ASSERT_EQ(buf_align(&b, 4096), 1);
    EXPECT_EQ(b.len, 69632u);
    EXPECT_EQ(b.data[65536], 0xAB);
    EXPECT_EQ(b.data[65537], 0);
    ASSERT_EQ(buf_align(&b, 4096), 1);
    EXPECT_EQ(b.len, 69632u) << "already aligned";
    // 69632 + 300000 = 369632 needs more than 262144, so the capacity doubles twice, from 131072
    // to 524288.
    ASSERT_EQ(buf_room(&b, 300000), 1);
    EXPECT_EQ(b.cap, 524288u);
    EXPECT_EQ(b.len, 69632u) << "room alone writes nothing";
    // The length plus either of these sizes wraps around size_t. The request must be refused
    // before the copy, since the source vector holds just 65537 bytes, and a refusal leaves length
    // and capacity as they were.
    EXPECT_EQ(buf_room(&b, SIZE_MAX), 0);
    EXPECT_EQ(buf_put(&b, bytes.data(), SIZE_MAX - 10), 0);
    EXPECT_EQ(b.len, 69632u);
    EXPECT_EQ(b.cap, 524288u);
    buf_free(&b);
    // After the free the struct is back in its empty state and can be filled again, which
    // rebuild() relies on when it reuses out_.
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.len + b.cap, 0u);
}

TEST_F(LangFonts, TheGrowthCapRefusesAndKeepsWhatIsWritten) {
    // The cap equals the first capacity, so the buffer can be filled to its last byte but can't
    // double.
    buf_room_cap_for_tests(65536);
    lang_buf b;
    std::vector<uint8_t> bytes(65536, 0x5C);
    ASSERT_EQ(buf_put(&b, bytes.data(), 65535), 1);
    EXPECT_EQ(buf_put(&b, bytes.data(), 1), 1) << "the last byte within the cap";
    EXPECT_EQ(buf_put(&b, bytes.data(), 1), 0) << "the first past it";
    // Aligning a length of 65536 to 65537 asks for one byte of padding past the cap. The refused
    // call must not move the length either.
    EXPECT_EQ(buf_align(&b, 65537), 0);
    EXPECT_EQ(b.len, 65536u);
    EXPECT_EQ(b.data[65535], 0x5C);
    buf_free(&b);
}

// --- fonts declined -----------------------------------------------------------------

TEST_F(LangFonts, FontsWithoutAMatchingSizeAreDeclined) {
    // Each plant runs inside the loop, right before its rebuild, because glyphs() replaces the
    // state the previous case left. In the last case the second size of height 16 is empty and
    // hides the filled one before it.
    struct Case {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"no glyphs.bin", [this] { glyphs(GlyphsBin(0), {0xE000}); }},
        {"no size of the font's height",
         [this] { glyphs(GlyphsBin(1).size(24, 1).bitmap(0xE000, 1, 1, "x"), {0xE000}); }},
        {"the last size of the height has no glyphs",
         [this] { glyphs(GlyphsBin(2).size(16, 1).bitmap(0xE000, 1, 1, std::string(16, 'x')).size(16, 0), {0xE000}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        // The plain font has cell 16, which is the height looked up among the sizes of glyphs.bin.
        EXPECT_EQ(rebuild(plain_font().bytes()), 0);
        EXPECT_EQ(written_.size(), kOut) << "nothing written";
        EXPECT_EQ(letters_, 5);
    }
}

TEST_F(LangFonts, DamagedFontChunksAreDeclinedAtEachBound) {
    // A usable glyph is loaded and marked for the whole test, so a refusal can come from the chunk
    // alone.
    glyphs(GlyphsBin(1).size(16, 1).bitmap(0xE000, 3, 4, solid(4, 16)), {0xE000});
    // A font of n ranges of one record each; one of a single range and no
    // ink, whose last bytes are zero pixels.
    auto ranges = [](uint32_t n) {
        // The first codes are 2 apart, so the ranges neither overlap nor touch, and all of them
        // stay far below 0xE000.
        FontBuilder f(16, 128, 32);
        for (uint32_t r = 0; r < n; r++) f.range(0x100 + 2 * r, {{0, 0, 7, 15, 8, 16}});
        return f.bytes();
    };
    // Its zero pixels matter to the cases that point a table or a record list at the end of the
    // chunk: what is read there is zeros, so the bound alone decides.
    const Bytes bare = ranges(1);
    const uint32_t len = uint32_t(bare.size());
    // Takes the chunk by value, so the shared one stays intact for the later cases.
    auto patched = [](Bytes b, size_t at, uint32_t v) {
        put32(b, at, v);
        return b;
    };
    const Bytes plain = plain_font().bytes();
    // Cases come in pairs around a limit, one on it and one just past it: 64 and 65 ranges, sides
    // of 8 to 4096. Offset 12 holds the place of the range table. An entry there takes 12 bytes,
    // the record count first and the records' offset at +8, and a record takes 20 bytes. That is
    // why len - 12 still fits one entry and len - 20 one record.
    struct Case {
        const char* name;
        std::function<Bytes()> chunk;
        bool rebuilt;
    } cases[] = {
        {"plain", [&] { return plain; }, true},
        {"19 bytes", [&] { return Bytes(plain.begin(), plain.begin() + 19); }, false},
        {"not XF", [] { return plain_font().magic("XG").bytes(); }, false},
        {"0 ranges", [] { return plain_font().range_count(0).bytes(); }, false},
        {"64 ranges", [&] { return ranges(64); }, true},
        {"65 ranges", [&] { return ranges(65); }, false},
        {"the pixels one byte short", [] { return plain_font().cut(1).bytes(); }, false},
        {"the texture header one byte short", [] { return plain_font().cut(128 * 32 + 1).bytes(); }, false},
        {"not xb", [] { return plain_font().texture_magic("xc").bytes(); }, false},
        {"pixel format 0x18", [] { return plain_font().pixel_format(0x18).bytes(); }, false},
        {"pixel format 0x1A", [] { return plain_font().pixel_format(0x1A).bytes(); }, false},
        {"width 7", [] { return FontBuilder(16, 7, 8).range('A', {}).bytes(); }, false},
        {"width 8", [] { return FontBuilder(16, 8, 8).range('A', {}).bytes(); }, true},
        {"width 4096", [] { return FontBuilder(16, 4096, 8).range('A', {}).bytes(); }, true},
        {"width 4097", [] { return FontBuilder(16, 4097, 8).range('A', {}).bytes(); }, false},
        {"height 7", [] { return FontBuilder(16, 8, 7).range('A', {}).bytes(); }, false},
        {"height 4096", [] { return FontBuilder(16, 8, 4096).range('A', {}).bytes(); }, true},
        {"height 4097", [] { return FontBuilder(16, 8, 4097).range('A', {}).bytes(); }, false},
        {"a header claiming 4096 x 4096", [] { return plain_font().sides(4096, 4096).bytes(); }, false},
        {"the range table ending at the chunk's end", [&] { return patched(bare, 12, len - 12); }, true},
        {"the range table one byte past it", [&] { return patched(bare, 12, len - 11); }, false},
        {"a range's records ending at the chunk's end", [&] { return patched(bare, 20 + 8, len - 20); }, true},
        {"a range's records ending 4 bytes past it", [&] { return patched(bare, 20 + 8, len - 16); }, false},
        // 0x0CCCCCCD records: 20 x that wraps to 4 in 32 bits.
        {"a range whose records wrap 32 bits",
         [&] { return patched(patched(bare, 20, 0x0CCCCCCDu), 20 + 8, 32); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes chunk = c.chunk();
        EXPECT_EQ(rebuild(chunk), c.rebuilt ? 1 : 0);
        if (c.rebuilt) {
            EXPECT_GT(written_.size(), kOut);
            // A glyph is placed in each accepted chunk, so the private-use range comes on top of
            // the font's own: even 64 ranges become 65.
            EXPECT_EQ(view().range_count(), FontView(chunk, 0).range_count() + 1);
        } else {
            EXPECT_EQ(written_.size(), kOut) << "nothing written";
        }
    }
}

// --- the rebuilt chunk ----------------------------------------------------------------

TEST_F(LangFonts, ABitmapGlyphGetsTheNewRangeAndTheRowsBelowTheFont) {
    // Three situations at once: 0xE002 is in the pack and used, 0xE001 is in the pack but
    // unmarked, and 'A' is marked but has no entry in the pack. One glyph is placed, so the count
    // goes from 5 to 6.
    glyphs(GlyphsBin(1).size(16, 2).bitmap(0xE002, 11, 10, coverage(10, 16, pattern))
               .bitmap(0xE001, 4, 2, solid(2, 16)),
           {0xE002, 'A'});
    const FontBuilder f = plain_font();
    const Bytes chunk = f.bytes();
    ASSERT_EQ(rebuild(chunk), 1);
    EXPECT_EQ(letters_, 6);
    const FontView v = view(), s(chunk, 0);
    EXPECT_EQ(std::string(written_.begin() + kOut, written_.begin() + kOut + 2), "XF");
    EXPECT_EQ(v.cell(), 16u);
    EXPECT_EQ(v.table(), 20u);
    ASSERT_EQ(v.range_count(), 2u);
    EXPECT_EQ(v.count(0), 4u);
    EXPECT_EQ(v.first(0), uint32_t('A'));
    // The font's own glyphs keep their rectangles, because the old picture stays at the atlas's
    // top left corner.
    for (size_t k = 0; k < 4; k++) EXPECT_EQ(v.record(0, k), s.record(0, k)) << k;
    // 20 bytes of chunk header and two range entries of 12 bytes. The table grew by one entry, so
    // the old records move and their offset has to be written anew.
    EXPECT_EQ(v.records(0), 20u + 24u) << "the records right behind the table";
    // Records are found by distance from 0xE000, so the range needs places for 0xE000 and 0xE001
    // too, filled with zeros.
    EXPECT_EQ(v.count(1), 3u) << "up to the highest code used";
    EXPECT_EQ(v.records(1), 20u + 24u + 80u);
    // The bitmap is 10 wide and 16 high and goes at the left edge directly under the 32 font rows:
    // right = 0 + 10 - 1, bottom = 32 + 16 - 1. The advance 11 comes from the pack and is
    // independent of the width.
    EXPECT_EQ(private_record(0xE002), (FontRecord{0, 32, 9, 47, 11, 16}));
    EXPECT_EQ(private_record(0xE000), (FontRecord{0, 0, 0, 0, 0, 0})) << "absent";
    EXPECT_EQ(private_record(0xE001), (FontRecord{0, 0, 0, 0, 0, 0})) << "not used by the package";

    // The texture: 128 wide grows to 256; 32 + one row of 17 gives 64.
    EXPECT_EQ((kOut + v.tex()) % 16, 0u);
    EXPECT_EQ((kOut + v.tex() + v.data()) % 4096, 0u);
    EXPECT_EQ(v.width(), 256u);
    EXPECT_EQ(v.height(), 64u);
    // The two size fields hold base-2 logarithms, 8 for 256 and 6 for 64, so an atlas side must be
    // a power of two. The bits under the mask are carried over from the font.
    EXPECT_EQ(v.format(), (kFontFormatWord & 0xF000FFFFu) | 1u << 16 | 8u << 20 | 6u << 24);
    EXPECT_EQ(v.data_size(), 256u * 64u);
    EXPECT_EQ(v.length(), v.tex() + v.data() + 256u * 64u);
    EXPECT_EQ(written_.size(), kOut + v.length());
    // The rest of the texture header as it was.
    for (uint32_t i = 12; i < 128; i++) {
        const bool rewritten = (i >= 48 && i < 52) || (i >= 56 && i < 60) || (i >= 64 && i < 68);
        if (!rewritten) { EXPECT_EQ(written_[kOut + v.tex() + i], chunk[s.tex() + i]) << "header byte " << i; }
    }
    // Compares the entire atlas, so a pixel drawn outside the glyph or a font pixel moved by the
    // change of width is found as well.
    for (uint32_t y = 0; y < 64; y++)
        for (uint32_t x = 0; x < 256; x++) {
            uint8_t want = 0;
            if (x < 128 && y < 32) want = f.pixel(x, y);
            if (x < 10 && y >= 32 && y < 48) want = pattern(x, y - 32);
            ASSERT_EQ(v.pixel(x, y), want) << x << "," << y;
        }
}

TEST_F(LangFonts, TheLastSizeOfTheFontsHeightIsUsed) {
    // The three bitmaps are 3, 9 and 5 wide, so the right edge 4 in the record proves that the
    // third one was taken and not the first of the same height.
    glyphs(GlyphsBin(3)
               .size(16, 1).bitmap(0xE000, 1, 3, solid(3, 16))
               .size(24, 1).bitmap(0xE000, 9, 9, solid(9, 24))
               .size(16, 1).bitmap(0xE000, 2, 5, solid(5, 16)),
           {0xE000});
    ASSERT_EQ(rebuild(plain_font().bytes()), 1);
    EXPECT_EQ(private_record(0xE000), (FontRecord{0, 32, 4, 47, 2, 16}));
}

TEST_F(LangFonts, CodesBelowPrivateUseOnlyChangeAdvances) {
    // 'B' has a bitmap and is marked, yet its code is below 0xE000, so neither its pixels nor its
    // advance 5 are used: the record keeps 9. 'C' isn't marked and still gets -2, which also shows
    // that advances are signed.
    glyphs(GlyphsBin(1).size(16, 3).bitmap('B', 5, 4, solid(4, 16)).advance('A', 3).advance('C', -2), {'A', 'B'});
    const FontBuilder f = plain_font();
    const Bytes chunk = f.bytes();
    ASSERT_EQ(rebuild(chunk), 1);
    EXPECT_EQ(letters_, 5) << "nothing placed";
    const FontView v = view();
    // With no private-use code to place, the chunk is still rebuilt for the advances, but it gets
    // no extra range and the texture doesn't grow to 256.
    ASSERT_EQ(v.range_count(), 1u) << "no private range";
    EXPECT_EQ(v.record(0, 0), (FontRecord{0, 0, 7, 15, 3, 16}));
    EXPECT_EQ(v.record(0, 1), (FontRecord{8, 0, 15, 15, 9, 16}));
    EXPECT_EQ(v.record(0, 2), (FontRecord{16, 0, 23, 15, -2, 16})) << "advance changes need no use";
    // The texture stays the font's own, its format word made anew.
    EXPECT_EQ(v.width(), 128u);
    EXPECT_EQ(v.height(), 32u);
    // The same fields as in a grown atlas, here 7 for 128 and 5 for 32.
    EXPECT_EQ(v.format(), (kFontFormatWord & 0xF000FFFFu) | 1u << 16 | 7u << 20 | 5u << 24);
    for (uint32_t y = 0; y < 32; y++)
        for (uint32_t x = 0; x < 128; x++) ASSERT_EQ(v.pixel(x, y), f.pixel(x, y)) << x << "," << y;
}

TEST_F(LangFonts, AdvanceChangesReachEveryRangeHoldingTheCode) {
    // No code is marked. 'A' occurs three times, as first record of two ranges and as second
    // record of the one starting at '@', so stopping at the first match would leave old advances
    // behind.
    glyphs(GlyphsBin(1).size(16, 2).advance('A', 21).advance('@', 22));
    FontBuilder f(16, 128, 32);
    f.range('A', {{0, 0, 1, 1, 1, 16}, {2, 0, 3, 1, 2, 16}}).range('@', {{4, 0, 5, 1, 3, 16}, {6, 0, 7, 1, 4, 16}});
    f.range('A', {{8, 0, 9, 1, 5, 16}});
    ASSERT_EQ(rebuild(f.bytes()), 1);
    const FontView v = view();
    ASSERT_EQ(v.range_count(), 3u);
    EXPECT_EQ(v.record(0, 0), (FontRecord{0, 0, 1, 1, 21, 16}));
    EXPECT_EQ(v.record(0, 1), (FontRecord{2, 0, 3, 1, 2, 16}));
    EXPECT_EQ(v.record(1, 0), (FontRecord{4, 0, 5, 1, 22, 16}));
    EXPECT_EQ(v.record(1, 1), (FontRecord{6, 0, 7, 1, 21, 16}));
    EXPECT_EQ(v.record(2, 0), (FontRecord{8, 0, 9, 1, 21, 16}));
}

TEST_F(LangFonts, TheAtlasWidthFollowsTheFontAndTheRowsItNeeds) {
    // A glyph 100 wide takes 101 columns, so a 256-wide atlas holds two per row, and a row takes
    // 17 lines. Four glyphs need 2000 + 34 = 2034 lines and fit in 2048; six would need 2051. At
    // 512 wide five fit in a row, so six glyphs need two rows and the height is 2048 again.
    struct Case {
        const char* name;
        uint32_t font_w, font_h, glyphs, glyph_w;
        uint32_t atlas_w, atlas_h;
    } cases[] = {
        {"a 128-wide font grows to 256", 128, 32, 1, 10, 256, 64},
        {"256 stays", 256, 32, 1, 10, 256, 64},
        {"a 512-wide font keeps 512", 512, 64, 1, 10, 512, 128},
        {"two rows fit in 2048 at 256", 256, 2000, 4, 100, 256, 2048},
        {"three rows do not: 512", 256, 2000, 6, 100, 512, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlyphsBin g(1);
        g.size(16, c.glyphs);
        for (uint32_t i = 0; i < c.glyphs; i++)
            g.bitmap(uint16_t(0xE000 + i), 1, uint16_t(c.glyph_w), solid(c.glyph_w, 16));
        glyphs(g);
        // Must follow glyphs(), which clears all marks.
        for (uint32_t i = 0; i < c.glyphs; i++) lang_mark(0xE000 + i);
        ASSERT_EQ(rebuild(plain_font(c.font_w, c.font_h).bytes()), 1);
        EXPECT_EQ(view().width(), c.atlas_w);
        EXPECT_EQ(view().height(), c.atlas_h);
        EXPECT_EQ(view().data_size(), c.atlas_w * c.atlas_h);
    }
}

TEST_F(LangFonts, AGlyphGoesOnTheNextRowWhenItReachesTheAtlasWidth) {
    // The first two glyphs are 100 wide with a free column after each, so the third starts at 2 x
    // 101 = 202. The right end must stay strictly below the atlas width.
    struct Case {
        uint16_t third_w;
        FontRecord third;
    } cases[] = {
        {53, {202, 32, 254, 47, 1, 16}},  // 202 + 53 = 255: below 256
        {54, {0, 49, 53, 64, 1, 16}},     // 202 + 54 = 256: the next row, 17 lower
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.third_w);
        glyphs(GlyphsBin(1).size(16, 3).bitmap(0xE000, 1, 100, solid(100, 16)).bitmap(0xE001, 1, 100, solid(100, 16))
                   .bitmap(0xE002, 1, c.third_w, solid(c.third_w, 16)),
               {0xE000, 0xE001, 0xE002});
        ASSERT_EQ(rebuild(plain_font(256).bytes()), 1);
        EXPECT_EQ(private_record(0xE001), (FontRecord{101, 32, 200, 47, 1, 16}));
        EXPECT_EQ(private_record(0xE002), c.third);
    }
}

TEST_F(LangFonts, GlyphsAsWideAsTheAtlasAreSkipped) {
    // The same strict comparison at column 0: 0 + 255 is below 256 and fits, 256 would not fit on
    // any row.
    struct Case {
        uint16_t width;
        bool placed;
    } cases[] = {{400, false}, {256, false}, {255, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        glyphs(GlyphsBin(1).size(16, 2).bitmap(0xE000, 1, c.width, coverage(c.width, 16, pattern))
                   .bitmap(0xE001, 2, 6, solid(6, 16)),
               {0xE000, 0xE001});
        ASSERT_EQ(rebuild(plain_font(128).bytes()), 1);
        ASSERT_EQ(view().width(), 256u);
        if (c.placed) {
            EXPECT_EQ(private_record(0xE000), (FontRecord{0, 32, c.width - 1, 47, 1, 16}));
            // The wide glyph ends the first row, so the small one starts the next at 32 + 17 = 49.
            EXPECT_EQ(private_record(0xE001), (FontRecord{0, 49, 5, 64, 2, 16}));
            EXPECT_EQ(letters_, 7);
        } else {
            EXPECT_EQ(private_record(0xE000), (FontRecord{0, 0, 0, 0, 0, 0}));
            // A skipped glyph uses up no space and isn't counted: the next one gets the first
            // place under the font.
            EXPECT_EQ(private_record(0xE001), (FontRecord{0, 32, 5, 47, 2, 16}));
            EXPECT_EQ(letters_, 6);
        }
        // The atlas below the font holds only what was placed.
        const FontView v = view();
        const FontRecord g = private_record(0xE001);
        for (uint32_t y = 32; y < v.height(); y++)
            for (uint32_t x = 0; x < 256; x++) {
                // Record edges are signed and inclusive, hence the casts and the <= on both sides.
                const bool in_small = int(x) >= g.left && int(x) <= g.right && int(y) >= g.top && int(y) <= g.bottom;
                const bool in_wide = c.placed && x < c.width && y < 48;
                const uint8_t want = in_small ? kPartValue : in_wide ? pattern(x, y - 32) : 0;
                ASSERT_EQ(v.pixel(x, y), want) << x << "," << y;
            }
    }
}

TEST_F(LangFonts, BitmapsAreCutTo512ColumnsAnd64Rows) {
    // 600 columns on a 1024-wide atlas: the first 512 of each row.
    glyphs(GlyphsBin(1).size(16, 1).bitmap(0xE000, 7, 600, coverage(600, 16, pattern)), {0xE000});
    ASSERT_EQ(rebuild(plain_font(1024).bytes()), 1);
    EXPECT_EQ(private_record(0xE000), (FontRecord{0, 32, 511, 47, 7, 16}));
    for (uint32_t y = 32; y < 48; y++)
        for (uint32_t x = 0; x <= 512; x++)
            ASSERT_EQ(view().pixel(x, y), x < 512 ? pattern(x, y - 32) : 0) << x << "," << y;
    // A cell of 70: 64 rows drawn, the record 70 high.
    glyphs(GlyphsBin(1).size(70, 1).bitmap(0xE000, 7, 3, solid(3, 70)), {0xE000});
    FontBuilder tall(70, 128, 32);
    // An empty range gives the font a valid table without any letters of its own.
    tall.range('A', {});
    ASSERT_EQ(rebuild(tall.bytes()), 1);
    EXPECT_EQ(private_record(0xE000), (FontRecord{0, 32, 2, 101, 7, 70}));
    EXPECT_EQ(view().height(), 128u);
    for (uint32_t y = 32; y < 128; y++) ASSERT_EQ(view().pixel(1, y), y < 96 ? kPartValue : 0) << y;
}

TEST_F(LangFonts, GlyphsPastA2048HighAtlasStayZero) {
    GlyphsBin g(1);
    // At 2048 wide, glyphs of 500 start at 0, 501, 1002 and 1503, four to a row. Rows of 8 lines
    // are 9 apart, at 2016, 2025 and 2034; a fourth at 2043 would end past 2048. So 12 of the 14
    // are placed.
    g.size(8, 14);
    for (uint16_t i = 0; i < 14; i++) g.bitmap(uint16_t(0xE000 + i), 1, 500, solid(500, 8));
    glyphs(g);
    for (uint32_t i = 0; i < 14; i++) lang_mark(0xE000 + i);
    FontBuilder f(8, 2048, 2016);
    f.range('A', {{0, 0, 3, 7, 4, 8}});
    ASSERT_EQ(rebuild(f.bytes()), 1);
    EXPECT_EQ(letters_, 5 + 12) << "three rows of four";
    const FontView v = view();
    EXPECT_EQ(v.width(), 2048u);
    EXPECT_EQ(v.height(), 2048u);
    // The range still reaches to the highest code used, so the two glyphs without a place have
    // zero records instead of lying outside the table.
    ASSERT_EQ(v.count(1), 14u);
    EXPECT_EQ(private_record(0xE00B), (FontRecord{1503, 2034, 2002, 2041, 1, 8}));
    EXPECT_EQ(private_record(0xE00C), (FontRecord{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(private_record(0xE00D), (FontRecord{0, 0, 0, 0, 0, 0}));
}

TEST_F(LangFonts, AFontTallerThanTheAtlasPlacesNothingAndKeepsItsPixels) {
    glyphs(GlyphsBin(1).size(16, 1).bitmap(0xE000, 1, 4, solid(4, 16)), {0xE000});
    FontBuilder f(16, 8, 4096);
    // The marks sit in the first row past 2048 and in the last row, where a picture cut to the
    // usual atlas height would lose them.
    f.range('A', {}).ink(3, 4095, 1, 1, 9).ink(7, 2048, 1, 1, 8);
    ASSERT_EQ(rebuild(f.bytes()), 1);
    // The call still succeeds: the font is written with its own size and a zero record for the
    // glyph.
    EXPECT_EQ(letters_, 5);
    const FontView v = view();
    EXPECT_EQ(v.width(), 8u);
    EXPECT_EQ(v.height(), 4096u);
    EXPECT_EQ(v.pixel(3, 4095), 9);
    EXPECT_EQ(v.pixel(7, 2048), 8);
    EXPECT_EQ(private_record(0xE000), (FontRecord{0, 0, 0, 0, 0, 0}));
}

// --- composed glyphs ----------------------------------------------------------------

// A composed glyph of the plain font drawn alone: its record and its pixels
// (width x 16) against the base letter's pixels with the parts' boxes of
// 255 on top and the cleared rows removed.
struct Box {
    // Measured from the composed glyph's own top left corner, not from the atlas.
    int x, y, w, h;
};
struct ComposedCase {
    const char* name;
    uint16_t base;
    // A part is the operation, dx, dy, width, height and its coverage. The parts are applied in
    // this order, which matters when they stack.
    std::vector<GlyphPart> parts;
    // The expected width and also the expected advance: a composed glyph does not take over the
    // base letter's advance, so one made from 'B' (advance 9) gets 8.
    int width;
    // Boxes may name less than the parts did, since pixels that fall outside the glyph are
    // dropped.
    std::vector<Box> boxes;
    int cleared = 0;  // rows cleared from the top
};

// With the ink of 'A', operation 0 centres a part: x = 4 - 2/2 + dx, y = 6 - height + dy, giving
// (4, 3) for dx 1, dy -1. The next such part counts from the new top 3 and lands at 0; a third
// would be at -2 and is held at 0. Operations 1 and 2 count down from row 16. Operation 4 starts
// at column 7 + dx, so dx 1 and width 2 end at 10, the new width.
TEST_F(LangFonts, ComposedGlyphsPlaceTheirPartsAroundTheBaseLettersInk) {
    // 'A': ink box top 6, bottom 15, left 1, right 6, centre 4.
    const std::vector<ComposedCase> cases = {
        {"no parts", 'A', {}, 8, {}},
        {"operation 0 above the ink", 'A', {{0, 1, -1, 2, 2, solid(2, 2)}}, 8, {{4, 3, 2, 2}}},
        {"two operation-0 parts stack", 'A', {{0, 0, -1, 2, 2, solid(2, 2)}, {0, 0, -1, 2, 2, solid(2, 2)}}, 8,
         {{3, 3, 2, 2}, {3, 0, 2, 2}}},
        {"a third one stops at the top", 'A',
         {{0, 0, -1, 2, 2, solid(2, 2)}, {0, 0, -1, 2, 2, solid(2, 2)}, {0, 0, 0, 2, 2, solid(2, 2)}}, 8,
         {{3, 3, 2, 2}, {3, 0, 2, 2}}},
        {"operation 1 below the ink", 'A', {{1, 0, -3, 2, 2, solid(2, 2)}}, 8, {{3, 13, 2, 2}}},
        {"operation 2 below, right-aligned", 'A', {{2, -1, -4, 2, 2, solid(2, 2)}}, 8, {{4, 12, 2, 2}}},
        {"operation 3 at the ink's top left", 'A', {{3, 2, 1, 2, 2, solid(2, 2)}}, 8, {{3, 7, 2, 2}}},
        {"operation 4 right of the ink widens", 'A', {{4, 1, 0, 2, 2, solid(2, 2)}}, 10, {{8, 6, 2, 2}}},
        {"operation 4 within the width keeps it", 'A', {{4, -3, 0, 2, 2, solid(2, 2)}}, 8, {{4, 6, 2, 2}}},
        {"another operation is placed as 4 without widening", 'A', {{7, 1, 0, 2, 2, solid(2, 2)}}, 8, {}},
        {"operation 5 clears the top rows", 'A', {{3, 2, 1, 2, 2, solid(2, 2)}, {5, 0, 8, 0, 0, ""}}, 8,
         {{3, 7, 2, 2}}, 8},
        {"operation 5 with dy 0 clears nothing", 'A', {{5, 0, 0, 0, 0, ""}}, 8, {}},
        {"operation 5 past the cell clears it all", 'A', {{5, 0, 100, 0, 0, ""}}, 8, {}, 16},
        {"parts left and above the glyph lose their pixels", 'A', {{3, -2, -7, 3, 3, solid(3, 3)}}, 8,
         {{0, 0, 2, 2}}},
        {"parts below the cell lose their rows", 'A', {{1, 0, 0, 2, 3, solid(2, 3)}}, 8, {}},
        // 'B': coverage 96 is no ink: top 5, bottom 12, left 0, right 7, centre 4.
        {"no ink: the fallback box", 'B', {{1, 0, 0, 2, 2, solid(2, 2)}, {3, 0, 0, 1, 1, solid(1, 1)}}, 8,
         {{3, 13, 2, 2}, {0, 5, 1, 1}}},
        // 'C': one pixel of 97 at (2, 3): centre (2 + 2 + 1) / 2 = 2.
        {"one pixel of ink", 'C', {{1, 0, 0, 2, 2, solid(2, 2)}}, 8, {{1, 4, 2, 2}}},
        // 'D' reaches 4 columns and 4 rows past the font: those are 0.
        {"a base letter past the font's edges", 'D', {}, 8, {}},
    };
    const FontBuilder f = plain_font();
    const Bytes fb = f.bytes();
    const FontView s(fb, 0);
    for (const ComposedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One glyph per case, so it is found at (0, 32) each time whatever its parts are.
        glyphs(GlyphsBin(1).size(16, 1).composed(0xE000, c.base, c.parts), {0xE000});
        ASSERT_EQ(rebuild(fb), 1);
        ASSERT_EQ(letters_, 6);
        const FontRecord g = private_record(0xE000);
        EXPECT_EQ(g, (FontRecord{0, 32, c.width - 1, 47, int16_t(c.width), 16}));
        const FontRecord base = s.record(0, c.base - 'A');
        const int base_w = base.right - base.left + 1;
        const FontView v = view();
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < c.width + 1; x++) {
                const int fx = base.left + x, fy = base.top + y;
                // Reads the base from the source font and takes 0 where 'D' leaves the picture,
                // which is also the expected value for columns added by widening.
                uint8_t want = x < base_w && fx < 128 && fy < 32 ? f.pixel(fx, fy) : 0;
                for (const Box& b : c.boxes)
                    if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) want = kPartValue;
                // Applied after the boxes, so clearing removes part pixels too: with 8 rows
                // cleared, a part in rows 7 and 8 keeps just its second row.
                if (y < c.cleared) want = 0;
                ASSERT_EQ(v.pixel(uint32_t(x), uint32_t(32 + y)), want) << x << "," << y;
            }
    }
}

TEST_F(LangFonts, ComposedGlyphsWithoutAUsableBaseLetterAreSkipped) {
    struct Case {
        const char* name;
        // Width is right - left + 1: 29 - 30 + 1 = 0, 20 - 30 + 1 = -9, and 512 - 0 + 1 = 513, one
        // more than the 512 columns a glyph may have. The last case gives 2^32, which becomes 0 in
        // 32 bits.
        FontRecord base;  // the record of 'Z' (0 for none)
    } cases[] = {
        {"no such letter", {0, 0, 0, 0, 0, 0}},
        {"width 0", {30, 0, 29, 15, 1, 16}},
        {"a negative width", {30, 0, 20, 15, 1, 16}},
        {"width 513", {0, 0, 512, 15, 1, 16}},
        {"a width past 32 bits", {int32_t(0x80000000u), 0, 0x7FFFFFFF, 15, 1, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glyphs(GlyphsBin(1).size(16, 2).composed(0xE000, 'Z', {{0, 0, 0, 2, 2, solid(2, 2)}})
                   .bitmap(0xE001, 3, 3, solid(3, 16)),
               {0xE000, 0xE001});
        FontBuilder f = plain_font();
        // A height of 0 marks the case in which the font gets no 'Z' at all.
        if (c.base.height) f.range('Z', {c.base});
        ASSERT_EQ(rebuild(f.bytes()), 1);
        EXPECT_EQ(private_record(0xE000), (FontRecord{0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(private_record(0xE001), (FontRecord{0, 32, 2, 47, 3, 16})) << "the next glyph takes its place";
        EXPECT_EQ(letters_, 6);
    }
}

TEST_F(LangFonts, TheBaseLetterIsTheLastRangesThatHoldsIt) {
    // No parts, so the result is a plain copy of the base letter and shows which record was
    // chosen.
    glyphs(GlyphsBin(1).size(16, 1).composed(0xE000, 'A', {}), {0xE000});
    FontBuilder f = plain_font();
    f.range('A', {{8, 0, 11, 15, 1, 16}});  // 'B''s pixels, 4 wide
    ASSERT_EQ(rebuild(f.bytes()), 1);
    // Four columns wide as in the later record, and the advance is that width, not the record's 1.
    EXPECT_EQ(private_record(0xE000), (FontRecord{0, 32, 3, 47, 4, 16}));
    for (uint32_t x = 0; x < 4; x++) EXPECT_EQ(view().pixel(x, 40), 96) << x;
}

TEST_F(LangFonts, TheUpscaledFontIsAskedForOnlyAfterAGlyphWasPlaced) {
    // Undoes what SetUp() switched off; it comes before glyphs() so that the reload there sees it.
    set_switch("MK_LANG_NOULTRA", nullptr);
    struct Case {
        const char* name;
        uint32_t used;
        bool asked;
    } cases[] = {{"a placed glyph", 0xE000, true}, {"an advance change alone", 'A', false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glyphs(GlyphsBin(1).size(16, 2).bitmap(0xE000, 1, 4, solid(4, 16)).advance('A', 3), {c.used});
        // Created after glyphs(), so the text holds the lines of this rebuild and not those of
        // loading the pack.
        LogLines log;
        ASSERT_EQ(rebuild(plain_font().bytes()), 1);
        // No texture pack beside the program: the font's own size and the pack letters' height.
        EXPECT_EQ(count_of(log.text(), "(128x32, 16 high): no upscaled picture\n"), c.asked ? 1u : 0u) << log.text();
    }
}

// --- growth -----------------------------------------------------------------------

TEST_F(LangFonts, AFontThatDoesNotFitTheOutputWritesNothingAndFailsTheCopy) {
    glyphs(GlyphsBin(1).size(16, 1).bitmap(0xE000, 1, 4, solid(4, 16)), {0xE000});
    // The atlas needs 512 x 128 = 65536 bytes by itself, and the output already holds 4096, so the
    // cap of 65536 can't be met.
    const Bytes chunk = plain_font(512, 64).bytes();  // a 512 x 128 atlas: 64 KB
    buf_room_cap_for_tests(65536);
    // -1 and not 0: a declined font has a return value of its own, so the caller can tell it from
    // an output that can't grow.
    EXPECT_EQ(rebuild(chunk), -1);
    EXPECT_EQ(written_.size(), kOut);
    EXPECT_EQ(letters_, 5);
    // The same chunk succeeds once the cap is gone, so the failed attempt leaves nothing behind
    // that would stop a later one.
    buf_room_cap_for_tests(0);
    EXPECT_EQ(rebuild(chunk), 1);
    EXPECT_EQ(letters_, 6);
}

// --- the game's own font install --------------------------------------------------

class LangFontsInstalled : public text_test::TextBench {};

TEST_F(LangFontsInstalled, TheGamesInstallFindsThePlacedGlyphAndItsTexels) {
    PlantedPack pack;
    mk_setenv("MK_LANG_NOULTRA", "1");
    // The environment is read again after this, so the new value takes effect before the pack is
    // loaded.
    mk_env_reset_for_tests();
    write_all(pack.folder() / "glyphs.bin",
              GlyphsBin(1).size(16, 2).bitmap(0xE001, 12, 10, coverage(10, 16, pattern)).advance('B', 30).bytes);
    lang_reset_for_tests();
    ASSERT_EQ(mk_lang_on(), 1);
    std::memset(s_used, 0, sizeof s_used);
    lang_mark(0xE001);

    const Bytes chunk = plain_font().bytes();
    lang_buf out;
    int letters = 0;
    ASSERT_EQ(font(&out, chunk.data(), 0, uint32_t(chunk.size()), &letters), 1);
    // The pixels are aligned relative to the start of the output, so the guest block must itself
    // begin on a 4096 boundary to keep them aligned in guest memory.
    const uint32_t image = heap(uint32_t(out.len), 4096);
    for (size_t i = 0; i < out.len; i++) wr8(image + uint32_t(i), out.data[i]);
    buf_free(&out);
    mk_setenv("MK_LANG_NOULTRA", nullptr);
    mk_env_reset_for_tests();

    // An entry of the font table takes 8 bytes, so font 1 is 8 bytes past the table's start.
    constexpr uint32_t kFont = 1, kEntry = text::FontTable::kAddress + 8 * kFont;
    GuestCall(0x0003F180).args({kFont, image, 0}).result(Result::Eax).run();
    // The lookup takes the table entry in ecx and the code on the stack, which it pops itself, and
    // returns the guest address of the glyph's record.
    const uint32_t g = GuestCall(0x0003F550).ecx(kEntry).args({0xE001}).pops(4).result(Result::Eax).run().eax;
    ASSERT_NE(g, 0u);
    EXPECT_EQ(rd32(g + text::Glyph::kLeft), 0u);
    EXPECT_EQ(rd32(g + text::Glyph::kTop), 32u);
    EXPECT_EQ(rd32(g + text::Glyph::kRight), 9u);
    EXPECT_EQ(rd32(g + text::Glyph::kBottom), 47u);
    EXPECT_EQ(GuestCall(0x0003ED60).args({kFont, 0xE001}).result(Result::Eax).run().eax, 12u) << "its advance";
    // The pack changed it from 9, and the game sees the change through the font's old range.
    EXPECT_EQ(GuestCall(0x0003ED60).args({kFont, 'B'}).result(Result::Eax).run().eax, 30u) << "the changed advance";
    EXPECT_EQ(GuestCall(0x0003ED60).args({kFont, 'A'}).result(Result::Eax).run().eax, 8u);
    // 0xE000 is inside the new range, so the game finds its zero record rather than none; it lies
    // one record of 20 bytes before that of 0xE001.
    EXPECT_EQ(GuestCall(0x0003F550).ecx(kEntry).args({0xE000}).pops(4).result(Result::Eax).run().eax, g - 20)
        << "the record before it, zero";

    // The texture the game makes its picture from: the texels at the record's rectangle.
    ASSERT_EQ(make_texture_->calls.size(), 1u);
    // The texture address handed over by the install is the same one the installed image holds, so
    // the checks below read what the game would draw from.
    const uint32_t tex = make_texture_->calls[0].arg(0);
    EXPECT_EQ(letters, 1);
    EXPECT_EQ(tex, rd32(image + text::FontImage::kTextureImage));
    const uint32_t w = rd32(tex + 4), h = rd32(tex + 8), data = tex + rd32(tex + 48);
    ASSERT_EQ(w, 256u);
    ASSERT_EQ(h, 64u);
    EXPECT_EQ(data % 4096, 0u);
    for (uint32_t y = 32; y <= 47; y++)
        for (uint32_t x = 0; x <= 9; x++)
            ASSERT_EQ(rd8(data + swizzle_index(x, y, w, h)), pattern(x, y - 32)) << x << "," << y;
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

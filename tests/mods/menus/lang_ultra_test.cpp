// Upscaled fonts: the texture pack's picture of a font with the pack's
// upscaled letters drawn in at the rebuilt font's places, written to the
// language cache and paired under the rebuilt font's key; glyphs4.bin, the
// DDS reader and writer, the pair list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dds_builder.h"
#include "font_builder.h"
#include "gpu/sw3d.h"
#include "gpu/texture_cache.h"
#include "lang_pack_test.h"
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"
#include "runtime/guest_memory.h"
#include "support/guest_code_test.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

namespace fs = std::filesystem;

std::vector<std::pair<uint32_t, std::string>> g_pairs;
void record_pair(uint32_t key, const char* name) { g_pairs.emplace_back(key, name); }

// The key of a coverage picture as the texture replacement knows the game's
// fonts: FNV-1a over 0x00FFFFFF | coverage << 24, XOR (height | width << 16).
uint32_t coverage_key(const std::vector<uint8_t>& px, uint32_t w, uint32_t h) {
    uint32_t k = 0x811C9DC5u;
    for (uint8_t a : px) k = (k ^ (0x00FFFFFFu | uint32_t(a) << 24)) * 16777619u;
    return k ^ (h | w << 16);
}

std::string hex(uint32_t key) {
    char s[9];
    std::snprintf(s, sizeof s, "%08X", key);
    return s;
}

// A coverage picture of `w` x `h` made of 4 x 4 cells: cells[cy][cx] is the
// value of every pixel of that cell (so that BC7 keeps it nearly exactly).
std::vector<uint8_t> cells(uint32_t w, uint32_t h, const std::vector<std::vector<uint8_t>>& rows) {
    std::vector<uint8_t> px(size_t(w) * h, 0);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            if (y / 4 < rows.size() && x / 4 < rows[y / 4].size()) px[y * w + x] = rows[y / 4][x / 4];
    return px;
}
std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A 16 x 4 font (cell height 4) with the characters "A", "B" and "C" (3
// columns each from column 4), rebuilt into a 16 x 16 atlas holding three pack glyphs at row 5:
// a bitmap (0xE000), a letter composed on "A" (0xE001) and one without an
// upscaled letter (0xE002). The pack's letters are 4 times larger.
class LangUltra : public LangPackTest {
protected:
    static constexpr uint32_t kFontW = 16, kFontH = 4, kAtlasW = 16, kAtlasH = 16, kScale = 4;

    void SetUp() override {
        LangPackTest::SetUp();
        reset();
        minimal_pack();
        font.assign(kFontW * kFontH, 0);
        font[0] = 200;
        for (uint32_t y = 1; y < 4; y++) font[y * kFontW + 5] = 255;  // the stem of "A"
        font[3 * kFontW + 8] = 255;                                     // a dot at the foot of "B"
        atlas.assign(kAtlasW * kAtlasH, 0);
        for (uint32_t y = 0; y < kFontH; y++)
            std::memcpy(&atlas[y * kAtlasW], &font[y * kFontW], kFontW);
        atlas[6 * kAtlasW + 1] = 255;  // a pixel of the placed bitmap
        // The chunk: 20 header bytes, one range of three records from "A".
        source.assign(40, 0);
        put_u32(source, 3), put_u32(source, 'A'), put_u32(source, 52);
        record(4, 0, 6, 3), record(7, 0, 9, 3), record(10, 0, 12, 3);  // "C" has no ink
        pack_file("glyphs.bin", GlyphsBin(1)
                                    .size(kFontH, 3)
                                    .bitmap(0xE000, 3, 2, std::string(8, '\x7F'))
                                    .composed(0xE001, 'A', {{3, 0, 0, 1, 1, "\xFF"}})
                                    .bitmap(0xE002, 3, 2, std::string(8, '\x7F'))
                                    .bytes);
        pack_file("glyphs4.bin", glyphs4_bin(kScale, letters().bytes));
    }
    void TearDown() override {
        ul_pair_hook_for_tests(nullptr);
        LangPackTest::TearDown();
    }

    // Every static of the language files back to its start, pairs recorded
    // again from an empty list.
    void reset() {
        lang_reset_for_tests();
        ul_pair_hook_for_tests(record_pair);
        g_pairs.clear();
        s_ulist_n = 0;
        s_ulist[0] = 0;
    }
    void record(uint32_t l, uint32_t t, uint32_t r, uint32_t b) {
        put_u32(source, l), put_u32(source, t), put_u32(source, r), put_u32(source, b);
        put_u16(source, uint16_t(r - l + 2)), put_u16(source, kFontH);
    }
    // The upscaled letters: 0xE000 a 12-wide bitmap (4 columns more than its
    // place), 0xE001 composed of two parts, one reaching left of the glyph's
    // box and one right of it.
    static Glyphs4Data letters() {
        return Glyphs4Data(1)
            .size(kFontH * kScale, 2)
            .bitmap(0xE000, 12, bytes_of(cells(12, 16, {{255, 0, 255}, {0, 255, 255}, {255, 0, 255}, {0, 255, 255}})))
            .composed(0xE001, 1,
                      {{3, -8, -4, 8, 4, std::string(32, '\xFF')}, {4, 0, 0, 8, 4, std::string(32, '\xFF')}});
    }

    uint32_t key_a() const { return coverage_key(font, kFontW, kFontH); }
    uint32_t key_b() const { return coverage_key(atlas, kAtlasW, kAtlasH); }
    std::string cached_rel() const { return "lang_cache/xx/ultra/" + hex(key_b()) + ".dds"; }
    fs::path cached() const { return program / cached_rel(); }
    fs::path picture() const { return program / "textures_ultra" / "ui" / (hex(key_a()) + ".dds"); }

    // The pack's upscaled picture of the font: each font pixel a 4 x 4 cell.
    void plant_picture(uint32_t w = kFontW * kScale, uint32_t h = kFontH * kScale) {
        std::vector<uint8_t> px(size_t(w) * h, 0);
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++)
                if (x / kScale < kFontW && y / kScale < kFontH)
                    px[y * w + x] = font[(y / kScale) * kFontW + x / kScale];
        ASSERT_TRUE(write_bc7(picture(), coverage_picture(px, w, h)));
    }

    // ultra_font over the planted font with the three placed glyphs; the log.
    std::string run(uint32_t atlas_w = kAtlasW, uint32_t atlas_h = kAtlasH) {
        EXPECT_EQ(mk_lang_on(), 1);
        const placed_glyph placed[] = {{0, 0, 5, 2}, {1, 3, 5, 3}, {2, 7, 5, 2}};
        std::vector<uint8_t> big;
        const uint8_t* a = atlas.data();
        if (atlas_w != kAtlasW || atlas_h != kAtlasH) {
            big.assign(size_t(atlas_w) * atlas_h, 0);
            a = big.data();
        }
        LogLines log;
        ultra_font(reinterpret_cast<const uint8_t*>(source.data()), 0,
                   reinterpret_cast<const uint8_t*>(source.data()) + 40, 1, 0, font.data(), kFontW, kFontH, a,
                   atlas_w, atlas_h, placed, 3);
        return log.text();
    }

    // The alpha of the cell (cx, cy) of a read-back picture: its 16 pixels
    // must agree within BC7's error.
    static int cell_alpha(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t cx, uint32_t cy) {
        const int first = rgba[size_t((cy * 4) * w + cx * 4) * 4 + 3];
        for (uint32_t y = 0; y < 4; y++)
            for (uint32_t x = 0; x < 4; x++) {
                const int a = rgba[size_t((cy * 4 + y) * w + cx * 4 + x) * 4 + 3];
                EXPECT_NEAR(a, first, 8) << "cell " << cx << "," << cy;
            }
        return first;
    }

    std::vector<uint8_t> font, atlas;
    std::string source;
};

TEST_F(LangUltra, DrawsTheUpscaledLettersAtTheGlyphsPlacesAndPairsThePicture) {
    plant_picture();
    const std::string log = run();
    const std::string rel = cached_rel();
    EXPECT_EQ(log, "[LANG] the upscaled font: " + rel + " (64x64)\n");
    ASSERT_EQ(g_pairs.size(), 1u);
    EXPECT_EQ(g_pairs[0], std::make_pair(key_b(), rel));
    EXPECT_EQ(std::string(s_ulist, size_t(s_ulist_n)), hex(key_b()) + " " + rel + "\n");

    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(mk_ul_read_dds(cached().string().c_str(), rgba, &w, &h), 1);
    ASSERT_EQ(w, 64u);
    ASSERT_EQ(h, 64u);
    // Every cell of the new picture: the upscaled font in the top 4 cell
    // rows, then the glyphs at (left x 4, top x 4) = cell (x, 5).
    std::vector<std::vector<int>> want(16, std::vector<int>(16, 0));
    want[0][0] = 200;
    for (int y = 1; y < 4; y++) want[y][5] = 255;
    want[3][8] = 255;
    // 0xE000 at cells 0..1: its first 8 columns (the 4 more are cut).
    want[5][0] = 255, want[6][1] = 255, want[7][0] = 255, want[8][1] = 255;
    // 0xE001 at cells 3..5: the stem of "A" (cell 4, rows 6 to 8: its ink
    // box is cells 1, 1..3 of the glyph), the operation-3 part at the
    // glyph's top left with its 4 columns left of 0 dropped, the operation-4
    // part right of the ink with its 4 columns past the glyph dropped (the
    // gap cell 6 stays clear: operation 4 does not widen here).
    want[6][4] = want[7][4] = want[8][4] = 255;
    want[5][3] = 255;
    want[6][5] = 255;
    // 0xE002 has no upscaled letter: its place stays transparent.
    for (uint32_t cy = 0; cy < 16; cy++)
        for (uint32_t cx = 0; cx < 16; cx++) {
            SCOPED_TRACE(testing::Message() << "cell " << cx << "," << cy);
            EXPECT_NEAR(cell_alpha(rgba, w, cx, cy), want[cy][cx], 8);
        }
    for (size_t i = 0; i < rgba.size(); i += 4) {
        if (rgba[i + 3] <= 16) continue;
        ASSERT_GE(rgba[i], 0xF0) << "white letters";
    }
}

// Composed letters in upscaled pixels (the scratch of 0xE001 is 3 x 4 cells
// of 4 x 4 pixels: 12 x 16), one case per placing rule of the font rebuild.
TEST_F(LangUltra, ComposedLettersArePlacedAroundTheBasesInkInUpscaledPixels) {
    const std::string cell(16, '\xFF');
    struct Case {
        const char* name;
        uint16_t base;
        std::vector<GlyphPart> parts;
        std::vector<std::vector<int>> cells;  // 4 rows of 3 cells, 1 = ink
    } cases[] = {
        // "B": ink at cell (1, 3); left 4, right 7, top 12, bottom 15, centre 6.
        {"two operation-0 parts climb", 'B', {{0, 0, 0, 4, 4, cell}, {0, 0, 0, 4, 4, cell}},
         {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
        {"operation 1 below the ink, centred", 'B', {{1, 4, -16, 4, 4, cell}},
         {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}}},
        {"operation 2 below, right-aligned", 'B', {{2, 0, -8, 4, 4, cell}},
         {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 0}}},
        {"operation 5 clears the top rows over the base", 'B',
         {{3, -4, -12, 12, 8, std::string(96, '\xFF')}, {5, 0, 4, 0, 0, ""}},
         {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 1, 0}}},
        {"operation 5 with dy 0 clears nothing", 'B', {{3, -4, -12, 4, 4, cell}, {5, 0, 0, 0, 0, ""}},
         {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}}},
        // "C": no ink; top 16 / 3 = 5, bottom 12, left 0, right 11.
        {"no ink: the fallback box", 'C', {{3, 0, -1, 4, 4, cell}, {2, 0, -1, 4, 4, cell}},
         {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        fs::remove_all(program / "lang_cache");
        pack_file("glyphs.bin", GlyphsBin(1)
                                    .size(kFontH, 2)
                                    .bitmap(0xE000, 3, 2, std::string(8, '\x7F'))
                                    .composed(0xE001, c.base, {{3, 0, 0, 1, 1, "\xFF"}})
                                    .bytes);
        pack_file("glyphs4.bin", glyphs4_bin(kScale, Glyphs4Data(1).size(16, 1).composed(0xE001, 1, c.parts).bytes));
        plant_picture();
        run();
        std::vector<uint8_t> rgba;
        uint32_t w = 0, h = 0;
        ASSERT_EQ(mk_ul_read_dds(cached().string().c_str(), rgba, &w, &h), 1);
        for (uint32_t cy = 0; cy < 4; cy++)
            for (uint32_t cx = 0; cx < 3; cx++) {
                SCOPED_TRACE(testing::Message() << "cell " << cx << "," << cy);
                EXPECT_NEAR(cell_alpha(rgba, w, 3 + cx, 5 + cy), c.cells[cy][cx] * 255, 8);
            }
    }
}

TEST_F(LangUltra, TheCachedPictureIsOnlyPairedAgainAndNoUltraStopsEverything) {
    plant_picture();
    run();
    ASSERT_TRUE(fs::exists(cached()));
    const auto made = fs::last_write_time(cached());
    // A second package with the same rebuilt font: the picture is paired
    // and listed again, not made again (the pack's picture is not even read).
    fs::remove(picture());
    g_pairs.clear();
    s_ulist_n = 0;
    EXPECT_EQ(run(), "");
    ASSERT_EQ(g_pairs.size(), 1u);
    EXPECT_EQ(g_pairs[0], std::make_pair(key_b(), cached_rel()));
    EXPECT_EQ(std::string(s_ulist, size_t(s_ulist_n)), hex(key_b()) + " " + cached_rel() + "\n");
    EXPECT_EQ(fs::last_write_time(cached()), made);

    // MK_LANG_NOULTRA: not even the cached picture is paired, nothing written.
    set_switch("MK_LANG_NOULTRA", "1");
    g_pairs.clear();
    s_ulist_n = 0;
    EXPECT_EQ(run(), "");
    fs::remove(cached());
    plant_picture();
    EXPECT_EQ(run(), "");
    EXPECT_TRUE(g_pairs.empty());
    EXPECT_EQ(s_ulist_n, 0);
    EXPECT_FALSE(fs::exists(cached()));
}

TEST_F(LangUltra, EachMissingPieceEndsWithItsLine) {
    const std::string a = hex(key_a());
    struct Case {
        const char* name;
        bool picture;        // the pack's picture of the font planted
        const char* g4;      // glyphs4.bin: "keep", "none", or the height of its one size
        const char* line;
    } cases[] = {
        {"no pack picture", false, "keep", " (16x4, 4 high): no upscaled picture\n"},
        {"no glyphs4.bin", true, "none", " (4 high): no upscaled letters (-1)\n"},
        {"no size 4 x 4 high", true, "15", " (4 high): no upscaled letters (-1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        fs::remove_all(program / "textures_ultra");
        if (c.picture) plant_picture();
        fs::remove(pack() / "glyphs4.bin");
        if (!std::strcmp(c.g4, "keep")) pack_file("glyphs4.bin", glyphs4_bin(kScale, letters().bytes));
        else if (std::strcmp(c.g4, "none") != 0)
            pack_file("glyphs4.bin", glyphs4_bin(kScale, Glyphs4Data(1).size(uint32_t(std::atoi(c.g4)), 0).bytes));
        EXPECT_EQ(run(), "[LANG] font " + a + c.line);
        EXPECT_TRUE(g_pairs.empty());
        EXPECT_FALSE(fs::exists(cached()));
    }
}

TEST_F(LangUltra, TheLastSizeOfTheRightHeightIsUsedAndAnUnreadablePictureNamesIt) {
    pack_file("glyphs4.bin", glyphs4_bin(kScale, Glyphs4Data(3).size(16, 0).size(17, 0).size(16, 0).bytes));
    fs::create_directories(picture().parent_path());
    write_all(picture(), "not a picture");
    EXPECT_EQ(run(), "[LANG] font " + hex(key_a()) + " (4 high): no upscaled letters (2)\n");
}

TEST_F(LangUltra, APictureNotExactlyTheScaleTimesTheFontIsRefused) {
    const struct {
        uint32_t w, h;
    } pictures[] = {{48, 12}, {32, 8}, {64, 20}, {65, 16}, {64, 12}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(testing::Message() << p.w << "x" << p.h);
        reset();
        DdsHeader d;
        d.width = p.w, d.height = p.h;
        fs::create_directories(picture().parent_path());
        write_all(picture(), d.bytes());
        EXPECT_EQ(run(), "[LANG] font " + hex(key_a()) + ": upscaled " + std::to_string(p.w) + "x" +
                             std::to_string(p.h) + ", not 4 times 16x4\n");
        EXPECT_TRUE(g_pairs.empty());
        EXPECT_FALSE(fs::exists(cached()));
    }
}

// A hostile scale: 64 times a 256-wide font is a 16384-wide picture the
// reader takes, but 64 times a 512 x 512 atlas is 2^32 bytes of RGBA, which
// in 32 bits is 0. Refused with the scale line, as is one side just past
// the reader's limit.
TEST_F(LangUltra, ANewPictureAboveTheReadersLimitIsRefused) {
    font.assign(256 * 8, 0);
    pack_file("glyphs.bin", GlyphsBin(1).size(8, 1).bitmap(0xE000, 3, 2, std::string(16, '\x7F')).bytes);
    pack_file("glyphs4.bin", glyphs4_bin(64, Glyphs4Data(1).size(512, 0).bytes));
    const uint32_t key = coverage_key(font, 256, 8);
    fs::create_directories(picture().parent_path());
    DdsHeader big;
    big.width = 16384, big.height = 512;
    write_all(program / "textures_ultra" / "ui" / (hex(key) + ".dds"), big.bytes());
    const struct {
        uint32_t w, h;
    } atlases[] = {{512, 512}, {256, 257}};
    for (const auto& at : atlases) {
        SCOPED_TRACE(testing::Message() << at.w << "x" << at.h);
        std::vector<uint8_t> px(size_t(at.w) * at.h, 0);
        const placed_glyph placed[] = {{0, 0, 9, 2}};
        ASSERT_EQ(mk_lang_on(), 1);
        LogLines log;
        ultra_font(reinterpret_cast<const uint8_t*>(source.data()), 0,
                   reinterpret_cast<const uint8_t*>(source.data()) + 40, 1, 0, font.data(), 256, 8, px.data(), at.w,
                   at.h, placed, 1);
        EXPECT_EQ(log.text(), "[LANG] font " + hex(key) + ": upscaled 16384x512, not 64 times 256x8\n");
        EXPECT_TRUE(g_pairs.empty());
    }
    EXPECT_FALSE(fs::exists(program / "lang_cache"));
}

TEST_F(LangUltra, Glyphs4BinIsRefusedOrCutWithItsLineOnce) {
    const std::string zlib_garbage = std::string("MKG4") + std::string(8, '\0') + "\x78\x9C garbage";
    const std::string tiny = glyphs4_bin(kScale, "abc");
    const std::string huge_height = glyphs4_bin(
        kScale, Glyphs4Data(1).size(0x40000001u, 1).bitmap(0xE000, 4, std::string(64, '\xFF')).bytes);
    // A composed letter whose second part ends one byte past the data: the
    // size ends before it, keeping the bitmap read before.
    std::string cut = Glyphs4Data(1)
                          .size(16, 2)
                          .bitmap(0xE000, 12, std::string(16 * 12, '\x01'))
                          .composed(0xE001, 1, {{3, 0, 0, 2, 2, "abcd"}, {4, 0, 0, 2, 2, "abcd"}})
                          .bytes;
    cut.pop_back();
    const struct {
        const char* name;
        std::string file;
        const char* line;
    } cases[] = {
        {"short", "MKG4\x04\0\0\0\0\0\0", "glyphs4.bin ignored (not MKG4)"},
        {"not MKG4", "MKG1" + glyphs4_bin(kScale, letters().bytes).substr(4), "glyphs4.bin ignored (not MKG4)"},
        {"garbage", zlib_garbage, "glyphs4.bin ignored (does not inflate)"},
        {"3 bytes inflated", tiny, "glyphs4.bin ignored (does not inflate)"},
        {"huge height", huge_height, "glyphs4.bin cut after 0 glyphs of size 1073741825 (truncated)"},
        {"part past the end", glyphs4_bin(kScale, cut), "glyphs4.bin cut after 1 glyphs of size 16 (truncated)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        fs::remove_all(program / "lang_cache");
        plant_picture();
        pack_file("glyphs4.bin", c.file);
        const std::string log = run();
        EXPECT_EQ(count_of(log, std::string("[LANG] xx: ") + c.line + "\n"), 1u) << log;
        // Read once: a second font logs nothing of it again.
        fs::remove_all(program / "lang_cache");
        EXPECT_EQ(count_of(run(), "glyphs4.bin"), 0u);
    }
}

TEST_F(LangUltra, ACutLetterLeavesItsPlaceTransparentAndTheOthersDrawn) {
    std::string data = Glyphs4Data(1)
                           .size(16, 2)
                           .bitmap(0xE000, 8, std::string(16 * 8, '\xFF'))
                           .composed(0xE001, 1, {{3, 0, 0, 2, 2, "abcd"}})
                           .bytes;
    data.pop_back();
    pack_file("glyphs4.bin", glyphs4_bin(kScale, data));
    plant_picture();
    run();
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(mk_ul_read_dds(cached().string().c_str(), rgba, &w, &h), 1);
    EXPECT_NEAR(cell_alpha(rgba, w, 1, 8), 255, 8) << "the bitmap";
    EXPECT_NEAR(cell_alpha(rgba, w, 4, 6), 0, 8) << "no composed letter: not even its base";
}

// Upscaled letters cut at every byte: each cut either still draws the
// picture or ends the size before the record it cuts; nothing is read past
// the inflated data (the address sanitizer watches).
TEST_F(LangUltra, Glyphs4BinCutAtEveryByteIsReadOnlyWithinItsData) {
    const std::string data = letters().bytes;
    for (size_t n = 0; n < data.size(); n++) {
        SCOPED_TRACE(testing::Message() << n << " of " << data.size() << " bytes");
        reset();
        fs::remove_all(program / "lang_cache");
        plant_picture();
        pack_file("glyphs4.bin", glyphs4_bin(kScale, data.substr(0, n)));
        const std::string log = run();
        const bool made = fs::exists(cached());
        EXPECT_EQ(made, log.find("the upscaled font: ") != std::string::npos) << log;
        const char* line = n < 4    ? "glyphs4.bin ignored (does not inflate)"
                           : n < 12 ? "no upscaled letters (-1)"  // no whole size head: no size
                                    : "glyphs4.bin cut after ";
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
}

// The key the pair is made under is the texture cache's own: the rebuilt
// atlas swizzled into guest memory as the game holds the font texture,
// decoded by the cache (A8, format 0x19) and keyed.
class LangUltraGuest : public LangUltra {
protected:
    void SetUp() override {
        LangUltra::SetUp();
        guest_code_start();
    }
    void TearDown() override {
        guest_code_stop();
        LangUltra::TearDown();
    }
};

TEST_F(LangUltraGuest, ThePairsKeyIsTheTextureCachesKeyOfTheRebuiltAtlas) {
    constexpr uint32_t kTexture = 0x00600000u;
    for (uint32_t y = 0; y < kAtlasH; y++)
        for (uint32_t x = 0; x < kAtlasW; x++)
            wr8(kTexture + swizzle_index(x, y, kAtlasW, kAtlasH), atlas[y * kAtlasW + x]);
    const tex_record t{kTexture, kAtlasW, kAtlasH, 0, 0x19, 1, 1, 1};
    std::vector<uint32_t> texels(kAtlasW * kAtlasH);
    texc_decode(t, texels.data());
    const uint32_t cache_key = texc_key(texels.data(), kAtlasW, kAtlasH);
    plant_picture();
    run();
    ASSERT_EQ(g_pairs.size(), 1u);
    EXPECT_EQ(g_pairs[0].first, cache_key);
    EXPECT_EQ(cache_key, key_b()) << "and the formula the pack's names use";
}

// The font rebuild and its upscaled picture together: the picture is
// paired under the key the texture cache gives the rebuilt chunk's own
// texture, and holds the pack's upscaled letter where the rebuilt chunk's
// record puts the glyph.
TEST_F(LangUltraGuest, ARebuiltFontsPictureIsPairedUnderTheKeyOfTheTextureItWrote) {
    FontBuilder f(8, 32, 16);
    f.range('A', {{0, 0, 7, 7, 8, 8}}).ink(1, 1, 5, 6, 180);
    std::vector<uint8_t> own(32 * 16);
    for (uint32_t y = 0; y < 16; y++)
        for (uint32_t x = 0; x < 32; x++) own[y * 32 + x] = f.pixel(x, y);
    pack_file("glyphs.bin", GlyphsBin(1).size(8, 1).bitmap(0xE000, 9, 6, std::string(48, '\x40')).bytes);
    pack_file("glyphs4.bin",
              glyphs4_bin(2, Glyphs4Data(1).size(16, 1).bitmap(0xE000, 12, std::string(192, '\xFF')).bytes));
    std::vector<uint8_t> up(64 * 32);
    for (uint32_t y = 0; y < 32; y++)
        for (uint32_t x = 0; x < 64; x++) up[y * 64 + x] = own[(y / 2) * 32 + x / 2];
    ASSERT_TRUE(write_bc7(program / "textures_ultra" / "ui" / (hex(coverage_key(own, 32, 16)) + ".dds"),
                          coverage_picture(up, 64, 32)));
    ASSERT_EQ(mk_lang_on(), 1);
    std::memset(s_used, 0, sizeof s_used);
    lang_mark(0xE000);

    const Bytes chunk = f.bytes();
    lang_buf out;
    int letters = 0;
    LogLines log;
    ASSERT_EQ(::font(&out, chunk.data(), 0, uint32_t(chunk.size()), &letters), 1);
    const Bytes written(out.data, out.data + out.len);
    buf_free(&out);
    const FontView v(written, 0);
    ASSERT_EQ(v.width(), 256u);
    ASSERT_EQ(v.height(), 32u);

    // The texture as the game holds it, decoded and keyed by the cache.
    constexpr uint32_t kTexture = 0x00600000u;
    for (uint32_t i = 0; i < v.data_size(); i++) wr8(kTexture + i, written[v.tex() + v.data() + i]);
    std::vector<uint32_t> texels(256 * 32);
    texc_decode(tex_record{kTexture, 256, 32, 0, 0x19, 1, 1, 1}, texels.data());
    const uint32_t key = texc_key(texels.data(), 256, 32);
    const std::string rel = "lang_cache/xx/ultra/" + hex(key) + ".dds";
    EXPECT_TRUE(log.has("[LANG] the upscaled font: " + rel + " (512x64)\n")) << log.text();
    ASSERT_EQ(g_pairs.size(), 1u);
    EXPECT_EQ(g_pairs[0], std::make_pair(key, rel));

    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(mk_ul_read_dds((program / rel).string().c_str(), rgba, &w, &h), 1);
    const FontRecord g = v.record(v.range_count() - 1, 0);
    ASSERT_EQ(g.right - g.left + 1, 6);
    for (int32_t y = 0; y < 64; y++)
        for (int32_t x = 0; x < 40; x++) {
            const int inside = x >= 2 * g.left && x <= 2 * g.right + 1 && y >= 2 * g.top && y <= 2 * g.bottom + 1;
            const int want = y < 32 ? up[size_t(y) * 64 + size_t(x)] : inside ? 255 : 0;
            ASSERT_NEAR(rgba[(size_t(y) * w + size_t(x)) * 4 + 3], want, 24) << x << "," << y;
        }
}

// --- the pair list ---------------------------------------------------------------

TEST_F(LangUltra, ThePairListStaysWithin8191BytesAndEveryPairIsRegistered) {
    const std::string name(100, 'n');  // lines of 110 bytes
    for (int i = 0; i < 80; i++) ul_note(uint32_t(i), name.c_str());
    EXPECT_EQ(g_pairs.size(), 80u);
    EXPECT_EQ(s_ulist_n, 74 * 110) << "the 75th line would pass 8191 bytes";
    const std::vector<std::string> lines = lines_of(std::string(s_ulist, size_t(s_ulist_n)));
    ASSERT_EQ(lines.size(), 74u);
    EXPECT_EQ(lines[73], "00000049 " + name);
    // A short line still fits in what is left.
    ul_note(0xABCDEF01u, "x");
    EXPECT_EQ(std::string(s_ulist + 74 * 110), "ABCDEF01 x\n");
}

// --- DDS files and inflate ---------------------------------------------------------

TEST_F(LangUltra, TheDdsReaderTakesOnlyBc7Dx10PicturesWithinItsLimits) {
    const fs::path path = program / "p.dds";
    struct Case {
        const char* name;
        DdsHeader head;
        int64_t cut;  // bytes taken off the end
        int ok;
    };
    auto with = [](auto change) {
        DdsHeader d;
        d.width = 8, d.height = 4;
        change(d);
        return d;
    };
    const Case cases[] = {
        {"plain", with([](DdsHeader&) {}), 0, 1},
        {"sRGB", with([](DdsHeader& d) { d.format = 99; }), 0, 1},
        {"mipmap count 0", with([](DdsHeader& d) { d.mips = 0; }), 0, 1},
        {"format 97", with([](DdsHeader& d) { d.format = 97; }), 0, 0},
        {"format 100", with([](DdsHeader& d) { d.format = 100; }), 0, 0},
        {"not DDS", with([](DdsHeader& d) { d.magic = "DDT "; }), 0, 0},
        {"not DX10", with([](DdsHeader& d) { d.fourcc = "DXT5"; }), 0, 0},
        {"width 0", with([](DdsHeader& d) { d.width = 0; }), 0, 0},
        {"height 0", with([](DdsHeader& d) { d.height = 0; }), 0, 0},
        {"width 16385", with([](DdsHeader& d) { d.width = 16385; }), 0, 0},
        {"height 16385", with([](DdsHeader& d) { d.height = 16385, d.width = 4; }), 0, 0},
        {"a block short", with([](DdsHeader&) {}), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.head.bytes();
        bytes.resize(bytes.size() - size_t(c.cut));
        write_all(path, bytes);
        std::vector<uint8_t> rgba;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(mk_ul_read_dds(path.string().c_str(), rgba, &w, &h), c.ok);
        if (c.ok) {
            EXPECT_EQ(w, 8u);
            EXPECT_EQ(h, 4u);
            EXPECT_EQ(rgba.size(), 8u * 4 * 4);
        }
    }
    write_all(path, DdsHeader().bytes().substr(0, 147));
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(mk_ul_read_dds(path.string().c_str(), rgba, &w, &h), 0) << "147 bytes";
    EXPECT_EQ(mk_ul_read_dds((program / "none.dds").string().c_str(), rgba, &w, &h), 0);
}

TEST_F(LangUltra, TheWriterMakesItsFoldersAndTheReaderGetsThePictureBack) {
    const std::vector<uint8_t> cov = cells(8, 8, {{255, 0}, {0, 128}});
    const ultra_build::Img img = coverage_picture(cov, 8, 8);
    const fs::path path = program / "a" / "b" / "c.dds";
    ASSERT_EQ(mk_ul_write_dds(path.string().c_str(), img.rgba.data(), 8, 8), 1);
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(mk_ul_read_dds(path.string().c_str(), rgba, &w, &h), 1);
    ASSERT_EQ(rgba.size(), img.rgba.size());
    for (size_t i = 0; i < rgba.size(); i++) EXPECT_NEAR(rgba[i], img.rgba[i], 8) << i;
    EXPECT_FALSE(fs::exists(path.string() + ".part"));
    // A file in the way of its folder: nothing written, 0.
    write_all(program / "f", "a file");
    EXPECT_EQ(mk_ul_write_dds((program / "f" / "e.dds").string().c_str(), img.rgba.data(), 8, 8), 0);
    EXPECT_EQ(read_all(program / "f"), "a file");
}

TEST_F(LangUltra, InflateGivesTheDataOrNothing) {
    const std::string z = glyphs4_bin(1, "the letters").substr(12);
    std::vector<uint8_t> out;
    ASSERT_EQ(mk_ul_inflate(reinterpret_cast<const uint8_t*>(z.data()), z.size(), out), 1);
    EXPECT_EQ(std::string(out.begin(), out.end()), "the letters");
    EXPECT_EQ(mk_ul_inflate(reinterpret_cast<const uint8_t*>(z.data()), z.size() - 5, out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(mk_ul_inflate(nullptr, 0, out), 0);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

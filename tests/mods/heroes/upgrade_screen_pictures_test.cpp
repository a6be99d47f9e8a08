// An extra hero's pictures in the upgrade screens' menu file: the figure in
// keys 54 and 55 only when both textures are whole, the ranged and melee
// item pictures with their glows in keys 17 to 26 only where a 128 x 256
// DXT5 texture lies whole, the item dump, and his own upgrade picture read
// from a BMP with its signature.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gpu/texel_formats.h"
#include "figure_fixture.h"
#include "heroes_test.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/block_codecs.h"
#include "mods/heroes/figure_render.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/pictures.h"
#include "mods/heroes/upgrade_pictures.h"
#include "mods/heroes/upgrade_screen_pictures.h"
#include "mods/heroes/weapon_pictures.h"
#include "pack_fixture.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr int kTavrin = 0, kGrosk = 3;
constexpr size_t kHalfBytes = 128 + 16384, kItemBytes = 128 + 32768;

// A menu texture (type 350) of `bytes` bytes, its blocks 0xA5.
Bytes texture(uint32_t w, uint32_t h, size_t bytes, uint8_t format = 19) {
    Bytes b(bytes, 0xA5);
    put32(b, 4, w);
    put32(b, 8, h);
    b[12] = format;
    return b;
}
// The data of resource i of a built pack.
Bytes data_of(const PackBuilder& p, const Bytes& image, size_t i, size_t bytes) {
    const uint32_t at = p.offset_of(i) + 128;
    return Bytes(image.begin() + at, image.begin() + at + bytes);
}

// The planted humanoid as the figure of `skin`, drawn by the renderer.
void plant_figure(const std::filesystem::path& game, int skin) {
    const Humanoid h = humanoid();
    write_humanoid(game, h);
    humanoid_row(skin, h);
}
std::vector<uint32_t> planted_figure() {
    uint32_t* px = figure_render(kGrosk);
    std::vector<uint32_t> f;
    if (px) f.assign(px, px + 128 * 256);
    std::free(px);
    return f;
}
Bytes dxt5_of(const uint32_t* pixels, uint32_t height) {
    Bytes out(static_cast<size_t>(height) * 128, 0);
    dxt5_encode(pixels, height, out.data());
    return out;
}

// A BMP of w x h (a negative h stored top-down), `bits` 24 or 32, pixels
// from pixel(x, y) as 0xAARRGGBB.
template <class Pixel>
Bytes bmp(int w, int h, int bits, Pixel pixel) {
    const int rows = h < 0 ? -h : h;
    std::vector<uint32_t> px(static_cast<size_t>(w > 0 ? w : 0) * rows);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < w; x++) px[static_cast<size_t>(y) * w + x] = pixel(x, y);
    return bmp_file(w, rows, px, bits, h < 0);
}
uint32_t signature_of(const std::vector<uint32_t>& px, int w, int h) {
    uint32_t hash = 0x811C9DC5u;
    for (uint32_t p : px) hash = (hash ^ p) * 16777619u;
    return static_cast<uint32_t>(w) * 131u ^ static_cast<uint32_t>(h) * 977u ^ hash;
}

// --- the figure -------------------------------------------------------------------

class FigurePut : public HeroesTest {
protected:
    void SetUp() override {
        HeroesTest::SetUp();
        plant_figure(game, kGrosk);
    }
};

TEST_F(FigurePut, TheFiguresHalvesAreEncodedIntoKeys54And55) {
    PackBuilder p;
    p.add(350, 54, texture(128, 128, kHalfBytes))
        .add(350, 7, texture(64, 64, 100))
        .add(350, 55, texture(128, 128, kHalfBytes));
    Bytes image = p.bytes();
    figure_put(kGrosk, image.data(), image.size());
    const std::vector<uint32_t> f = planted_figure();
    ASSERT_EQ(f.size(), 128u * 256u);
    EXPECT_EQ(data_of(p, image, 0, 16384), dxt5_of(f.data(), 128)) << "rows 0 to 127";
    EXPECT_EQ(data_of(p, image, 2, 16384), dxt5_of(f.data() + 128 * 128, 128)) << "rows 128 to 255";
    const uint32_t other = p.offset_of(1);
    EXPECT_EQ(Bytes(image.begin() + other, image.begin() + other + 100), texture(64, 64, 100))
        << "another texture untouched";
    EXPECT_EQ(get32(image, p.offset_of(0) + 4), 128u) << "the header kept";
}

TEST_F(FigurePut, TexturesThatCannotHoldTheFigureKeepTheFileAsItWas) {
    const Bytes half = texture(128, 128, kHalfBytes);
    struct Case {
        const char* name;
        PackBuilder pack;
        bool written;
    } cases[] = {
        {"both whole", PackBuilder().add(350, 54, half).add(350, 55, half), true},
        {"no key 54", PackBuilder().add(350, 53, half).add(350, 55, half), false},
        {"no key 55", PackBuilder().add(350, 54, half).add(350, 56, half), false},
        {"key 54 a model", PackBuilder().add(300, 54, half).add(350, 55, half), false},
        {"key 54 128 x 64", PackBuilder().add(350, 54, texture(128, 64, kHalfBytes)).add(350, 55, half), false},
        {"key 55 64 x 128", PackBuilder().add(350, 54, half).add(350, 55, texture(64, 128, kHalfBytes)), false},
        // Extents of 16512 and 16511 bytes (the next entry or the table there).
        {"both extents exactly 16512",
         PackBuilder().add(350, 54, half, 16).add(350, 55, half, 16 + kHalfBytes).table_at(16 + 2 * kHalfBytes), true},
        {"key 54's extent 16511", PackBuilder().add(350, 54, half, 16).add(350, 55, half, 16 + kHalfBytes - 1), false},
        {"key 55's extent 16511",
         PackBuilder().add(350, 54, half).add(350, 55, half, 16 + kHalfBytes).table_at(16 + 2 * kHalfBytes - 1), false},
        // The 8 KB texture under key 54 followed by another resource: the
        // figure's 16384 bytes would run over it.
        {"key 54 an 8 KB resource",
         PackBuilder().add(350, 54, texture(128, 128, 8192)).add(100, 9, Bytes(20000, 0x77)).add(350, 55, half),
         false},
        {"no entries", PackBuilder().add(350, 54, half).add(350, 55, half).count(0), false},
        {"entries past the file", PackBuilder().add(350, 54, half).add(350, 55, half).count(40), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = c.pack.bytes();
        Bytes image = before;
        figure_put(kGrosk, image.data(), image.size());
        EXPECT_EQ(image != before, c.written);
    }
    // No figure: nothing written.
    std::filesystem::remove(game / "worlds" / "FIGURE1.bfa");
    const Bytes before = PackBuilder().add(350, 54, half).add(350, 55, half).bytes();
    Bytes image = before;
    figure_put(kGrosk, image.data(), image.size());
    EXPECT_EQ(image, before);
}

// --- the item pictures ---------------------------------------------------------------

// The item picture of `skin`'s weapon in `hand` with the glow `colour` as
// the menu file's DXT5 data (the renderer and the glow run here as well).
Bytes item_of(int skin, int hand, uint32_t colour) {
    EXPECT_EQ(weapon_picture(skin, hand), 1);
    item_glow(colour);
    return dxt5_of(upg_items_o2, 256);
}

class ItemsPut : public HeroesTest {
protected:
    void SetUp() override {
        HeroesTest::SetUp();
        write_items(game);
        for (int row = 0; row < kSkinRows; row++) item_hands(row, 0);
    }
    // A menu file with the ten item textures one after another, key 17
    // first; a short key 18 has key 19 start one byte before its end.
    static PackBuilder menu(uint8_t format17 = 19, bool short18 = false, uint32_t height19 = 256) {
        PackBuilder p;
        uint32_t at = 16;
        for (uint32_t key = 17; key <= 26; key++) {
            p.add(350, key, texture(128, key == 19 ? height19 : 256, kItemBytes, key == 17 ? format17 : 19), at);
            at += static_cast<uint32_t>(kItemBytes) - (key == 18 && short18 ? 1 : 0);
        }
        return p;
    }
    // Key k's data in the image, and the picture it was encoded from.
    static Bytes key_data(const PackBuilder& p, const Bytes& image, uint32_t key) {
        return data_of(p, image, key - 17, 32768);
    }
    // The custom ranged picture of `key` with the glow `colour`.
    Bytes custom_of(const std::string& key, uint32_t colour) const {
        int w = 0, h = 0;
        uint32_t* px = bmp_load_argb((program / "upgitems" / (key + "_ranged.bmp")).string().c_str(), &w, &h);
        EXPECT_TRUE(px && w == 128 && h == 256);
        if (px) std::memcpy(upg_items_pic, px, sizeof upg_items_pic);
        std::free(px);
        item_glow(colour);
        return dxt5_of(upg_items_o2, 256);
    }
    void ranged_bmp(const std::string& key, int w, int h) const {
        write_bytes(program / "upgitems" / (key + "_ranged.bmp"),
                    bmp(w, h, 32, [](int x, int y) { return static_cast<uint32_t>(x) << 24 | 0x030201u * (y & 1); }));
    }
};

TEST_F(ItemsPut, TheMeleeWeaponGoesIntoKeys23To26WithItsFourGlowsAndItsLine) {
    item_hands(kTavrin, 2);
    const PackBuilder p = menu();
    const Bytes before = p.bytes();
    Bytes image = before;
    LogLines log;
    upg_items_put(kTavrin, image.data(), image.size());
    EXPECT_TRUE(log.has("[HEROES] tavrin: his weapon on the upgrade screens\n"));
    EXPECT_EQ(std::vector<uint32_t>(kMeleeGlow, kMeleeGlow + 4), (std::vector<uint32_t>{0, 0x8BF0FF, 0xB2FFBC, 0xFF2B1E}));
    for (uint32_t key = 17; key <= 22; key++) EXPECT_EQ(key_data(p, image, key), key_data(p, before, key)) << key;
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(key_data(p, image, 23 + i), item_of(kTavrin, 1, kMeleeGlow[i])) << i;
}

TEST_F(ItemsPut, ACustomRangedPictureGoesIntoKeys17To22WithItsSixGlows) {
    item_hands(kTavrin, 2);
    ranged_bmp("tavrin", 128, 256);
    const PackBuilder p = menu();
    Bytes image = p.bytes();
    LogLines log;
    upg_items_put(kTavrin, image.data(), image.size());
    EXPECT_TRUE(log.has("[HEROES] tavrin: his weapon on the upgrade screens, and his ranged picture\n"));
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(key_data(p, image, 17 + i), custom_of("tavrin", kRangedGlow[i])) << i;
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(key_data(p, image, 23 + i), item_of(kTavrin, 1, kMeleeGlow[i])) << i;
    EXPECT_EQ(kRangedGlow[1], 0xB9D6FFu);
    EXPECT_EQ(kRangedGlow[5], 0xFF7647u);
}

TEST_F(ItemsPut, ARangedPictureOfAnotherSizeIsIgnoredAndGroskDrawsHisHand0Weapon) {
    for (const int skin : {kGrosk, kTavrin}) {
        SCOPED_TRACE(skin);
        item_hands(skin, 1);
        ranged_bmp(s_skins[skin].key, 128, 255);
        const PackBuilder p = menu();
        const Bytes before = p.bytes();
        Bytes image = before;
        LogLines log;
        upg_items_put(skin, image.data(), image.size());
        EXPECT_FALSE(log.has("[HEROES]")) << "no melee weapon, no line";
        if (skin == kGrosk) {
            for (uint32_t i = 0; i < 6; i++)
                EXPECT_EQ(key_data(p, image, 17 + i), item_of(kGrosk, 0, kRangedGlow[i])) << "his hand-0 weapon";
        } else {
            EXPECT_EQ(image, before);
        }
        for (uint32_t key = 23; key <= 26; key++) EXPECT_EQ(key_data(p, image, key), key_data(p, before, key));
    }
}

TEST_F(ItemsPut, OnlyWhole128By256Dxt5TexturesAreWritten) {
    item_hands(kGrosk, 3);
    // Key 17 of format 18, key 18 one byte short of its data, key 19 of 255 rows.
    const PackBuilder p = menu(18, true, 255);
    const Bytes before = p.bytes();
    Bytes image = before;
    upg_items_put(kGrosk, image.data(), image.size());
    for (uint32_t key = 17; key <= 19; key++) EXPECT_EQ(key_data(p, image, key), key_data(p, before, key)) << key;
    for (uint32_t key = 20; key <= 22; key++) EXPECT_NE(key_data(p, image, key), key_data(p, before, key)) << key;
    // Extent exactly 32896 (the next resource right after it) is whole.
    const PackBuilder exact = menu();
    Bytes fits = exact.bytes();
    ASSERT_EQ(exact.offset_of(1) - exact.offset_of(0), kItemBytes);
    upg_items_put(kGrosk, fits.data(), fits.size());
    EXPECT_EQ(key_data(exact, fits, 17), item_of(kGrosk, 0, 0));
    // A damaged directory: nothing.
    PackBuilder none = menu();
    none.count(0);
    const Bytes damaged = none.bytes();
    Bytes copy = damaged;
    upg_items_put(kGrosk, copy.data(), copy.size());
    EXPECT_EQ(copy, damaged);
}

TEST_F(ItemsPut, TheSwitchesAndTheTrollsRangedPicture) {
    item_hands(kGrosk, 3);
    set_switch("MK_NOUPGITEMS", "1");
    const PackBuilder p = menu();
    const Bytes before = p.bytes();
    Bytes image = before;
    upg_items_put(kGrosk, image.data(), image.size());
    EXPECT_EQ(image, before);
    set_switch("MK_NOUPGITEMS", nullptr);

    // The trolls share "troll", or grak's with MK_TROLLGRAKICON.
    ranged_bmp("grak", 128, 256);
    for (const char* key : {"troll", "troll2"}) {
        SCOPED_TRACE(key);
        const int skin = skin_by_name(key);
        ASSERT_GE(skin, 0);
        Bytes copy = before;
        upg_items_put(skin, copy.data(), copy.size());
        EXPECT_EQ(copy, before) << "no troll_ranged.bmp";
        set_switch("MK_TROLLGRAKICON", "1");
        upg_items_put(skin, copy.data(), copy.size());
        for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(key_data(p, copy, 17 + i), custom_of("grak", kRangedGlow[i])) << "grak's";
        set_switch("MK_TROLLGRAKICON", nullptr);
    }
    // A row past the table: nothing.
    Bytes copy = before;
    upg_items_put(kSkinRows, copy.data(), copy.size());
    EXPECT_EQ(copy, before);
}

TEST_F(ItemsPut, TheDumpHoldsTheLastItemPictureEvenWithoutAMeleeWeapon) {
    set_switch("MK_UPGITEMDUMP", "1");
    item_hands(kGrosk, 1);  // grosk's hand-0 weapon only
    const PackBuilder p = menu();
    Bytes image = p.bytes();
    upg_items_put(kGrosk, image.data(), image.size());
    const std::string dump = read_all(program / "heroes" / "items_grosk.raw");
    ASSERT_EQ(dump.size(), kItemPixels * 4);
    ASSERT_EQ(weapon_picture(kGrosk, 0), 1);
    EXPECT_EQ(std::memcmp(dump.data(), upg_items_pic, dump.size()), 0) << "his hand-0 weapon";
}

// --- his own upgrade picture -----------------------------------------------------------

class CustomLoad : public HeroesTest {
protected:
    void write(const Bytes& b) const { write_bytes(program / "upgpics" / "grosk.bmp", b); }
    struct Loaded {
        std::vector<uint32_t> px;
        int w = -1, h = -1;
        uint32_t signature = 0;
        bool ok = false;
    };
    static Loaded load(int skin = kGrosk) {
        Loaded l;
        uint32_t* p = upg_custom_load(skin, &l.w, &l.h, &l.signature);
        l.ok = p != nullptr;
        if (p) l.px.assign(p, p + static_cast<size_t>(l.w) * l.h);
        std::free(p);
        return l;
    }
};

TEST_F(CustomLoad, RowsOfEitherOrderAndBothDepthsReadAsOpaqueColoursWithTheirSignature) {
    const auto pixel = [](int x, int y) {
        return 0x80000000u | static_cast<uint32_t>(x * 40) << 16 | static_cast<uint32_t>(y * 50) << 8 | 7u;
    };
    struct Case {
        const char* name;
        int h, bits;
    } cases[] = {{"24 bits bottom-up", 4, 24}, {"24 bits top-down", -4, 24}, {"32 bits, alpha dropped", 4, 32},
                 {"32 bits top-down", -4, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(bmp(3, c.h, c.bits, pixel));  // 3 wide: rows padded to a multiple of 4 at 24 bits
        const Loaded l = load();
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.w, 3);
        EXPECT_EQ(l.h, 4);
        std::vector<uint32_t> want;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 3; x++) want.push_back(pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(l.px, want);
        EXPECT_EQ(l.signature, signature_of(want, 3, 4));
    }
    // Two pictures of one size with one pixel apart sign differently.
    write(bmp(3, 4, 24, pixel));
    const uint32_t a = load().signature;
    write(bmp(3, 4, 24, [&](int x, int y) { return x == 2 && y == 3 ? 0x010203u : pixel(x, y); }));
    EXPECT_NE(load().signature, a);
    // The signature is optional.
    int w = 0, h = 0;
    uint32_t* p = upg_custom_load(kGrosk, &w, &h, nullptr);
    EXPECT_NE(p, nullptr);
    std::free(p);
}

TEST_F(CustomLoad, UnusableFilesGiveNone) {
    const auto grey = [](int, int) { return 0x808080u; };
    Bytes short_file = bmp(4, 4, 24, grey);
    short_file.resize(short_file.size() - 1);
    Bytes not_bm = bmp(4, 4, 24, grey);
    not_bm[1] = 'A';
    Bytes sixteen = bmp(4, 4, 24, grey);
    sixteen[28] = 16;
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
    } cases[] = {
        {"a whole file", bmp(4, 4, 24, grey), true},
        {"one byte short", short_file, false},
        {"not BM", not_bm, false},
        {"16 bits", sixteen, false},
        {"width 0", bmp(0, 4, 24, grey), false},
        {"width 2048", bmp(2048, 1, 24, grey), true},
        {"width 2049", bmp(2049, 1, 24, grey), false},
        {"height 0", bmp(4, 0, 24, grey), false},
        {"height 2048", bmp(1, 2048, 24, grey), true},
        {"height -2048", bmp(1, -2048, 24, grey), true},
        {"height 2049", bmp(1, 2049, 24, grey), false},
        {"height -2049", bmp(1, -2049, 24, grey), false},
        {"the header cut", Bytes(53, 'B'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.file);
        EXPECT_EQ(load().ok, c.ok);
    }
    std::filesystem::remove(program / "upgpics" / "grosk.bmp");
    EXPECT_FALSE(load().ok) << "no file";
    EXPECT_FALSE(load(-1).ok);
    EXPECT_FALSE(load(kSkinRows).ok);
}

// --- the upgrade screen's file end to end ------------------------------------------

// A DXT5 texture as the texture cache decodes it for drawing: its blocks
// in band order through the cache's block decoder.
std::vector<uint32_t> as_drawn(const uint8_t* blocks, uint32_t w, uint32_t h) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (uint32_t by = 0; by < h / 4; by++)
        for (uint32_t bx = 0; bx < w / 4; bx++, blocks += 16)
            texel_formats::dxt_block(0x0F, blocks, out.data() + static_cast<size_t>(by) * 4 * w + bx * 4, w, 4, 4);
    return out;
}
// The largest difference of any channel over the pixels drawn in `want`
// (alpha 255), and whether every other pixel came out clear.
struct Difference {
    int most = 0;
    bool clear_kept = true;
};
Difference compare(const std::vector<uint32_t>& got, const uint32_t* want) {
    Difference d;
    for (size_t i = 0; i < got.size(); i++) {
        if (want[i] >> 24 == 0) {
            d.clear_kept = d.clear_kept && got[i] >> 24 == 0;
            continue;
        }
        for (int shift = 0; shift <= 24; shift += 8) {
            const int diff = static_cast<int>(got[i] >> shift & 0xFF) - static_cast<int>(want[i] >> shift & 0xFF);
            d.most = std::max(d.most, diff < 0 ? -diff : diff);
        }
    }
    return d;
}

// The figure as the renderer draws it: the planted humanoid.
std::vector<uint32_t> body_figure() { return planted_figure(); }
class UpgradeScreenFile : public HeroesTest {
protected:
    void SetUp() override {
        HeroesTest::SetUp();
        plant_figure(game, kGrosk);
        write_items(game);
        item_hands(kGrosk, 3);
        wr8(fixes::kHeroByte, 4);
        s_guest = kGrosk;
        set_switch("MK_NOUPGFIG", "1");  // the 3D figure's resources are another build's
    }
};

TEST_F(UpgradeScreenFile, TheCachedCopyShowsTheFigureAndTheItemPicturesWithinTheCodecsError) {
    // upgbigi.BFF: the 512 x 256 picture, the figure halves, the items.
    PackBuilder p;
    Bytes big(128 + 65536, 0);
    put32(big, 4, 512);
    put32(big, 8, 256);
    p.add(350, 0, big);
    for (uint32_t key : {54u, 55u}) p.add(350, key, texture(128, 128, kHalfBytes));
    for (uint32_t key = 17; key <= 26; key++) p.add(350, key, texture(128, 256, kItemBytes));
    p.write(game / "UI" / "upgbigi.BFF");
    write_bytes(program / "upgpics" / "grosk.bmp", bmp(8, 8, 24, [](int x, int y) { return 0x102030u * (x + y); }));

    const char* copy = upg_redirect("\\Device\\CdRom0\\UI\\upgbigi.BFF", "upgbigi.BFF");
    ASSERT_NE(copy, nullptr);
    const std::string text = read_all(copy);
    const Bytes file(text.begin(), text.end());
    ASSERT_EQ(file.size(), p.bytes().size());
    const auto data = [&](size_t i) { return file.data() + p.offset_of(i) + 128; };

    // The figure: its halves drawn where it was drawn, clear elsewhere.
    const std::vector<uint32_t> figure = body_figure();
    Difference top = compare(as_drawn(data(1), 128, 128), figure.data());
    Difference bottom = compare(as_drawn(data(2), 128, 128), figure.data() + 128 * 128);
    EXPECT_TRUE(top.clear_kept && bottom.clear_kept);
    // The planted figure's quads have hard edges inside blocks: the bound is
    // the codec's own error on this figure, measured here.
    const Bytes own_top = dxt5_of(figure.data(), 128), own_bottom = dxt5_of(figure.data() + 128 * 128, 128);
    const int bound = std::max(compare(as_drawn(own_top.data(), 128, 128), figure.data()).most,
                               compare(as_drawn(own_bottom.data(), 128, 128), figure.data() + 128 * 128).most);
    EXPECT_LE(std::max(top.most, bottom.most), bound);
    EXPECT_TRUE(Bytes(data(1), data(1) + 16384) == own_top && Bytes(data(2), data(2) + 16384) == own_bottom);
    // The items: the ranged picture (grosk's hand-0 weapon) in keys 17 to 22,
    // the melee weapon in 23 to 26, each with its glow.
    for (uint32_t key = 17; key <= 26; key++) {
        SCOPED_TRACE(key);
        const Bytes own = item_of(kGrosk, key >= 23 ? 1 : 0, key >= 23 ? kMeleeGlow[key - 23] : kRangedGlow[key - 17]);
        const std::vector<uint32_t> want(upg_items_o2, upg_items_o2 + kItemPixels);
        const Difference d = compare(as_drawn(data(key - 17 + 3), 128, 256), want.data());
        EXPECT_TRUE(d.clear_kept);
        EXPECT_LE(d.most, compare(as_drawn(own.data(), 128, 256), want.data()).most) << "the codec's own error";
        EXPECT_TRUE(Bytes(data(key - 17 + 3), data(key - 17 + 3) + 32768) == own);
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

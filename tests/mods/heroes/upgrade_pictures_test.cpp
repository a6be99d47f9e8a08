// The upgrade and results pictures: which skin a request is for, the cache
// path and its stamps, the portrait from the own picture, a still or the
// face, the blend and the name plate, the results screen's state, the 3D
// figure of "upgbigi.BFF", and the write that never leaves a cut file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim_builder.h"
#include "figure_fixture.h"
#include "gpu/texel_formats.h"
#include "heroes_test.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/block_codecs.h"
#include "mods/heroes/figure_render.h"
#include "mods/heroes/upgrade_screen_pictures.h"
#include "mods/heroes/heroes_redirect.h"
#include "mods/heroes/pack_builder.h"
#include "mods/heroes/level_packs.h"
#include "mods/heroes/upgrade_pictures.h"
#include "mods/heroes/weapon_pictures.h"
#include "pack_fixture.h"
#include "platform/host_files.h"
#include "platform/settings_files.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Indices into s_skins. 0 and 5 are rows whose portrait comes from the face texture, 1 and 3 rows
// that use a still, and 7 is the first index past the skins with a picture, so it stands for a
// guest that must be refused.
constexpr int kTavrin = 0, kMervald = 1, kGrosk = 3, kVaxarath = 5, kCorvath = 7;
constexpr const char* kUpgradei = "\\Device\\CdRom0\\UI\\upgradei.BFF";
constexpr const char* kEndlvl = "\\Device\\CdRom0\\UI\\endlvl.BFF";
constexpr const char* kUpgbigi = "\\Device\\CdRom0\\UI\\upgbigi.BFF";
constexpr uint32_t kPictureAt = 0x100;
// A 128-byte header and 512 x 256 DXT1 pixels: 128 x 64 blocks of 8 bytes are 65536.
constexpr uint32_t kPictureBytes = 128 + 65536;
constexpr uint32_t kStillBytes = 128 + 640 * 448 * 4;  // 1147008
constexpr const char* kUi = "\\Device\\CdRom0\\UI";
// The game's picture: every block one colour, which the codecs keep exactly
// (five bits 8, six bits 24, five bits 16).
constexpr uint16_t kGameWord = 8 << 11 | 24 << 5 | 16;
// kGameWord widened to eight bits a channel, rounded down: 8 * 255 / 31 = 65 (0x41), 24 * 255 / 63
// = 97 (0x61), 16 * 255 / 31 = 131 (0x83). Repeating the high bits instead would give 0x42 and
// 0x84 for red and blue, so a decoder that widens differently breaks the exact comparisons.
constexpr uint32_t kGamePixel = 0x416183;
// The face texture's pixels before their encoding.
uint32_t face_pixel(uint32_t x, uint32_t y) { return x << 16 | y << 8 | 0x40; }

// The own picture "upgpics/<key>.bmp": w x h, red the column, green the
// row, blue 0x11, 24 bits.
void write_own(const std::filesystem::path& program, const char* key, int w, int h) {
    // Red wraps every 256 columns: column 339 of a wide picture is written as 339 - 256 = 83,
    // which the expected values below have to allow for.
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) px[static_cast<size_t>(y) * w + x] = (x & 0xFF) << 16 | (y & 0xFF) << 8 | 0x11;
    write_bytes(program / "upgpics" / (std::string(key) + ".bmp"), bmp_file(w, h, px, 24));
}
// Its signature: the sizes and the FNV-1a of its pixels.
uint32_t own_signature(int w, int h) {
    // The hash takes one xor and one multiply per whole 32-bit pixel, not per byte. The pixel
    // formula must stay the same as write_own's, or the expected directory name no longer matches
    // the file on disk.
    uint32_t hash = 0x811C9DC5u;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            hash = (hash ^ static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | 0x11)) * 16777619u;
    // Multiplication binds before ^, so this is (w * 131) ^ (h * 977) ^ hash, in wrapping 32-bit
    // arithmetic.
    return static_cast<uint32_t>(w) * 131u ^ static_cast<uint32_t>(h) * 977u ^ hash;
}

// A picture resource (type 350): width +4, height +8, `bytes` in all, its
// blocks the game's colour.
Bytes picture(uint32_t w = 512, uint32_t h = 256, size_t bytes = kPictureBytes) {
    // `bytes` is independent of `w` and `h`, so a test can make a resource whose header promises
    // more than its data holds.
    Bytes b(bytes, 0);
    // Only whole blocks are written. Both end colours are the same word and the four index bytes
    // stay zero, so each pixel picks the first colour and decodes to kGamePixel.
    for (size_t i = 128; i + 8 <= bytes; i += 8) {
        put16(b, i, kGameWord);
        put16(b, i + 2, kGameWord);
    }
    put32(b, 4, w);
    put32(b, 8, h);
    return b;
}
// The face texture (type 300): 256 x 256 DXT1 of face_pixel.
Bytes face_texture() {
    std::vector<uint32_t> px(256 * 256);
    for (uint32_t y = 0; y < 256; y++)
        for (uint32_t x = 0; x < 256; x++) px[y * 256 + x] = face_pixel(x, y);
    Bytes b(128 + 32768, 0);
    put32(b, 4, 256);
    put32(b, 8, 256);
    b[12] = 17;
    // The encoding loses detail, so tests must compare with the decoded blocks and not with
    // face_pixel.
    dxt1_encode(px.data(), 256, 256, b.data() + 128);
    return b;
}
// A still: red the column, green the row minus 30 (the crop's top), from
// right after the 128-byte header (a read 48 bytes later sees columns 12
// further on); the header's other bytes hold another colour.
Bytes still(size_t bytes = kStillBytes) {
    Bytes b(bytes, 0);
    // The filler starts at byte 12 because the width and height go into bytes 4 to 11 just below.
    for (uint32_t i = 12; i < 128; i++) b[i] = 0xEE;
    put32(b, 4, 640);
    put32(b, 8, 448);
    for (uint32_t y = 0; y < 448; y++)
        for (uint32_t x = 0; x < 640; x++) {
            const size_t at = 128 + 4 * (static_cast<size_t>(y) * 640 + x);
            // The bound lets a shortened still simply end early. Rows 0 to 29 wrap in green (row 0
            // gives 226), so a crop that starts too high shows at once. The top byte 0xAB must not
            // reach the painted picture.
            if (at + 4 <= b.size()) put32(b, at, 0xAB000000u | (x & 0xFF) << 16 | ((y - 30) & 0xFF) << 8);
        }
    return b;
}

// Each test plants game files under `game`, sets the hero and the guest, sends a request through
// ask() and then checks the answered path, the log or the copy. For pixel checks paint() repeats
// the painting step on a flat picture, which avoids comparing through the lossy block encoding.
class UpgradePictures : public HeroesTest {
protected:
    // The base runs first, since it prepares what the tests stand on. Hero 4 with guest 3 is the
    // default that tests change with player().
    void SetUp() override {
        HeroesTest::SetUp();
        painted_.clear();
        player(4, kGrosk);
    }
    void TearDown() override {
        // The hook is global, so it is cleared here as well: a test that stops at a failed ASSERT
        // would otherwise leave later tests unable to move files.
        plat_set_rename_hook(nullptr);
        HeroesTest::TearDown();
    }
    // The hero goes into guest RAM, where the game keeps it, and the guest into the mod's own
    // variable. A guest of -1 means none.
    void player(int hero, int guest) {
        wr8(fixes::kHeroByte, static_cast<uint8_t>(hero));
        s_guest = guest;
    }
    // The three front-end files with their picture textures, and the stills.
    void front_ends() const {
        // The two upgrade files hold their picture under key 0, the results file under key 3.
        for (const char* name : {"upgradei.BFF", "upgbigi.BFF"})
            PackBuilder().add(350, 0, picture(), kPictureAt).write(game / "UI" / name);
        PackBuilder().add(350, 3, picture(), kPictureAt).write(game / "UI" / "endlvl.BFF");
        // Key 6 is the still of guest 1 and key 5 that of guest 3. A still is 0x118080 bytes, so
        // the one at 0x1000 ends at 0x119080, well before the next at 0x200000.
        PackBuilder().add(350, 6, still(), 0x1000).add(350, 5, still(), 0x200000).write(game / "UI" / "stills2.BFF");
    }
    // The copy's path as the code writes it (forward slashes on every host).
    std::string cache(int skin, const std::string& dir, const std::string& file) const {
        return program.string() + "/heroes/" + s_skins[skin].key + "/" + dir + "/" + file;
    }
    // The game's picture with skin's portrait and plate painted in, as the
    // build paints it before its encoding.
    void paint(int skin) {
        // Call this only after the source files are planted, because the painting reads the
        // portrait from them. Starting from one flat colour makes any untouched pixel recognisable
        // as kGamePixel.
        painted_.assign(512 * 256, kGamePixel);
        ASSERT_EQ(upg_paint_picture(painted_.data(), skin, kUi), 1);
    }
    // The painted picture's pixel (x, y), and its blocks as the copy holds them.
    uint32_t at(int x, int y) const { return painted_.at(static_cast<size_t>(y) * 512 + x); }
    // Uses the same encoder as the build, so the blocks can be compared byte for byte with the
    // copy's 65536 bytes after the picture header.
    std::string encoded() const {
        std::string blocks(65536, 0);
        dxt1_encode(painted_.data(), 512, 256, reinterpret_cast<uint8_t*>(blocks.data()));
        return blocks;
    }
    // 512 x 256 pixels, row by row, as 0xRRGGBB. Empty until paint() has run; at() then throws
    // instead of reading outside it.
    std::vector<uint32_t> painted_;
    // The redirect takes the whole path and the file name in it. The path must hold a backslash,
    // since the name is taken from the character after the last one.
    static const char* ask(const char* path) {
        const char* slash = std::strrchr(path, '\\');
        return upg_redirect(path, slash + 1);
    }
    // A refusal becomes an empty string, so comparing it with an expected path fails as a normal
    // mismatch instead of building a string from null.
    static std::string path_of(const char* answer) { return answer ? answer : ""; }
};

TEST_F(UpgradePictures, OnlyHeroFoursFirstSevenGuestsGetAPictureUnlessTheSelfTestAsks) {
    front_ends();
    struct Case {
        const char* name;
        int hero, guest;
        const char* selftest;
        bool built;
    } cases[] = {
        {"no guest", 4, -1, nullptr, false},
        {"the last skin with a picture", 4, 6, nullptr, true},
        {"the first without", 4, kCorvath, nullptr, false},
        {"player 1 not on hero 4", 3, kGrosk, nullptr, false},
        {"not on hero 4 with the self-test", 3, kGrosk, "1", true},
    };
    // Guest 6 needs this still; front_ends() plants only keys 5 and 6.
    PackBuilder().add(350, 7, still(), 0x1000).write(game / "UI" / "stills3.BFF");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value clears the switch, so no case inherits the one before it. With the switch
        // set, the hero check is lifted but a guest is still there to build for.
        set_switch("MK_UPG_SELFTEST", c.selftest);
        player(c.hero, c.guest);
        const char* got = ask(kUpgradei);
        EXPECT_EQ(got != nullptr, c.built);
        if (c.built) {
            EXPECT_TRUE(std::filesystem::exists(got));
        }
    }
}

TEST_F(UpgradePictures, TheCachePathCarriesTheGenerationAndBothStampsAndAnExistingCopyIsReturnedAsItIs) {
    front_ends();
    // Without an own picture the directory has no "_p" part, and without item pictures the item
    // stamp is 0.
    const std::string first = cache(kGrosk, "upg152_i0", "upgradei.BFF");
    EXPECT_EQ(path_of(ask(kUpgradei)), first);
    // The content is replaced by a marker that no build could produce, so a silent rebuild under
    // the same path would be noticed.
    write_all(first, "kept");
    EXPECT_EQ(path_of(ask(kUpgradei)), first);
    EXPECT_EQ(read_all(first), "kept") << "the copy reused";

    write_own(program, "grosk", 560, 256);
    const std::filesystem::path items = program / "upgitems" / "grosk_ranged.bmp";
    write_bytes(items, Bytes(100, 1));
    plat_file_info info{};
    uint32_t error = 0;
    ASSERT_TRUE(plat_path_query(plat_utf8_to_utf16(items.string().c_str()).c_str(), &info, &error));
    // The item stamp is the file's size plus the low 16 bits of its write time in Unix seconds.
    // last_write counts 100 ns steps from 1601, so it is divided by 10000000 and reduced by the
    // 11644473600 seconds up to 1970. With low bits of 5, this 100-byte file gives 105.
    const long stamp = static_cast<long>(100 + ((info.last_write / 10000000 - 11644473600ull) & 0xFFFF));
    const std::string dir = "upg152_p" + std::to_string(own_signature(560, 256)) + "_i" + std::to_string(stamp);
    LogLines log;
    // The new stamps name another directory, so a fresh copy is built although the older one still
    // exists.
    EXPECT_EQ(path_of(ask(kUpgradei)), cache(kGrosk, dir, "upgradei.BFF"));
    EXPECT_TRUE(log.has("[HEROES] built " + cache(kGrosk, dir, "upgradei.BFF") + "\n"));
}

TEST_F(UpgradePictures, TheFigureAndTheItemPicturesArePutForTheSkinIntoTheCopy) {
    front_ends();
    // 128 x 128 pixels in blocks of 16 bytes: 32 x 32 blocks are 16384 bytes after the header.
    Bytes half(128 + 16384, 0);
    put32(half, 4, 128);
    put32(half, 8, 128);
    PackBuilder pack;
    pack.add(350, 0, picture(), kPictureAt).add(350, 54, half).add(350, 55, half);
    pack.write(game / "UI" / "upgbigi.BFF");
    const Humanoid h = humanoid();
    write_humanoid(game, h);
    humanoid_row(kGrosk, h);
    // Turns the 3D figure off, so the request takes the path that draws the figure into the two
    // flat pictures.
    set_switch("MK_NOUPGFIG", "1");
    const char* copy = ask(kUpgbigi);
    ASSERT_NE(copy, nullptr);
    const std::string text = read_all(std::filesystem::path(copy));
    // The pictures are replaced in place. An equal size means nothing was appended, so the offsets
    // of the original pack also hold in the copy.
    ASSERT_EQ(text.size(), pack.bytes().size());
    // The figure as figure_put draws it into the file's halves, both seen
    // through the texture cache's decoder.
    Bytes own = pack.bytes();
    figure_put(kGrosk, own.data(), own.size());
    // Without this check the comparisons below would also pass if neither side had drawn anything.
    EXPECT_NE(own, pack.bytes()) << "the figure drawn";
    const auto drawn = [](const uint8_t* blocks) {
        std::vector<uint32_t> px(128 * 128);
        // Each block fills 4 x 4 pixels of a 128-wide image: block row 1, column 2 starts at pixel
        // 1 * 4 * 128 + 2 * 4 = 520.
        for (int by = 0; by < 32; by++)
            for (int bx = 0; bx < 32; bx++)
                texel_formats::dxt_block(0x0F, blocks + 16 * (by * 32 + bx), px.data() + by * 4 * 128 + bx * 4, 128,
                                         4, 4);
        return px;
    };
    // `key` is the entry's position in the pack, not its resource key: position 0 is the picture,
    // 1 is key 54 and 2 is key 55.
    for (size_t key = 1; key <= 2; key++) {
        const size_t at = pack.offset_of(key) + 128;
        EXPECT_EQ(drawn(reinterpret_cast<const uint8_t*>(text.data()) + at), drawn(own.data() + at))
            << "grosk's figure in key " << (key == 1 ? 54 : 55);
        // The encoder reads only the figure's pixels: the same figure gives
        // the same blocks, whatever ran before it.
        EXPECT_EQ(std::memcmp(text.data() + at, own.data() + at, 16384), 0)
            << "key " << (key == 1 ? 54 : 55) << " byte for byte";
    }
}

TEST_F(UpgradePictures, AnOwnPictureOf560By256GivesTheMiddleColumnsBlendedIntoThePicture) {
    front_ends();
    // The portrait is 280 columns wide, so a 560-wide picture loses (560 - 280) / 2 = 140 columns
    // on each side. Portrait column x is therefore picture column x + 140, and 199 gives 339,
    // stored as 83 in red.
    write_own(program, "grosk", 560, 256);
    LogLines log;
    const char* got = ask(kUpgradei);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(log.has("[HEROES] grosk: his upgrade picture from upgpics\\grosk.bmp\n"));
    paint(kGrosk);
    // The sampled rows lie below the name plate, which covers the top rows from column 32 and
    // would hide the portrait there.
    EXPECT_EQ(at(10, 100), (150u << 16 | 100u << 8 | 0x11)) << "column 10 is the picture's 150";
    EXPECT_EQ(at(199, 255), (83u << 16 | 255u << 8 | 0x11)) << "the last column of the portrait alone";
    EXPECT_EQ(at(280, 100), kGamePixel) << "the picture from column 280 on";
    EXPECT_EQ(at(511, 0), kGamePixel);
    // Column 240: t = 0.5, k = 0.5, l = 0.5: portrait / 2 + picture x 0.3125.
    const uint32_t p = 0xFF000000u | 124u << 16 | 100u << 8 | 0x11;
    uint32_t want = 0;
    // The two shares are added as floats and cut off once per channel. Red is 124 * 0.5 + 65 *
    // 0.3125 = 82.3, so 82; green gives 80 and blue 49, together 0x525031. Rounding each share
    // first could be off by one.
    for (int shift = 16; shift >= 0; shift -= 8)
        want |= static_cast<uint32_t>(((p >> shift) & 0xFF) * 0.5f + ((kGamePixel >> shift) & 0xFF) * 0.3125f) << shift;
    EXPECT_EQ(at(240, 100), want);
    const std::string copy = read_all(got);
    EXPECT_EQ(copy.substr(kPictureAt + 128, 65536), encoded()) << "encoded in place";
}

TEST_F(UpgradePictures, AStillCropOf380By418IsScaledToTheWidthCentredAndFromItsTop) {
    front_ends();
    player(4, kMervald);
    ASSERT_NE(ask(kUpgradei), nullptr);
    paint(kMervald);
    // scale = 280 / 380; (x, y) samples (x / scale, y / scale + 30).
    EXPECT_EQ(at(0, 100) & 0xFFFF00u, 0u << 16 | 135u << 8);
    // 37 / 0.7368 = 50.2 gives column 50, and 74 / 0.7368 = 100.4 gives crop row 100. The 30 rows
    // above the crop cancel out, as the still stores its row minus 30. The scaled crop would be
    // 308 rows high, so the 256 rows of the picture show only its upper part.
    EXPECT_EQ(at(37, 74) & 0xFFFF00u, 50u << 16 | 100u << 8);
    EXPECT_EQ(at(0, 0), 0u) << "the top left of the crop, past the 48 bytes after the header";
}

TEST_F(UpgradePictures, TheFacePortraitIsARoundSoftFaceMirroredOnItsOuterColour) {
    front_ends();
    player(4, kTavrin);
    const SkinRow& row = s_skins[kTavrin];
    const Bytes texture = face_texture();
    // Guest 0 has no still; its portrait is cut from this texture, found under the texture key of
    // its row in s_skins.
    PackBuilder().add(300, row.texture_key, texture).write(game / "worlds" / "04HOLLI1.bfa");
    ASSERT_NE(ask(kUpgradei), nullptr);
    paint(kTavrin);
    // The face as the build reads it: the texture decoded.
    std::vector<uint32_t> decoded(256 * 256);
    dxt1_decode(texture.data() + 128, 256, 256, decoded.data());
    const auto face = [&](uint32_t x, uint32_t y) { return decoded[y * 256 + x]; };
    // (135, 141) is the centre of the circle. The texture's column 0 is the middle of the face,
    // and columns further out are used for both sides.
    EXPECT_EQ(at(135, 141), face(0, 42)) << "column 0 at the band's middle row";
    EXPECT_EQ(at(0, 255), 0x0C0A09u) << "outside the circle";
    EXPECT_EQ(at(135 - 30, 141 + 20), at(135 + 30, 141 + 20)) << "mirrored";
    // Two different distances from the middle must differ; otherwise a flat colour would pass the
    // mirror check.
    EXPECT_NE(at(135 - 30, 141 + 20), at(135 - 10, 141 + 20));
    // The edge: m = (82 - 75) / 14 = 0.5, half the face, half the outer colour.
    const uint32_t s = at(135, 141 + 75), f = face(0, static_cast<uint32_t>(84 * (75 / 82.0f * 0.5f + 0.5f)));
    // Only blue is compared, against the outer colour's blue of 9. The tolerance of 1 takes up the
    // cut-off to whole numbers.
    EXPECT_NEAR(static_cast<double>(s & 0xFF), 0.5 * (f & 0xFF) + 0.5 * 9, 1.0);
}

TEST_F(UpgradePictures, TheNamePlateIsTheTitlesLetteringOverItsOutlineAtColumn32) {
    // Width and height of each skin's plate in s_skins order. A regenerated plate needs its row
    // changed here.
    const int sizes[kUpgSkins][2] = {{156, 38}, {156, 39}, {113, 39}, {105, 39}, {130, 40}, {137, 38}, {179, 40}};
    for (int s = 0; s < kUpgSkins; s++) {
        SCOPED_TRACE(s);
        EXPECT_EQ(s_name_img[s].width, sizes[s][0]);
        EXPECT_EQ(s_name_img[s].height, sizes[s][1]);
        int letters = 0, outline = 0;
        for (int i = 0; i < sizes[s][0] * sizes[s][1]; i++) {
            letters += s_name_img[s].light[i] == 255;
            // The lettering lies over the outline, so an outline pixel counts only where no letter
            // covers it.
            outline += s_name_img[s].dark[i] == 255 && s_name_img[s].light[i] == 0;
        }
        EXPECT_GT(letters, 400);
        EXPECT_GT(outline, 400);
    }
    front_ends();
    // At exactly 280 columns nothing is cut from the sides, so a portrait pixel's red is simply
    // its own column.
    write_own(program, "grosk", 280, 256);
    ASSERT_NE(ask(kUpgradei), nullptr);
    paint(kGrosk);
    const NameImage& plate = s_name_img[kGrosk];
    int light = -1, dark = -1, clear = -1;
    // Finds the first pixel of each kind: full letter, outline alone, and neither. Partly covered
    // pixels are passed over because their colour is a mix.
    for (int i = 0; i < plate.width * plate.height; i++) {
        if (plate.light[i] == 255 && light < 0) light = i;
        if (plate.dark[i] == 255 && plate.light[i] == 0 && dark < 0) dark = i;
        if (plate.dark[i] == 0 && plate.light[i] == 0 && clear < 0) clear = i;
    }
    ASSERT_TRUE(light >= 0 && dark >= 0 && clear >= 0);
    // Plate index i lies at column 32 + i % width, row i / width: for this 105-wide plate, index
    // 107 is (34, 1). The plate ends at column 136, before the blend begins at 200, so a clear
    // pixel shows the pure portrait.
    const auto pixel = [&](int i) { return at(32 + i % plate.width, i / plate.width); };
    EXPECT_EQ(pixel(light), 0xEEE4C8u);
    EXPECT_EQ(pixel(dark), 0x140C06u);
    const int x = clear % plate.width, y = clear / plate.width;
    EXPECT_EQ(pixel(clear), static_cast<uint32_t>((32 + x) << 16 | y << 8 | 0x11)) << "the portrait";
}

TEST_F(UpgradePictures, UnusablePicturesAndSourcesFailTheBuildWithItsLine) {
    struct Case {
        const char* name;
        Bytes file;
        int guest;
        bool stills_short;
    } cases[] = {
        {"a picture of 256 x 256", PackBuilder().add(350, 0, picture(256, 256), kPictureAt).bytes(), kGrosk, false},
        {"a file one byte short",
         PackBuilder().add(350, 0, picture(512, 256, kPictureBytes - 1), kPictureAt).table_at(0x10).bytes(), kGrosk,
         false},
        {"no picture under key 0", PackBuilder().add(350, 3, picture(), kPictureAt).bytes(), kGrosk, false},
        {"a still 48 bytes short of its last pixels", PackBuilder().add(350, 0, picture(), kPictureAt).bytes(), kGrosk,
         true},
        {"no face texture", PackBuilder().add(350, 0, picture(), kPictureAt).bytes(), kTavrin, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(game / "UI" / "upgradei.BFF", c.file);
        const Bytes s = still(kStillBytes - (c.stills_short ? 48 : 0));
        // Rewritten for every case, so the shortened still of one case cannot affect the next.
        PackBuilder().add(350, 5, s, 0x1000).table_at(0x10).write(game / "UI" / "stills2.BFF");
        player(4, c.guest);
        LogLines log;
        EXPECT_EQ(ask(kUpgradei), nullptr);
        EXPECT_TRUE(log.has("[HEROES] could not build " + cache(c.guest, "upg152_i0", "upgradei.BFF") + "\n"));
        EXPECT_FALSE(std::filesystem::exists(cache(c.guest, "upg152_i0", "upgradei.BFF")));
    }
    LogLines log;
    player(4, kGrosk);
    // Both entries have key 0, and the first has the unusable 256 x 256 size. The build can
    // succeed only if it takes the second.
    PackBuilder()
        .add(350, 0, picture(256, 256), 0x100)
        .add(350, 0, picture(), 0x20000)
        .write(game / "UI" / "upgradei.BFF");
    EXPECT_NE(ask(kUpgradei), nullptr) << "the last entry of the key serves";
    // Clears the cache so that no copy from the request above can answer the next one.
    std::filesystem::remove_all(program / "heroes");
    EXPECT_EQ(ask("\\Device\\Nowhere\\upgradei.BFF"), nullptr);
    EXPECT_EQ(count_of(log.text(), "could not build"), 0u) << "a path that cannot be translated is not logged";
}

TEST_F(UpgradePictures, TheBufferReadersTakeOnlyWhatLiesWholeInTheFile) {
    struct Case {
        const char* name;
        uint32_t w, h, key;
        size_t bytes;
        int results;
        bool found;
    } cases[] = {
        {"the picture ending with the file", 512, 256, 0, kPictureBytes, 0, true},
        {"one byte short", 512, 256, 0, kPictureBytes - 1, 0, false},
        {"511 wide", 511, 256, 0, kPictureBytes, 0, false},
        {"257 high", 512, 257, 0, kPictureBytes, 0, false},
        {"key 3 of the results file", 512, 256, 3, kPictureBytes, 1, true},
        {"key 0 asked of the results file", 512, 256, 0, kPictureBytes, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = PackBuilder().add(350, c.key, picture(c.w, c.h, c.bytes), kPictureAt).table_at(0x10).bytes();
        // Confirms that the picture is the last thing in the file, which the "one byte short" case
        // depends on.
        ASSERT_EQ(file.size(), kPictureAt + c.bytes);
        // The answer is the offset of the resource's header, or -1 when the key, the size or the
        // length does not fit.
        EXPECT_EQ(upg_picture_at(file.data(), file.size(), c.results), c.found ? int64_t{kPictureAt} : int64_t{-1});
    }
    std::vector<uint32_t> portrait(kPortraitWidth * kPortraitHeight, 0);
    for (size_t bytes : {static_cast<size_t>(kStillBytes), static_cast<size_t>(kStillBytes - 1)}) {
        const Bytes file = PackBuilder().add(350, 6, still(bytes), 0x100).table_at(0x10).bytes();
        EXPECT_EQ(upg_still_portrait(file.data(), file.size(), kMervald, portrait.data()), bytes == kStillBytes);
        EXPECT_EQ(upg_still_portrait(file.data(), file.size(), kTavrin, portrait.data()), 0) << "a face row";
    }
    // 32896 is the 128-byte header plus 32768 bytes of 256 x 256 DXT1. The filler also covers the
    // size words, so the reader accepts this entry by its length.
    const Bytes face =
        PackBuilder().add(300, s_skins[kVaxarath].texture_key, Bytes(32896, 1), 0x100).table_at(0x10).bytes();
    EXPECT_EQ(upg_face_portrait(face.data(), face.size(), kVaxarath, portrait.data()), 1);
    // The buffer is the same; only the stated length is one less, so the reader must go by the
    // length it is given.
    EXPECT_EQ(upg_face_portrait(face.data(), face.size() - 1, kVaxarath, portrait.data()), 0);
    EXPECT_EQ(upg_face_portrait(face.data(), face.size(), kGrosk, portrait.data()), 0) << "a still row";
    EXPECT_EQ(upg_face_portrait(nullptr, 0, kVaxarath, portrait.data()), 0);
    EXPECT_EQ(upg_picture_at(nullptr, 0, 0), -1);
}

TEST_F(UpgradePictures, TheResultsRequestResetsThePatchStateAndNotesTheSkinHandedOut) {
    front_ends();
    // Any values other than the reset ones of -2 and 0 would do; they show that the request really
    // writes both.
    s_end_shown = 5;
    s_end_mem = 7;
    EXPECT_NE(ask(kEndlvl), nullptr);
    EXPECT_EQ(s_end_loaded, kGrosk);
    EXPECT_EQ(s_end_shown, -2);
    EXPECT_EQ(s_end_mem, 0);
    EXPECT_EQ(path_of(ask(kEndlvl)), cache(kGrosk, "upg152_i0", "endlvl.BFF"));
    EXPECT_EQ(s_end_loaded, kGrosk) << "the existing copy noted too";
    player(4, kCorvath);
    EXPECT_EQ(ask(kEndlvl), nullptr);
    // A refused results request must clear the noted skin, or the one handed out earlier would
    // still count as loaded.
    EXPECT_EQ(s_end_loaded, -1);
    ask(kUpgradei);
    EXPECT_EQ(s_end_loaded, -1) << "only the results file touches it";
}

TEST_F(UpgradePictures, ACoopResultsSkinIsBuiltInCoopAndDroppedWithItsLineOutside) {
    front_ends();
    set_coop_mode(3);
    // Neither hero 4 nor a guest is set, so the skin can come only from s_endlvl_g.
    player(3, -1);
    s_endlvl_g = kGrosk;
    EXPECT_EQ(path_of(ask(kEndlvl)), cache(kGrosk, "upg152_i0", "endlvl.BFF"));
    EXPECT_EQ(s_endlvl_g, kGrosk);
    s_endlvl_g = kCorvath;
    EXPECT_EQ(ask(kEndlvl), nullptr) << "a co-op skin without a picture, and no guest";

    set_coop_mode(0);
    // Guest 1 differs from the leftover co-op skin 3, so the path shows which of the two was used.
    player(4, kMervald);
    s_endlvl_g = kGrosk;
    LogLines log;
    EXPECT_EQ(path_of(ask(kEndlvl)), cache(kMervald, "upg152_i0", "endlvl.BFF"));
    EXPECT_TRUE(log.has("[HEROES] single player: the results picture is the hero's own (grosk's from a co-op game "
                        "dropped)\n"));
    EXPECT_EQ(s_endlvl_g, -1);
    EXPECT_EQ(s_end_loaded, kMervald);
}

TEST_F(UpgradePictures, AFailedMoveIntoPlaceLeavesNoFileAndTheNextRequestBuildsAgain) {
    front_ends();
    const std::string want = cache(kGrosk, "upg152_i0", "upgradei.BFF");
    // Makes each move into place fail after the copy has been written under its temporary name.
    plat_set_rename_hook([](const char*, const char*) { return false; });
    {
        LogLines log;
        EXPECT_EQ(ask(kUpgradei), nullptr);
        EXPECT_TRUE(log.has("[HEROES] could not build " + want + "\n"));
    }
    const std::filesystem::path dir = std::filesystem::path(want).parent_path();
    EXPECT_FALSE(std::filesystem::exists(want));
    // is_empty throws if the directory does not exist, so this also requires that the build got as
    // far as creating it.
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "no temporary file left";
    // With the 3D figure off, upgbigi.BFF takes a different way to its final name, and that way
    // has to clean up as well.
    set_switch("MK_NOUPGFIG", "1");
    EXPECT_EQ(ask(kUpgbigi), nullptr) << "the figure-less upgbigi.BFF moved into place";
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    plat_set_rename_hook(nullptr);
    // The failure must not be remembered: the same request succeeds as soon as moves work again.
    EXPECT_EQ(path_of(ask(kUpgradei)), want);
    EXPECT_TRUE(std::filesystem::exists(want)) << "built again";
    EXPECT_EQ(path_of(ask(kUpgbigi)), cache(kGrosk, "upg152_i0", "upgbigi.BFF"));
    EXPECT_FALSE(std::filesystem::exists(cache(kGrosk, "upg152_i0", "upgbigi.BFF.tmp")));
}

TEST_F(UpgradePictures, UpgbigiGetsTheFiguresModelTextureWeaponAndComposedAnimations) {
    front_ends();
    // The file needs the hero's animation bank as well as the picture, because the skin's
    // animations are composed against it.
    PackBuilder()
        .add(350, 0, picture(), kPictureAt)
        .add(1100, 9, small_hero_bank())
        .write(game / "UI" / "upgbigi.BFF");
    const SkinRow& row = s_skins[kGrosk];
    PackBuilder()
        .add(100, row.model_key, xbg_model({{{0, 0, 0}}}))
        .add(300, row.texture_key, Bytes(256, 2))
        .add(150, row.anim_key, small_his_bank())
        .add(200, 0xF7C09988, prxb_weapon(0, 600))
        .add(300, 0xA2399431, Bytes(256, 5))
        .add(200, 0xFC3884AC, prxb_weapon(0, 600))
        .add(300, 0xB5E9F80A, Bytes(256, 6))
        .write(game / "worlds" / "13VARN1.bfa");
    const std::string want = cache(kGrosk, "upg152_i0", "upgbigi.BFF");
    LogLines log;
    EXPECT_EQ(path_of(ask(kUpgbigi)), want);
    EXPECT_TRUE(log.has("[HEROES] built " + want + "\n"));
    EXPECT_TRUE(log.has("[HEROES] his own animations as the hero's: ")) << "composed in figure mode";
    // These switches steer the shared composing code for the length of one build. If one stayed
    // set, the next build of another kind would run in figure mode.
    EXPECT_EQ(s_remap_noshadow + s_compose_menu + s_compose_hkey, 0);
    EXPECT_FALSE(std::filesystem::exists(want + ".tmp"));
    const std::string built = read_all(want);
    const Bytes b(built.begin(), built.end());
    // The word at +4 gives the table's offset. The table is a count followed by 12-byte entries
    // with the type at +0 and the key at +8, so entry 1 has its type at table + 16 and its key at
    // table + 24.
    const uint32_t table = get32(b, 4), n = get32(b, table);
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    for (uint32_t i = 0; i < n; i++) entries.push_back({get32(b, table + 4 + 12 * i), get32(b, table + 12 + 12 * i)});
    for (const auto& e : {std::pair<uint32_t, uint32_t>{1050, 9}, {1150, 9}, {1200, 10}, {1250, 10}, {1100, 9}})
        EXPECT_NE(std::find(entries.begin(), entries.end(), e), entries.end()) << e.first;
    // The added resources must leave the picture at its old offset, with its header intact.
    EXPECT_EQ(get32(b, kPictureAt + 4), 512u) << "the picture stage under the figure";
    const Bytes game_picture = picture();
    EXPECT_NE(Bytes(b.begin() + kPictureAt + 128, b.begin() + kPictureAt + kPictureBytes),
              Bytes(game_picture.begin() + 128, game_picture.end()))
        << "his portrait painted in";

    // The skin's own bones and no composed animations, no weapon.
    std::filesystem::remove(want);
    // The copy was removed first, since the switches are not part of the cache path and the
    // existing file would be returned unchanged.
    set_switch("MK_FIGREMAP", "1");
    set_switch("MK_NOMENUWEAPON", "1");
    LogLines own;
    EXPECT_EQ(path_of(ask(kUpgbigi)), want);
    EXPECT_FALSE(own.has("[HEROES] his own animations as the hero's: "));
    const std::string plain = read_all(want);
    const Bytes p(plain.begin(), plain.end());
    const uint32_t plain_table = get32(p, 4);
    EXPECT_EQ(get32(p, plain_table), 4u) << "the game's picture and animations, the model and the texture";
    // Back to the defaults, so the missing model file is the only reason for the failure that
    // follows.
    set_switch("MK_FIGREMAP", nullptr);
    set_switch("MK_NOMENUWEAPON", nullptr);

    // Without the model file the build fails and its stage goes.
    std::filesystem::remove(want);
    std::filesystem::remove(game / "worlds" / "13VARN1.bfa");
    LogLines failed;
    EXPECT_EQ(ask(kUpgbigi), nullptr);
    EXPECT_TRUE(failed.has("[HEROES] could not build " + want + "\n"));
    EXPECT_FALSE(std::filesystem::exists(want));
    EXPECT_FALSE(std::filesystem::exists(want + ".tmp"));
    // The failing path has to reset the switches too.
    EXPECT_EQ(s_remap_noshadow + s_compose_menu + s_compose_hkey, 0);
}

TEST_F(UpgradePictures, TheRedirectHandsTheThreeFilesOverInAnyCaseAndTheFigureSwitchesHold) {
    front_ends();
    Bytes half(128 + 16384, 0);
    put32(half, 4, 128);
    put32(half, 8, 128);
    PackBuilder()
        .add(350, 0, picture(), kPictureAt)
        .add(350, 54, half)
        .add(350, 55, half)
        .write(game / "UI" / "upgbigi.BFF");
    set_heroes(1);
    // The name is matched without regard to case, but the copy keeps the spelling of the request.
    // Here the whole path goes through heroes_redirect, while ask() calls the picture redirect
    // directly.
    EXPECT_EQ(path_of(heroes_redirect("\\Device\\CdRom0\\UI\\UPGRADEI.bff")),
              cache(kGrosk, "upg152_i0", "UPGRADEI.bff"));
    set_switch("MK_NOFIG", "1");
    set_switch("MK_NOUPGFIG", "1");
    LogLines log;
    EXPECT_EQ(path_of(heroes_redirect(kUpgbigi)), cache(kGrosk, "upg152_i0", "upgbigi.BFF"));
    EXPECT_FALSE(log.has("compose")) << "MK_NOUPGFIG: no 3D figure";
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

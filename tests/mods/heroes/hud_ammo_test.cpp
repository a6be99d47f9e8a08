// The HUD ammo counter patch: the hero's picture under the game's ring, and
// Ithvane's counter for the skins that shoot as he does.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "heroes_test.h"
#include "mods/heroes/hud_ammo.h"
#include "pack_fixture.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Builds small game packs in memory, runs the counter patch on a copy and compares the result with
// the input, pixel by pixel or as a whole. The game pack's counter pixels encode their own
// coordinates, so a patched pixel tells which source pixel it came from. Pictures and level files
// are written under the temporary program folder before the patch that needs them, because it
// looks for them there by name.
constexpr int kTavrin = 0, kSeradel = 4, kTroll = 9, kElvenwarrior = 10, kTroll2 = 14;

// A counter pixel that names its place (opaque).
uint32_t placed(uint32_t x, uint32_t y) { return 0xFF000000u | x << 16 | y << 8 | 0x5A; }

// pixel() relies on the fixed offsets that game_pack() gives the two counters, so a change to one
// needs the same change in the other.
class HudAmmo : public HeroesTest {
protected:
    // A game pack with both counters (key 13 one colour lighter in blue).
    // `table` 0: the table right after the second counter.
    static Bytes game_pack(uint32_t width = 64, uint32_t table = 0) {
        // The first counter is 128 header bytes and 64 x 128 pixels of 4 bytes, so it runs from
        // 0x1000 to 0x9080 and ends before the second at 0x10000. `width` changes the first
        // counter only.
        return PackBuilder()
            .add(300, 6, Bytes(64, 7))
            .add(kCounterType, 6, counter_texture(placed, width, 128), 0x1000)
            .add(kCounterType, 13, counter_texture([](uint32_t x, uint32_t y) { return placed(x, y) + 1; }), 0x10000)
            .table_at(table)
            .bytes();
    }
    // The pixel (x, y) of the counter under `key` in `pack`.
    static uint32_t pixel(const Bytes& pack, uint32_t key, uint32_t x, uint32_t y) {
        const uint32_t base = key == 6 ? 0x1000 : 0x10000;
        // The pixels are stored swizzled behind the 128-byte header, so y * 64 + x would read
        // another pixel.
        return get32(pack, base + 128 + 4 * swizzled(x, y, 64, 128));
    }
    void picture(const std::string& key, int w, int h, uint32_t colour, int bits = 32) const {
        write_bytes(program / "hudammo" / (key + ".bmp"), bmp_file(w, h, std::vector<uint32_t>(w * h, colour), bits));
    }
    // The output starts as a copy of the input, so a patch that declines leaves the two equal; the
    // tests for "nothing changes" compare exactly that.
    Bytes patched(int skin, const Bytes& game, const std::string& host = "") {
        Bytes out = game;
        hud_ammo_patch(out.data(), game.data(), game.size(), skin, host.c_str());
        return out;
    }
};

TEST_F(HudAmmo, SkinsPastTheExtraOnesTheSwitchAndUnusableInputsChangeNothing) {
    const Bytes game = game_pack();
    // With these pictures in place, a refusal further down can't be put down to a missing file.
    for (const char* key : {"caldrin", "ithvane", "borrik", "halvard", "custom", "tavrin"}) picture(key, 64, 128, 0xFF112233u);
    for (int skin = 16; skin <= 20; skin++) EXPECT_EQ(patched(skin, game), game) << skin;
    EXPECT_EQ(patched(-1, game), game);
    set_switch("MK_NOHUDAMMO", "1");
    EXPECT_EQ(patched(kTavrin, game), game);
    set_switch("MK_NOHUDAMMO", nullptr);
    EXPECT_NE(patched(kTavrin, game), game) << "the same skin patched without the switch";

    picture("tavrin", 64, 64, 0xFF112233u);
    EXPECT_EQ(patched(kTavrin, game), game) << "a picture of 64 x 64";
    // The right size goes back first, so that the next cases fail for the pack's sake and not the
    // picture's.
    picture("tavrin", 64, 128, 0xFF112233u);
    EXPECT_EQ(patched(kTavrin, game_pack(32)), game_pack(32)) << "a counter 32 wide";
    // Placing the table one byte before the second counter's end cuts off its last byte.
    const Bytes short_data = game_pack(64, 0x10000 + kCounterBytes - 1);
    EXPECT_EQ(patched(kTavrin, short_data), short_data) << "a counter one byte short of its pixels";
    const Bytes one = PackBuilder().add(kCounterType, 6, counter_texture(placed)).bytes();
    EXPECT_EQ(patched(kTavrin, one), one) << "only one of the two counters";
    std::filesystem::remove(program / "hudammo" / "tavrin.bmp");
    EXPECT_EQ(patched(kTavrin, game), game) << "no picture";
}

TEST_F(HudAmmo, ATransparentPictureKeepsTheRingWithinItsRadiusAndClearsTheRest) {
    // With alpha 0 the picture adds nothing, so what remains is the ring alone.
    picture("tavrin", 64, 128, 0x00FFFFFFu);
    const Bytes out = patched(kTavrin, game_pack());
    struct Case {
        uint32_t x, y, want6;
    } cases[] = {
        {33, 66, placed(33, 66)},  // the centre
        {43, 66, placed(43, 66)},  // radius 10
        {51, 66, placed(51, 66)},  // radius 18, beside the centre: no turned arc
        {0, 0, 0},                 // far outside
        {33, 66 + 23, 0},          // radius 23
        {55, 66, 0},               // radius 22: faded out
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pixel(out, 6, c.x, c.y), c.want6) << c.x << "," << c.y;
        EXPECT_EQ(pixel(out, 13, c.x, c.y), c.want6 ? c.want6 + 1 : 0) << c.x << "," << c.y;
    }
    // Radius 21.5: half the ring's weight, its colour kept.
    const uint32_t fade = pixel(out, 6, 33 + 21, 66 + 5);
    // The offsets 21 and 5 give a distance of sqrt(466), about 21.6, between the kept radius 18
    // and the cleared 22.
    EXPECT_GT(fade >> 24, 0u);
    EXPECT_LT(fade >> 24, 255u);
}

TEST_F(HudAmmo, TheTopAndBottomOfTheRingAreTheSideArcsTurned) {
    picture("tavrin", 64, 128, 0x00000000u);
    const Bytes out = patched(kTavrin, game_pack());
    // Straight below the centre at distance 20: the pixel 20 to its left.
    EXPECT_EQ(pixel(out, 6, 33, 86), placed(13, 66));
    // The offset (0, -20) reads from (20, 0) as (0, 20) read from (-20, 0): a quarter turn
    // counter-clockwise on the screen.
    EXPECT_EQ(pixel(out, 6, 33, 46), placed(53, 66)) << "straight above: the one to the right";
    EXPECT_EQ(pixel(out, 13, 33, 86), placed(13, 66) + 1);
}

TEST_F(HudAmmo, AnOpaquePictureShowsOutsideTheRingPaledOnTheSecondCounter) {
    // A 24-bit bitmap stores no alpha, so the patch has to take the picture as opaque.
    picture("tavrin", 64, 128, 0xFF0064C8u, 24);
    LogLines log;
    const Bytes out = patched(kTavrin, game_pack());
    EXPECT_EQ(pixel(out, 6, 0, 0), 0xFF0064C8u);
    // 0 x 0.62 + 163, 100 x 0.62 + 163, 200 x 0.62 + 163 held at 255.
    EXPECT_EQ(pixel(out, 13, 0, 0), 0xFFA3E1FFu);
    EXPECT_EQ(pixel(out, 6, 33, 66), placed(33, 66)) << "inside the ring the game's pixel";
    // One line for the picture, though two counters are patched from it.
    EXPECT_EQ(count_of(log.text(), "[HEROES]   the ammo counter: " + program.string() + "/hudammo/tavrin.bmp\n"), 1u);
}

TEST_F(HudAmmo, SeradelAndTheElvenWarriorTakeIthvanesCounterFromTheSameLevel) {
    // Key 13 stands before key 6 here, the reverse of the game pack, so matching by position would
    // swap the colours.
    const Bytes ithvane = PackBuilder()
                              .add(kCounterType, 13, counter_texture([](uint32_t, uint32_t) { return 0xFF0000EEu; }))
                              .add(kCounterType, 6, counter_texture([](uint32_t, uint32_t) { return 0xFF0000DDu; }))
                              .bytes();
    // Both spellings are written because a case-sensitive file system treats them as two files.
    write_bytes(program / "levels" / "04HOLLI1.BFL", ithvane);
    write_bytes(program / "levels" / "04holli1.bfl", ithvane);
    picture("seradel", 64, 128, 0xFF112233u);  // not used
    const Bytes game = game_pack();
    struct Case {
        int skin;
        const char* host;
        const char* read;
    } cases[] = {
        {kSeradel, "/levels/04HOLLI1.BFA", "/levels/04HOLLI1.BFL"},
        {kElvenwarrior, "/levels/04holli1.bfa", "/levels/04holli1.bfl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        LogLines log;
        const Bytes out = patched(c.skin, game, program.string() + c.host);
        EXPECT_EQ(pixel(out, 6, 0, 0), 0xFF0000DDu);
        // Here and at the centre the flat colour shows that the whole counter is replaced, with no
        // ring of the game's kept.
        EXPECT_EQ(pixel(out, 6, 40, 100), 0xFF0000DDu);
        EXPECT_EQ(pixel(out, 13, 33, 66), 0xFF0000EEu);
        EXPECT_EQ(get32(out, 0x1000 + 4), 64u) << "the header kept";
        EXPECT_TRUE(log.has("[HEROES]   the ammo counter: Ithvane's (" + program.string() + c.read + ")\n"));
    }
    // Seradel's own picture exists, yet it doesn't step in when the level file is missing.
    EXPECT_EQ(patched(kSeradel, game, program.string() + "/levels/04HOLLI2.bfa"), game) << "no Ithvane variant";
    EXPECT_EQ(patched(kSeradel, game, "abc"), game) << "a path of fewer than 4 characters";
}

TEST_F(HudAmmo, PicturePathsByKeyWithTheTrollsSharingOne) {
    char path[kHudAmmoPathChars];
    const std::string folder = program.string() + "/hudammo/";
    struct Case {
        int skin;
        const char* file;
    } cases[] = {{kTavrin, "tavrin.bmp"}, {kTroll, "troll.bmp"}, {kTroll2, "troll.bmp"}, {16, "caldrin.bmp"}};
    for (const Case& c : cases) {
        // The return value is the path's length without its terminator. Skin 16 gets a path too,
        // although patched() leaves that skin's counter alone.
        const int n = hudammo_path(c.skin, path);
        EXPECT_EQ(path, folder + c.file);
        EXPECT_EQ(n, static_cast<int>(folder.size() + std::string(c.file).size()));
    }
    set_switch("MK_TROLLGRAKICON", "1");
    hudammo_path(kTroll2, path);
    EXPECT_EQ(path, folder + "grak.bmp");
    // The buffer still holds the grak.bmp path, so the empty string proves that a skin out of
    // range clears it.
    EXPECT_EQ(hudammo_path(21, path), 0);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(hudammo_path(-1, path), 0);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

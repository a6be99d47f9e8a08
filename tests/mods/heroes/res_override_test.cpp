// The extra heroes' own resources: override files in the skin folders, the
// shield skins' model and their texture stacked over the shield's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "heroes_test.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/res_override.h"
#include "model_builder.h"
#include "pack_fixture.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// A skin's model, shield mesh and skeleton added to a pack: a shield of
// five vertices on bone 5 of the model's palette, carried by bone 1.
constexpr uint32_t kShieldMesh = 0x5200;
// Returns the builder it was given, so a test can add other resources first and chain bytes() or
// write() after it. The body's one slot {5, 0} names the palette bone that SetUp puts in the rows,
// and three bones are enough for attach bone 1. The last argument of shield_body is the mesh's
// index count, 5 for strip_of(5).
PackBuilder& with_shield(PackBuilder& p, int skin) {
    p.add(100, s_skins[skin].model_key, skinned_model(shield_body(4, {0, 1, 2, 3}, {{5, 0}}, 5)))
        .add(200, kShieldMesh, prxb_mesh(shield_weapon(5, strip_of(5))))
        .add(150, s_skins[skin].anim_key, shield_skeleton(3));
    return p;
}

class ResOverride : public HeroesTest {
protected:
    void SetUp() override {
        HeroesTest::SetUp();
        s_shields[0].shield_tex_key = kShieldTex;
        // Row 0 serves skin 0 and row 2 serves skin 12, the two skins these tests build packs for.
        // The mesh key and the two bones have to agree with what with_shield() adds, or no shield
        // is made.
        for (const int row : {0, 2}) {
            s_shields[row].shield_model_key = kShieldMesh;
            s_shields[row].attach_bone = 1;
            s_shields[row].palette_bone = 5;
        }
    }
    void override_file(const char* skin, uint32_t key, const std::string& bytes) const {
        char name[32];
        // Eight upper-case hex digits: key 0x1234 gives res_00001234.bin, 16 characters and the
        // terminator.
        std::snprintf(name, sizeof name, "res_%08X.bin", key);
        std::filesystem::create_directories(program / "heroes" / skin);
        write_all(program / "heroes" / skin / name, bytes);
    }
    struct Result {
        Bytes bytes;
        bool found;
    };
    Result ask(const Bytes& pack, uint32_t key) {
        uint32_t length = 0;
        // The caller owns the buffer handed back, so it is copied here and then freed. Null means
        // that there is no override, and free() accepts null.
        uint8_t* p = res_override(pack.data(), pack.size(), key, &length);
        Result r{p ? Bytes(p, p + length) : Bytes(), p != nullptr};
        std::free(p);
        return r;
    }
    static constexpr uint32_t kShieldTex = 0x5151;
    uint32_t hero_tex() const { return s_skins[0].texture_key; }
};

TEST_F(ResOverride, AFileInAnySkinsFolderOverridesTheKeyTheEarlierSkinFirst) {
    const Bytes pack = PackBuilder().add(300, 0x1234, Bytes(64, 1)).bytes();
    override_file("sylvar", 0x1234, "sylvar's");
    EXPECT_EQ(ask(pack, 0x1234).bytes, Bytes({'s', 'y', 'l', 'v', 'a', 'r', '\'', 's'}));
    override_file("orc", 0x1234, "orc");
    // Written after the orc's file and later in the alphabet, yet this one wins: the order of the
    // skins decides, not that of names or of writing. The new file is also found without a reset,
    // although the key was asked for before.
    override_file("tavrin", 0x1234, "tavrin");
    EXPECT_EQ(ask(pack, 0x1234).bytes, Bytes({'t', 'a', 'v', 'r', 'i', 'n'}));
    EXPECT_FALSE(ask(pack, 0x9999).found);
    set_switch("MK_NORESOVR", "1");
    EXPECT_FALSE(ask(pack, 0x1234).found);
}

TEST_F(ResOverride, AShieldSkinsModelIsTheShieldMeshCodesAndNoneWithoutIt) {
    EXPECT_FALSE(ask(PackBuilder().add(100, s_skins[0].model_key, Bytes(64, 1)).bytes(), s_skins[0].model_key).found);
    PackBuilder p;
    const Bytes pack = with_shield(p, 0).bytes();
    LogLines log;
    const Bytes model = ask(pack, s_skins[0].model_key).bytes;
    // The result is padded to a multiple of 4096 bytes, and this small model fits in one such
    // block with its shield.
    ASSERT_EQ(model.size(), 4096u);
    EXPECT_EQ(get32(model, 48), 9u);  // his four vertices and the shield's five
    EXPECT_TRUE(log.has("[HEROES] his shield in his model: 5 vertices on bone 5\n"));
    set_switch("MK_NOSHIELD", "1");
    EXPECT_FALSE(ask(pack, s_skins[0].model_key).found);
}

// A texture of one colour (565) in every block of every level.
Bytes solid(uint32_t w, uint32_t h, uint16_t colour, uint8_t format = 17) {
    // Both end points are the same colour and the indices are 0, so the first two bytes of a block
    // can be read back as its colour.
    return dxt1_texture(w, h, 1, [&](size_t) { return dxt1_block(colour, colour, 0); }, format);
}

TEST_F(ResOverride, StacksTheHerosTextureOverTheShieldsWithEveryLevel) {
    PackBuilder p;
    p.add(300, hero_tex(), solid(256, 256, 0xF800)).add(300, kShieldTex, solid(128, 64, 0x001F));
    const Bytes pack = with_shield(p, 0).bytes();
    LogLines log;
    const Bytes t = ask(pack, hero_tex()).bytes;
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(get32(t, 4), 256u);
    // The hero's 256 rows are followed by as many for the shield, although the shield's own
    // texture has only 64.
    EXPECT_EQ(get32(t, 8), 512u);
    // The longer side decides: 512 halves nine times down to 1, which makes ten levels.
    EXPECT_EQ(get32(t, 24), 10u);
    // The low byte is the format, the level count starts at bit 16, and the base-two logarithms of
    // width and height start at bits 20 and 24. Together this is 0x098A0011.
    EXPECT_EQ(get32(t, 56), 17u | 10u << 16 | 8u << 20 | 9u << 24);
    EXPECT_EQ(t.size() % 4096, 0u);
    // The top level: red blocks above, blue below.
    const size_t row_blocks = 256 / 4;
    // Blocks are 8 bytes each from offset 128, low byte of the first colour first. A row has 64
    // blocks, so block 64 * 63 lies in the hero's last row and block 64 * 64 = 4096, at byte
    // 32896, in the shield's first.
    auto colour = [&](size_t block) { return static_cast<uint32_t>(t[128 + 8 * block] | t[129 + 8 * block] << 8); };
    EXPECT_EQ(colour(0), 0xF800u);
    EXPECT_EQ(colour(row_blocks * 63), 0xF800u);
    EXPECT_EQ(colour(row_blocks * 64), 0x001Fu);
    EXPECT_TRUE(log.has("[HEROES] his texture with his shield's: 256x512, 10 levels\n"));
}

TEST_F(ResOverride, NoStackedTextureForSizesOutOfRangeShortDataOrWithoutTheShieldModel) {
    Bytes short_texture = solid(256, 256, 0xF800);
    // The top level of 256 x 256 needs 64 * 64 * 8 = 32768 bytes, so 1000 bytes cannot hold it
    // although the header still gives the full size.
    short_texture.resize(1000);
    struct Case {
        const char* what;
        Bytes hero, shield;
        bool merged;
    } cases[] = {
        {"64 x 64 with a 1024 x 1024 shield", solid(64, 64, 0xF800), solid(1024, 1024, 0x1F), true},
        {"32 x 32", solid(32, 32, 0xF800), solid(16, 16, 0x1F), false},
        {"2048 x 2048", solid(2048, 2048, 0xF800), solid(16, 16, 0x1F), false},
        {"not square", solid(256, 128, 0xF800), solid(16, 16, 0x1F), false},
        {"a shield of 2048 wide", solid(256, 256, 0xF800), solid(2048, 4, 0x1F), false},
        {"not DXT1", solid(256, 256, 0xF800, 12), solid(16, 16, 0x1F), false},
        {"a hero texture of 1000 bytes", short_texture, solid(16, 16, 0x1F), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The short one ends at the next resource: place it first.
        PackBuilder p;
        p.add(300, hero_tex(), c.hero).add(300, kShieldTex, c.shield);
        EXPECT_EQ(ask(with_shield(p, 0).bytes(), hero_tex()).found, c.merged);
    }
    // No shield model: no stacked texture either.
    const Bytes pack =
        PackBuilder().add(300, hero_tex(), solid(256, 256, 0xF800)).add(300, kShieldTex, solid(64, 64, 0x1F)).bytes();
    // The joined model halves its texture coordinates to suit the stacked texture. A plain model
    // would spread both halves over the body, so the two overrides have to come together or not at
    // all.
    EXPECT_FALSE(ask(pack, hero_tex()).found);
}

TEST_F(ResOverride, EncodesBlocksInTheirModes) {
    uint8_t px[64];
    uint8_t out[8];
    // All transparent.
    for (int i = 0; i < 16; i++) {
        px[4 * i] = 200;
        px[4 * i + 1] = 100;
        px[4 * i + 2] = 50;
        // 127 is the highest alpha that counts as transparent; the 128 used further down is
        // already opaque.
        px[4 * i + 3] = 127;
    }
    dxt1a_encode_block(px, out);
    // A first colour of 0 with a second of 0xFFFF selects the three-colour mode, in which index 3
    // is transparent. The pixels' own colour leaves no trace in the block.
    EXPECT_EQ(get32(Bytes(out, out + 8), 0), 0xFFFF0000u);
    EXPECT_EQ(get32(Bytes(out, out + 8), 4), 0xFFFFFFFFu);
    // One colour, opaque: equal end points, every index 0.
    for (int i = 0; i < 16; i++) px[4 * i + 3] = 128;
    dxt1a_encode_block(px, out);
    EXPECT_EQ(out[0] | out[1] << 8, out[2] | out[3] << 8);
    EXPECT_EQ(get32(Bytes(out, out + 8), 4), 0u);
    // Black and white, one pixel transparent: three-colour mode, index 3 for it.
    for (int i = 0; i < 16; i++) {
        const uint8_t v = i % 2 ? 255 : 0;
        px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = v;
        px[4 * i + 3] = i == 5 ? 0 : 255;
    }
    dxt1a_encode_block(px, out);
    const uint32_t c0 = out[0] | out[1] << 8, c1 = out[2] | out[3] << 8;
    EXPECT_EQ(c0, 0x0000u);
    EXPECT_EQ(c1, 0xFFFFu);
    const uint32_t idx = get32(Bytes(out, out + 8), 4);
    // Pixel i has the bits 2 * i and 2 * i + 1, so the transparent pixel 5 is read from bit 10.
    EXPECT_EQ(idx >> 10 & 3, 3u);
    EXPECT_EQ(idx & 3, 0u);
    EXPECT_EQ(idx >> 2 & 3, 1u);
    // All opaque: four-colour mode, first colour above the second.
    px[4 * 5 + 3] = 255;
    dxt1a_encode_block(px, out);
    // A first colour greater than the second is what selects the four-colour mode, so white now
    // comes first and black's index changes from 0 to 1.
    EXPECT_GT(out[0] | out[1] << 8, out[2] | out[3] << 8);
    EXPECT_EQ(get32(Bytes(out, out + 8), 4) & 3, 1u);  // black is the second colour
}

TEST_F(ResOverride, TheShieldOrcsShieldIsBuiltOnceFromHisPack) {
    PackBuilder p;
    // The pack lies on disk this time: shield_sig_fill() gets no bytes from the test and has to
    // find skin 12's model, mesh and skeleton in this file.
    with_shield(p, 12).write(game / "worlds" / "00HALV1.bfa");
    LogLines log;
    shield_sig_fill();
    EXPECT_EQ(s_shv_n, 5);
    EXPECT_TRUE(log.has("[HEROES] his shield in his model: 5 vertices on bone 5\n"));
    EXPECT_EQ(s_shields[2].skin, 12u);
    EXPECT_EQ(s_shields[2].model_key, s_skins[12].model_key);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

// The extra heroes' switch, skin table and start-up.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "heroes_test.h"
#include "mods/fixes/hero_state.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr const char* kOrder[kSkins] = {"tavrin", "mervald",      "pellin",      "grosk", "seradel", "vaxarath",
                                        "grak",   "corvath",      "grakcap",     "troll", "elvenwarrior",
                                        "nightwarden", "orc",     "brannoc",     "troll2", "sylvar"};

using SkinTable = HeroesTest;

TEST_F(SkinTable, HoldsTwentyOneRowsInTheCheckedOrderWithTheHeroesAndTheCustomRowLast) {
    static_assert(kSkinRows == 21 && kSkins == 16);
    for (int k = 0; k < kSkins; k++) EXPECT_STREQ(s_skins[k].key, kOrder[k]) << k;
    const char* const heroes[] = {"caldrin", "ithvane", "borrik", "halvard", "custom"};
    for (int k = 0; k < 5; k++) EXPECT_STREQ(s_skins[16 + k].key, heroes[k]);
    EXPECT_STREQ(s_skins[6].title, "Berserker");
    EXPECT_STREQ(s_skins[20].title, "Custom");
    EXPECT_EQ(s_skins[20].path, nullptr);
}

TEST_F(SkinTable, BoneMapsHaveTheModelsBoneCountsWithinTheSkeletonAndAreSharedWhereTheModelsAre) {
    const uint32_t counts[kSkins] = {50, 66, 58, 78, 44, 65, 61, 90, 49, 56, 44, 70, 46, 49, 56, 41};
    for (int k = 0; k < kSkins; k++) {
        SCOPED_TRACE(k);
        ASSERT_NE(s_skins[k].retarget, nullptr);
        EXPECT_EQ(s_skins[k].bone_count, counts[k]);
        const auto* map = static_cast<const uint8_t*>(s_skins[k].retarget);
        for (uint32_t b = 0; b < s_skins[k].bone_count; b++) EXPECT_LE(map[b], 41) << b;
    }
    for (int k = 16; k < kSkinRows; k++) {
        EXPECT_EQ(s_skins[k].retarget, nullptr) << k;
        EXPECT_EQ(s_skins[k].bone_count, 0u) << k;
    }
    EXPECT_EQ(s_skins[4].retarget, s_skins[10].retarget);
    EXPECT_EQ(s_skins[9].retarget, s_skins[14].retarget);
    for (int k = 0; k < kSkins; k++)
        for (int j = k + 1; j < kSkins; j++)
            if (!((k == 4 && j == 10) || (k == 9 && j == 14))) EXPECT_NE(s_skins[k].retarget, s_skins[j].retarget);
    const uint8_t sylvar[41] = {2,  2,  2,  2,  4,  5,  9,  5,  11, 12, 14, 16, 15, 15, 40, 30, 21, 40, 40, 21, 22,
                                24, 28, 24, 24, 30, 31, 33, 33, 37, 33, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40};
    EXPECT_EQ(std::memcmp(s_skins[15].retarget, sylvar, sizeof sylvar), 0);
    // The pellin row's alternate source onto the Borrik skeleton.
    EXPECT_STREQ(s_skins[2].alt_ext, ".bfg");
    EXPECT_EQ(s_skins[2].alt_bone_count, 58u);
    EXPECT_NE(s_skins[2].alt_bone_map, nullptr);
    for (int k = 0; k < kSkinRows; k++)
        if (k != 2) EXPECT_EQ(s_skins[k].alt_ext, nullptr) << k;
}

TEST_F(SkinTable, RowsCarryTheirModelWeaponsRangedWeaponAndShotFlags) {
    const SkinRow& pellin = s_skins[2];
    EXPECT_STREQ(pellin.path, "\\Device\\CdRom0\\worlds\\04HOLLI1.bfa");
    EXPECT_EQ(pellin.model_key, 0xD7848F26u);
    EXPECT_EQ(pellin.anim_key, 0x4346DB86u);
    EXPECT_EQ(pellin.texture_key, 0xD4263554u);
    EXPECT_EQ(pellin.weapon_key, 0x69DAC4B8u);
    EXPECT_EQ(pellin.weapon_extra, 0xBD9E230Bu);
    EXPECT_EQ(pellin.weapon_hand, 1u);
    EXPECT_EQ(pellin.weapon2_key, 0x69DAC4B8u);
    EXPECT_EQ(pellin.weapon2_extra, 0xBD9E230Bu);
    for (int k = 0; k < kSkinRows; k++) EXPECT_EQ(s_skins[k].tint_w2, k == 2 ? 1u : 0u) << k;
    // Tavrin: no first weapon, a hand-1 weapon.
    EXPECT_EQ(s_skins[0].weapon_path, nullptr);
    EXPECT_EQ(s_skins[0].weapon_key, 0u);
    EXPECT_STREQ(s_skins[0].weapon2_path, "\\Device\\CdRom0\\worlds\\04HOLLI1.bfa");
    EXPECT_EQ(s_skins[0].weapon2_key, 0xC0F2C17Cu);
    // Grosk's first weapon serves hand 0.
    EXPECT_EQ(s_skins[3].weapon_hand, 0u);
    EXPECT_STREQ(s_skins[3].weapon_path, "\\Device\\CdRom0\\worlds\\13VARN1.bfa");
    // The shot flags: own shot (bow) and beam (bolt).
    const int bows[kSkinRows] = {0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0};
    const int beams[kSkinRows] = {0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < kSkinRows; k++) {
        EXPECT_EQ(s_skins[k].bow, bows[k]) << k;
        EXPECT_EQ(s_skins[k].bolt, beams[k]) << k;
        EXPECT_EQ(s_skins[k].second_slot, 0) << k;
        EXPECT_EQ(s_skins[k].ranged_file != nullptr, k >= 16 && k <= 19) << k;
    }
    // The ranged weapons of the playable heroes.
    EXPECT_STREQ(s_skins[17].ranged_file, "\\Device\\CdRom0\\worlds\\04HOLLI1.bfl");
    EXPECT_EQ(s_skins[17].second_model_key, 0x0834F2D4u);
    EXPECT_EQ(s_skins[17].second_texture_key, 0x4167DADCu);
    EXPECT_EQ(s_skins[19].second_model_key, 0x36AC3F58u);
    EXPECT_EQ(s_skins[19].second_texture_key, 0xD82C5CABu);
    EXPECT_STREQ(s_skins[19].ranged_file, "\\Device\\CdRom0\\worlds\\04HOLLI1.bfa");
}

TEST_F(SkinTable, FieldsLieWhereTheHooksAndTheModelBuilderReadThem) {
    EXPECT_EQ(sizeof(SkinRow), 152u);
    EXPECT_EQ(offsetof(SkinRow, bone_count), 48u);
    EXPECT_EQ(offsetof(SkinRow, weapon_path), 56u);
    EXPECT_EQ(offsetof(SkinRow, second_model_key), 128u);
    EXPECT_EQ(offsetof(SkinRow, bow), 140u);
    EXPECT_EQ(offsetof(SkinRow, bolt), 144u);
    EXPECT_EQ(offsetof(SkinRow, tint_w2), 148u);
}

TEST_F(SkinTable, TheResetPutsBackTheBuiltRowsAndTheSelectionStartValues) {
    s_skins[1].texture_key = s_skins[0].texture_key;
    s_skins[20].key = "changed";
    s_skins[3] = SkinRow{};
    s_playas = 5;
    s_cursor = 2;
    hero_state_reset();
    EXPECT_EQ(s_skins[1].texture_key, 0xF2BE2DCCu);
    EXPECT_STREQ(s_skins[20].key, "custom");
    EXPECT_STREQ(s_skins[3].key, "grosk");
    EXPECT_EQ(std::memcmp(s_skins, kSkinTable, sizeof s_skins), 0);
    EXPECT_EQ(s_playas, -2);
    EXPECT_EQ(s_cursor, -1);
    EXPECT_EQ(s_guest, -1);
    EXPECT_EQ(s_vsp1, -1);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

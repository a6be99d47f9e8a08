// The extra heroes' switch, skin table and start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "figure_fixture.h"
#include "heroes_test.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_pools.h"
#include "mods/heroes/figure_render.h"
#include "mods/heroes/menu_saves.h"
#include "mods/heroes/upgrade_pictures.h"
#include "mods/heroes/level_packs.h"
#include "mods/heroes/heroes_redirect.h"
#include "mods/fixes/watch_thread.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/redirect_chain.h"
#include "platform/profile.h"
#include "platform/program_image.h"
#include "runtime/hook_word.h"
#include "runtime/runtime_threads.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Pins the table of skin rows and checks the switch and the start-up that work from it. The table
// tests hold row order, bone maps, keys and field offsets to fixed values, because other tables
// are matched to the rows by index. The switch tests write the settings file and the environment
// switches, then read the mode, which is kept after its first reading. The start-up tests plant
// figure files, run mk_heroes_init and look at the hooks, log, pictures and threads it leaves.
// Rows, selections and mode are shared globals, so cases that run several start-ups reset them in
// between.
constexpr const char* kOrder[kSkins] = {
    "tavrin", "mervald", "pellin", "grosk", "seradel", "vaxarath", "grak", "corvath",
    "grakcap", "troll", "elvenwarrior", "nightwarden", "orc", "brannoc", "troll2", "sylvar",
};

using SkinTable = HeroesTest;

TEST_F(SkinTable, HoldsTwentyOneRowsInTheCheckedOrderWithTheHeroesAndTheCustomRowLast) {
    // The 16 skins, the four playable heroes and the custom row make 21. A new row has to change
    // these numbers and the order list together.
    static_assert(kSkinRows == 21 && kSkins == 16);
    for (int k = 0; k < kSkins; k++) EXPECT_STREQ(s_skins[k].key, kOrder[k]) << k;
    const char* const heroes[] = {"caldrin", "ithvane", "borrik", "halvard", "custom"};
    for (int k = 0; k < 5; k++) EXPECT_STREQ(s_skins[16 + k].key, heroes[k]);
    EXPECT_STREQ(s_skins[6].title, "Berserker");
    EXPECT_STREQ(s_skins[20].title, "Custom");
    EXPECT_EQ(s_skins[20].path, nullptr);
}

TEST_F(SkinTable, BoneMapsHaveTheModelsBoneCountsWithinTheSkeletonAndAreSharedWhereTheModelsAre) {
    // One count for each skin row, in the order of kOrder: tavrin has 50 bones, mervald 66, sylvar
    // 41.
    const uint32_t counts[kSkins] = {50, 66, 58, 78, 44, 65, 61, 90, 49, 56, 44, 70, 46, 49, 56, 41};
    for (int k = 0; k < kSkins; k++) {
        SCOPED_TRACE(k);
        // Stops the test on a missing map, since the loop below reads through the pointer.
        ASSERT_NE(s_skins[k].retarget, nullptr);
        EXPECT_EQ(s_skins[k].bone_count, counts[k]);
        const auto* map = static_cast<const uint8_t*>(s_skins[k].retarget);
        // The index is the model's bone and the value is the skeleton's bone, so a value above 41
        // would lie outside the skeleton.
        for (uint32_t b = 0; b < s_skins[k].bone_count; b++) EXPECT_LE(map[b], 41) << b;
    }
    // The playable heroes and the custom row have no map, and their count of 0 keeps a loop over
    // the bones from reading the null pointer.
    for (int k = 16; k < kSkinRows; k++) {
        EXPECT_EQ(s_skins[k].retarget, nullptr) << k;
        EXPECT_EQ(s_skins[k].bone_count, 0u) << k;
    }
    // Sharing means the same address, not just equal contents. Seradel and the elf both have 44
    // bones, the two trolls 56.
    EXPECT_EQ(s_skins[4].retarget, s_skins[10].retarget);
    EXPECT_EQ(s_skins[9].retarget, s_skins[14].retarget);
    // An equal bone count does not make a map shared: grakcap and brannoc both have 49 bones, yet
    // their maps must be different arrays.
    for (int k = 0; k < kSkins; k++)
        for (int j = k + 1; j < kSkins; j++)
            if (!((k == 4 && j == 10) || (k == 9 && j == 14))) {
                EXPECT_NE(s_skins[k].retarget, s_skins[j].retarget) << k << " " << j;
            }
    // Several model bones may land on one skeleton bone, so the map cannot be turned round: bones
    // 0 to 3 all go to 2, and bone 16 goes to 21.
    const uint8_t sylvar[41] = {2,  2,  2,  2,  4,  5,  9,  5,  11, 12, 14, 16, 15, 15, 40, 30, 21, 40, 40, 21, 22,
                                24, 28, 24, 24, 30, 31, 33, 33, 37, 33, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40};
    EXPECT_EQ(std::memcmp(s_skins[15].retarget, sylvar, sizeof sylvar), 0);
    // The pellin row's alternate source onto the Borrik skeleton.
    EXPECT_STREQ(s_skins[2].alt_ext, ".bfg");
    // The same 58 bones as the row's own map; only the skeleton bones they are sent to may differ.
    EXPECT_EQ(s_skins[2].alt_bone_count, 58u);
    EXPECT_NE(s_skins[2].alt_bone_map, nullptr);
    for (int k = 0; k < kSkinRows; k++)
        if (k != 2) {
            EXPECT_EQ(s_skins[k].alt_ext, nullptr) << k;
        }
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
    // Both of pellin's weapons use the same model key and extra key, and his is the one row with
    // tint_w2 set.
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
    // The two flags are separate fields, but in this table a beam comes only with an own shot:
    // rows 1, 5 and 7 have both.
    const int beams[kSkinRows] = {0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < kSkinRows; k++) {
        EXPECT_EQ(s_skins[k].bow, bows[k]) << k;
        EXPECT_EQ(s_skins[k].bolt, beams[k]) << k;
        EXPECT_EQ(s_skins[k].second_slot, 0) << k;
        // Only the four playable heroes, rows 16 to 19, name a ranged file; the custom row after
        // them has none.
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
    // The last field starts at 148 and the row ends at 152, so bow, bolt and tint_w2 fill the
    // final twelve bytes. A field added before them moves all three and breaks any reader that
    // uses fixed offsets.
    EXPECT_EQ(sizeof(SkinRow), 152u);
    EXPECT_EQ(offsetof(SkinRow, bone_count), 48u);
    EXPECT_EQ(offsetof(SkinRow, weapon_path), 56u);
    EXPECT_EQ(offsetof(SkinRow, second_model_key), 128u);
    EXPECT_EQ(offsetof(SkinRow, bow), 140u);
    EXPECT_EQ(offsetof(SkinRow, bolt), 144u);
    EXPECT_EQ(offsetof(SkinRow, tint_w2), 148u);
}

TEST_F(SkinTable, TheResetPutsBackTheBuiltRowsAndTheSelectionStartValues) {
    // Three sizes of damage: one key copied from another row, one pointer replaced, and a whole
    // row cleared. The reset has to undo each of them.
    s_skins[1].texture_key = s_skins[0].texture_key;
    s_skins[20].key = "changed";
    s_skins[3] = SkinRow{};
    s_playas = 5;
    s_cursor = 2;
    hero_state_reset();
    EXPECT_EQ(s_skins[1].texture_key, 0xF2BE2DCCu);
    EXPECT_STREQ(s_skins[20].key, "custom");
    EXPECT_STREQ(s_skins[3].key, "grosk");
    // Compares every byte with the built table, so a field added to the row later is covered
    // without a check of its own.
    EXPECT_EQ(std::memcmp(s_skins, kSkinTable, sizeof s_skins), 0);
    // The start value here is -2, unlike the -1 of the other selections.
    EXPECT_EQ(s_playas, -2);
    EXPECT_EQ(s_cursor, -1);
    EXPECT_EQ(s_guest, -1);
    EXPECT_EQ(s_vsp1, -1);
}


using HeroesSwitch = HeroesTest;

TEST_F(HeroesSwitch, TheSettingAndTheEnvironmentGiveTheModeAndTheTestingUnlock) {
    // When MK_HEROES is set it wins over the file: 3 in the file with "0" gives mode 0, and 0 with
    // "2" gives mode 2. Mode 2 unlocks by itself, while mode 1 needs MK_HEROES_UNLOCK. Other
    // numbers are kept as they are, so 7 stays 7.
    struct Case {
        int ini;  // -1: no settings file
        const char *heroes, *unlock;
        int on, mode, test_unlock;
    } cases[] = {
        {-1, nullptr, nullptr, 0, 0, 0}, {0, nullptr, nullptr, 0, 0, 0}, {0, "1", nullptr, 1, 1, 0},
        {3, nullptr, nullptr, 1, 3, 0},  {2, nullptr, nullptr, 1, 2, 1}, {1, nullptr, "1", 1, 1, 1},
        {7, nullptr, nullptr, 1, 7, 0},  {3, "0", nullptr, 0, 0, 0},     {0, "2", nullptr, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ini) + " " + (c.heroes ? c.heroes : "-") + " " + (c.unlock ? c.unlock : "-"));
        // The mode is kept after the first reading, so without this reset every case would repeat
        // the first one's answer.
        heroes_switch_reset_for_tests();
        // The file of the case before must go, or the -1 row would not be a start without
        // settings.
        std::filesystem::remove(ini());
        if (c.ini >= 0) write_ini(c.ini);
        set_switch("MK_HEROES", c.heroes);
        set_switch("MK_HEROES_UNLOCK", c.unlock);
        LogLines log;
        EXPECT_EQ(mk_heroes_on(), c.on);
        EXPECT_EQ(s_heroes_mode, c.mode);
        EXPECT_EQ(s_test_unlock, c.test_unlock);
        EXPECT_EQ(mk_heroes_online_ready(), c.on && c.test_unlock ? 1 : 0);
        EXPECT_EQ(mk_heroes_save_blocked(), c.on && c.test_unlock ? 1 : 0);
        // The whole log is compared: however many of the calls above ask for the mode, the line is
        // written once.
        EXPECT_EQ(log.text(), c.on ? "[HEROES] extra heroes on\n" : "[HEROES] extra heroes off\n");
    }
}

TEST_F(HeroesSwitch, TheSwitchIsReadOnceAProcess) {
    write_ini(1);
    EXPECT_EQ(mk_heroes_on(), 1);
    write_ini(0);
    // Both sources now say off, so an answer of 1 can only be the kept one, and the empty log
    // shows that nothing was read anew.
    set_switch("MK_HEROES", "0");
    LogLines log;
    EXPECT_EQ(mk_heroes_on(), 1);
    EXPECT_EQ(s_heroes_mode, 1);
    EXPECT_EQ(log.text(), "");
}

TEST_F(HeroesSwitch, ThePathsAreTheProgramFolderAndItsSettingsFile) {
    paths();
    EXPECT_EQ(std::string(s_dir), program.string());
    EXPECT_EQ(std::string(s_ini), program.string() + "/marrowgate_vavodo.ini");
    // Set once: a later program folder changes nothing.
    g_exe_dir[0] = 0;
    // The program folder was just emptied; a second call that worked the paths out again would
    // give another folder here.
    paths();
    EXPECT_EQ(std::string(s_dir), program.string());
    // Without one, the folder of the program file.
    heroes_switch_reset_for_tests();
    paths();
    char module[600] = {};
    ASSERT_TRUE(plat_program_path(module, sizeof module));
    const std::string dir = std::filesystem::path(module).parent_path().string();
    // Checked on its own because two empty paths would pass the comparison below.
    EXPECT_FALSE(std::string(s_dir).empty());
    // Compared as paths and not as text, so a different spelling of the separators does not
    // matter.
    EXPECT_EQ(std::filesystem::path(s_dir), std::filesystem::path(dir));
}

TEST_F(HeroesSwitch, SkinsAreFoundByKeyWithoutCaseAndTheLookupsAnswerTheirNone) {
    const struct {
        const char* key;
        // The whole key has to match apart from case: "sylva" and "troll3" find nothing, and
        // "troll" gives row 9 and not troll2's row 14.
        int skin;
    } keys[] = {{"SYLVAR", 15}, {"sylvar", 15}, {"Custom", 20}, {"tavrin", 0}, {"Halvard", 19},
                {"troll", 9},   {"troll2", 14}, {"troll3", -1}, {"", -1},      {"sylva", -1}};
    for (const auto& k : keys) EXPECT_EQ(skin_by_name(k.key), k.skin) << k.key;
    EXPECT_EQ(skin_by_name(nullptr), -1);
    EXPECT_STREQ(mk_heroes_guest_name(0), "tavrin");
    EXPECT_STREQ(mk_heroes_guest_name(15), "sylvar");
    // Row 16 exists, but it is a playable hero's, so the guest name ends at row 15 and answers an
    // empty string, not null.
    EXPECT_STREQ(mk_heroes_guest_name(16), "");
    EXPECT_STREQ(mk_heroes_guest_name(-1), "");
    const struct {
        const char* key;
        // The byte is the hero's place among the playable rows plus one: caldrin in row 16 is 1,
        // halvard in row 19 is 4. That leaves 0 for everyone else, null included.
        int byte;
    } retail[] = {{"caldrin", 1}, {"ITHVANE", 2}, {"borrik", 3}, {"halvard", 4},
                  {"sylvar", 0},  {"custom", 0},  {"nobody", 0}, {nullptr, 0}};
    for (const auto& r : retail) EXPECT_EQ(mk_heroes_retail_byte(r.key), r.byte) << (r.key ? r.key : "null");
    // The two arrays run parallel to the table rows from kFirstRetailRow on, so moving those rows
    // means moving the array entries as well.
    for (int h = 0; h < kRetailHeroes; h++) {
        EXPECT_STREQ(s_retail_key[h], s_skins[kFirstRetailRow + h].key);
        EXPECT_STREQ(s_retail_title[h], s_skins[kFirstRetailRow + h].title);
    }
}

TEST_F(HeroesSwitch, TheOnlineSettingIsWrittenOnlyWhenItIsNotTwo) {
    write_ini(0);
    // Reads the mode before the file changes; from here on the process keeps 0.
    EXPECT_EQ(mk_heroes_on(), 0);
    {
        LogLines log;
        mk_heroes_online_set_ini();
        EXPECT_EQ(log.text(), "[HEROES] online: the Extra heroes mod set to on, unlocked for testing (" +
                                  program.string() + "/marrowgate_vavodo.ini)\n");
    }
    // Read straight from the file, because the program's own mode no longer follows it.
    EXPECT_EQ(plat_profile_get_int("Mods", "extra_heroes", 0, ini().string().c_str()), 2);
    EXPECT_EQ(mk_heroes_on(), 0);
    EXPECT_EQ(s_heroes_mode, 0) << "the running program keeps its mode";
    EXPECT_EQ(mk_heroes_online_ready(), 0);
    // With the value already 2 the file stays the same to the byte, its comment line included, and
    // nothing is logged.
    const std::string two = "[Mods]\n; kept\nextra_heroes = 2\n";
    write_all(ini(), two);
    LogLines log;
    mk_heroes_online_set_ini();
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(read_all(ini()), two);
}

// The start-up with the planted humanoid drawn for every select skin but
// row 3, whose pack is missing.
class HeroesStart : public HeroesTest {
protected:
    void SetUp() override {
        HeroesTest::SetUp();
        // Taken before humanoid_row points rows at the planted figure, and put back in TearDown so
        // that later tests see the built table.
        saved_ = std::vector<SkinRow>(s_skins, s_skins + kSkinRows);
        const Humanoid h = humanoid();
        write_humanoid(game, h);
        for (int k = 0; k < 7; k++)
            if (k != 3) humanoid_row(k, h);
        set_switch("MK_NORESOVR", "1");
    }
    void TearDown() override {
        std::copy(saved_.begin(), saved_.end(), s_skins);
        HeroesTest::TearDown();
    }
    // The dump of skin `skin`'s figure as the start-up writes it.
    static std::string ppm_of(int skin) {
        // The caller owns the returned pixels and has to free them; null means that the skin has
        // no figure.
        uint32_t* px = figure_render(skin);
        if (!px) return "";
        std::string want = "P6 128 256 255\n";
        for (int i = 0; i < 128 * 256; i++) {
            // A pixel holds red, green and blue from bit 16 down, and the top byte is dropped:
            // 0x00123456 is written as the bytes 12 34 56.
            want += static_cast<char>(px[i] >> 16 & 0xFF);
            want += static_cast<char>(px[i] >> 8 & 0xFF);
            want += static_cast<char>(px[i] & 0xFF);
        }
        std::free(px);
        return want;
    }

private:
    std::vector<SkinRow> saved_;
};

TEST_F(HeroesStart, FillsTheIdentityMapInstallsTheRedirectAndIsSilentInOrder) {
    // Emptied first, so that the hook found after the start-up must have been put there by it.
    vavodo_hook_set(xbox_path_redirect, xbox_path_redirect_fn{});
    // Kept to compare with after the reset, which must bring back this value and not simply clear
    // the hook.
    const xbox_path_redirect_fn bound = vavodo_hook_get(mk_heroes_redirect);
    LogLines log;
    mk_heroes_init();
    EXPECT_EQ(log.text(), "");
    for (int i = 0; i < 256; i++) EXPECT_EQ(s_idmap[i], i);
    EXPECT_EQ(vavodo_hook_get(mk_heroes_redirect), &heroes_redirect);
    // This word holds the address of another hook word, not of a function. A file open goes from
    // xbox_path_redirect to redirect_all, and from there through mk_heroes_redirect to
    // heroes_redirect.
    EXPECT_EQ(vavodo_hook_get(redirect_all_first), &mk_heroes_redirect);
    EXPECT_EQ(vavodo_hook_get(xbox_path_redirect), &redirect_all);
    EXPECT_EQ(s_guest, -1);
    EXPECT_FALSE(std::filesystem::exists(program / "heroes")) << "no figure dumped";
    // The reset for tests puts back the hooks it found.
    heroes_switch_reset_for_tests();
    EXPECT_EQ(vavodo_hook_get(mk_heroes_redirect), bound);
    EXPECT_EQ(vavodo_hook_get(xbox_path_redirect), xbox_path_redirect_fn{});
}

TEST_F(HeroesStart, ReportsEveryRowOutOfOrderAndGoesOn) {
    // The fixture saves only the skin rows, so the test has to put the pool's key back by hand.
    const char* pool = s_pools[4].key;
    s_pools[4].key = "seradel2";
    // The second mismatch is made on the skin's side, so the check must compare the two tables at
    // each index, and go on after the first one it finds.
    s_skins[12].key = "orc2";
    LogLines log;
    mk_heroes_init();
    s_pools[4].key = pool;
    EXPECT_EQ(log.text(),
              "[HEROES] *** s_pools[4] is not seradel2's: the tables are out of order ***\n"
              "[HEROES] *** s_pools[12] is not orc2's: the tables are out of order ***\n");
    EXPECT_EQ(vavodo_hook_get(mk_heroes_redirect), &heroes_redirect);
}

TEST_F(HeroesStart, TheSkinSwitchesPickHeroFourAndPlayerOnesSkins) {
    const struct {
        const char *guest, *p1;
        int want_guest, want_p1;
    } cases[] = {{"mervald", nullptr, 1, -1}, {"SYLVAR", "orc", 15, 12}, {"nobody", "nobody", -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guest);
        // 7 is neither a wanted result nor the none value, so the cases tell an unset switch,
        // which leaves the 7, from an unknown name, which gives -1.
        s_guest = s_vsp1 = 7;
        set_switch("MK_GUEST", c.guest);
        set_switch("MK_VS_P1SKIN", c.p1);
        mk_heroes_init();
        EXPECT_EQ(s_guest, c.want_guest);
        EXPECT_EQ(s_vsp1, c.p1 ? c.want_p1 : 7);
        heroes_switch_reset_for_tests();
    }
}

TEST_F(HeroesStart, TheFigureDumpWritesAPictureOfEachSelectSkinThatHasOne) {
    set_switch("MK_FIGDUMP", "1");
    mk_heroes_init();
    for (int k = 0; k < 7; k++) {
        SCOPED_TRACE(k);
        const std::filesystem::path file = program / "heroes" / (std::string("fig_") + s_skins[k].key + ".ppm");
        // Row 3 has no planted figure and so gets no file. The assertion ends the test before a
        // missing picture is read.
        ASSERT_EQ(std::filesystem::exists(file), k != 3);
        if (k != 3) {
            // Compared inside EXPECT_TRUE, so a mismatch does not print both pictures: each is a
            // 15-byte header and 128 x 256 x 3 = 98304 bytes.
            EXPECT_TRUE(read_all(file) == ppm_of(k));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(program / "heroes" / "fig_corvath.ppm")) << "only the select skins";
}

TEST_F(HeroesStart, WithoutFiguresTheDumpWritesNothing) {
    set_switch("MK_FIGDUMP", "1");
    // The planted rows draw from this one pack, so removing it leaves no figure at all, and then
    // not even the folder is made.
    std::filesystem::remove(game / "worlds" / "FIGURE1.bfa");
    mk_heroes_init();
    EXPECT_FALSE(std::filesystem::exists(program / "heroes"));
}

TEST_F(HeroesStart, TheFigureScanRendersEachSlotWithItsSwitchAndEmptiesItAfter) {
    set_switch("MK_FIGSCAN", "2,15");
    set_switch("MK_FIGSLOT", nullptr);
    LogLines log;
    mk_heroes_init();
    // Seven select skins without row 3 are six figures, and two slots make twelve lines.
    EXPECT_EQ(count_of(log.text(), ": his figure for the upgrades"), 12u) << "six figures for each slot";
    for (int n : {2, 15})
        for (int k = 0; k < 7; k++) {
            const std::string name =
                std::string("figscan_") + s_skins[k].key + "_" + std::to_string(n) + ".ppm";
            EXPECT_EQ(std::filesystem::exists(program / "heroes" / name), k != 3) << name;
        }
    // ppm_of draws with the slot switch empty again, so for tavrin slot 15 gives the same picture
    // as no slot.
    EXPECT_TRUE(read_all(program / "heroes" / "figscan_tavrin_15.ppm") == ppm_of(0));
    // Unset and empty both count as no slot, so either is accepted.
    const char* after = mk_getenv("MK_FIGSLOT");
    EXPECT_TRUE(!after || !*after);
}

TEST_F(HeroesTest, TheTextureAndMeshSwitchesCopyRowOnesResources) {
    // Copies, not references: the start-up overwrites these rows, and the checks need the values
    // from before.
    const SkinRow zero = s_skins[0], one = s_skins[1];
    set_switch("MK_GTEX", "1");
    mk_heroes_init();
    EXPECT_EQ(s_skins[1].texture_key, zero.texture_key);
    // Undoes the first switch's copy; otherwise row 1 would still carry row 0's texture when the
    // next switch copies from it.
    hero_state_reset();
    set_switch("MK_GTEX", nullptr);
    set_switch("MK_SWAPMESH", "2");
    mk_heroes_init();
    EXPECT_EQ(s_skins[0].texture_key, one.texture_key);
    EXPECT_EQ(s_skins[0].model_key, zero.model_key);
    hero_state_reset();
    set_switch("MK_SWAPMESH", "1");
    mk_heroes_init();
    EXPECT_EQ(s_skins[0].model_key, one.model_key);
    // The map and the bone count must travel with the model: mervald's 66 bones would run past the
    // end of tavrin's 50-entry map.
    EXPECT_EQ(s_skins[0].retarget, one.retarget);
    EXPECT_EQ(s_skins[0].bone_count, one.bone_count);
    EXPECT_EQ(s_skins[0].texture_key, zero.texture_key);
}

TEST_F(HeroesStart, TheUpgradeSelfTestPutsHeroFoursGuestBack) {
    set_switch("MK_UPG_SELFTEST", "1");
    set_switch("MK_GUEST", "grosk");
    mk_heroes_init();
    // Grosk is row 3. The guest picked by MK_GUEST has to outlast the self-test that runs in the
    // same start-up.
    EXPECT_EQ(s_guest, 3);
}

TEST_F(HeroesStart, TheLaterRedirectMembersAnswerNullAndTheLevelPacksStillResetCoop) {
    const char* const path = "\\Device\\CdRom0\\worlds\\04HOLLI1.bfi";
    EXPECT_EQ(save_file_watch("\\Device\\Harddisk0\\Partition1\\UDATA\\39360010\\game.xsv", "game.xsv"), nullptr);
    EXPECT_EQ(menu_file_redirect("\\Device\\CdRom0\\UI\\mainmenu.bff", "mainmenu.bff"), nullptr);
    EXPECT_EQ(upg_redirect("\\Device\\CdRom0\\UI\\endlvl.BFF", "endlvl.BFF"), nullptr);
    const uint32_t levels = coop_level_n;
    EXPECT_EQ(level_pack_redirect(path, "04HOLLI1.bfi"), nullptr);
    // Null means only that the path is not replaced. The call still counts a new level for co-op,
    // so it cannot be skipped for a file without a pack.
    EXPECT_EQ(coop_level_n, levels + 1);
}

TEST_F(HeroesStart, EachWatchSwitchStartsTheWatchThreadAndNoneLeavesItAlone) {
    // Counts are compared with this number, since other runtime threads may already be running.
    const int before = runtime_threads_running();
    mk_heroes_init();
    EXPECT_EQ(runtime_threads_running(), before);
    for (const char* name : {"MK_ANIMWATCH", "MK_WOBJWATCH", "MK_POSLOG", "MK_WOBJSHOW", "MK_HPFIND", "MK_HPFREEZE",
                             "MK_ANIMCYCLE", "MK_CYCSLOTS"}) {
        SCOPED_TRACE(name);
        heroes_switch_reset_for_tests();
        set_switch(name, "1");
        mk_heroes_init();
        EXPECT_EQ(runtime_threads_running(), before + 1);
        // Ends the thread before the next switch is tried; a thread left running would spoil the
        // next count.
        watch_thread_reset();
        EXPECT_EQ(runtime_threads_running(), before);
        // Cleared so that each name is tried alone and must start the thread by itself.
        set_switch(name, nullptr);
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

// Player 1's versus pick, the play-as test skin, the name check and a skin's
// sound bank; the versus start dressing hero 4.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/file_services.h"
#include "mods/fixes/hook_select.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/hero_names.h"
#include "mods/heroes/hero_pick.h"
#include "string_table_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Drives mk_heroes_p1_pick with names and checks three things together: the hero number it
// returns, the skins left in s_guest and s_vsp1, and hero 4's texts in the planted tables. The
// outcome of a name also depends on the level word in guest memory and on switches, so tests that
// need them set them before the pick. State carries over between picks inside one test, and
// several checks rely on what the previous pick left. Later tests reach the pick through a guest
// call, then cover the play-as value, the name check and the bank name.
constexpr uint32_t kLevelWord = 0x001BB2A4, kHeroByte = 0x004AB69D;
constexpr int kIthvane = 17, kBorrik = 18, kHalvard = 19;

using VersusPick = StringTableBench;

TEST_F(VersusPick, NoNameIsCaldrinAndChangesOnlyPlayerOnesSkin) {
    // Both values are ones an earlier pick could have left. A pick of hero 1 clears s_vsp1 but
    // must not touch the guest, who belongs to hero 4.
    s_guest = 2;
    s_vsp1 = 5;
    EXPECT_EQ(mk_heroes_p1_pick(nullptr), 1);
    EXPECT_EQ(s_vsp1, -1);
    EXPECT_EQ(s_guest, 2);
    EXPECT_EQ(s_rec_owner, -1) << "hero 4's record not switched";
    for (const char* name : {"nobody", "custom", ""}) EXPECT_EQ(mk_heroes_p1_pick(name), 1) << name;
}

TEST_F(VersusPick, AnExtraSkinBecomesHeroFoursGuestWithHisRecordAndNames) {
    plant_tables();
    LogLines log;
    EXPECT_EQ(mk_heroes_p1_pick("Mervald"), 4);
    EXPECT_TRUE(log.has("[HEROES] Versus: player 1 is mervald (hero 4's guest)\n")) << log.text();
    EXPECT_EQ(s_guest, 1);
    EXPECT_EQ(s_vsp1, -1);
    EXPECT_EQ(s_rec_owner, 1);
    EXPECT_EQ(text_at(halvard), "Mervald");
    EXPECT_EQ(text_at(gambit), "Mervald's Gambit");
    // A second extra skin takes over from the first with no reset between. The number stays 4, as
    // s_guest alone tells the guests apart.
    EXPECT_EQ(mk_heroes_p1_pick("sylvar"), 4);
    EXPECT_EQ(s_guest, 15);
}

TEST_F(VersusPick, OnMountCinderAPlayableHeroPlaysHeroFourInHisOwnSkin) {
    plant_tables();
    // Leaves guest 1, his record and his names in place, so the checks after ITHVANE prove that
    // all three are undone, not that they were never set.
    mk_heroes_p1_pick("mervald");
    wr32(kLevelWord, 0);
    LogLines log;
    EXPECT_EQ(mk_heroes_p1_pick("ITHVANE"), 4);
    EXPECT_TRUE(log.has("[HEROES] Versus on Mount Cinder: player 1 is ithvane (hero 4, his skin built into the "
                        "level)\n"))
        << log.text();
    EXPECT_EQ(s_vsp1, kIthvane);
    EXPECT_EQ(s_guest, -1);
    EXPECT_EQ(s_rec_owner, -1);
    EXPECT_EQ(text_at(halvard), "Halvard");
    EXPECT_EQ(text_at(gambit), "Halvard's Gambit");
    // Turns the built-in skin off even on level 0: Ithvane is his own number 2 again and s_vsp1
    // goes from 17 to -1.
    set_switch("MK_VS_NOP1SKIN", "1");
    EXPECT_EQ(mk_heroes_p1_pick("ithvane"), 2);
    EXPECT_EQ(s_vsp1, -1);
}

TEST_F(VersusPick, OnCrowhillThePickIsHeroFourWithThePicksName) {
    plant_tables();
    wr32(kLevelWord, 1);
    EXPECT_EQ(mk_heroes_p1_pick("halvard"), 4) << "heroes off: Halvard himself";
    EXPECT_EQ(s_vsp1, -1);
    EXPECT_EQ(mk_heroes_p1_pick("borrik"), 3);
    // On this level it is the heroes switch that moves borrik from 3 to 4.
    set_heroes(1);
    heroes_switch_reset_for_tests();  // the switch read again
    LogLines log;
    EXPECT_EQ(mk_heroes_p1_pick("halvard"), 4);
    EXPECT_TRUE(log.has("[HEROES] Versus on Crowhill: player 1 is halvard (hero 4, his skin built into the level)\n"))
        << log.text();
    EXPECT_EQ(s_vsp1, kHalvard);
    EXPECT_EQ(text_at(halvard), "Halvard");
    EXPECT_EQ(mk_heroes_p1_pick("borrik"), 4);
    EXPECT_EQ(s_vsp1, kBorrik);
    EXPECT_EQ(text_at(halvard), "Borrik") << "hero 4 is named as the pick";
    EXPECT_EQ(mk_heroes_p1_pick("caldrin"), 1) << "Caldrin plays himself there";
    // Heroes is still on here, so the level alone sends borrik back to his own number 3 with no
    // skin in s_vsp1.
    wr32(kLevelWord, 5);
    EXPECT_EQ(mk_heroes_p1_pick("borrik"), 3);
    EXPECT_EQ(s_vsp1, -1);
}

TEST_F(VersusPick, APlayableHeroPutsTheGamesUpgradeNamesBack) {
    plant_tables();
    wr32(kLevelWord, 5);
    mk_heroes_p1_pick("vaxarath");
    EXPECT_EQ(text_at(gambit), "Vaxarath's Ploy");
    // Names and guest end at different times: this pick restores the upgrade text at once, but
    // s_guest keeps skin 5.
    EXPECT_EQ(mk_heroes_p1_pick("ithvane"), 2);
    EXPECT_EQ(text_at(gambit), "Halvard's Gambit");
    EXPECT_EQ(s_guest, 5) << "the guest stays until hero 4 is picked";
}

// The versus start through the game's new game: the pick dresses hero 4.
class VersusStart : public StringTableBench {
protected:
    // Held by pointer so that TearDown can remove the fakes at a chosen moment, before the base
    // class cleans up.
    std::unique_ptr<FakeFn> tweaks_, publish_;
    void SetUp() override {
        StringTableBench::SetUp();
        tweaks_ = std::make_unique<FakeFn>(0x000E3AF0, 0);
        // The result of a guest function is read from g_eax, so the fake answers 0 there.
        tweaks_->args(1).body([](const FakeCall&) { g_eax = 0; });
        publish_ = std::make_unique<FakeFn>(0x000E4DC0, 0);
        publish_->args(5);
        xbox_movie_skip_cb = nullptr;
    }
    void TearDown() override {
        xbox_movie_skip_cb = nullptr;
        tweaks_.reset();
        publish_.reset();
        StringTableBench::TearDown();
    }
};

TEST_F(VersusStart, AnExtraHerosPickIsHeroFourDressedAsHim) {
    plant_tables();
    mk_vs_start_pending = mk_vs_menu_on = 1;
    set_switch("MK_VS_ARENA", "5");
    // s_vs_hero holds a row of the versus menu, not a skin or hero number, so the name is
    // converted first.
    s_vs_hero[0] = vs_hero_row_of("grosk");
    GuestCall(0x000D1C10).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kHeroByte), 4u);
    EXPECT_EQ(s_guest, 3);
    EXPECT_EQ(text_at(halvard), "Grosk");
    EXPECT_EQ(text_at(gambit), "Grosk's Gambit");
    // The tables are not planted again, so Halvard's Gambit can only return because borrik's pick
    // writes it over Grosk's Gambit.
    mk_vs_start_pending = 1;
    s_vs_hero[0] = vs_hero_row_of("borrik");
    GuestCall(0x000D1C10).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kHeroByte), 3u);
    EXPECT_EQ(text_at(gambit), "Halvard's Gambit");
}

// --- the play-as test skin ------------------------------------------------------

using PlayAs = HeroesTest;

TEST_F(PlayAs, ARawTripleFillsTheCustomRowAndIsReadOnce) {
    // Three hexadecimal keys and a pack's file name. They equal Ithvane's own, so row 20 can be
    // compared with row 17 field by field; the folder is put before the file name.
    set_switch("MK_PLAYAS", "9edc669e,ee4a9eba,58c546ad,04HOLLI1.bfl");
    LogLines log;
    EXPECT_EQ(playas(), 20);
    EXPECT_TRUE(log.has("[HEROES] testing: playing as 9EDC669E EE4A9EBA 58C546AD from "
                        "\\Device\\CdRom0\\worlds\\04HOLLI1.bfl\n"))
        << log.text();
    const SkinRow& custom = s_skins[20];
    EXPECT_EQ(custom.model_key, s_skins[kIthvane].model_key);
    EXPECT_EQ(custom.anim_key, s_skins[kIthvane].anim_key);
    EXPECT_EQ(custom.texture_key, s_skins[kIthvane].texture_key);
    EXPECT_STREQ(custom.path, "\\Device\\CdRom0\\worlds\\04HOLLI1.bfl");
    EXPECT_STREQ(custom.path, s_skins[kIthvane].path);
    set_switch("MK_PLAYAS", "grosk");
    EXPECT_EQ(playas(), 20) << "read once";
}

TEST_F(PlayAs, AKeyGivesItsSkinAndNothingGivesNone) {
    struct Case {
        const char* value;
        int skin;
    };
    // Keys match in either case. "1,2,3" has the three keys but no file name, so it gives -1 like
    // an unknown key.
    const Case cases[] = {{"grosk", 3}, {"SYLVAR", 15}, {"caldrin", 16}, {"nobody", -1}, {nullptr, -1},
                          {"1,2,3", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // -2 means not read yet. Any other value, -1 included, is a stored answer, so without this
        // line the first case's 3 would be returned for the rest.
        s_playas = -2;
        set_switch("MK_PLAYAS", c.value);
        EXPECT_EQ(playas(), c.skin);
        EXPECT_EQ(s_playas, c.skin);
    }
}

// --- the name check and the sound bank ----------------------------------------------

using NameCheck = StringTableBench;

TEST_F(NameCheck, HalvardTheNameWrittenAndSkinTitlesCutToSevenAreOurs) {
    const uint32_t a = block();
    struct Case {
        const char* text;
        int ours;
    };
    // Berserker counts only as Berserk and Nightwarden only as Nightwa, both seven letters. Length
    // alone is not enough: Caldrin and Ithvane have seven letters too and are refused, as playable
    // heroes other than Halvard.
    const Case cases[] = {{"Halvard", 1},  {"Berserk", 1},  {"Berserker", 0}, {"Nightwa", 1}, {"Nightwarden", 0},
                          {"Orc", 1},      {"Custom", 1},   {"Caldrin", 0},   {"Borrik", 0},  {"Ithvane", 0},
                          {"Halvar", 0},   {"Halvards", 0}, {"", 0},          {"Troll", 1}};
    for (const Case& c : cases) {
        put(a, std::string(c.text));
        EXPECT_EQ(name_is_ours(a), c.ours) << c.text;
    }
    std::strcpy(s_name_cur, "Zed");
    put(a, std::string("Zed"));
    EXPECT_EQ(name_is_ours(a), 1);
    // Under the strict switch only Halvard and the text in s_name_cur still count, so Berserk
    // falls from 1 to 0.
    set_switch("MK_NAMESTRICT", "1");
    EXPECT_EQ(name_is_ours(a), 1);
    put(a, std::string("Berserk"));
    EXPECT_EQ(name_is_ours(a), 0);
    put(a, std::string("Halvard"));
    EXPECT_EQ(name_is_ours(a), 1);
    s_name_cur[0] = 0;
    put(a, std::string(""));
    EXPECT_EQ(name_is_ours(a), 1) << "an empty name written reads empty";
    EXPECT_EQ(name_is_ours(0x00000100), 0) << "not mapped";
}

TEST_F(NameCheck, ASkinsBankIsItsPacksNameUpToTheDot) {
    char bank[16];
    EXPECT_EQ(mk_heroes_skin_bank("troll", bank, sizeof bank), 1);
    EXPECT_STREQ(bank, "04HOLLI1");
    EXPECT_EQ(mk_heroes_skin_bank("CORVATH", bank, sizeof bank), 1);
    EXPECT_STREQ(bank, "21OBSI2");
    // 21OBSI2 has seven characters, so 8 is the smallest size that works; at 7 the call fails
    // instead of cutting the name.
    EXPECT_EQ(mk_heroes_skin_bank("corvath", bank, 8), 1) << "seven and the zero";
    EXPECT_EQ(mk_heroes_skin_bank("corvath", bank, 7), 0);
    EXPECT_EQ(mk_heroes_skin_bank("custom", bank, sizeof bank), 0) << "no pack";
    EXPECT_EQ(mk_heroes_skin_bank("nobody", bank, sizeof bank), 0);
    EXPECT_EQ(mk_heroes_skin_bank(nullptr, bank, sizeof bank), 0);
    // Row 3 is grosk's. The bank name runs from the last backslash to the dot, so a path lacking
    // either one yields 0.
    s_skins[3].path = "no-backslash.bfa";
    EXPECT_EQ(mk_heroes_skin_bank("grosk", bank, sizeof bank), 0);
    s_skins[3].path = "\\Device\\CdRom0\\worlds\\13VARN1";
    EXPECT_EQ(mk_heroes_skin_bank("grosk", bank, sizeof bank), 0) << "no dot";
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

// The achievement triggers: a level won from its world and end files (the
// world rule, the hero, co-op and Impossible rules, the debounce), the slow
// scan of the progress block (rows, level rises, extra heroes, the quiet
// first scan) and every versus trigger's thresholds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "achievements_test.h"
#include "guest/app/game_progress.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/select_places.h"
#include "mods/menus/achievement_triggers.h"
#include "mods/menus/achievements.h"
#include "mods/menus/front_end.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Drives the achievement rules with made-up input and compares the ids from earned() with exact
// lists. A level is won by two mk_ach_file calls, the world's file and then the end-of-level file;
// mk_ach_tick finds progress in the completion bytes and level words written into guest memory;
// versus results go in through direct calls. The cases share the switches, the hero byte, the
// clock behind now() and the counters, so a case begins with start_with(), and the clock is moved
// by hand past the debounce or the scan's interval.
constexpr const char* kEnd = "\\Device\\CdRom0\\UI\\endlvl.BFF";

std::string world(const char* name) { return std::string("\\Device\\CdRom0\\worlds\\") + name; }

// Starts from empty achievements and hero 1, and holds the helpers that put file names and guest
// words in place. s_guest and s_halvard_wins are globals that outlive the fixture, so TearDown
// puts them back to -1.
class AchievementTriggers : public AchievementsTest {
protected:
    void SetUp() override {
        AchievementsTest::SetUp();
        start_with("");
        // Hero 1 is why hero_caldrin stands beside the level in the world-file cases below.
        wr8(app::GameProgress::kHero, 1);
    }
    void TearDown() override {
        s_guest = -1;
        s_halvard_wins = -1;
        AchievementsTest::TearDown();
    }
    // Extra heroes on, `guest` playing as hero 4 (-1: none) and `unlocked`
    // of them unlocked.
    void extra_heroes(int guest, int unlocked = 0) {
        set_switch("MK_HEROES", "1");
        heroes_reset_for_tests();
        s_guest = guest;
        // Kept one higher than the number of heroes unlocked: none gives 1.
        s_halvard_wins = unlocked + 1;
        // With -1 the hero byte stays as it was.
        if (guest >= 0) wr8(app::GameProgress::kHero, 4);
    }
    // The world file makes its level the current one and earns nothing by itself; the end file
    // then judges it. A second win of the same level within 20 seconds is ignored, so tests move
    // the clock or start again between such wins.
    void won(const char* world_name) {
        mk_ach_file(world(world_name).c_str());
        mk_ach_file(kEnd);
    }
    // Hero h's experience level word.
    static void level_word(uint32_t h, uint32_t word) {
        // The word is the level less one: 0 is level 1, 4 is level 5, 98 is level 99. 99 counts as
        // no level and is logged as level 0.
        wr32(app::GameProgress::hero_progress(h) + app::HeroProgress::kBankedLevel, word);
    }
    // One scan now and the clock past the scan's interval.
    void scan() {
        // The tick runs at the time the clock already shows and the 3000 ms are added afterwards,
        // so two scan() calls in a row both act, and the clock is left exactly where the next tick
        // may act.
        mk_ach_tick();
        now() += 3000;
    }
};

TEST_F(AchievementTriggers, TheWorldRuleAndTheEndOfLevelFile) {
    // A world lies straight in a worlds folder and has a dot fourth from its end with a B after
    // it, in either case. 01crow1.xbf has an x after the dot and 01crow1.bf has a 1 where the dot
    // should be, so neither sets a level. A world file replaces the current level even if its name
    // is not listed: 04holli1 and then 99none1 earns nothing. A file that is no world, such as
    // mainmenu.BFF, leaves the level alone.
    const struct {
        const char* name;
        // Passed to mk_ach_file in this order. The long name, 01crow1 with nine x and three y, is
        // cut to 01crow1 and eight x; that is not in the list, so it does not pass for 01crow1.
        std::vector<std::string> paths;
        std::vector<std::string> earned;
    } cases[] = {
        {"a .bfa world, its name lowered", {world("04HOLLI1.bfa"), kEnd}, {"lv_04holli1", "hero_caldrin"}},
        {"the folder in capitals, a .BFF world", {"D:\\WORLDS\\01crow1.BFF", kEnd}, {"lv_01crow1", "hero_caldrin"}},
        {"Worlds: its lower part matches", {"D:\\Worlds\\01crow1.bfl", kEnd}, {"lv_01crow1", "hero_caldrin"}},
        {"a .BFF that is no world keeps the world",
         {world("02gate2.bfa"), "\\Device\\CdRom0\\UI\\mainmenu.BFF", kEnd},
         {"lv_02gate2", "hero_caldrin"}},
        {"no B after the dot: no world", {world("01crow1.xbf"), kEnd}, {}},
        {"no dot fourth from the end", {world("01crow1.bf"), kEnd}, {}},
        {"a world not in the list", {world("04holli1.bfa"), world("99none1.bfa"), kEnd}, {}},
        {"a name past a folder is no level", {world("old\\01crow1.bfa"), kEnd}, {}},
        {"a name cut to 15 characters", {world("01crow1xxxxxxxxxyyy.bfa"), kEnd}, {}},
        {"no world since the start", {kEnd}, {}},
        {"endlvl.bff", {world("01crow1.bfa"), "\\UI\\endlvl.bff"}, {"lv_01crow1", "hero_caldrin"}},
        {"ENDLVL.BFF", {world("01crow1.bfa"), "\\UI\\ENDLVL.BFF"}, {"lv_01crow1", "hero_caldrin"}},
        {"endlvl.BFF alone: 10 characters", {world("01crow1.bfa"), "endlvl.BFF"}, {"lv_01crow1", "hero_caldrin"}},
        {"EndLvl.BFF", {world("01crow1.bfa"), "\\UI\\EndLvl.BFF"}, {}},
        {"endlvl.BFF.bak", {world("01crow1.bfa"), "\\UI\\endlvl.BFF.bak"}, {}},
        {"an end file in a worlds folder is a world", {world("01crow1.bfa"), world("endlvl.BFF")}, {}},
        {"the secret mission", {world("21OBSI2.bfa"), kEnd}, {"secret", "hero_caldrin"}},
        {"a null path", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for each case: several rows in a row win 01crow1 with the clock standing still,
        // and the debounce would swallow the later ones.
        start_with("");
        for (const std::string& path : c.paths) mk_ach_file(path.c_str());
        // A null path must change nothing; in the last case, which has no paths, it is the sole
        // call.
        mk_ach_file(nullptr);
        EXPECT_EQ(earned(), c.earned);
    }
}

TEST_F(AchievementTriggers, ALevelWonByHeroCoopAndImpossible) {
    // The co-op ids add up with the players: two give coop_level, three add coop3_level, four add
    // coop4_level. The Sunken Wall and, with four, the secret mission add one more. Hero 4 earns
    // just the level on the prologue, while an extra hero in his place earns extra_hero there.
    const struct {
        const char* name;
        int hero;         // the hero byte
        int guest;        // the extra hero as hero 4 (-1 none)
        const char* coop; // MK_COOP
        const char* players;
        bool impossible;
        const char* level;
        std::vector<std::string> earned;
        // Names the level by index and not by code: 17top1 is level 9, 13varn1 level 4. Null skips
        // the check.
        const char* line;
    } cases[] = {
        {"Caldrin", 1, -1, nullptr, nullptr, false, "01crow1.bfa", {"lv_01crow1", "hero_caldrin"},
         "[ACH] level 1 won (hero 1, guest -1, co-op 0)\n"},
        {"Ithvane", 2, -1, nullptr, nullptr, false, "02gate2.bfa", {"lv_02gate2", "hero_ithvane"}, nullptr},
        {"Borrik", 3, -1, nullptr, nullptr, false, "20yard1.bfa", {"lv_20yard1", "hero_borrik"}, nullptr},
        {"Halvard on the prologue", 4, -1, nullptr, nullptr, false, "00halv1.bfa", {"lv_00halv1"}, nullptr},
        {"Halvard after it", 4, -1, nullptr, nullptr, false, "01crow1.bfa", {"lv_01crow1", "hero_halvard"}, nullptr},
        {"an extra hero", 4, 2, nullptr, nullptr, false, "00halv1.bfa", {"lv_00halv1", "extra_hero"},
         "[ACH] level 0 won (hero 4, guest 2, co-op 0)\n"},
        {"co-op of two on the Sunken Wall", 1, -1, "1", nullptr, false, "17top1.bfa",
         {"lv_17top1", "hero_caldrin", "coop_level", "coop_wall"}, "[ACH] level 9 won (hero 1, guest -1, co-op 1)\n"},
        {"co-op of two elsewhere", 1, -1, "1", nullptr, false, "18hole1.bfa",
         {"lv_18hole1", "hero_caldrin", "coop_level"}, nullptr},
        {"co-op of three", 1, -1, "clone", "3", false, "21obsi1.bfa",
         {"secret", "hero_caldrin", "coop_level", "coop3_level"}, nullptr},
        {"co-op of four, a story level", 1, -1, "clone", "4", false, "01crow1.bfa",
         {"lv_01crow1", "hero_caldrin", "coop_level", "coop3_level", "coop4_level"}, nullptr},
        {"co-op of four, the secret mission", 1, -1, "clone", "4", false, "21obsi1.bfa",
         {"secret", "hero_caldrin", "coop_level", "coop3_level", "coop4_level", "coop4_secret"}, nullptr},
        {"Impossible", 1, -1, nullptr, nullptr, true, "13varn1.bfa", {"lv_13varn1", "hero_caldrin", "imp_level"},
         "[ACH] level 4 won on Impossible (1 of 12)\n"},
        {"Impossible on the secret mission: no Impossible rule", 1, -1, nullptr, nullptr, true, "21obsi2.bfa",
         {"secret", "hero_caldrin"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_with("");
        set_switch("MK_COOP", c.coop);
        set_switch("MK_COOP_PLAYERS", c.players);
        set_switch("MK_IMPOSSIBLE_FORCE", c.impossible ? "1" : nullptr);
        extra_heroes(c.guest);
        // Must follow extra_heroes, which writes 4 for a guest, so that the case's own hero is the
        // value that stays.
        wr8(app::GameProgress::kHero, static_cast<uint8_t>(c.hero));
        LogLines log;
        won(c.level);
        EXPECT_EQ(earned(), c.earned);
        if (c.line) { EXPECT_TRUE(log.has(c.line)) << log.text(); }
        // The Impossible line reads "won on Impossible" and does not match this text, so a win
        // counts once even when both lines are logged.
        EXPECT_EQ(count_of(log.text(), "won (hero"), 1u);
    }
}

TEST_F(AchievementTriggers, SetsOfLevelsCarryTheFiveAndTheTwelve) {
    // Co-op of three or four: five different levels.
    set_switch("MK_COOP", "clone");
    set_switch("MK_COOP_PLAYERS", "3");
    // Three members are loaded and 01crow1 is one of them, so its win leaves three; 13varn1 makes
    // four and 14thic2 five, which earns coop4_five. Three players are enough for it, in spite of
    // the 4 in its name.
    start_with("set coop34 01crow1\nset coop34 02gate2\nset coop34 04holli1\n");
    won("01crow1.bfa");
    EXPECT_EQ(mk_ach_has("coop4_five"), 0) << "a level again is no new member";
    now() += 20000;
    won("13varn1.bfa");
    EXPECT_EQ(mk_ach_has("coop4_five"), 0);
    now() += 20000;
    won("14thic2.bfa");
    EXPECT_EQ(mk_ach_has("coop4_five"), 1);
    // Impossible: 5 and 12 story levels; the secret mission adds none.
    set_switch("MK_COOP", nullptr);
    set_switch("MK_COOP_PLAYERS", nullptr);
    set_switch("MK_IMPOSSIBLE_FORCE", "1");
    std::string lines;
    // Indexes 0 to 2 go into the imp set without their levels being won. The secret mission leaves
    // the count at three, so 04holli1 makes four and 13varn1 five.
    for (int i = 0; i < 3; i++) lines += std::string("set imp ") + kAchLevelCodes[i] + "\n";
    start_with(lines);
    won("21obsi1.bfa");
    LogLines log;
    now() += 20000;
    won("04holli1.bfa");
    EXPECT_EQ(mk_ach_has("imp_five"), 0);
    now() += 20000;
    won("13varn1.bfa");
    EXPECT_TRUE(log.has("[ACH] level 4 won on Impossible (5 of 12)\n")) << log.text();
    EXPECT_EQ(mk_ach_has("imp_five"), 1);
    EXPECT_EQ(mk_ach_has("imp_all"), 0);
    // Indexes 5 to 10 are six more levels, so five members become eleven; 20yard1 below is the
    // twelfth.
    for (int i = 5; i < 11; i++) {
        now() += 20000;
        won((std::string(kAchLevelCodes[i]) + ".bfa").c_str());
    }
    EXPECT_EQ(mk_ach_has("imp_all"), 0) << "eleven";
    now() += 20000;
    won("20yard1.bfa");
    EXPECT_EQ(mk_ach_has("imp_all"), 1);
    // The imp set and the levels' own ids are kept apart: loading three codes into the set did not
    // earn their lv_ ids.
    EXPECT_EQ(mk_ach_has("story"), 0) << "three story levels were never won here";
    // With the achievements off, no member is added.
    set_overlay_item(0);
    start_with("");
    won("01crow1.bfa");
    set_overlay_item(1);
    // x must come out as the set's first member. MK_IMPOSSIBLE_FORCE is still on, so a win counted
    // while the item was off would have put 01crow1 there before it.
    EXPECT_EQ(set_add("imp", "x"), 1);
}

TEST_F(AchievementTriggers, ALevelWonTwiceWithinTwentySecondsCountsOnce) {
    // The log of one step.
    const auto logged = [](const std::function<void()>& step) {
        // Made anew for each step, so the counts below do not add up over the test.
        LogLines log;
        step();
        return log.text();
    };
    const auto won_at = [this](const char* level) { return [this, level] { won(level); }; };
    const auto end = [] { mk_ach_file(kEnd); };
    std::string log = logged(won_at("01crow1.bfa"));
    EXPECT_EQ(count_of(log, "[ACH] level 1 won"), 1u) << log;
    EXPECT_EQ(count_of(log, "[ACH] earned: "), 2u);
    // One ms short of the window, then exactly 20000, which counts again. The blocked end file in
    // between does not restart the window, or the one at 20000 would be blocked too.
    now() += 19999;
    EXPECT_EQ(logged(end), "") << "the same level within 20 s";
    now() += 1;
    log = logged(end);
    EXPECT_EQ(count_of(log, "[ACH] level 1 won"), 1u) << "after 20 s the whole rule again";
    EXPECT_EQ(count_of(log, "[ACH] earned: "), 0u) << "already earned ones stay silent";
    // Just the last level won is held back: 02gate2 counts with no time passed and takes the place
    // of 01crow1, so 01crow1 counts at once after it.
    log = logged(won_at("02gate2.bfa"));
    EXPECT_EQ(count_of(log, "[ACH] level 2 won"), 1u) << "another level at once";
    log = logged(won_at("01crow1.bfa"));
    EXPECT_EQ(count_of(log, "[ACH] level 1 won"), 1u) << "no longer the last level won";
    // With versus on: nothing.
    start_with("");
    set_switch("MK_COOP", "clone");
    set_switch("MK_VERSUS", "1");
    won("01crow1.bfa");
    EXPECT_TRUE(earned().empty());
}

TEST_F(AchievementTriggers, TheScanReadsTheProgressRows) {
    const struct {
        const char* name;
        uint32_t hero, level;
        // The cases put the won range at 2 to 15: 1 is too low, 15 still counts and 16 does not.
        uint8_t status;
        std::vector<std::string> earned;
    } cases[] = {
        {"hero 1's prologue won", 1, 0, 2, {"lv_00halv1", "hero_caldrin"}},
        {"status 1: not won", 1, 0, 1, {}},
        {"status 15: won", 1, 3, 15, {"lv_04holli1", "hero_caldrin"}},
        {"status 16: not won", 1, 3, 16, {}},
        {"hero 2", 2, 5, 3, {"lv_14thic2", "hero_ithvane"}},
        {"hero 3 on the secret mission", 3, 13, 2, {"secret", "hero_borrik"}},
        {"hero 4's prologue: the level only", 4, 0, 2, {"lv_00halv1"}},
        {"hero 4 after it", 4, 9, 2, {"lv_17top1", "hero_halvard"}},
        {"byte 14 is no level", 1, 14, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_with("");
        // Clears the status bytes former cases wrote; a 2 left in a row would earn its level again
        // in the next case.
        for (uint32_t a = 0; a < 60; a++) wr8(app::GameProgress::completed(1, 0) + a, 0);
        wr8(app::GameProgress::completed(c.hero, c.level), c.status);
        ach_notes().clear();
        scan();
        EXPECT_EQ(earned(), c.earned);
        EXPECT_TRUE(ach_notes().empty()) << "the first scan is quiet";
    }
    // Later scans show their notes; the scan acts every 3000 ms at most.
    wr8(app::GameProgress::completed(2, 1), 2);
    // scan() left the clock 3000 past the last scan, so this makes it 2999 and the tick must not
    // act. The new byte is not lost by that: the tick at 3000 finds it.
    now() -= 1;
    mk_ach_tick();
    EXPECT_EQ(mk_ach_has("lv_01crow1"), 0) << "3000 ms not passed since the last";
    now() += 1;
    mk_ach_tick();
    EXPECT_EQ(mk_ach_has("lv_01crow1"), 1);
    EXPECT_EQ(ach_notes().size(), 6u) << "the level's and the hero's notes";
    // The story, and the three trackers.
    start_with("");
    // Levels go round the heroes: 0 to hero 1, 1 to hero 2, 2 to hero 3, 3 to hero 1 again. No one
    // hero has won the whole story, so it has to be put together from the three rows; hero 4's row
    // is left out, and hero_halvard is not earned.
    for (int i = 0; i < kAchStoryLevels; i++) wr8(app::GameProgress::completed(1 + i % 3, i), 2);
    scan();
    EXPECT_EQ(mk_ach_has("story"), 1);
    EXPECT_EQ(mk_ach_has("three_trackers"), 1);
    EXPECT_EQ(mk_ach_has("hero_halvard"), 0);
}

TEST_F(AchievementTriggers, TheScanStopsInVersusAndItsMenu) {
    // Written once and left there: the two blocked scans do not use the byte up, so the last one
    // still finds the level. MK_COOP is still set by then, which shows that co-op without versus
    // does not stop the scan.
    wr8(app::GameProgress::completed(1, 1), 2);
    mk_vs_menu_on = 1;
    scan();
    mk_vs_menu_on = 0;
    EXPECT_TRUE(earned().empty());
    set_switch("MK_COOP", "clone");
    set_switch("MK_VERSUS", "1");
    scan();
    EXPECT_TRUE(earned().empty());
    set_switch("MK_VERSUS", nullptr);
    scan();
    EXPECT_EQ(mk_ach_has("lv_01crow1"), 1);
}

TEST_F(AchievementTriggers, LevelRisesOfOneOrTwoCount) {
    // Both ids need a rise seen between two scans, not the level alone. Words 2 to 4 are levels 3
    // to 5, a rise of two, which counts; 1 to 4 is a rise of three and is taken for a loaded save.
    // 7 to 9 goes from level 8 to 10 and earns both ids, though it does not pass from below 5.
    const struct {
        const char* name;
        uint32_t hero;
        uint32_t before, after;  // the level words of the two scans
        // s_guest at the two scans. Hero 4's level counts just with an extra hero in his place,
        // and a change of guest drops the level seen before, as it belonged to another hero.
        int guest_before, guest_after;
        std::vector<std::string> earned;
    } cases[] = {
        {"a rise of one to 5", 1, 3, 4, -1, -1, {"level5"}},
        {"a rise of two to 5", 2, 2, 4, -1, -1, {"level5"}},
        {"a rise of three (a save loaded)", 1, 1, 4, -1, -1, {}},
        {"a rise to 4", 3, 2, 3, -1, -1, {}},
        {"a rise to 10: both", 1, 7, 9, -1, -1, {"level5", "level10"}},
        {"no rise at 5", 1, 4, 4, -1, -1, {}},
        {"a fall", 1, 6, 4, -1, -1, {}},
        {"from 99, no level", 1, 99, 4, -1, -1, {}},
        {"to 98: level 99", 1, 97, 98, -1, -1, {"level5", "level10"}},
        {"to 99: no level", 1, 97, 99, -1, -1, {}},
        {"hero 4 without an extra hero", 4, 3, 4, -1, -1, {}},
        {"hero 4 with one", 4, 3, 4, 1, 1, {"level5"}},
        {"the extra hero changed: forgotten", 4, 3, 4, 1, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_with("");
        extra_heroes(c.guest_before);
        // The heroes not under test stay at level 1 in both scans, so they cannot add an id.
        for (uint32_t h = 1; h <= 4; h++) level_word(h, 0);
        level_word(c.hero, c.before);
        scan();
        s_guest = c.guest_after;
        level_word(c.hero, c.after);
        scan();
        EXPECT_EQ(earned(), c.earned);
    }
    // The log of every hero on every scan.
    start_with("");
    set_switch("MK_ACHLOG", "1");
    extra_heroes(-1);
    // Word 3 is level 4. The first scan has nothing to compare with and logs "was 0"; the second
    // logs level 5, "was 4".
    level_word(1, 3);
    level_word(2, 99);
    LogLines log;
    scan();
    level_word(1, 4);
    scan();
    EXPECT_TRUE(log.has("[ACH] hero 1: level 4 (was 0, guest -1)\n")) << log.text();
    EXPECT_TRUE(log.has("[ACH] hero 1: level 5 (was 4, guest -1)\n"));
    // Word 99 is logged as level 0 and remembered as 0, so the same line comes on both scans.
    EXPECT_EQ(count_of(log.text(), "[ACH] hero 2: level 0 (was 0, guest -1)\n"), 2u);
    EXPECT_EQ(count_of(log.text(), "[ACH] hero 4: "), 2u);
}

TEST_F(AchievementTriggers, SevenExtraHeroesUnlocked) {
    // Six unlocked put s_halvard_wins at 7, seven put it at 8. scan() moves the clock on, so the
    // second scan acts too.
    extra_heroes(-1, 6);
    scan();
    EXPECT_EQ(mk_ach_has("extra_all"), 0);
    extra_heroes(-1, 7);
    scan();
    EXPECT_EQ(mk_ach_has("extra_all"), 1);
}

// --- versus ---------------------------------------------------------------------------------

TEST_F(AchievementTriggers, EveryVersusTriggersThresholds) {
    const auto rounds = [](int p, int n) {
        // Kind 1 is a round won by player p, counted from 0. Scores of 0 and 0 keep deficits out
        // of it.
        for (int i = 0; i < n; i++) mk_ach_vs_event(1, p, 0, 0, nullptr);
    };
    // Many limits are tested from both sides: 99 of 1000 health is a close round and 100 is not;
    // 49 loaded kicks become 50 and earn, 48 become 49 and do not. Counters start from the case's
    // file, so one call can reach the limit. The first argument of mk_ach_vs_event is the kind: 1
    // a round, 2 a knock-back, 3 an arrow, 4 a pickup, 5 a match won, 6 a match start.
    const struct {
        const char* name;
        std::string file;  // counters and members at the start
        bool on;           // achievements on
        std::function<void()> calls;
        std::vector<std::string> earned;
        // Null skips the check. A counter that was not made reads as 0, as in the team 2 case.
        const char* counter;  // and its value afterwards
        int32_t count;
    } cases[] = {
        {"a round", "", true, [] { mk_ach_vs_round(0, 500, 1000, 1); }, {"vs_round"}, nullptr, 0},
        {"a round without a blow", "", true, [] { mk_ach_vs_round(1, 500, 1000, 0); }, {"vs_round", "vs_flawless"},
         nullptr, 0},
        {"a round with 99 of 1000", "", true, [] { mk_ach_vs_round(0, 99, 1000, 2); }, {"vs_round", "vs_close"},
         nullptr, 0},
        {"a round with 100 of 1000", "", true, [] { mk_ach_vs_round(0, 100, 1000, 2); }, {"vs_round"}, nullptr, 0},
        {"a round with no health", "", true, [] { mk_ach_vs_round(0, 0, 1000, 2); }, {"vs_round"}, nullptr, 0},
        {"no winner", "", true, [] { mk_ach_vs_round(-1, 10, 1000, 0); }, {}, nullptr, 0},
        {"rounds in a row: 5", "", true, [&] { rounds(0, 5); }, {"vs_streak_p1"}, "vs_rounds", 5},
        {"rounds in a row: 4", "", true, [&] { rounds(1, 4); }, {}, "vs_rounds", 4},
        {"a streak broken", "", true,
         [&] {
             // Four for player 2, one for player 1, one more for player 2: vs_rounds counts six,
             // but the other player's win ends the streak, so the last round makes 1 and not 5.
             rounds(1, 4);
             rounds(0, 1);
             rounds(1, 1);
         },
         {}, "vs_rounds", 6},
        {"player 2's streak", "", true, [&] { rounds(1, 5); }, {"vs_streak_p2"}, nullptr, 0},
        {"the 100th round", "count vs_rounds 99\n", true, [&] { rounds(0, 1); }, {"vs_rounds100"}, "vs_rounds", 100},
        {"the 99th round", "count vs_rounds 98\n", true, [&] { rounds(0, 1); }, {}, "vs_rounds", 99},
        {"player 3's round", "count vs_rounds 99\n", true, [&] { rounds(2, 5); }, {}, "vs_rounds", 99},
        {"achievements off", "count vs_rounds 99\n", false, [&] { rounds(0, 5); }, {}, "vs_rounds", 99},
        {"the 50th knock-back", "count vs_kicks 49\n", true, [] { mk_ach_vs_event(2, 1, 0, 0, nullptr); },
         {"vs_kicks"}, "vs_kicks", 50},
        {"the 49th knock-back", "count vs_kicks 48\n", true, [] { mk_ach_vs_event(2, 0, 0, 0, nullptr); }, {},
         "vs_kicks", 49},
        {"a knock-back by player -1", "count vs_kicks 49\n", true, [] { mk_ach_vs_event(2, -1, 0, 0, nullptr); },
         {}, "vs_kicks", 49},
        {"the 40th arrow", "count vs_arrows 39\n", true, [] { mk_ach_vs_event(3, 0, 0, 0, nullptr); },
         {"vs_arrows"}, "vs_arrows", 40},
        {"the 39th arrow", "count vs_arrows 38\n", true, [] { mk_ach_vs_event(3, 0, 0, 0, nullptr); }, {},
         "vs_arrows", 39},
        {"the 30th pickup", "count vs_pickups 29\n", true, [] { mk_ach_vs_event(4, 0, 0, 0, nullptr); },
         {"vs_pickups"}, "vs_pickups", 30},
        {"the 29th pickup", "count vs_pickups 28\n", true, [] { mk_ach_vs_event(4, 0, 0, 0, nullptr); }, {},
         "vs_pickups", 29},
        {"an unknown kind", "", true, [] { mk_ach_vs_event(7, 0, 0, 0, "x"); }, {}, nullptr, 0},
        {"a match without a lost round", "", true, [] { mk_ach_vs_event(5, 0, 7, 0, nullptr); }, {"vs_perfect"},
         nullptr, 0},
        {"a match after trailing by 3 (scores)", "", true,
         [] {
             // 0 to 3 puts player 1 three behind, which vs_comeback needs; 0 to 2 in the next case
             // is not enough. The match event then brings arena 7 and three lost rounds, so
             // vs_perfect does not come with it.
             mk_ach_vs_scores(0, 3);
             mk_ach_vs_event(5, 0, 7, 3, nullptr);
         },
         {"vs_comeback"}, nullptr, 0},
        {"trailing by 2", "", true,
         [] {
             mk_ach_vs_scores(0, 2);
             mk_ach_vs_event(5, 0, 7, 2, nullptr);
         },
         {}, nullptr, 0},
        {"player 2 trailing by 3", "", true,
         [] {
             // Scores go by player and not by winner: 4 to 1 leaves player 2 three behind, and the
             // match event names player 2 as 1.
             mk_ach_vs_scores(4, 1);
             mk_ach_vs_event(5, 1, 7, 1, nullptr);
         },
         {"vs_comeback"}, nullptr, 0},
        {"trailing by 3 after a round (own 1, other 4)", "", true,
         [] {
             // A round event carries the scores too. Player 2 wins this round and still trails 1
             // to 4, so the deficit is noted without mk_ach_vs_scores.
             mk_ach_vs_event(1, 1, 4, 1, nullptr);
             mk_ach_vs_event(5, 1, 7, 4, nullptr);
         },
         {"vs_comeback"}, nullptr, 0},
        {"the 8th arena", "set vsarena 1\nset vsarena 2\nset vsarena 3\nset vsarena 4\nset vsarena 5\n"
                          "set vsarena 6\nset vsarena 7\n",
         true, [] { mk_ach_vs_event(5, 0, 11, 1, nullptr); }, {"vs_arenas"}, nullptr, 0},
        {"an arena again", "set vsarena 1\nset vsarena 2\nset vsarena 3\nset vsarena 4\nset vsarena 5\n"
                           "set vsarena 6\nset vsarena 7\n",
         true, [] { mk_ach_vs_event(5, 0, 7, 1, nullptr); }, {}, nullptr, 0},
        {"the 10th hero", "set vshero a\nset vshero b\nset vshero c\nset vshero d\nset vshero e\nset vshero f\n"
                          "set vshero g\nset vshero h\nset vshero i\n",
         true, [] { mk_ach_vs_event(5, 0, 7, 1, "caldrin"); }, {"vs_heroes"}, nullptr, 0},
        {"no skin key: no hero", "set vshero a\nset vshero b\nset vshero c\nset vshero d\nset vshero e\n"
                                 "set vshero f\nset vshero g\nset vshero h\nset vshero i\n",
         true, [] { mk_ach_vs_event(5, 0, 7, 1, nullptr); }, {}, nullptr, 0},
        {"a fast troll round", "", true, [] { mk_ach_vs_round_ex(0, 19999, 1); }, {"troll_fast"}, nullptr, 0},
        {"a 1 ms troll round", "", true, [] { mk_ach_vs_round_ex(1, 1, 1); }, {"troll_fast"}, nullptr, 0},
        {"a 20000 ms troll round", "", true, [] { mk_ach_vs_round_ex(0, 20000, 1); }, {}, nullptr, 0},
        {"a 0 ms troll round", "", true, [] { mk_ach_vs_round_ex(0, 0, 1); }, {}, nullptr, 0},
        {"a fast round, no trolls", "", true, [] { mk_ach_vs_round_ex(0, 500, 0); }, {}, nullptr, 0},
        {"a fast troll round, no winner", "", true, [] { mk_ach_vs_round_ex(-1, 500, 1); }, {}, nullptr, 0},
        {"a match as the Nightwarden", "", true, [] { mk_ach_vs_match("nightwarden", 0); },
         {"vs_match", "vs_nightwarden"}, nullptr, 0},
        {"find the shield as the orc", "", true, [] { mk_ach_vs_match("orc", 1); }, {"vs_shield", "vs_orc"}, nullptr,
         0},
        {"a match as Brannoc", "", true, [] { mk_ach_vs_match("brannoc", 0); }, {"vs_match", "vs_brannoc"}, nullptr,
         0},
        {"a match without a skin", "", true, [] { mk_ach_vs_match(nullptr, 0); }, {"vs_match"}, nullptr, 0},
        {"the first troll match", "", true, [] { mk_ach_vs_match_ex(0, "troll", "troll", 3, 1, 1, 7); },
         {"troll_win1"}, "troll_wins", 1},
        {"the third, flawless", "count troll_wins 2\n", true,
         [] { mk_ach_vs_match_ex(1, "troll", "troll", 3, 0, 1, 7); }, {"troll_win1", "troll_win3", "troll_flawless"},
         "troll_wins", 3},
        {"the tenth", "count troll_wins 9\n", true, [] { mk_ach_vs_match_ex(0, "troll", "troll", 3, 2, 1, 7); },
         {"troll_win1", "troll_win3", "troll_win10"}, "troll_wins", 10},
        {"the counter not made: the first alone", "", true,
         [] {
             // Uses up the kAchCounters places with k0, k1 and so on, so troll_wins cannot be made
             // and reads 0. troll_win1 must come without the count.
             for (int i = 0; i < kAchCounters; i++) ach_count_add(("k" + std::to_string(i)).c_str(), 1, nullptr);
             // After the winner come the skin that is credited, the other skin, the rounds played
             // to, the rounds lost, the troll battle flag and the arena.
             mk_ach_vs_match_ex(0, "troll", "troll", 3, 1, 1, 7);
         },
         {"troll_win1"}, "troll_wins", 0},
        {"the third as Grosk", "count vsw_grosk 2\n", true, [] { mk_ach_vs_match_ex(0, "grosk", "orc", 3, 1, 0, 7); },
         {"vs3_grosk"}, "vsw_grosk", 3},
        {"the second as the Berserker", "count vsw_grak 1\n", true,
         [] { mk_ach_vs_match_ex(0, "grak", "orc", 3, 1, 0, 7); }, {}, "vsw_grak", 2},
        {"a skin without the rule", "", true, [] { mk_ach_vs_match_ex(0, "caldrin", "orc", 3, 1, 0, 7); }, {},
         "vsw_caldrin", 0},
        {"a mirror to 5", "", true, [] { mk_ach_vs_match_ex(0, "caldrin", "caldrin", 5, 1, 0, 7); }, {"vs_mirror"},
         nullptr, 0},
        {"a mirror to 4", "", true, [] { mk_ach_vs_match_ex(0, "caldrin", "caldrin", 4, 1, 0, 7); }, {}, nullptr, 0},
        {"the fifth arena with enemies", "set vsfoear 5\nset vsfoear 6\nset vsfoear 10\nset vsfoear 11\n", true,
         [] { mk_ach_vs_match_ex(0, "caldrin", "orc", 3, 1, 0, 4); }, {"vs_foe_arenas"}, nullptr, 0},
        {"an arena without enemies", "set vsfoear 5\nset vsfoear 6\nset vsfoear 10\nset vsfoear 11\n", true,
         [] { mk_ach_vs_match_ex(0, "caldrin", "orc", 3, 1, 0, 7); }, {}, nullptr, 0},
        {"an arena with enemies again", "set vsfoear 5\nset vsfoear 6\nset vsfoear 10\nset vsfoear 11\n", true,
         [] { mk_ach_vs_match_ex(0, "caldrin", "orc", 3, 1, 0, 11); }, {}, nullptr, 0},
        {"no skin key: nothing", "count vsw_grosk 2\n", true,
         [] {
             // With skins both calls would earn something: the first has the troll flag, the
             // second has equal skins in a match to 5, like a mirror. The null and the empty key
             // stop them before troll_wins moves.
             mk_ach_vs_match_ex(0, nullptr, "orc", 3, 1, 1, 7);
             mk_ach_vs_match_ex(0, "", "", 5, 1, 0, 7);
         },
         {}, "troll_wins", 0},
        {"a team match of four", "", true, [] { mk_ach_tdm_match(0, 1); }, {"tdm_win", "tdm_orange", "tdm_p1", "tdm_p3"},
         "tdm_wins", 1},
        {"the red team's fifth, of two", "count tdm_wins 4\n", true, [] { mk_ach_tdm_match(1, 0); },
         {"tdm_win", "tdm_win5", "tdm_red", "tdm_p2"}, "tdm_wins", 5},
        {"team 2", "", true, [] { mk_ach_tdm_match(2, 1); }, {}, "tdm_wins", 0},
        {"a team match, achievements off", "", false, [] { mk_ach_tdm_match(0, 1); }, {}, "tdm_wins", 0},
        {"a free-for-all won by player 3", "", true, [] { mk_ach_ffa_match(2, 6, 6, 0, 4); }, {"ffa_win", "ffa_p3"},
         "ffa_wins", 1},
        {"the fifth by player 4", "count ffa_wins 4\n", true, [] { mk_ach_ffa_match(3, 0, 0, 0, 4); },
         {"ffa_win", "ffa_win5", "ffa_p4"}, "ffa_wins", 5},
        {"four trolls", "", true, [] { mk_ach_ffa_match(1, 0, 0, 1, 4); }, {"troll_four"}, "ffa_wins", 0},
        {"three trolls", "", true, [] { mk_ach_ffa_match(1, 0, 0, 1, 3); }, {}, "ffa_wins", 0},
        {"winner 4 or -1", "", true,
         [] {
             // Winners run from 0 to 3; 4 and -1 lie just outside.
             mk_ach_ffa_match(4, 0, 0, 0, 4);
             mk_ach_ffa_match(-1, 0, 0, 0, 4);
         },
         {}, "ffa_wins", 0},
        {"a troll smash of 400", "", true, [] { mk_ach_vs_hit(0, 400, 0, "troll", 1); }, {"troll_smash"}, "troll_dmg",
         400},
        {"of 399", "", true, [] { mk_ach_vs_hit(1, 399, 0, "troll", 1); }, {}, "troll_dmg", 399},
        {"25000 troll damage", "count troll_dmg 24900\n", true, [] { mk_ach_vs_hit(0, 100, 0, "troll", 1); },
         {"troll_damage"}, "troll_dmg", 25000},
        {"24999", "count troll_dmg 24900\n", true, [] { mk_ach_vs_hit(0, 99, 0, "troll", 1); }, {}, "troll_dmg",
         24999},
        {"the 25th log", "count troll_logs 24\n", true, [] { mk_ach_vs_hit(0, 50, 1, "troll", 1); }, {"troll_logs"},
         "troll_logs", 25},
        {"a hit of 0", "count troll_logs 24\n", true, [] { mk_ach_vs_hit(0, 0, 1, "troll", 1); }, {}, "troll_logs",
         24},
        {"a hit by player 3", "count troll_logs 24\n", true, [] { mk_ach_vs_hit(2, 500, 1, "troll", 1); }, {},
         "troll_logs", 24},
        {"the Sylvar's 20th rock", "count sylvar_rocks 19\n", true, [] { mk_ach_vs_hit(0, 50, 1, "sylvar", 0); },
         {"vs_sylvar_rocks"}, "sylvar_rocks", 20},
        {"the Sylvar's rock in a troll battle", "count sylvar_rocks 19\n", true,
         [] { mk_ach_vs_hit(0, 50, 1, "sylvar", 1); }, {"vs_sylvar_rocks"}, "troll_logs", 1},
        {"the Sylvar's blow", "count sylvar_rocks 19\n", true, [] { mk_ach_vs_hit(0, 50, 0, "sylvar", 0); }, {},
         "sylvar_rocks", 19},
        {"a rock by another", "", true, [] { mk_ach_vs_hit(0, 50, 1, "caldrin", 0); }, {}, "troll_dmg", 0},
        {"the 25th foe", "count vs_foes 24\n", true, [] { mk_ach_vs_foe_kill(1); }, {"vs_foes25"}, "vs_foes", 25},
        {"the 150th foe", "count vs_foes 149\n", true, [] { mk_ach_vs_foe_kill(0); }, {"vs_foes25", "vs_foes150"},
         "vs_foes", 150},
        {"the 24th foe", "count vs_foes 23\n", true, [] { mk_ach_vs_foe_kill(0); }, {}, "vs_foes", 24},
        {"a foe by player 3", "count vs_foes 24\n", true, [] { mk_ach_vs_foe_kill(2); }, {}, "vs_foes", 24},
        {"a foe, achievements off", "count vs_foes 24\n", false, [] { mk_ach_vs_foe_kill(0); }, {}, "vs_foes", 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded before the item is set, so a case with achievements off has them off just for its
        // calls.
        start_with(c.file);
        set_overlay_item(c.on ? 1 : 0);
        c.calls();
        set_overlay_item(1);
        EXPECT_EQ(earned(), c.earned);
        if (c.counter) { EXPECT_EQ(ach_count(c.counter), c.count); }
    }
}

TEST_F(AchievementTriggers, AMatchStartResetsStreaksAndDeficitsWithAchievementsOff) {
    // The player given with the start must not matter: player 1's streak and deficit go in each
    // case.
    for (int player : {0, 3, -1}) {
        SCOPED_TRACE(player);
        start_with("");
        // Four wins, one short of vs_streak_p1; the scores below then put player 1 three behind,
        // enough for vs_comeback.
        for (int i = 0; i < 4; i++) mk_ach_vs_event(1, 0, i + 1, 0, nullptr);
        mk_ach_vs_scores(0, 3);
        set_overlay_item(0);
        // A match start has to clear both even with the item off, or they would carry over into
        // play once it is on again.
        mk_ach_vs_event(6, player, 0, 0, nullptr);
        set_overlay_item(1);
        mk_ach_vs_event(1, 0, 1, 0, nullptr);
        EXPECT_EQ(mk_ach_has("vs_streak_p1"), 0) << "the streak began again";
        // No lost round: vs_perfect shows that the match was counted, so the missing comeback is
        // due to the reset.
        mk_ach_vs_event(5, 0, 7, 0, nullptr);
        EXPECT_EQ(mk_ach_has("vs_comeback"), 0) << "the deficit forgotten";
        EXPECT_EQ(mk_ach_has("vs_perfect"), 1);
    }
    // Without the start the same calls earn both.
    start_with("");
    for (int i = 0; i < 4; i++) mk_ach_vs_event(1, 0, i + 1, 0, nullptr);
    mk_ach_vs_scores(0, 3);
    // The fifth win in a row. Its score of 1 to 0 puts player 1 ahead, yet the comeback is still
    // earned below: the earlier deficit of three is kept until the match ends.
    mk_ach_vs_event(1, 0, 1, 0, nullptr);
    mk_ach_vs_event(5, 0, 7, 0, nullptr);
    EXPECT_EQ(mk_ach_has("vs_streak_p1"), 1);
    EXPECT_EQ(mk_ach_has("vs_comeback"), 1);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

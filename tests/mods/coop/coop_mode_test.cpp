// Co-op modes, the player count and the Impossible difficulty.
#include <gtest/gtest.h>

#include <cstdint>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_test.h"

namespace VAVODO_TEST_FILE {
using vavodo_test::CoopTest;

// Runs a table of switch, menu and versus combinations through the co-op queries, then covers two
// rules apart: when the mode is cached and when the screens after a level belong to player 2. The
// queries build on one another: the mode decides whether co-op is active, the mode with the versus
// settings decides the player counts, and both influence the Impossible result. Inputs are globals
// and switches, so each table case starts from a rebuilt fixture.
class CoopMode : public CoopTest {};

// One row of inputs and expected results. A null string leaves the switch unset, which differs
// from an empty one: an empty MK_COOP gives mode 1, an unset one gives mode 0.
struct Case {
    const char* what;
    const char* coop = nullptr;  // MK_COOP
    int menu = 0;                // 2: turned on after the first query
    const char* players = nullptr;      // MK_COOP_PLAYERS
    // Counts the players beyond two: "1" means three players and "2" means four, while "3" is out
    // of range and falls back to two.
    const char* players_set = nullptr;  // the [Coop] players setting's twin
    int versus = 0, ffa_mode = 0, tdm = 0, ffa_players = 0;
    const char* vs_ffa = nullptr;          // MK_VS_FFA
    const char* vs_ffa_players = nullptr;  // MK_VS_FFAPLAYERS
    const char* difficulty = nullptr;
    const char* impossible = nullptr;
    const char* solodiff = nullptr;
    const char* force = nullptr;
    // count is the configured number and stays 2 even with co-op off. nx is the number of extra
    // heroes, which follows count only in mode 3: with the setting at "2", mode 1 has count 4 but
    // nx 1. players_n is nx + 1 while co-op is active and 1 when it is off.
    int mode, active, count, nx, players_n, impossible_on = 0;
};

TEST_F(CoopMode, ModesCountsAndDifficulty) {
    // MK_COOP_PLAYERS is clamped to 2 to 4 (7 gives 4, 1 gives 2) and beats the setting. A duel
    // stays at 2 whatever the setting says, and team play gives 4. In co-op the difficulty decides
    // Impossible, with 3 turning it on, and MK_IMPOSSIBLE counts only together with
    // MK_COOP_SOLODIFF. With co-op off, MK_IMPOSSIBLE counts and the co-op difficulty does not.
    // Versus turns Impossible off even when it is forced.
    const Case cases[] = {
        {.what = "letter case differs", .coop = "Clone", .mode = 1, .active = 1, .count = 2, .nx = 1, .players_n = 2},
        {.what = "empty value", .coop = "", .mode = 1, .active = 1, .count = 2, .nx = 1, .players_n = 2},
        {.what = "ally", .coop = "ally", .mode = 2, .active = 1, .count = 2, .nx = 1, .players_n = 2},
        {.what = "clone", .coop = "clone", .mode = 3, .active = 1, .count = 2, .nx = 1, .players_n = 2},
        {.what = "off", .mode = 0, .active = 0, .count = 2, .nx = 1, .players_n = 1},
        {.what = "menu", .menu = 1, .mode = 3, .active = 1, .count = 2, .nx = 1, .players_n = 2},
        {.what = "menu turned on late", .menu = 2, .mode = 3, .active = 1, .count = 2, .nx = 1, .players_n = 2},
        {.what = "players 7", .coop = "clone", .players = "7", .mode = 3, .active = 1, .count = 4, .nx = 3,
         .players_n = 4},
        {.what = "players 5", .coop = "clone", .players = "5", .mode = 3, .active = 1, .count = 4, .nx = 3,
         .players_n = 4},
        {.what = "players 4", .coop = "clone", .players = "4", .mode = 3, .active = 1, .count = 4, .nx = 3,
         .players_n = 4},
        {.what = "players 3 over the setting", .coop = "clone", .players = "3", .players_set = "2", .mode = 3,
         .active = 1, .count = 3, .nx = 2, .players_n = 3},
        {.what = "players 2", .coop = "clone", .players = "2", .mode = 3, .active = 1, .count = 2, .nx = 1,
         .players_n = 2},
        {.what = "players 1", .coop = "clone", .players = "1", .mode = 3, .active = 1, .count = 2, .nx = 1,
         .players_n = 2},
        {.what = "setting 1", .coop = "clone", .players_set = "1", .mode = 3, .active = 1, .count = 3, .nx = 2,
         .players_n = 3},
        {.what = "setting 2", .coop = "clone", .players_set = "2", .mode = 3, .active = 1, .count = 4, .nx = 3,
         .players_n = 4},
        {.what = "setting 3 is out of range", .coop = "clone", .players_set = "3", .mode = 3, .active = 1, .count = 2,
         .nx = 1, .players_n = 2},
        {.what = "setting counts in mode 1", .coop = "1", .players_set = "2", .mode = 1, .active = 1, .count = 4,
         .nx = 1, .players_n = 2},
        {.what = "duel", .coop = "clone", .players_set = "2", .versus = 1, .mode = 3, .active = 1, .count = 2,
         .nx = 1, .players_n = 2},
        {.what = "team", .coop = "clone", .versus = 1, .tdm = 1, .mode = 3, .active = 1, .count = 4, .nx = 3,
         .players_n = 4},
        {.what = "free-for-all of 5", .coop = "clone", .versus = 1, .ffa_mode = 1, .vs_ffa_players = "5", .mode = 3,
         .active = 1, .count = 4, .nx = 3, .players_n = 4},
        {.what = "free-for-all of 3", .coop = "clone", .versus = 1, .ffa_mode = 1, .ffa_players = 4,
         .vs_ffa_players = "3", .mode = 3, .active = 1, .count = 3, .nx = 2, .players_n = 3},
        {.what = "MK_VS_FFA", .coop = "clone", .versus = 1, .ffa_players = 3, .vs_ffa = "", .mode = 3, .active = 1,
         .count = 4, .nx = 3, .players_n = 4},
        {.what = "menu's free-for-all of 3", .coop = "clone", .versus = 1, .ffa_mode = 1, .ffa_players = 3,
         .mode = 3, .active = 1, .count = 3, .nx = 2, .players_n = 3},
        {.what = "menu's free-for-all of 2", .coop = "clone", .versus = 1, .ffa_mode = 1, .ffa_players = 2,
         .mode = 3, .active = 1, .count = 4, .nx = 3, .players_n = 4},
        {.what = "co-op difficulty 3", .coop = "1", .difficulty = "3", .mode = 1, .active = 1, .count = 2, .nx = 1,
         .players_n = 2, .impossible_on = 1},
        {.what = "co-op difficulty 2, impossible on", .coop = "1", .difficulty = "2", .impossible = "1", .mode = 1,
         .active = 1, .count = 2, .nx = 1, .players_n = 2, .impossible_on = 0},
        {.what = "MK_COOP_SOLODIFF", .coop = "1", .difficulty = "2", .impossible = "1", .solodiff = "1", .mode = 1,
         .active = 1, .count = 2, .nx = 1, .players_n = 2, .impossible_on = 1},
        {.what = "MK_COOP_SOLODIFF, difficulty 3", .coop = "1", .difficulty = "3", .solodiff = "1", .mode = 1,
         .active = 1, .count = 2, .nx = 1, .players_n = 2, .impossible_on = 1},
        {.what = "difficulty 4 is out of range", .coop = "1", .difficulty = "4", .mode = 1, .active = 1, .count = 2,
         .nx = 1, .players_n = 2, .impossible_on = 0},
        {.what = "off, difficulty 3", .difficulty = "3", .mode = 0, .active = 0, .count = 2, .nx = 1, .players_n = 1,
         .impossible_on = 0},
        {.what = "off, impossible on", .impossible = "1", .mode = 0, .active = 0, .count = 2, .nx = 1,
         .players_n = 1, .impossible_on = 1},
        {.what = "forced", .force = "1", .mode = 0, .active = 0, .count = 2, .nx = 1, .players_n = 1,
         .impossible_on = 1},
        {.what = "forced in versus", .coop = "clone", .versus = 1, .difficulty = "3", .force = "1", .mode = 3,
         .active = 1, .count = 2, .nx = 1, .players_n = 2, .impossible_on = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilding the fixture inside the loop keeps switches and versus state from one case out
        // of the next.
        TearDown();
        SetUp();
        set_switch("MK_COOP", c.coop);
        set_switch("MK_COOP_PLAYERS", c.players);
        set_switch("MK_COOP_PLAYERSSET", c.players_set);
        set_switch("MK_VS_FFA", c.vs_ffa);
        set_switch("MK_VS_FFAPLAYERS", c.vs_ffa_players);
        set_switch("MK_COOP_DIFFICULTY", c.difficulty);
        set_switch("MK_IMPOSSIBLE", c.impossible);
        set_switch("MK_COOP_SOLODIFF", c.solodiff);
        set_switch("MK_IMPOSSIBLE_FORCE", c.force);
        set_versus_on(c.versus);
        s_vs_mode = c.ffa_mode ? kVsFreeForAll : kVsDeathmatch;
        set_vs_team(c.tdm);
        // Only 3 takes the menu's player 4 out; 0, 2 and 4 all leave him in, which is why the
        // menu's free-for-all of 2 still expects four players. The MK_VS_FFA case also passes 3
        // but expects 4, because s_vs_mode is deathmatch there and the menu's choice has no
        // effect.
        s_vs_p4on = c.ffa_players != 3;  // the menu's player 4 plays
        mk_coop_menu_on = c.menu == 1;
        // The first query settles the mode from the switches as 0. Turning the menu flag on
        // afterwards must still give mode 3, so the flag cannot be part of what is cached.
        if (c.menu == 2) {
            EXPECT_EQ(coop_mode(), 0);
            mk_coop_menu_on = 1;
        }
        EXPECT_EQ(coop_mode(), c.mode);
        EXPECT_EQ(mk_coop_active(), c.active);
        EXPECT_EQ(mk_coop_nplayers(), c.count);
        EXPECT_EQ(coop_nx(), c.nx);
        EXPECT_EQ(mk_coop_players_n(), c.players_n);
        EXPECT_EQ(mk_impossible(), c.impossible_on);
        mk_coop_menu_on = 0;
    }
}

// Separates the two sources of the mode: the value from MK_COOP is remembered after the first
// query, while mk_coop_menu_on is looked at on each call.
TEST_F(CoopMode, TheModeIsReadOnceTheMenuEveryTime) {
    set_switch("MK_COOP", "ally");
    EXPECT_EQ(coop_mode(), 2);
    // Changes the variable without set_switch, so the remembered mode is not dropped and the
    // answer stays 2 although the variable now says "clone".
    mk_setenv("MK_COOP", "clone");
    mk_env_reset_for_tests();
    EXPECT_EQ(coop_mode(), 2);

    // Going through set_switch does drop the remembered mode, so the next query gives 0. From
    // there the menu flag alone moves the result to 3 and back.
    set_switch("MK_COOP", nullptr);
    EXPECT_EQ(coop_mode(), 0);
    mk_coop_menu_on = 1;
    EXPECT_EQ(coop_mode(), 3);
    // Clearing the flag takes effect at once, so mode 3 from the menu is not remembered either.
    mk_coop_menu_on = 0;
    EXPECT_EQ(coop_mode(), 0);
}

TEST_F(CoopMode, ScreensAfterALevelForPlayerTwoInCloneModeOnceHeHasACharacter) {
    // Both conditions are needed. 0x00010000 is the lowest value taken as a character and
    // 0x0000FFFF is just below it; the last two rows have a high enough value but the wrong mode.
    const struct {
        const char* coop;
        uint32_t p2;
        int on;
    } cases[] = {{"clone", 0x00010000u, 1}, {"clone", 0x0000FFFFu, 0}, {"1", 0x80010000u, 0}, {nullptr, 0x80010000u, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p2);
        set_switch("MK_COOP", c.coop);
        // No character is planted at these addresses; the test varies only the pointer value.
        coop_p2 = c.p2;
        EXPECT_EQ(mk_coop_post_on(), c.on);
    }
}

}  // namespace VAVODO_TEST_FILE

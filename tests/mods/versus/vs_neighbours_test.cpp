// The stand-ins versus calls until the menus and the extra heroes exist: a
// match played through the switches, the menu's own choices neutral.
#include <gtest/gtest.h>

#include <cstdint>

#include "mods/versus/vs_state.h"
#include "runtime/placeholders.h"
#include "versus_test.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

using VsNeighbours = VersusTest;

TEST_F(VsNeighbours, TheMenuStandInsAnswerWhatTheSwitchesGive) {
    struct Case {
        const char *mode, *troll, *troll_players, *arena;
        int menu_ffa_players;  // the menu's own count (0 neutral)
        int vs_mode, troll_mode, ffa_mode, ffa_players, arena_level;
    } const cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 4, 1},
        {"1", nullptr, nullptr, "7", 0, 1, 0, 0, 4, 7},
        {"2", "1", nullptr, nullptr, 0, 2, 1, 0, 4, 1},
        {nullptr, "1", "2", nullptr, 0, 0, 1, 0, 2, 1},
        {nullptr, "1", "3", nullptr, 0, 0, 1, 1, 3, 1},
        {nullptr, nullptr, "3", nullptr, 0, 0, 0, 0, 4, 1},  // not the troll battle
        {nullptr, nullptr, nullptr, nullptr, 3, 0, 0, 0, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mode ? c.mode : "-") << " " << (c.troll ? c.troll : "-") << " "
                                        << (c.troll_players ? c.troll_players : "-"));
        set_switch("MK_VS_MODE", c.mode);
        set_switch("MK_VS_TROLL", c.troll);
        set_switch("MK_VS_TROLLPLAYERS", c.troll_players);
        set_switch("MK_VS_ARENA", c.arena);
        g_hero_neighbours.answer[HERO_CALL_VS_FFA_PLAYERS] = c.menu_ffa_players;
        EXPECT_EQ(mk_vs_mode(), c.vs_mode);
        EXPECT_EQ(mk_vs_troll_mode(), c.troll_mode);
        EXPECT_EQ(mk_vs_ffa_mode(), c.ffa_mode);
        EXPECT_EQ(mk_vs_ffa_players(), c.ffa_players);
        EXPECT_EQ(mk_vs_arena_level(), c.arena_level);
    }
}

TEST_F(VsNeighbours, TheMenuAndHeroChoicesAnswerNeutrally) {
    EXPECT_EQ(mk_vs_menu_on, 0);
    EXPECT_EQ(mk_vs_start_pending, 0);
    EXPECT_EQ(mk_vs_team_mode(), 0);
    EXPECT_EQ(mk_vs_goal_pick(), 3);
    for (int p = -1; p <= 4; p++) EXPECT_EQ(mk_vs_hero_name(p), nullptr) << p;
    EXPECT_EQ(g_vs_menu_neighbours.hero_name_calls, 6);
}

}  // namespace VAVODO_TEST_FILE

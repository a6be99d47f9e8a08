// The stand-ins versus calls until the menus and the extra heroes exist: the
// Versus menu's words start at 0 and the shield orc's copies answer neutrally.
#include <gtest/gtest.h>

#include <cstdint>

#include "mods/versus/vs_state.h"
#include "runtime/placeholders.h"
#include "versus_test.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

using VsNeighbours = VersusTest;

TEST_F(VsNeighbours, TheMenuWordsStartOffAndTheShieldCopiesAnswerNeutrally) {
    EXPECT_EQ(mk_vs_menu_on, 0);
    EXPECT_EQ(mk_vs_start_pending, 0);
    EXPECT_EQ(mk_heroes_shield_show(1, 9), 0);
    EXPECT_EQ(g_vs_menu_neighbours.shield_show_calls, 1);
    EXPECT_EQ(g_vs_menu_neighbours.shield_show_arg, 1);
    EXPECT_EQ(g_vs_menu_neighbours.shield_show_level, 9);
}

}  // namespace VAVODO_TEST_FILE

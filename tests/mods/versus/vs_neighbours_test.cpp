// The stand-ins versus calls until the menus exist: the Versus menu's words
// start at 0.
#include <gtest/gtest.h>

#include <cstdint>

#include "mods/versus/vs_state.h"
#include "runtime/placeholders.h"
#include "versus_test.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

using VsNeighbours = VersusTest;

TEST_F(VsNeighbours, TheMenuWordsStartOff) {
    EXPECT_EQ(mk_vs_menu_on, 0);
    EXPECT_EQ(mk_vs_start_pending, 0);
}

}  // namespace VAVODO_TEST_FILE

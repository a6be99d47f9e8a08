// The stand-ins versus reads until the Versus menu exists: its words start at 0.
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

// The versus statics: their start values, and the test reset bringing a
// touched match back to them.
#include <gtest/gtest.h>

#include <cstdint>

#include "mods/versus/vs_state.h"
#include "versus_test.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

using VsStateTest = VersusTest;

TEST_F(VsStateTest, TheResetBringsTheMatchBackToItsStartValues) {
    vs_round = 3;
    vs_score[1] = 2;
    vs_last_win = 1;
    vs_kick_by[2] = 0;
    vs_nfoe0 = 5;
    vs_foe0_level = 7;
    vs_foe0[47].max_health = 9;
    vs_shot[15].due = 11;
    vs_cam_dy = 0.5f;
    mk_vs_spot_force = 4;
    mk_walk_fall[2] = 1.0f;
    vs_reset_for_tests();
    EXPECT_EQ(vs_round, 0);
    EXPECT_EQ(vs_score[1], 0);
    EXPECT_EQ(vs_last_win, -1);
    for (int32_t by : vs_kick_by) EXPECT_EQ(by, -1);
    EXPECT_EQ(vs_nfoe0, -1);
    EXPECT_EQ(vs_foe0_level, -1);
    EXPECT_EQ(vs_foe0[47].max_health, 0);
    EXPECT_EQ(vs_shot[15].due, 0u);
    EXPECT_EQ(vs_cam_dx, 0.0f);
    EXPECT_EQ(vs_cam_dy, -1.0f);
    EXPECT_EQ(mk_vs_spot_force, -1);
    EXPECT_EQ(mk_walk_fall[2], 0.0f);
}

}  // namespace VAVODO_TEST_FILE

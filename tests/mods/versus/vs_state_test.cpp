// The versus statics: their start values, and the test reset bringing a
// touched match back to them.
#include <gtest/gtest.h>

#include <cstddef>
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

TEST_F(VsStateTest, TheRecordsKeepTheLayoutsTheirReadersUse) {
    // The results screen reads the statistics by word, the shot queue and the
    // push-loop watch are read by offset.
    EXPECT_EQ(offsetof(VsStats, rounds_won), 0x14u);
    EXPECT_EQ(offsetof(VsStats, fastest_win), 0x24u);
    EXPECT_EQ(offsetof(VsStats, swings), 0x28u);
    EXPECT_EQ(offsetof(VsStats, heavy_hits), 0x2Cu);
    EXPECT_EQ(offsetof(VsShot, target_p), 20u);
    EXPECT_EQ(offsetof(VsShot, target_y), 28u);
    EXPECT_EQ(offsetof(VsSwing4, reach), 16u);
    EXPECT_EQ(offsetof(VsFoe0, max_health), 20u);
    EXPECT_EQ(offsetof(VsPushLoop, moved), 84u);
    EXPECT_EQ(offsetof(VsPushLoop, walk_pos), 136u);
    EXPECT_EQ(offsetof(VsPushLoop, history_n), 152u);
    EXPECT_EQ(sizeof vs_text, 48u);
    EXPECT_EQ(sizeof mk_vs_st, 96u);
}

}  // namespace VAVODO_TEST_FILE

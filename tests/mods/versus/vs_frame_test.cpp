// The versus frame driver: the bench's duel through the player update.
#include <gtest/gtest.h>

#include <cstdint>

#include "duel_bench.h"
#include "mods/coop/coop_character.h"
#include "mods/coop/coop_slots.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

using Bench = DuelBench;

TEST_F(Bench, AFrameRunsPlayer1sUpdateAndPlayer2sStepInSlot0) {
    const uint64_t t = now();
    frame();
    EXPECT_EQ(now(), t + kFrameMs);
    ASSERT_EQ(body_->seen.size(), 1u);
    EXPECT_EQ(body_->seen[0].player, p1_);
    EXPECT_EQ(StepRecorder::names(0).size(), StepRecorder::names().size()) << "only player 2's step";
    EXPECT_EQ(coop_slot_cur, 0);
    // The input dispatch raises the posted input's bit on the component.
    clear_raised(p2_);
    coop_hero_state(p2_, 5);
    EXPECT_EQ(raised(p2_), uint64_t(1) << 5);
}

}  // namespace VAVODO_TEST_FILE

// The extra player's step: every phase in its order for player 2's step, the
// steps of players 3 and 4 going from the unsticking straight to the closing
// phases, versus in place of the co-op downs, the scene answer handed on, the
// player pointer read once before the twin phase, and a twin taken over in
// the twin phase stepped in the same call.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_test.h"
#include "step_recorder.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::CoopTest;
using vavodo_test::LogLines;
using vavodo_test::PhaseCall;
using vavodo_test::StepRecorder;

using Names = std::vector<std::string>;

// The phases up to the downs, which every slot runs.
const Names kHead = {"floor_follow", "trigger_watch", "scene_cam",      "scene_hiding", "hud_vis_log",
                     "place",        "listener_watch", "sync_listeners", "p2_target",    "p2_axe_hand",
                     "threat_track", "hp_scale",       "death_preamble"};
// From the closing phases on, which every slot runs.
const Names kTail = {"closing_phases", "p1_ctl_back", "ctl_logs",  "lock_mirror",
                     "twin_phase",     "guest_step",  "turn_speed", "turn_log"};
// Player 2's own phases between them.
const Names kPlayer2Middle = {"replace_allies", "hud_frame", "p2_unstick", "p2_meter",
                              "exp_frame",      "ring_frame", "px_hud_frame"};

Names joined(const std::string& downs, const Names& middle) {
    Names v = kHead;
    v.push_back(downs);
    v.insert(v.end(), middle.begin(), middle.end());
    v.insert(v.end(), kTail.begin(), kTail.end());
    return v;
}

class ExtraStep : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        StepRecorder::install();
    }
};

TEST_F(ExtraStep, PhasesRunInOrderPerSlotAndVersusTakesTheDownsPlace) {
    struct Case {
        int slot;
        int versus;
        Names want;
    };
    const Case cases[] = {
        {0, 0, joined("death_frame", kPlayer2Middle)},
        {0, 1, joined("vs_step", kPlayer2Middle)},
        {1, 0, joined("death_frame", {"p2_unstick"})},
        {2, 0, joined("death_frame", {"p2_unstick"})},
        {2, 1, joined("vs_step", {"p2_unstick"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " versus " << c.versus);
        StepRecorder::calls().clear();
        set_versus_on(c.versus);
        coop_slot_set(c.slot);
        coop_9c380_after();
        EXPECT_EQ(StepRecorder::names(), c.want);
        for (const PhaseCall& p : StepRecorder::calls()) EXPECT_EQ(p.slot, c.slot) << p.name;
        EXPECT_EQ(coop_slot_cur, c.slot) << "the slot stays live";
        EXPECT_EQ(coop_depth & 1, 0) << "no context left live";
    }
}

TEST_F(ExtraStep, TheSceneAnswerReachesTheHiding) {
    for (const int scene : {0, 1}) {
        StepRecorder::calls().clear();
        StepRecorder::scene_answer() = scene;
        coop_9c380_after();
        size_t hidings = 0;
        for (const PhaseCall& p : StepRecorder::calls()) {
            if (p.name != "scene_hiding") continue;
            hidings++;
            EXPECT_EQ(p.arg, static_cast<uint32_t>(scene));
        }
        EXPECT_EQ(hidings, 1u);
    }
}

TEST_F(ExtraStep, ATwinTakenOverInTheTwinPhaseIsSteppedTheSameCall) {
    static uint32_t twin, after_mirror;
    twin = plant_character(11.5f, 20.0f, 1);
    after_mirror = plant_character(10.0f, 20.0f, 1);
    wr32(kPlayer, plant_character(0.0f, 0.0f, 1));
    coop_p2 = 0;
    // The lock mirror leaves the player pointer at `after_mirror`; the twin
    // phase takes the twin over and moves the pointer on, which the guest
    // step must not see.
    StepRecorder::inside() = [](const PhaseCall& c) {
        if (c.name == "lock_mirror") wr32(kPlayer, after_mirror);
        if (c.name == "twin_phase") {
            coop_p2 = twin;
            wr32(kPlayer, twin);
        }
    };
    coop_9c380_after();
    EXPECT_EQ(StepRecorder::names(), joined("death_frame", kPlayer2Middle)) << "every phase without a character";
    for (const PhaseCall& c : StepRecorder::calls()) {
        if (c.name == "twin_phase") {
            EXPECT_EQ(c.arg, after_mirror);
            EXPECT_EQ(c.p2, 0u);
        }
        if (c.name == "guest_step") {
            EXPECT_EQ(c.arg, after_mirror) << "the pointer read once, after the lock mirror";
            EXPECT_EQ(c.p2, twin) << "taken over in 26, stepped in 27";
        }
    }
}

// The closing phases end with the clone-mode watch of player 1's target.
TEST_F(ExtraStep, TheClosingWatchRunsInCloneModeOnly) {
    for (const int mode : {3, 1}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        coop_reset_for_tests();
        set_coop_mode(mode);
        coop_first_char = plant_character(0.0f, 0.0f, 1);
        const uint32_t body = rd32(coop_first_char + 0x494);
        wr32(body + 0x98, 0x80001000);
        coop_closing_phases();
        wr32(body + 0x98, 0x80002000);
        LogLines log;
        coop_closing_phases();
        EXPECT_EQ(log.has("[COOPW98] P1 target 80001000 -> 80002000 seen in 9C380"), mode == 3) << log.text();
    }
}

}  // namespace VAVODO_TEST_FILE

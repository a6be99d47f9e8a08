// The push-loop watch over the duel bench with MK_VS_STUCKFIX: the game's
// small pushes come through the real co-op message handler override (the
// game's handler locked, the push made by a hook probe inside the handler's
// method hooks), which counts them in the records the watch reads; heroes
// caught, sunk under a floor at height 0 and walking on the spot; the
// records' count of six.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "duel_bench.h"
#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_pushloop.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// The message handler is called at its guest address, so the override runs as it does in the game.
// The offset below is a byte in the character, and the bit is looked for in what raised() returns
// for him.
constexpr uint32_t kMessage = 0x00085340;
constexpr uint32_t kStateLock = 0x465;  // the game's handler takes no message while set
constexpr uint64_t kExpiredBit = uint64_t(1) << 30;

// The map covers -40 to 40 on both axes, as 40 cells of 2 units make 80. The farthest fighter
// placed in these tests stands at x 35, so nobody leaves it.
PathmapPlan open_plan() {
    PathmapPlan plan;
    plan.index = 3;
    plan.minx = -40.0f, plan.miny = -40.0f, plan.minz = -20.0f;
    plan.cell = 2, plan.width = 40, plan.height = 40;
    return plan;
}

class VsPushLoopTest : public DuelBench {
protected:
    void SetUp() override {
        DuelBench::SetUp();
        pathmap(open_plan());
        floor_at(-100.0f, -100.0f, 100.0f, 100.0f, 0.0f);
        set_switch("MK_VS_STUCKFIX", "1");
        // The level number is copied from the live one, and the state must be 0 for pushes to be
        // counted: the test of the seventh hero sets it to 1 and finds the counts cleared.
        vs_level_n = static_cast<int32_t>(coop_level_n);
        vs_have = 1;
        vs_state = 0;
        message_ = guest_ram(0x40);
        for (const uint32_t c : {p1_, p2_}) wr8(c + kStateLock, 1);
        push_dy() = 0.0f;
        // The probe is a plain global function pointer and gets no fixture, which is why push and
        // push_dy are static. The step outlives a test for the same reason, so it is zeroed above
        // before the probe is set, and TearDown takes the probe away again.
        coop_hook_probe = push;
    }
    void TearDown() override {
        coop_hook_probe = nullptr;
        DuelBench::TearDown();
    }
    // The game's message moves player 1 by push_dy inside the handler.
    static float& push_dy() {
        static float dy;
        return dy;
    }
    // The probe is also called before the handler, so without the test of post one message would
    // move him twice. A step of exactly 0 leaves his position untouched.
    static void push(int post, uint32_t self, uint32_t) {
        if (!post || coop_p1d != 1 || push_dy() == 0.0f) return;
        wrf(self + 0xF4, rdf(self + 0xF4) + push_dy());
    }
    void send(uint32_t to) { GuestCall(kMessage).ecx(to).ra(0x0009A001).args({5, message_}).pops(8).run(); }
    // One frame: player 1 pushed back and forth by 0.05 (when pushes are
    // on), then the watch.
    void frame_pushed(bool pushes) {
        // flip_ goes 1, 0, 1, so the steps are 0.05, -0.05, 0.05: after two pushed frames he is
        // back where he was, pushed often but getting nowhere. A frame without pushes leaves flip_
        // as it is.
        push_dy() = pushes ? (flip_ ^= 1) ? 0.05f : -0.05f : 0.0f;
        if (pushes) send(p1_);
        vs_pushloop_frame();
        now() += kFrameMs;
    }
    // The time is rounded up to whole frames, so even run(1) makes one. The clock moves after the
    // watch, so the last frame saw a time one kFrameMs before now().
    void run(uint32_t ms, bool pushes = false) {
        for (uint32_t gone = 0; gone < ms; gone += kFrameMs) frame_pushed(pushes);
    }
    static float y_of(uint32_t c) { return rdf(c + 0xF4); }

    uint32_t message_ = 0;
    int flip_ = 0;
};

TEST_F(VsPushLoopTest, AHeroCaughtInTheGamesPushesIsExpiredThenSetBack) {
    place(p1_, 0.0f, -3.0f, 0.0f);
    place(p2_, 0.4f, 0.0f, 0.0f);
    run(160);  // his good ground where he stood
    place(p1_, 0.0f, 0.0f, 0.0f);
    clear_raised(p1_);
    LogLines log;
    const uint32_t start = static_cast<uint32_t>(now());
    uint32_t caught = 0, expired = 0, back = 0;
    for (uint32_t gone = 0; gone < 4000 && !back; gone += kFrameMs) {
        frame_pushed(true);
        // frame_pushed has already moved the clock on, so one frame is taken off to get the time
        // the watch itself saw. The three marks use 0 for "not yet", which works because nothing
        // is due in the first frame.
        const uint32_t t = static_cast<uint32_t>(now()) - kFrameMs - start;
        if (!caught && vs_pl[0].caught_t) caught = t;
        if (!expired && raised(p1_) & kExpiredBit) expired = t;
        // The pushes keep him within 0.05 of y 0, so only the set-back to his good ground at y -3
        // can bring him below -2.
        if (y_of(p1_) < -2.0f) back = t;
    }
    EXPECT_EQ(vs_pl[0].character, p1_);
    EXPECT_GE(caught, 500u) << "after one full window";
    EXPECT_LT(caught, 1100u);
    EXPECT_GE(expired, caught + 800) << log.text();
    EXPECT_LT(expired, caught + 800 + 2 * kFrameMs);
    EXPECT_GT(back, caught + 2000);
    EXPECT_LT(back, caught + 2000 + 2 * kFrameMs);
    EXPECT_EQ(health(p1_), 100);
    EXPECT_TRUE(log.has("[VS] P1 caught in the game's pushes in state 0: INP_EXPIRED (state now 0)\n")) << log.text();
    EXPECT_NE(log.text().find("): set back on good ground at 0.0 -3.0 0.5\n"), std::string::npos) << log.text();
    EXPECT_EQ(vs_pl[0].pushes, 0u) << "the counts cleared";
    EXPECT_EQ(vs_pl[0].caught_t, 0u);
    EXPECT_EQ(vs_pl[1].character, p2_) << "player 2 watched beside him";
}

TEST_F(VsPushLoopTest, ASunkHeroIsSetBackAfterASecondEvenOverHisGoodGround) {
    place(p1_, 0.0f, 0.0f, 0.0f);
    place(p2_, 20.0f, 0.0f, 0.0f);
    run(32);
    ASSERT_EQ(vs_pl[0].ground_ok, 1u);
    // The new spot differs from the good ground in x as well, so x 0.0 afterwards proves that he
    // went back to the noted place and was not just lifted where he stood.
    place(p1_, 0.2f, 0.0f, -2.0f);  // feet 2 below the ground found
    LogLines log;
    run(992);
    EXPECT_FLOAT_EQ(rdf(p1_ + 0xF8), -2.0f) << "a second is not over";
    run(32);
    // The good ground lies 1.2 above the floor at 0. The tolerance of 0.11 leaves room for a
    // ground search that ends up to 0.1 below the real floor.
    EXPECT_NEAR(rdf(p1_ + 0xF8), 1.2f, 0.11f) << "on the good ground";
    EXPECT_FLOAT_EQ(rdf(p1_ + 0xF0), 0.0f);
    EXPECT_NE(log.text().find("[VS] P1 sunk under the ground at 0.2 0.0 -2.0 (ground "), std::string::npos)
        << log.text();
}

TEST_F(VsPushLoopTest, WalkingOnTheSpotIsSetBackUnlessAnotherHeroStandsInFront) {
    struct Case {
        const char* name;
        float ox, oy;  // player 2 relative to him (facing +x)
        bool set_back;
    };
    // The distances from him are about 8.5, 5, 5 and 3. Facing +x, the hero at (4, 3) is in front
    // and the one at (-4, 3) behind, so at 5 units the side decides, while at 3 a hero behind him
    // counts too.
    const Case cases[] = {
        {"nobody within 7", 6.0f, 6.0f, true},
        {"another hero 5 in front", 4.0f, 3.0f, false},
        {"another hero 5 behind", -4.0f, 3.0f, true},
        {"another hero within 3.5", -3.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The records outlast a case, so they are cleared; otherwise the history and timers of the
        // last case would decide this one.
        std::memset(vs_pl, 0, sizeof vs_pl);
        place(p1_, 0.0f, -5.0f, 0.0f);
        wr32(p1_ + 0x408, 0);
        wrf(p1_ + 0x70, 1.0f), wrf(p1_ + 0x74, 0.0f);
        place(p2_, c.ox, c.oy, 0.0f);
        run(160);  // the history's first entry where he stood
        place(p1_, 0.0f, 0.0f, 0.0f);
        place(p2_, c.ox, c.oy, 0.0f);
        wr32(p1_ + 0x408, 10);
        LogLines log;
        run(3100);
        EXPECT_EQ(y_of(p1_) < -4.0f, c.set_back) << log.text();
        EXPECT_EQ(log.has("[VS] P1 walked in place 3 s at 0.0 0.0 0.0 (state 10): set back at 0.0 -5.0 "),
                  c.set_back);
    }
}

TEST_F(VsPushLoopTest, ASeventhHeroIsNotWatchedAndNoRoundClearsTheCounts) {
    // Every record is given to another fighter, which leaves none for player 1. The marks 5 and 77
    // are there to show which fields a later frame clears.
    for (int i = 0; i < kVsPushRecords; i++) {
        vs_pl[i].character = fighter(30.0f + float(i), 0.0f, 0.0f);
        vs_pl[i].pushes = 5;
        vs_pl[i].stuck_t = 77;
    }
    run(16);
    for (const VsPushLoop& r : vs_pl) EXPECT_NE(r.character, p1_);
    EXPECT_EQ(vs_pl_find(p1_), -1);
    EXPECT_EQ(vs_pl_find(0), -1);
    vs_state = 1;
    run(16);
    for (const VsPushLoop& r : vs_pl) {
        EXPECT_EQ(r.pushes, 0u);
        EXPECT_EQ(r.stuck_t, 77u) << "the caught mark is the handler's";
    }
    // vs_pl_find does more than look up: a character without a record takes a free one, and the
    // old contents are wiped, so the 77 left there is gone.
    vs_pl[5].character = 0;
    EXPECT_EQ(vs_pl_find(p1_), 5) << "a free record taken";
    EXPECT_EQ(vs_pl[5].stuck_t, 0u) << "and cleared";
}

TEST_F(VsPushLoopTest, TheCaughtRuleAtItsBounds) {
    struct Case {
        const char* name;
        uint32_t pushes_prev, frames_prev, pushes, frames;
        float moved;
        bool caught;
    };
    const Case cases[] = {
        {"six in ten", 6, 10, 0, 0, 0.5f, true},
        {"five in ten", 5, 10, 0, 0, 0.5f, false},
        {"three frames", 2, 3, 0, 0, 0.5f, true},
        {"two frames", 2, 2, 0, 0, 0.5f, false},
        {"moved just below 1.25", 6, 10, 0, 0, 1.2499f, true},
        {"moved 1.25", 6, 10, 0, 0, 1.25f, false},
        {"five frames of this window unpushed", 6, 10, 0, 5, 0.5f, true},
        {"six frames, three pushed", 6, 10, 3, 6, 0.5f, true},
        {"six frames, two pushed", 6, 10, 2, 6, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(vs_pl, 0, sizeof vs_pl);
        VsPushLoop& r = vs_pl[0];
        r.character = p1_;
        // A window that starts now cannot end in this frame, so the planted counts of the previous
        // window are the ones judged.
        r.window_t = static_cast<uint32_t>(now());  // no roll this frame
        r.pushes_prev = c.pushes_prev, r.frames_prev = c.frames_prev;
        // The watch adds this frame to the count before it judges. For the case of six frames 5 is
        // planted, and the rule sees 6.
        r.pushes = c.pushes, r.frames = c.frames - (c.frames ? 1 : 0);  // the frame counts one
        if (c.frames == 0) r.frames = 0;
        r.moved = c.moved;
        vs_pushloop_frame();
        EXPECT_EQ(r.stuck_t != 0, c.caught);
        EXPECT_EQ(r.caught_t != 0, c.caught);
        now() += kFrameMs;
    }
}

TEST_F(VsPushLoopTest, TheHoldTestKeepsPlayerOneAtAPointForFourSeconds) {
    set_switch("MK_VS_PLTEST", "96");
    set_switch("MK_VS_TURNLOG", "1");
    const uint32_t turn = guest_ram(0x40);
    wr32(p1_ + 0x164, turn);
    place(p2_, 20.0f, 0.0f, 0.0f);
    LogLines log;
    std::vector<float> ys;
    for (uint32_t gone = 0; gone < 4400; gone += kFrameMs) {
        // Before the hold the steps add up, so the seventh frame ends at 0.07 and the eighth at
        // 0.08. From then on the watch undoes each step, and frame 101 still shows 0.08.
        wrf(p1_ + 0xF4, rdf(p1_ + 0xF4) + 0.01f);  // the game moves him on
        if (gone == 1600) wrf(turn + 0x34, 0.5f);
        vs_pushloop_frame();
        ys.push_back(y_of(p1_));
        now() += kFrameMs;
    }
    // The first frame's clock keeps bit 0: 96 ms are over on the eighth frame.
    EXPECT_NEAR(ys[6], 0.07f, 1e-4f) << "not held before 96 ms";
    EXPECT_NEAR(ys[7], 0.08f, 1e-4f) << "held from here on";
    EXPECT_NEAR(ys[100], 0.08f, 1e-4f);
    EXPECT_GT(ys.back(), 0.07f) << "let go after 4 s";
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[VSPL] P1 slot 0 win "), 4u) << text;
    EXPECT_TRUE(log.has("[VS] P1 caught in the game's pushes in state 0: INP_EXPIRED (state now 0)\n"))
        << "the test's pushes catch him, whatever he moved";
    EXPECT_EQ(count_of(text, "[VSTURN] P1 state 0 turn "), 2u) << "the first look and the change";
    EXPECT_NE(text.find("[VSTURN] P1 state 0 turn 0.500 0.000\n"), std::string::npos);
}

TEST_F(VsPushLoopTest, TheWatchIsOffWithoutTheSwitchOrWithKeepPush) {
    for (const char* keep : {"KEEP", "OFF"}) {
        SCOPED_TRACE(keep);
        // KEEP turns on both switches to show that MK_VS_KEEPPUSH wins over the fix; OFF turns on
        // neither. In both cases the first record stays empty.
        set_switch("MK_VS_KEEPPUSH", std::string(keep) == "KEEP" ? "1" : nullptr);
        set_switch("MK_VS_STUCKFIX", std::string(keep) == "KEEP" ? "1" : nullptr);
        run(64);
        EXPECT_EQ(vs_pl[0].character, 0u);
    }
}

}  // namespace VAVODO_TEST_FILE

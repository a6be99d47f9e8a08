// The push-buffer callback hook: the ring of the game's last callback
// arguments, the hold that keeps the render stage flushed after a stage-2
// callback, and the developer scans of argument-1 callbacks in play.
#include <gtest/gtest.h>

#include <cstring>

#include "pacing_fixture.h"
#include "gpu/nv2a_exec.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace pacing;

class CallbackHook : public PacingTest {
protected:
    // The game's routine stored `argument` in the render stage; then the hook.
    static void callback(uint32_t argument, uint32_t routine = kGameCallback) {
        wr32(kStage, argument);
        mk_pb_callback_hook(routine, argument);
    }
};

TEST_F(CallbackHook, OtherRoutinesAreIgnored) {
    callback(2, kGameCallback + 1);
    callback(1, kGameCallback + 1);
    EXPECT_EQ(mk_cb_n, 0u);
    EXPECT_EQ(rd32(kStage), 1u) << "no hold began";
}

TEST_F(CallbackHook, RingKeepsTheLastEightNewestLast) {
    for (uint32_t a = 1; a <= 11; a++) callback(a + 2);
    EXPECT_EQ(mk_cb_n, 11u);
    // The hang report's reading: the four newest, oldest first.
    uint32_t last[4];
    for (uint32_t i = 0; i < 4; i++) last[i] = mk_cb_last[(mk_cb_n + 4 + i) % 8];
    EXPECT_EQ(last[0], 10u);
    EXPECT_EQ(last[1], 11u);
    EXPECT_EQ(last[2], 12u);
    EXPECT_EQ(last[3], 13u);
    EXPECT_EQ(mk_cb_last[(mk_cb_n - 1) % 8], 13u);
}

TEST_F(CallbackHook, StageTwoHoldsForAQuarterSecondAndTwoFlips) {
    g_nv2a_flips = 500;
    callback(2);
    struct Step {
        uint64_t after_ms;
        uint32_t flips;
        uint32_t stage;  // after a stage-1 callback
    };
    const Step steps[] = {
        {0, 500, 2}, {249, 502, 2},   // before the deadline
        {250, 501, 2}, {900, 501, 2},  // one flip short
        {250, 502, 1},                 // both passed: the game's stage stands
        {250, 501, 1},                 // over for good
    };
    const uint64_t start = ms();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.after_ms);
        ms() = start + s.after_ms;
        g_nv2a_flips = s.flips;
        callback(1);
        EXPECT_EQ(rd32(kStage), s.stage);
    }
    // A stage-0 callback is held as well.
    callback(2);
    callback(0);
    EXPECT_EQ(rd32(kStage), 2u);
}

TEST_F(CallbackHook, FlipCountWrapsAroundTheHold) {
    g_nv2a_flips = 0xFFFFFFFFu;
    callback(2);  // held until flip 1
    ms() += 251;
    g_nv2a_flips = 0;
    callback(1);
    EXPECT_EQ(rd32(kStage), 2u) << "0 is one flip before 1";
    g_nv2a_flips = 1;
    callback(1);
    EXPECT_EQ(rd32(kStage), 1u);
    // Half the counter later the signed difference turns negative again:
    // the ended hold does not begin anew.
    g_nv2a_flips = 1 + 0x80000000u;
    callback(1);
    EXPECT_EQ(rd32(kStage), 1u);
}

TEST_F(CallbackHook, NoHoldBeforeTheFirstStageTwo) {
    g_nv2a_flips = 0x90000000u;
    callback(1);
    EXPECT_EQ(rd32(kStage), 1u);
}

class DeveloperScans : public CallbackHook {
protected:
    void SetUp() override {
        CallbackHook::SetUp();
        wr32(kScreen, 6);
        wrf(kTotalSeconds, 1.0f);
    }
    // One frame of d seconds, seen by an argument-1 callback.
    static void frame(float d) {
        wrf(kTotalSeconds, rdf(kTotalSeconds) + d);
        callback(1);
    }
};

TEST_F(DeveloperScans, DeltaScanNarrowsToTheMovingFloat) {
    set_switch("MK_DTSCAN", "2");
    constexpr float kShort = 1.0f / 32, kLong = 1.0f / 16;
    // Ten floats that follow the frame time in milliseconds, the last at the
    // scan's last word; the scan's end and decoys that match one frame only.
    uint32_t moving[10];
    for (uint32_t i = 0; i < 9; i++) moving[i] = 0x00500000 + 0x40 * i;
    moving[9] = 0x03FEFFFC;
    const uint32_t past_end = 0x03FF0000;
    auto follow = [&](float d) {
        for (uint32_t a : moving) wrf(a, d * 1000.0f);
        wrf(past_end, d * 1000.0f);
    };
    wrf(0x00600000, kShort);          // k 1
    wrf(0x00600010, kShort * 30.0f);  // k 30
    wrf(0x00600020, kShort * 60.0f);  // k 60
    callback(1);                      // from 1.0: counts from the next
    for (int n = 1; n < 150; n++) {
        follow(kLong);
        frame(kLong);
    }
    LogLines log;
    follow(kShort);
    frame(kShort);  // the 150th
    EXPECT_EQ(log.text(), "[DTSCAN] dt 0.03125: 13 candidates\n");
    LogLines quiet_frames;
    for (int n = 151; n < 160; n++) {
        follow(kLong);
        frame(kLong);
    }
    EXPECT_EQ(quiet_frames.text(), "") << "ten left: every 20th frame only";
    LogLines twentieth;
    follow(kLong);
    frame(kLong);
    std::string expected = "[DTSCAN] dt 0.06250: 10 left";
    for (uint32_t a : moving) {
        char piece[32];
        snprintf(piece, sizeof piece, " %08X(2)=62.5", a);
        expected += piece;
    }
    EXPECT_EQ(twentieth.text(), expected + "\n");
    // One stops: nine left, every frame shows them.
    wrf(moving[0], 0.0f);
    moving[0] = moving[1];
    LogLines nine;
    follow(kShort);
    frame(kShort);
    EXPECT_EQ(count_of(nine.text(), "\n"), 1u);
    EXPECT_NE(nine.text().find("[DTSCAN] dt 0.03125: 9 left 00500040(2)=31.25"), std::string::npos) << nine.text();
}

TEST_F(DeveloperScans, DeltaScanCountsOnlyShortRisesFromAClockNotZero) {
    set_switch("MK_DTSCAN", "2");
    constexpr float kFrame = 3.0f / 32, kTooLong = 1.0f / 8;
    wrf(0x00600000, kFrame * 1000.0f);
    LogLines log;
    callback(1);
    for (int n = 0; n < 200; n++) frame(kTooLong);
    wrf(kTotalSeconds, 0.0f);
    callback(1);  // a fall
    for (int n = 0; n < 150; n++) frame(kFrame);
    EXPECT_EQ(log.text(), "") << "the rise from 0 is no frame: 149 so far";
    LogLines scan;
    frame(kFrame);
    EXPECT_EQ(scan.text(), "[DTSCAN] dt 0.09375: 1 candidates\n");
}

TEST_F(DeveloperScans, OnlyArgumentOneInPlay) {
    set_switch("MK_WATCH", "500100");
    wr32(0x00500100, 7);
    wrf(kTotalSeconds, 5.0f);
    LogLines log;
    callback(0);
    callback(3);
    wr32(kScreen, 8);
    callback(1);
    EXPECT_EQ(log.text(), "");
    wr32(kScreen, 6);
    LogLines in_play;
    callback(1);
    EXPECT_EQ(in_play.text(), "[WATCH] clock 5.000 00500100=7\n");
}

TEST_F(DeveloperScans, WatchLinesOnBackwardClockAndTwoSecondSteps) {
    set_switch("MK_WATCH", "500100,0x50000000,3FFFFFC,4000000,10,20,30,40,50");
    wr32(0x00500100, 7);
    wr32(0x03FFFFFC, 9);
    const std::string words = " 00500100=7 50000000=???????? 03FFFFFC=9 04000000=???????? 00000010=???????? "
                              "00000020=???????? 00000030=???????? 00000040=????????";
    const struct {
        float clock;
        const char* line;  // null: none
    } steps[] = {
        {1.999f, nullptr}, {2.0f, "[WATCH] clock 2.000"}, {3.999f, nullptr},
        {4.0f, "[WATCH] clock 4.000"}, {3.5f, "[WATCH] clock 3.500"}, {3.5f, nullptr},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.clock);
        wrf(kTotalSeconds, s.clock);
        LogLines log;
        callback(1);
        EXPECT_EQ(log.text(), s.line ? std::string(s.line) + words + "\n" : "");
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

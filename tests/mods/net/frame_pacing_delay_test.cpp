// The delay hook before every guest sleep: the wait found on the guest
// stack, the watchdogs that give a wait whose signal was lost, the
// front-end hint, and the modes' work on the game's blank wait.
#include <gtest/gtest.h>

#include "gpu/nv2a_mirrors.h"
#include "mods/net/frame_clock.h"
#include "pacing_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace pacing;

// Drives the pacing hook one guest sleep at a time and reads back what it wrote to guest memory,
// to shared flags and to the log. A case plants return addresses on the guest stack, moves the
// millisecond or tick clock by hand and calls sleep_once. A watchdog is timed from the first sleep
// that finds its wait, so the timed cases sleep once, move the clock, then sleep again. Pacing
// state outlives a sleep, which is why cases that set a switch or walk a table of stacks call
// reset_pacing first.
class DelayHook : public PacingTest {
protected:
    void SetUp() override {
        PacingTest::SetUp();
        wr32(kScreen, 6);
        LogLines quiet;
        sleep_once();  // the screen seen once: no front-end line in the cases
    }
    void TearDown() override {
        uint32_t fn, ctx;
        // Drains the callback queue, since an assertion that fails between queueing and taking a
        // callback would leave it there, and a queued callback keeps the flush watchdog from
        // acting in a later case.
        while (xbox_PbTakeCallback(&fn, &ctx)) {
        }
        PacingTest::TearDown();
    }
};

TEST_F(DelayHook, FirstWaitAddressWithinFortyEightWordsDecides) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, uint32_t>> words;
        bool found, flush_watched, frame_watched;
    };
    const Case cases[] = {
        {"flush wait at word 0", {{0, kFlushRa}}, true, true, false},
        {"flush wait at word 47", {{47, kFlushRa}}, true, true, false},
        {"flush wait at word 48", {{48, kFlushRa}}, false, false, false},
        {"frame wait at word 0", {{0, kFrameWaitRa}}, true, false, true},
        {"frame wait first", {{3, kFrameWaitRa}, {9, kFlushRa}}, true, false, true},
        {"flush wait first", {{3, kFlushRa}, {9, kFrameWaitRa}}, true, true, false},
        {"two-blank wait first", {{2, kTwoBlankRa}, {9, kFlushRa}}, true, false, false},
        {"one-blank wait first", {{2, kOneBlankRa}, {9, kFrameWaitRa}}, true, false, false},
        {"none", {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_pacing();
        wr32(kStage, 1);
        // Both waits are left pending, so the values after the second sleep show which watchdog
        // ran. With the frame wait at word 3 and the flush wait at word 9, kFrameBusy drops to 0
        // while kStage stays 1.
        wr8(kFrameBusy, 1);
        plant_stack(c.words);
        xbox_perf_game_tid = 0;
        const uint64_t start = ms();
        LogLines log;
        sleep_once();
        EXPECT_EQ(xbox_perf_game_tid.load() != 0, c.found) << "the frame thread noted";
        // A watchdog runs from this sleep: it gives its wait after its limit.
        ms() = start + 2001;
        plant_stack(c.words);
        sleep_once();
        // A given flush wait reads 2 and a given frame wait reads 0. The 2001 ms that passed are
        // beyond both limits, 300 ms and 2000 ms, so one step of the clock serves both kinds.
        EXPECT_EQ(rd32(kStage) == 2, c.flush_watched);
        EXPECT_EQ(rd8(kFrameBusy) == 0, c.frame_watched);
        ms() = start;
    }
}

TEST_F(DelayHook, AnUnmappedStackEndEndsTheScan) {
    // The old mapping is released first, because a plain assignment would build the new one while
    // the old still existed.
    ram_.reset();
    ram_ = std::make_unique<MappedRam>(kStackBase + 0x1000);
    // Words 0..15 lie below the end of mapped memory, the rest above it.
    const uint32_t esp = kStackBase + 0x1000 - 64;
    wr32(esp + 4 * 20, kFlushRa);
    // An address that belongs to no known wait must not end the scan: word 15 is found further
    // down with this word still in place.
    wr32(esp + 4 * 2, 0x12345678);
    wr32(kStage, 1);
    // The stack pointer lies 64 bytes, or 16 words, below the end of memory. Word 20 is inside the
    // 48-word scan but beyond that end, so only the mapping limit can hide it.
    g_esp = esp;
    xbox_perf_game_tid = 0;
    sleep_once();
    EXPECT_EQ(xbox_perf_game_tid.load(), 0u) << "nothing read past the mapping";
    wr32(esp + 4 * 15, kFlushRa);
    sleep_once();
    EXPECT_NE(xbox_perf_game_tid.load(), 0u) << "the last mapped word is read";
}

TEST_F(DelayHook, FlushWaitGivenAfterThreeHundredMsOnAnIdleProcessor) {
    wr32(kStage, 1);
    plant_stack({{5, kFlushRa}});
    sleep_once();
    ms() += 300;
    sleep_once();
    EXPECT_EQ(rd32(kStage), 1u) << "300 ms is the limit itself";
    // Still busy: a queued callback keeps the wait, however long it lasts.
    ASSERT_TRUE(pb_cb_queue(0x000DFFA0, 2));
    // The clock runs on while the callback is queued. It delays the giving but does not restart
    // the timing, so the line logged below counts 300 + 5000 = 5300 ms from the first sleep.
    ms() += 5000;
    sleep_once();
    EXPECT_EQ(rd32(kStage), 1u);
    uint32_t fn, ctx;
    ASSERT_EQ(xbox_PbTakeCallback(&fn, &ctx), 1);
    LogLines log;
    sleep_once();
    EXPECT_EQ(rd32(kStage), 2u);
    EXPECT_EQ(log.text(), "  [GPUWAIT] the flush wait had lost its signal (flag 1, 5300 ms): given\n");
}

TEST_F(DelayHook, FlushLineShowsTheStageWordAndTheWatchdogRestarts) {
    wr32(kStage, 7);
    plant_stack({{1, kFlushRa}});
    sleep_once();
    ms() += 301;
    {
        LogLines log;
        sleep_once();
        EXPECT_EQ(log.text(), "  [GPUWAIT] the flush wait had lost its signal (flag 7, 301 ms): given\n");
    }
    // The next lost signal is timed from its own first sleep.
    wr32(kStage, 0);
    // This sleep only starts a new timing. Were the old start still in use, 301 ms would already
    // have passed and the wait would be given here instead of 301 ms later.
    sleep_once();
    ms() += 300;
    sleep_once();
    EXPECT_EQ(rd32(kStage), 0u);
    ms() += 1;
    LogLines log;
    sleep_once();
    EXPECT_EQ(rd32(kStage), 2u);
    EXPECT_EQ(log.text(), "  [GPUWAIT] the flush wait had lost its signal (flag 0, 301 ms): given\n");
}

TEST_F(DelayHook, FrameWaitGivenAfterTwoSeconds) {
    wr8(kFrameBusy, 1);
    plant_stack({{0, kFrameWaitRa}});
    sleep_once();
    ms() += 2000;
    sleep_once();
    EXPECT_EQ(rd8(kFrameBusy), 1u);
    ms() += 1;
    LogLines log;
    sleep_once();
    EXPECT_EQ(rd8(kFrameBusy), 0u);
    EXPECT_EQ(log.text(), "  [GPUWAIT] the frame wait had lost its signal (2001 ms): given\n");
}

TEST_F(DelayHook, AnotherWaitStopsTheWatchdog) {
    wr8(kFrameBusy, 1);
    plant_stack({{0, kFrameWaitRa}});
    sleep_once();
    ms() += 1500;
    // Two steps of 1500 ms make 3000 ms, beyond the 2000 ms limit. The frame wait stays busy only
    // because the different wait in the middle dropped the first timing.
    plant_stack({{0, kOneBlankRa}});
    sleep_once();  // stops the frame watchdog
    ms() += 1500;
    plant_stack({{0, kFrameWaitRa}});
    sleep_once();
    EXPECT_EQ(rd8(kFrameBusy), 1u) << "timed again from this sleep";
    // A flush wait in between stops it as well.
    ms() += 1500;
    wr32(kStage, 1);
    plant_stack({{0, kFlushRa}});
    sleep_once();
    ms() += 1500;
    plant_stack({{0, kFrameWaitRa}});
    sleep_once();
    EXPECT_EQ(rd8(kFrameBusy), 1u);
    EXPECT_EQ(rd32(kStage), 1u);
}

TEST_F(DelayHook, NoWatchdogSwitchOnlyNotes) {
    set_switch("MK_NO_GPUDOG", "1");
    reset_pacing();  // read again
    wr8(kFrameBusy, 1);
    plant_stack({{0, kFrameWaitRa}});
    xbox_perf_game_tid = 0;
    sleep_once();
    // The switch turns off the giving alone; the frame thread is still noted, as other code reads
    // that id.
    EXPECT_NE(xbox_perf_game_tid.load(), 0u);
    ms() += 60000;
    sleep_once();
    EXPECT_EQ(rd8(kFrameBusy), 1u);
}

TEST_F(DelayHook, FrontEndHintAndOneLinePerChangeOfScreen) {
    struct Case {
        uint32_t screen;
        int hint;
        const char* line;
    };
    const Case cases[] = {
        {3, 1, "  [FILL] front-end screen 3 (menu: fills the screen)\n"},
        {8, 0, "  [FILL] front-end screen 8 (play)\n"},
        {7, 1, "  [FILL] front-end screen 7 (menu: fills the screen)\n"},
        {6, 0, "  [FILL] front-end screen 6 (play)\n"},
        {5, 1, "  [FILL] front-end screen 5 (menu: fills the screen)\n"},
    };
    plant_stack({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        wr32(kScreen, c.screen);
        // Preset to the opposite of the expected hint, so a hook that wrote nothing would fail the
        // case.
        xbox_frontend_hint = 1 - c.hint;
        xbox_contig_testfill_now.store(0);
        LogLines log;
        sleep_once();
        sleep_once();
        EXPECT_EQ(xbox_frontend_hint, c.hint);
        EXPECT_EQ(log.text(), c.line) << "once per change";
        // The test fill is asked for on arriving at screen 6 only. Screen 8 also counts as play
        // for the hint but leaves the fill at 0.
        EXPECT_EQ(xbox_contig_testfill_now.load(), c.screen == 6 ? 1 : 0);
    }
    // Staying in play sets no test fill again.
    xbox_contig_testfill_now.store(0);
    wr32(kScreen, 6);
    {
        LogLines log;
        sleep_once();
    }
    xbox_contig_testfill_now.store(0);
    sleep_once();
    EXPECT_EQ(xbox_contig_testfill_now.load(), 0);
}

TEST_F(DelayHook, ModeZeroLeavesTheGameAlone) {
    plant_stack({{0, kTwoBlankRa}});
    wr8(kHalfRate, 1);
    wr32(kBlanks, 0);
    use_test_counter();
    for (int i = 0; i < 3; i++) {
        // A whole second of counter ticks passes before each sleep, so a host-timed release would
        // be overdue every time if this mode made any.
        ticks() += kFrequency;
        sleep_once();
    }
    EXPECT_EQ(rd8(kHalfRate), 1u);
    EXPECT_EQ(rd32(kBlanks), 0u);
}

TEST_F(DelayHook, SixtyWaitsOneBlankButNotDuringAMovie) {
    mk_fps_mode = 1;
    plant_stack({{0, kTwoBlankRa}});
    wr8(kHalfRate, 1);
    sleep_once();
    EXPECT_EQ(rd8(kHalfRate), 0u);
    g_movie_handle = 0x1234;
    sleep_once();
    EXPECT_EQ(rd8(kHalfRate), 1u) << "a movie keeps its 30 frames per second";
    sleep_once();
    EXPECT_EQ(rd8(kHalfRate), 1u);
    g_movie_handle = 0;
    sleep_once();
    EXPECT_EQ(rd8(kHalfRate), 0u);
}

TEST_F(DelayHook, UnlockedDuringAMovieReleasesNothing) {
    mk_fps_mode = 2;
    use_test_counter();
    g_movie_handle = 0x1234;
    plant_stack({{0, kOneBlankRa}});
    // 0x5A is neither of the flag's two working values, so a write of 0 or 1 would show. Without
    // the movie, the first sleep in this mode would release the wait at once.
    wr8(kHalfRate, 0x5A);
    sleep_once();
    EXPECT_EQ(rd32(kBlanks), 0u);
    EXPECT_EQ(rd8(kHalfRate), 0x5Au);
}

TEST_F(DelayHook, HudCountReportEveryTwoSeconds) {
    set_switch("MK_HUDCOUNT", "1");
    reset_pacing();
    mk_fps_mode = 1;
    plant_stack({{0, kOneBlankRa}});
    sleep_once();  // the report's start
    // A HUD drawn 99 ms ago counts as lately and one drawn 100 ms ago does not, which gives the
    // single hit in the report. The five waits include the sleep that started the report and the
    // one that prints it.
    mk_hud_drawn_ms = mk_sim_tick() - 99;
    sleep_once();
    mk_hud_drawn_ms = mk_sim_tick() - 100;
    sleep_once();
    ms() += 2000;
    {
        LogLines log;
        sleep_once();
        EXPECT_EQ(log.text(), "") << "2000 ms is not yet the report";
    }
    ms() += 1;
    LogLines log;
    sleep_once();
    EXPECT_EQ(log.text(), "[HUDCOUNT] screen 6: 5 waits, 1 with the HUD drawn lately, flag 0\n");
}

TEST_F(DelayHook, HudCountNotInModeZero) {
    set_switch("MK_HUDCOUNT", "1");
    reset_pacing();
    plant_stack({});
    sleep_once();
    ms() += 5000;
    LogLines log;
    sleep_once();
    EXPECT_EQ(log.text(), "");
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

// Frame pacing through the game's own frame end: the real frame wait (the
// fixes' override and the game's body) on this thread, each of its sleeps
// announced to the kernel's delay service, which calls the pacing hook
// first, and the blanks delivered by the running kernel timer thread.
#include <gtest/gtest.h>

#include <vector>

#include "pacing_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace pacing;

using PacedFrameEnd = PacedFrameTest;

TEST_F(PacedFrameEnd, GameModeWaitsTwoBlanksAFrame) {
    start_pacing(nullptr);
    blank_per_sleep();
    timer_running();
    for (int frame = 0; frame < 2; frame++) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(frame_end(), (std::vector<uint32_t>{kTwoBlankRa, kTwoBlankRa}));
    }
}

TEST_F(PacedFrameEnd, SixtyWaitsOneBlankAFrame) {
    start_pacing("60");
    blank_per_sleep();
    timer_running();
    // The frame that was already on its two-blank wait when the hook ran.
    EXPECT_EQ(frame_end(), (std::vector<uint32_t>{kTwoBlankRa, kTwoBlankRa}));
    for (int frame = 0; frame < 2; frame++) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(frame_end(), (std::vector<uint32_t>{kOneBlankRa}));
    }
}

TEST_F(PacedFrameEnd, CapReleasesFramesOnTheCounterWithoutBlanks) {
    start_pacing("120");  // 8333 us a frame on the microsecond counter
    sleeps([] { s_vblank_us.fetch_add(1000); });
    EXPECT_EQ(frame_end().size(), 1u) << "the first sleep is due at once";
    const uint64_t released = s_vblank_us.load() - 1000;
    EXPECT_EQ(frame_end(), std::vector<uint32_t>(9, kTwoBlankRa)) << "due at 8333 us: the ninth sleep";
    EXPECT_EQ(s_vblank_us.load() - 1000 - released, 9000u);
    EXPECT_EQ(frame_end().size(), 8u) << "the cadence holds: due at 16666 us";
}

// On the fast clock the host's time stands still and the frames end all
// the same: each blank wait asks the timer thread for its blank, which the
// thread delivers at its next pass. The game's own two blanks a frame stay.
TEST_F(PacedFrameEnd, FastClockFramesEndWithoutTheHostsTime) {
    start_pacing(nullptr);
    sleeps([] {});
    timer_running();
    xbox_unpaced_frames = 1;
    const uint64_t clock = s_vblank_us.load();
    const uint32_t blanks = g_vblank_claimed.load() + g_vblank_declined.load();
    for (int frame = 0; frame < 3; frame++) {
        SCOPED_TRACE(frame);
        const std::vector<uint32_t> sites = frame_end(1);
        ASSERT_FALSE(sites.empty());
        EXPECT_EQ(sites, std::vector<uint32_t>(sites.size(), kTwoBlankRa));
    }
    EXPECT_GE(g_vblank_claimed.load() + g_vblank_declined.load() - blanks, 6u) << "two blanks a frame";
    EXPECT_EQ(s_vblank_us.load(), clock);
}

TEST_F(PacedFrameEnd, LostFrameSignalGivenAfterTwoSecondsOnceTheProcessorIsIdle) {
    start_pacing(nullptr);
    // The processor is still busy for the first 30 sleeps (3 s), then idle.
    ASSERT_NE(rd32(kDmaPut), rd32(kDmaGetRegister)) << "the device's ring has work after its creation";
    int slept = 0;
    sleeps([&slept] {
        ms() += 100;
        if (++slept == 30) wr32(kDmaGetRegister, rd32(kDmaPut));
    });
    wr8(render::gpu_frame_busy, 1);  // the finish callback never came
    wr32(render::vblank_count, 2);
    LogLines log;
    const std::vector<uint32_t> sites = frame_end();
    EXPECT_EQ(sites, std::vector<uint32_t>(31, kFrameWaitRa)) << "given at the first sleep on an idle processor";
    EXPECT_EQ(rd8(render::gpu_frame_busy), 0u);
    EXPECT_EQ(count_of(log.text(), "[GPUWAIT]"), 1u) << log.text();
    EXPECT_NE(log.text().find("  [GPUWAIT] the frame wait had lost its signal (3000 ms): given\n"), std::string::npos);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

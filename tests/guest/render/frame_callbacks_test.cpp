// The frame cycle's vertical-blank callback as the graphics library runs it:
// named through the library's own entry, each blank the kernel's timer pass
// delivers counts once and signals the loading event when asked; and the
// frame wait on the game thread, released by blanks that the running timer
// thread delivers (under the thread sanitizer, the crossing of the two
// threads on the polled count).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "guest/d3d/d3d_fixture.h"
#include "guest/render/frame_globals.h"
#include "kernel/irql.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

constexpr uint32_t kSetEvent = 0x000F8D39, kSleep = 0x000F8F31;
constexpr uint32_t kMarkerEnter = 0x000E6080, kMarker = 0x000E60B0, kMarkerLeave = 0x000E6AC0;

void locked_write(uint32_t address, uint32_t v) {
    xbox_CpuLock();
    wr32(address, v);
    xbox_CpuUnlock();
}

bool wait_for_change(uint32_t address, uint32_t from) {
    for (int ms = 0; ms < 10000; ms++) {
        if (locked_read(address) != from) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class FrameCallbacks : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        use_vblank_clock();
        display_start_ = std::make_unique<FakeFn>(0x0011C4A0, 4);
        ASSERT_EQ(create_through_library(), 0u);
        // The game names its callback through the library's entry.
        GuestCall(0x001173F0).args({render::kVblankCallback}).pops(4).result(Result::None).run();
        ASSERT_EQ(gpu(kVblankCallback), render::kVblankCallback);
    }
    void TearDown() override {
        display_start_.reset();
        D3DTest::TearDown();
    }
    std::unique_ptr<FakeFn> display_start_;
};

TEST_F(FrameCallbacks, EachBlankOfTheTimerPassCountsAndSignalsWhenAsked) {
    FakeFn set_event(kSetEvent, 4);
    ImagePlanter().u32(0x006B1DF0, 0x00E7E471);
    wr32(render::vblank_count, 7);
    wr8(render::vblank_signal_on, 0);
    one_vblank();
    EXPECT_EQ(rd32(render::vblank_count), 8u);
    EXPECT_EQ(set_event.count(), 0u);
    wr8(render::vblank_signal_on, 1);
    one_vblank();
    one_vblank();
    EXPECT_EQ(rd32(render::vblank_count), 10u);
    ASSERT_EQ(set_event.count(), 2u);
    for (const FakeCall& c : set_event.recorded()) {
        EXPECT_EQ(c.arg(0), 0x00E7E471u);
        EXPECT_EQ(c.ra, 0x000DFF81u);
    }
}

TEST_F(FrameCallbacks, FrameWaitReleasedByTheRunningTimerThread) {
    FakeFn enter(kMarkerEnter, 0), leave(kMarkerLeave, 0), marker(kMarker, 0);
    marker.args(1);
    TimerThreadRunning running(heap(48));
    ASSERT_TRUE(wait_for_change(render::vblank_count, 0)) << "the first pass delivers a blank at once";
    // No further blank comes until the clock moves: start from no blank.
    locked_write(render::vblank_count, 0);
    wr32(render::frame_wait_off, 0);
    wr8(render::gpu_frame_busy, 0);
    wr8(render::half_rate_on, 1);
    // Each sleep moves the clock one blank on and returns once the timer
    // thread has counted it, as the blank would have interrupted the sleep.
    FakeFn sleep(kSleep, 4);
    sleep.body([](const FakeCall&) {
        const uint32_t before = locked_read(render::vblank_count);
        s_vblank_us.fetch_add(16667);
        EXPECT_TRUE(wait_for_change(render::vblank_count, before)) << "a blank per 16667 us";
    });
    {
        PollingBound bound("the frame wait on the timer thread's blanks");
        GuestCall(0x000E00E0).pops(0).result(Result::None).run();
    }
    const std::vector<FakeCall> sleeps = sleep.recorded();
    ASSERT_EQ(sleeps.size(), 2u) << "two blanks at half rate";
    for (const FakeCall& c : sleeps) EXPECT_EQ(c.ra, 0x000E015Cu);
    EXPECT_EQ(locked_read(render::vblank_count), 0u) << "the wait resets the count";
    EXPECT_EQ(rd8(render::frame_waited), 1u);
}

}  // namespace
}  // namespace vavodo_test

// Frame pacing through the game's own frame end: the real frame wait (the
// fixes' override and the game's body) on this thread, each of its sleeps
// announced to the kernel's delay service, which calls the pacing hook
// first, and the blanks delivered by the running kernel timer thread.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "guest/d3d/d3d_fixture.h"
#include "guest/render/frame_globals.h"
#include "kernel/irql.h"
#include "pacing_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;
using namespace pacing;

constexpr uint32_t kSleep = 0x000F8F31;
constexpr uint32_t kMarkerEnter = 0x000E6080, kMarker = 0x000E60B0, kMarkerLeave = 0x000E6AC0;
constexpr uint64_t kBlankUs = 16667;
constexpr uint32_t kDmaPut = 0xFD800040;  // beside the fixture's get register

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

class PacedFrameEnd : public PacingTestOn<D3DTest> {
protected:
    void SetUp() override {
        PacingTestOn<D3DTest>::SetUp();
        ram_ = std::make_unique<MappedRam>();
        use_vblank_clock();
        display_start_ = std::make_unique<FakeFn>(0x0011C4A0, 4);
        ASSERT_EQ(create_through_library(), 0u);
        GuestCall(0x001173F0).args({render::kVblankCallback}).pops(4).result(Result::None).run();
        interval_ = heap(8);  // Sleep(0): a zero interval
        enter_ = std::make_unique<FakeFn>(kMarkerEnter, 0);
        leave_ = std::make_unique<FakeFn>(kMarkerLeave, 0);
        marker_ = std::make_unique<FakeFn>(kMarker, 0);
        marker_->args(1);
        wr32(render::frame_wait_off, 0);
        wr8(render::gpu_frame_busy, 0);
        wr8(render::half_rate_on, 1);  // the game's own two blanks
    }
    void TearDown() override {
        timer_.reset();  // before the fakes it could reach
        sleep_.reset();
        marker_.reset();
        leave_.reset();
        enter_.reset();
        display_start_.reset();
        ram_.reset();
        PacingTestOn<D3DTest>::TearDown();
    }
    void start_pacing(const char* fps) {
        set_switch("MK_FPS", fps);
        mk_fps_init();
    }
    // Every sleep of the frame end goes to the kernel's delay service (which
    // runs the pacing hook first), then `after` moves the test's clocks.
    void sleeps(std::function<void()> after) {
        sleep_ = std::make_unique<FakeFn>(kSleep, 4);
        sleep_->body([this, after](const FakeCall&) {
            EXPECT_EQ(xbox_KeDelayExecutionThread(1, 0, interval_), 0u);
            after();
        });
    }
    // One frame end; the return addresses of its sleeps.
    std::vector<uint32_t> frame_end() {
        const size_t before = sleep_->count();
        {
            PollingBound bound("the paced frame wait");
            GuestCall(0x000E00E0).pops(0).result(Result::None).run();
        }
        std::vector<uint32_t> sites;
        const std::vector<FakeCall> calls = sleep_->recorded();
        for (size_t i = before; i < calls.size(); i++) sites.push_back(calls[i].ra);
        EXPECT_EQ(locked_read(render::vblank_count), 0u) << "the wait resets the count";
        return sites;
    }
    // Each sleep lasts one blank, counted by the running timer thread.
    void blank_per_sleep() {
        sleeps([] {
            const uint32_t before = locked_read(render::vblank_count);
            s_vblank_us.fetch_add(kBlankUs);
            EXPECT_TRUE(wait_for_change(render::vblank_count, before)) << "a blank per 16667 us";
        });
    }
    void timer_running() {
        timer_ = std::make_unique<TimerThreadRunning>(heap(48));
        ASSERT_TRUE(wait_for_change(render::vblank_count, 0)) << "the first pass delivers a blank at once";
        locked_write(render::vblank_count, 0);
    }

    std::unique_ptr<MappedRam> ram_;
    std::unique_ptr<FakeFn> display_start_, enter_, leave_, marker_, sleep_;
    std::unique_ptr<TimerThreadRunning> timer_;
    uint32_t interval_ = 0;
};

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

TEST_F(PacedFrameEnd, LostFrameSignalGivenAfterTwoSecondsOnceTheProcessorIsIdle) {
    start_pacing(nullptr);
    // The processor is still busy for the first 30 sleeps (3 s), then idle.
    ASSERT_NE(rd32(kDmaPut), rd32(kDmaGetRegister)) << "the device's ring has work after its creation";
    int slept = 0;
    sleeps([this, &slept] {
        ms() += 100;
        if (++slept == 30) wr32(kDmaGetRegister, rd32(kDmaPut));
    });
    wr8(render::gpu_frame_busy, 1);  // the finish callback never came
    wr32(render::vblank_count, 2);
    PacingLog log;
    const std::vector<uint32_t> sites = frame_end();
    EXPECT_EQ(sites, std::vector<uint32_t>(31, kFrameWaitRa)) << "given at the first sleep on an idle processor";
    EXPECT_EQ(rd8(render::gpu_frame_busy), 0u);
    EXPECT_EQ(log.count("[GPUWAIT]"), 1u) << log.text();
    EXPECT_NE(log.text().find("  [GPUWAIT] the frame wait had lost its signal (3000 ms): given\n"), std::string::npos);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test

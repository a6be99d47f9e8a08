// A sound's track events on the kernel's own timer thread: the scheduler arms
// the runtime's timer on the running thread, whose passes fire it and run
// the runtime's DPC at DISPATCH_LEVEL on their own stack while the
// game thread waits. A pitch ramp steps five times and a marker is queued;
// after the thread has stopped, the engine's frame update takes the marker.
// Under the thread sanitizer this is the crossing of the game thread's
// scheduling and the timer thread's event runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "guest/d3d/d3d_fixture.h"
#include "kernel/irql.h"
#include "kernel/timer_thread.h"
#include "platform/system.h"
#include "runtime/guest_heap.h"
#include "runtime/runtime_threads.h"
#include "timer_events_bench.h"

using namespace vavodo_test;
namespace tp = audio_runtime::track_player;

namespace VAVODO_TEST_FILE {
using namespace audio_runtime;

const uint64_t kStep = 10000;  // 1 ms in 100 ns units
// How long the game thread waits at most: a bound on a stalled timer thread,
// not a measure of the events' timing.
const auto kGenerousBound = std::chrono::seconds(60);

class TimerEventsThread : public TimerEventsBench {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        runtime_threads_stop_all(5000);  // a timer thread an earlier test left
        timer_thread_reset_for_tests();
        time_services_reset_for_tests();
        xbox_HeapReset();  // the thread's block comes from the guest heap
        // The thread copies its thread block from the game thread's: it is
        // running before the game thread changes its own.
        const uint32_t loops = g_timer_loops.load();
        running_.emplace(heap(48));
        for (int i = 0; i < 60000 && g_timer_loops.load() == loops; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_NE(g_timer_loops.load(), loops) << "the timer thread never started";
        plant(kStep);
    }
    void TearDown() override {
        running_.reset();
        timer_thread_reset_for_tests();
        TimerEventsBench::TearDown();
    }
    std::optional<TimerThreadRunning> running_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int16_t> seen_;      // the pitches, under mutex_
    std::vector<uint32_t> threads_;  // the threads they were sent on
    std::vector<bool> in_service_;   // whether the game thread's service was running then
    std::atomic<bool> servicing_{false};
};

TEST_F(TimerEventsThread, RampAndMarkerRunOnTheRunningTimerThread) {
    play(one_track({SoundEvent(kPitchRamp).flags(0x20).steps(4).u16(64, 0).u16(66, 400), marker()}), "bell");
    f_->pitch.body([this](const FakeCall& c) {
        const int16_t p = static_cast<int16_t>(rd16(c.arg(0) + tp::kPitch));
        {
            std::lock_guard<std::mutex> hold(mutex_);
            seen_.push_back(p);
            threads_.push_back(plat_thread_id());
            in_service_.push_back(servicing_.load());
        }
        changed_.notify_all();
    });
    // Both events scheduled before the thread's first pass can deliver.
    xbox_CpuLock();
    servicing_.store(true);
    service();
    servicing_.store(false);
    xbox_CpuUnlock();
    {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait_for(hold, kGenerousBound, [this] { return seen_.size() >= 5; });
    }
    running_.reset();  // the pass in progress ends first

    EXPECT_EQ(seen_, (std::vector<int16_t>{0, 100, 200, 300, 400}));
    // An event already due when the service looks (the game thread slowed
    // down between the start and the service) runs inside the service, on
    // the game thread; every later one on the timer thread.
    size_t on_timer_thread = 0;
    for (size_t i = 0; i < threads_.size(); i++) {
        if (threads_[i] != plat_thread_id()) on_timer_thread++;
        else EXPECT_TRUE(in_service_[i]) << "pitch " << seen_[i] << " sent on the game thread outside the service";
    }
    EXPECT_GT(on_timer_thread, 0u) << "no step ran on the timer thread";
    EXPECT_TRUE(list_empty(t + tp::kEvents)) << "every event finished";
    expect_marker_taken_by_the_engine();
}

}  // namespace

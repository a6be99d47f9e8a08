// The fixture of the frame pacing tests: the pacing statics and the hooks it
// installs back to their start, a test millisecond clock (and, on request, a
// test performance counter), switches removed after the test, planted guest
// stacks, and the game's frame wait run for real.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gpu/nv2a_exec.h"
#include "gpu/pacing.h"
#include "guest/d3d/d3d_fixture.h"
#include "guest/render/frame_globals.h"
#include "kernel/irql.h"
#include "kernel/handles.h"
#include "kernel/time_services.h"
#include "kernel/timer_thread.h"
#include "kernel/waits.h"
#include "mods/net/frame_pacing.h"
#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"
#include "runtime/vavodo.h"
#include "support/guest_code_test.h"
#include "support/log_lines.h"
#include "support/mapped_ram.h"

namespace vavodo_test {
namespace pacing {

// The game's pacing words.
constexpr uint32_t kHalfRate = 0x004B75F1;    // u8: two blanks a frame
constexpr uint32_t kFrameBusy = 0x004B7601;   // u8: the frame wait
constexpr uint32_t kBlanks = 0x004B7618;      // u32: blanks since the last frame wait
constexpr uint32_t kStage = 0x001BB3BC;       // u32: render stage, 2 when flushed
constexpr uint32_t kScreen = 0x004AD050;      // u32: screen id
constexpr uint32_t kTotalSeconds = 0x004B8B9C;  // f32

// Return addresses of the pacing waits.
constexpr uint32_t kFrameWaitRa = 0x000E012B, kTwoBlankRa = 0x000E015C, kOneBlankRa = 0x000E0177,
                   kFlushRa = 0x000E08F7;
constexpr uint32_t kGameCallback = 0x000DFFA0;

// The performance counter's frequency in tests: 120 Hz is 10000 ticks.
constexpr uint64_t kFrequency = 1200000;

// Everything the pacing keeps or installs, back to the program's start.
inline void reset_pacing() {
    frame_pacing_reset_for_tests();
    vavodo_hook_set(xbox_guest_delay_hook, static_cast<xbox_delay_hook_fn>(nullptr));
    vavodo_hook_set(xbox_pb_callback_hook, static_cast<void (*)(uint32_t, uint32_t)>(nullptr));
    xbox_contig_testfill_now.store(0);
    g_movie_handle = 0;
    g_nv2a_flips = 0;
    mk_hud_drawn_ms = 0;
    xbox_unpaced_frames = 0;
}

template <class Base>
class PacingTestOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        reset_pacing();
        ms() = 50000;
        mk_clock_override_for_tests([] { return ms().load(); });
    }
    void TearDown() override {
        if (counter_) mk_clock_overrides_for_tests({});
        mk_clock_override_for_tests(nullptr);
        for (const std::string& name : switches_) mk_setenv(name.c_str(), nullptr);
        mk_env_reset_for_tests();
        reset_pacing();
        Base::TearDown();
    }

    // The millisecond clock (50000 at the start).
    static std::atomic<uint64_t>& ms() {
        static std::atomic<uint64_t> now;
        return now;
    }
    // The performance counter at kFrequency, from `start` on.
    static std::atomic<uint64_t>& ticks() {
        static std::atomic<uint64_t> now;
        return now;
    }
    void use_test_counter(uint64_t start = 7000000) {
        ticks() = start;
        counter_ = true;
        mk_clock_overrides_for_tests({nullptr, [] { return ticks().load(); }, [] { return kFrequency; }});
    }
    // Sets a switch (null removes it); removed again after the test.
    void set_switch(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
        switches_.push_back(name);
    }

private:
    std::vector<std::string> switches_;
    bool counter_ = false;
};

// Over the bare guest machine with its RAM known to the address queries.
class PacingTest : public PacingTestOn<GuestCodeTest> {
protected:
    void SetUp() override {
        PacingTestOn<GuestCodeTest>::SetUp();
        ram_ = std::make_unique<MappedRam>();
    }
    void TearDown() override {
        ram_.reset();
        PacingTestOn<GuestCodeTest>::TearDown();
    }

    static constexpr uint32_t kStackBase = 0x00F00000;
    // A guest stack of 64 zero words at kStackBase with the given words
    // (index, value) planted; esp points at word 0.
    static void plant_stack(std::initializer_list<std::pair<int, uint32_t>> words) {
        for (uint32_t i = 0; i < 64; i++) wr32(kStackBase + 4 * i, 0x00FACE00 + i);
        for (const auto& [index, value] : words) wr32(kStackBase + 4 * index, value);
        g_esp = kStackBase;
    }
    // One guest sleep, as the kernel announces it.
    static void sleep_once() { mk_delay_hook(0, 0, 0x00EFFFF0); }

    std::unique_ptr<MappedRam> ram_;
};

// The game's frame wait run for real on the guest machine of the graphics
// library's tests (the device made, the blank callback named, the timer
// thread's blanks on the test clock); its sleeps reach the kernel's delay
// service, which runs the pacing hook first.
constexpr uint32_t kSleep = 0x000F8F31;
constexpr uint32_t kMarkerEnter = 0x000E6080, kMarker = 0x000E60B0, kMarkerLeave = 0x000E6AC0;
constexpr uint64_t kBlankUs = 16667;
constexpr uint32_t kDmaPut = 0xFD800040;  // beside the fixture's get register

inline void locked_write(uint32_t address, uint32_t v) {
    xbox_CpuLock();
    wr32(address, v);
    xbox_CpuUnlock();
}

inline bool wait_for_change(uint32_t address, uint32_t from) {
    for (int ms = 0; ms < 10000; ms++) {
        if (locked_read(address) != from) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class PacedFrameTest : public PacingTestOn<D3DTest> {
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
    // One frame end; the return addresses of its sleeps. On the fast clock
    // the last sleep's ask for a blank may be served by the timer thread
    // after the wait has ended and reset the count: `late_blanks` of them
    // may stand in the count then.
    std::vector<uint32_t> frame_end(uint32_t late_blanks = 0) {
        const size_t before = sleep_->count();
        {
            PollingBound bound("the paced frame wait");
            GuestCall(0x000E00E0).pops(0).result(Result::None).run();
        }
        std::vector<uint32_t> sites;
        const std::vector<FakeCall> calls = sleep_->recorded();
        for (size_t i = before; i < calls.size(); i++) sites.push_back(calls[i].ra);
        EXPECT_LE(locked_read(render::vblank_count), late_blanks) << "the wait resets the count";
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

}  // namespace pacing
}  // namespace vavodo_test

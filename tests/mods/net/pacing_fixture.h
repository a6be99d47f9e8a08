// The fixture of the frame pacing tests: the pacing statics and the hooks it
// installs back to their start, a test millisecond clock (and, on request, a
// test performance counter), switches removed after the test, planted guest
// stacks and the log captured.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gpu/pacing.h"
#include "kernel/handles.h"
#include "kernel/time_services.h"
#include "kernel/timer_thread.h"
#include "kernel/waits.h"
#include "mods/net/frame_pacing.h"
#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"
#include "runtime/placeholders.h"
#include "runtime/vavodo.h"
#include "support/guest_code_test.h"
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

// Captures standard error while it lives; text() ends the capture.
class PacingLog {
public:
    PacingLog() { testing::internal::CaptureStderr(); }
    ~PacingLog() { text(); }
    const std::string& text() {
        if (open_) {
            text_ = testing::internal::GetCapturedStderr();
            open_ = false;
        }
        return text_;
    }
    size_t count(const std::string& piece) {
        size_t n = 0;
        for (size_t at = text().find(piece); at != std::string::npos; at = text().find(piece, at + 1)) n++;
        return n;
    }

private:
    bool open_ = true;
    std::string text_;
};

}  // namespace pacing
}  // namespace vavodo_test

// The base of the prompt tests: the prompts' state, the bindings, the overlay
// settings and the input layer reset around every test, a clock the test
// sets, the last input device and PlayStation pads of chosen models.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "input/bindings.h"
#include "input/controllers.h"
#include "input/gfx_settings.h"
#include "input/input_testing.h"
#include "input/pad_state_internal.h"
#include "mods/hud/prompts.h"
#include "runtime/clock.h"
#include "runtime/env.h"

namespace vavodo_test {

class PromptsTest : public ::testing::Test {
protected:
    static constexpr int kGfxPrompts = 13;

    void SetUp() override {
        reset_all();
        now_ms() = 100000;
        mk_clock_override_for_tests([]() -> uint64_t { return now_ms().load(); });
        last_input_keyboard(false, 0);
    }
    void TearDown() override {
        for (const std::string& name : switches_) mk_setenv(name.c_str(), nullptr);
        switches_.clear();
        mk_clock_override_for_tests(nullptr);
        reset_all();
    }

    static std::atomic<uint64_t>& now_ms() {
        static std::atomic<uint64_t> now;  // the test clock (the pad scan threads read it too)
        return now;
    }
    void advance(uint64_t ms) { now_ms() += ms; }

    // Sets a switch (null removes it) and forgets the cached switches; the
    // fixture removes it after the test.
    void set_switch(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
        switches_.push_back(name);
    }
    // The overlay item "prompts": 0 automatic, 1 Xbox, 2 Xbox One,
    // 3 PlayStation, 4 keyboard and mouse.
    void set_prompts_item(int value) { xbox_GfxSetIndex(kGfxPrompts, value); }
    // The device that gave input last: keyboard and mouse, or the pad of `port`.
    void last_input_keyboard(bool keyboard, uint32_t port = 0) {
        s_last_kbm.store(keyboard ? 1 : 0);
        s_last_pad_port.store(port);
    }
    // Controllers in SDL slots 0, 1, ... with these PlayStation models
    // (0: another pad), given to players 1, 2, ... in that order.
    void plug_pads(const std::vector<uint32_t>& models) {
        std::vector<uint32_t> found;
        for (uint32_t slot = 0; slot < models.size(); slot++) {
            sp_slot_set_for_tests(slot, models[slot] ? "PlayStation pad" : "Pad", models[slot], true);
            found.push_back(PAD_SDL_FIRST + slot);
        }
        pads_scan_publish(found.data(), uint32_t(found.size()));
    }

private:
    static void reset_all() {
        xbox_input_reset_for_tests();
        controllers_reset_for_tests();
        prompts_reset_for_tests();
    }
    std::vector<std::string> switches_;
};

}  // namespace vavodo_test

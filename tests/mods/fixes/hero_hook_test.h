// The fixture of the game fixes' tests: the guest machine of GuestCodeTest,
// every hook and extra-heroes static back to its start, the neighbours'
// stand-ins cleared, a test clock in place of the host's, and the switches
// a test set removed again.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mods/fixes/frame_hook.h"
#include "mods/fixes/hero_state.h"
#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/placeholders.h"
#include "runtime/vavodo.h"
#include "support/guest_code_test.h"

namespace vavodo_test {

class HeroHookTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        reset_all();
        now() = 50000;
        mk_clock_override_for_tests([] { return now(); });
    }
    void TearDown() override {
        mk_clock_override_for_tests(nullptr);
        for (uint32_t block : blocks_) xbox_ContiguousFree(block);
        for (const std::string& name : switches_) mk_setenv(name.c_str(), nullptr);
        mk_env_reset_for_tests();
        reset_all();
        GuestCodeTest::TearDown();
    }

    // The clock mk_sim_tick reads offline (50000 ms at the start).
    static uint64_t& now() {
        static uint64_t ms;
        return ms;
    }
    // A zeroed block of guest RAM (the contiguous window from 0x80000000),
    // page-aligned, given back after the test.
    uint32_t guest_ram(uint32_t bytes) {
        const uint32_t block = xbox_ContiguousAlloc(bytes, 0x1000);
        EXPECT_NE(block, 0u);
        vavodo_fill(block, 0, bytes);
        blocks_.push_back(block);
        return block;
    }
    // Sets a switch (null removes it) and forgets the cached switches; the
    // fixture removes it after the test.
    void set_switch(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
        switches_.push_back(name);
    }
    // The stand-ins' calls in the order they came, from the call of this on.
    static std::vector<int>& order() {
        static std::vector<int> kinds;
        return kinds;
    }
    static void record_order() {
        g_hero_neighbours.probe = [](int kind) { order().push_back(kind); };
    }

private:
    static void reset_all() {
        hero_state_reset();
        frame_hook_reset();
        g_hero_neighbours = {};
        g_net_stand_in = {};
        order().clear();
    }
    std::vector<std::string> switches_;
    std::vector<uint32_t> blocks_;
};

// Captures standard error while it lives; text() ends the capture.
class LogLines {
public:
    LogLines() { testing::internal::CaptureStderr(); }
    ~LogLines() { text(); }
    const std::string& text() {
        if (open_) {
            text_ = testing::internal::GetCapturedStderr();
            open_ = false;
        }
        return text_;
    }
    bool has(const std::string& line) { return text().find(line) != std::string::npos; }

private:
    bool open_ = true;
    std::string text_;
};

}  // namespace vavodo_test

// The pad bench of the front end's tests: controller packets fed through the
// real xbox_InputGetState (the fake desktop, window and controllers of the
// input tests; the keyboard off, so each packet number is the controller's
// own), with the menus' filter installed as the input layer's pad filter.
// Port q reads host device q.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "front_end_test.h"
#include "input/input_test_support.h"
#include "input/pad_state.h"
#include "mods/menus/pad_filter.h"
#include "runtime/hook_word.h"

namespace vavodo_test {

class PadBench : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        for (const char* name : input_test::kVariables) mk_setenv(name, nullptr);
        set_switch("VAVODO_KEYBOARD", "0");
        xbox_input_reset_for_tests();
        input_test::install(host_);
        vavodo_hook_set(xbox_pad_filter, &pad_filter);
    }
    void TearDown() override {
        xbox_input_reset_for_tests();
        input_test::current() = nullptr;
        FrontEndTest::TearDown();
    }
    // Port q's controller: connected with this state (packet number included).
    void pad(uint32_t q, uint16_t buttons, uint32_t packet, uint8_t lt = 0, uint8_t rt = 0) {
        host_.pad_of[q] = q;
        host_.read_result[q] = 0;
        host_.pads[q] = {};
        host_.pads[q].buttons = buttons;
        host_.pads[q].lt = lt;
        host_.pads[q].rt = rt;
        host_.pads[q].packet = packet;
    }
    void stick(uint32_t q, int16_t x, int16_t y) {
        host_.pads[q].lx = x;
        host_.pads[q].ly = y;
    }
    void unplug(uint32_t q) { host_.pad_of[q] = PAD_NONE; }
    // The game's read of port q: its result and the packet it gets.
    uint32_t read(uint32_t q, xbox_pad_state* out) {
        *out = {};
        return xbox_InputGetState(q, out);
    }
    xbox_pad_state read(uint32_t q) {
        xbox_pad_state s{};
        EXPECT_EQ(xbox_InputGetState(q, &s), 0u) << "port " << q;
        return s;
    }

    input_test::fake_host host_;
};

}  // namespace vavodo_test

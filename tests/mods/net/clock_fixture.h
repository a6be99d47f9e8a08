// The frame clock's fixture: the fixes' fixture (guest window known to the
// address queries, test tick clock, switches removed after the test, the
// neighbours' stand-ins recording) with the game's frame step on a test
// counter of 999000 counts a second and odd millisecond and seconds factors,
// so that 1000 counts are exactly one millisecond of frame time.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>

#include "../fixes/hero_hook_test.h"
#include "mods/net/frame_clock.h"
#include "mods/net/net_state.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace vavodo_test {

// The game's frame-clock block.
constexpr uint32_t kClockPaused = 0x4B8B84;
constexpr uint32_t kFirstSet = 0x4B8B94, kSecondSet = 0x4B8BA4, kMeasuredSet = 0x4B8BB4;
constexpr uint32_t kSetTotalMs = 0, kSetFrameMs = 4, kSetTotalSeconds = 8, kSetFrameSeconds = 12;
constexpr uint32_t kClockLastCounter = 0x4B8BC8, kClockFrequency = 0x4B8BD8;

class ClockTest : public HeroHookTest {
protected:
    // Odd image constants: the image's factors are 1000 and 0.001.
    static constexpr float kMsFactor = 999.0f, kSecondsFactor = 0.00125f;
    static constexpr uint64_t kCountsPerSecond = 999000;

    void SetUp() override {
        HeroHookTest::SetUp();
        // The frame step's own tests run without netplay's start-up (no
        // online.ini, no delay line in their logs).
        net_live().s_init_ran = 1;
        ImagePlanter().f32(0x172554, kMsFactor).f32(0x1702F8, kSecondsFactor);
        wr64(kClockFrequency, kCountsPerSecond);
        wr64(kClockLastCounter, counter_);
        reader_ = std::make_unique<FakeFn>(0x000F8F3F, 4);
        reader_->returns_eax(1).body([this](const FakeCall& c) { wr64(c.arg(0), counter_); });
    }
    void TearDown() override {
        reader_.reset();
        HeroHookTest::TearDown();
    }

    // One frame of `ms` milliseconds of the counter through the game's frame
    // step (which runs the override and the game's body). While the test has
    // a step running, the lockstep plays its next step at once: in play, every
    // player's record of it already in, player 1's carrying the step length
    // the test set (in half milliseconds).
    void frame(double ms) {
        step_ready();
        counter_ += static_cast<uint64_t>(std::llround(ms * 1000.0));
        GuestCall(0x000E3540).pops(0).result(Result::None).run();
    }
    // The frame time the world gets (the first set's frame ms).
    static float world_ms() { return rdf(kFirstSet + kSetFrameMs); }

    static void step_ready() {
        net_state& n = net_live();
        if (!n.s_role || !n.s_active) {
            n.game.screen = net_game_screen;
            return;
        }
        n.game.screen = [] { return 6u; };
        n.game.local_pad = [](xbox_pad_state* state) {
            *state = xbox_pad_state{};
            return 1;
        };
        const uint32_t next = n.s_step + 1, e = next & (kNetSteps - 1);
        for (int p = 0; p < n.s_np && p < kNetPlayers; p++) {
            n.s_in[e][p] = net_input_record{};
            n.s_in[e][p].present = 1;
            n.s_have_step[e][p] = next + 1;
        }
        n.s_in[e][0].step_or_high = static_cast<uint8_t>(std::lround(n.s_step_dt * 2.0f));
    }

    uint64_t counter_ = 0x12345000;
    std::unique_ptr<FakeFn> reader_;
};

}  // namespace vavodo_test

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
    // step (which runs the override and the game's body).
    void frame(double ms) {
        counter_ += static_cast<uint64_t>(std::llround(ms * 1000.0));
        GuestCall(0x000E3540).pops(0).result(Result::None).run();
    }
    // The frame time the world gets (the first set's frame ms).
    static float world_ms() { return rdf(kFirstSet + kSetFrameMs); }

    uint64_t counter_ = 0x12345000;
    std::unique_ptr<FakeFn> reader_;
};

}  // namespace vavodo_test

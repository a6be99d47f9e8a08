// The once-per-frame sound step: the effects ramp and the fade's end, the
// ambient loops, the reference point, the listener and the emitters.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "guest/sound/interface_globals.h"
#include "runtime/guest_memory.h"
#include "runtime/x87.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Runs the once-per-frame sound routine at 0x000C4090 with the routines it calls replaced by
// fakes, so a test sees what one frame asks of the engine. Input comes from planted constants,
// guest globals and the faked engine factor; output is the globals afterwards and the recorded
// calls. A frame ramps the effects level, moves and fades the ambient loops, sets the listener,
// steps the engine and then runs the emitters. Sequence numbers shared by the fakes let the tests
// check parts of that order.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

class SoundFrame : public GuestCodeTest {
protected:
    // kE is the difference too small to act on, kT the longest frame that still ramps, kFade and
    // kNormal the ramp rates per second with and without a fade, and kZ and kU the lower and upper
    // bounds for the loops.
    static constexpr float kE = 0.01f, kT = 0.25f, kFade = 2.0f, kNormal = 0.5f, kZ = -0.125f, kU = 1.125f;
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(0x1702FC, kE)
            .f32(0x17429C, kT)
            .f32(0x1705A4, kFade)
            .f32(0x1705F8, kNormal)
            .f32(0x18AC58, kZ)
            .f32(0x18AC38, kU)
            .f32(0x1B1318, 4.0f)
            .f32(0x1B131C, 8.0f)
            .f32(0x1B1320, 2.0f)
            .f32(0x1B1324, 1.0f);
        // Built after the base SetUp has run, not together with the fixture's own members.
        f_ = std::make_unique<Fakes>();
        // The routine returns its float on the x87 stack, so the fake has to push a value there;
        // setting eax would not reach the caller.
        f_->factor.body([this](const FakeCall&) { vavodo_fpush(engine_factor); });
        f_->master.args(1);
        f_->loop_volume.args(2);
        f_->loop_move.args(5);
        f_->stop.args(1);
        f_->listener.args(3).body([this](const FakeCall& c) {
            // The recorded arguments are only addresses, so the values are copied during the call,
            // before the frame can change what lies behind them.
            for (uint32_t k = 0; k < 4; k++) {
                heard_position[k] = rdf(c.arg(0) + 4 * k);
                heard_facing[k] = rdf(c.arg(1) + 4 * k);
            }
        });
        // This fake writes nothing back, so the listener tests see the raw difference and not a
        // vector of length one.
        f_->normalise.args(2);
        wrf(0x4B8BA0, 0.1f);
    }
    void frame() { GuestCall(0x000C4090).pops(0).result(Result::None).run(); }
    struct Fakes {
        FakeFn factor{0x000EA4A0, 0}, master{0x000EDCD0, 0}, bank_stop{0x000EBDE0, 0}, loop_volume{0x000EA6A0, 0},
            loop_move{0x000EA740, 0}, stop{0x000ED6A0, 0}, listener{0x000EA620, 0}, normalise{0x000FF0C2, 8},
            engine_step{0x000EF440, 0}, emitter{0x000C37A0, 0};
    };
    std::unique_ptr<Fakes> f_;
    double engine_factor = 0.5;
    float heard_position[4] = {}, heard_facing[4] = {};
};

TEST_F(SoundFrame, EffectsRampAndTheEndOfAFade) {
    struct Case {
        double engine;
        float target, frame_time;
        uint8_t fading, faded;
        bool moves;
        float after;
    };
    // A step is frame time * rate, limited to the remaining difference. From 0.5 towards 1.0, 0.1
    // s at 0.5 gives 0.55; towards 0.52 the step of 0.05 is cut to 0.02; in a fade 0.1 s at 2.0
    // gives 0.3. A frame of exactly 0.25 s still moves, by 0.125.
    const Case cases[] = {
        {0.5, 0.505f, 0.1f, 0, 0, false, 0.5f},  // within E, no fade: no engine call
        {0.5, 1.0f, 0.1f, 0, 0, true, static_cast<float>(0.5 + 0.1 * static_cast<double>(kNormal) * 1.0)},
        {0.5, 1.0f, 0.3f, 0, 0, false, 0.5f},    // a frame longer than T
        {0.5, 1.0f, 0.25f, 0, 0, true, static_cast<float>(0.5f + static_cast<double>(0.25f) * kNormal)},  // at T
        {0.5, 0.52f, 0.1f, 0, 0, true, 0.52f},   // the step limited to the difference
        {0.5, 0.0f, 0.1f, 1, 0, true, static_cast<float>(0.5 - 0.1 * static_cast<double>(kFade))},
        {0.5, 0.45f, 0.1f, 0, 0, true, static_cast<float>(0.5 + 0.05)},  // -0.05 is above Z: moves up
    };
    for (const Case& c : cases) {
        engine_factor = c.engine;
        f_->master.calls.clear();
        wrf(kEffectsTarget, c.target);
        wrf(0x4B8BA0, c.frame_time);
        wr8(kFading, c.fading);
        wr8(kFadedOut, c.faded);
        frame();
        EXPECT_EQ(f_->master.calls.size(), c.moves ? 1u : 0u) << c.target << " " << c.frame_time;
        // The current level is taken from the engine afresh in each frame: the third case reads
        // 0.5 although the case before it left 0.55.
        EXPECT_NEAR(rdf(kEffectsCurrent), c.after, 1e-6) << c.target;
    }
    // A fade started below E: within E the ramp still runs, the banks stop once.
    wr32(kMusicBank, 0x6B2D60);
    wr32(kSecondBank, 0x6B3234);
    // The word at 0x7C decides whether a bank is stopped: 2 counts as active and 4 does not, so
    // one stop call is expected from two banks.
    wr32(0x6B2D60 + 0x7C, 2);
    wr32(0x6B3234 + 0x7C, 4);  // not active
    // The difference of 0.005 is below kE. Without a fade this would make no engine call; with
    // one, the last small step is still sent.
    engine_factor = 0.005;
    wrf(kEffectsTarget, 0.0f);
    wrf(0x4B8BA0, 0.1f);
    wr8(kFading, 1);
    wr8(kFadedOut, 0);
    f_->master.calls.clear();
    frame();
    EXPECT_EQ(f_->master.calls.size(), 1u);
    ASSERT_EQ(f_->bank_stop.calls.size(), 1u);
    EXPECT_EQ(f_->bank_stop.calls[0].ecx, 0x6B2D60u);
    EXPECT_EQ(rd8(kFadedOut), 1u);
    // The faded-out flag is set by now, so a further frame at level 0 must not stop the bank a
    // second time.
    engine_factor = 0.0;
    frame();
    EXPECT_EQ(f_->bank_stop.calls.size(), 1u);
    EXPECT_EQ(rd8(0x43BD24), 1u);
}

TEST_F(SoundFrame, AmbientLoopsFadeAndLoopBFollowsThePlayer) {
    // Factor and target are equal, which keeps the effects ramp idle while the loops are tested.
    engine_factor = 0.5;
    wrf(kEffectsTarget, 0.5f);
    struct Case {
        uint8_t fading;
        float volume, after;
        bool stops;
    };
    // Loop A: fade in 4.0/s, out 8.0/s over 0.1 s, in double from the floats.
    const double dt = 0.1f;
    auto in = [dt](float v) { return static_cast<float>(static_cast<double>(v) + dt * 4.0); };
    auto out = [dt](float v) { return static_cast<float>(static_cast<double>(v) - dt * 8.0); };
    // The steps are 0.4 in and 0.8 out: 0.5 rises to 0.9, 0.8 would reach 1.2 and becomes 1.0, 0.5
    // falls to -0.3 and stops, and 0.7 falls to -0.1 and goes on.
    const Case cases[] = {
        {0, 0.5f, in(0.5f), false},
        {0, 0.8f, 1.0f, false},  // above U becomes 1.0
        {1, 0.5f, out(0.5f), true},  // below Z: stopped
        {1, 0.7f, out(0.7f), false},
    };
    for (const Case& c : cases) {
        wrf(0x4B8BA0, 0.1f);
        // Set again for each case, because stopping the loop zeroes its handle.
        wr32(kLoopAHandle, 0xAFC1);
        wr8(kLoopAFading, c.fading);
        wrf(kLoopAVolume, c.volume);
        f_->loop_volume.calls.clear();
        f_->stop.calls.clear();
        frame();
        EXPECT_FLOAT_EQ(rdf(kLoopAVolume), c.after) << c.volume;
        EXPECT_EQ(f_->stop.calls.size(), c.stops ? 1u : 0u) << c.volume;
        EXPECT_EQ(rd32(kLoopAHandle), c.stops ? 0u : 0xAFC1u);
        if (!c.stops) { EXPECT_EQ(f_->loop_volume.calls.back().args, (std::vector<uint32_t>{0xAFC1, bits(c.after)})); }
    }
    // The bounds exactly, over a frame of 0.125 s (steps 0.5 in, 1.0 out).
    struct Edge {
        uint8_t fading;
        float volume, after;
        bool stops;
    };
    // The upper bound is kept when met exactly (0.625 + 0.5 = 1.125), but meeting the lower one
    // already stops the loop (0.875 - 1.0 = -0.125). These numbers are exact in binary, so plain
    // equality holds.
    for (const Edge e : {Edge{0, 0.625f, kU, false}, Edge{0, 0.6875f, 1.0f, false}, Edge{1, 0.875f, kZ, true},
                         Edge{1, 0.9375f, -0.0625f, false}}) {
        wrf(0x4B8BA0, 0.125f);
        wr32(kLoopAHandle, 0xAFC1);
        wr8(kLoopAFading, e.fading);
        wrf(kLoopAVolume, e.volume);
        f_->stop.calls.clear();
        frame();
        EXPECT_EQ(rdf(kLoopAVolume), e.after) << e.volume;
        EXPECT_EQ(f_->stop.calls.size(), e.stops ? 1u : 0u) << e.volume;
    }
    wrf(0x4B8BA0, 0.1f);
    // Loop B moves to the player first, then fades with its own rates.
    const uint32_t player = heap(0x100);
    for (uint32_t k = 0; k < 4; k++) wrf(player + 0xF0 + 4 * k, 20.0f + static_cast<float>(k));
    wr32(0x43B15C, player);
    // With loop A off, the last volume call must come from loop B.
    wr32(kLoopAHandle, 0);
    wr32(kLoopBHandle, 0xBFC2);
    wr8(kLoopBFading, 0);
    wrf(kLoopBVolume, 0.25f);
    frame();
    EXPECT_EQ(f_->loop_move.calls.back().args,
              (std::vector<uint32_t>{0xBFC2, bits(20.0f), bits(21.0f), bits(22.0f), bits(23.0f)}));
    EXPECT_FLOAT_EQ(rdf(kLoopBVolume), static_cast<float>(0.25 + 0.1 * 2.0));
    EXPECT_LT(f_->loop_move.calls.back().seq, f_->loop_volume.calls.back().seq);
    // Without a player the point keeps its value.
    wr32(0x43B15C, 0);
    // The old player object is changed as well, so a read through a remembered pointer would show
    // up as 99.
    wrf(player + 0xF0, 99.0f);
    frame();
    EXPECT_EQ(rdf(kReferencePoint), 20.0f);
}

TEST_F(SoundFrame, ListenerFromTheCameraThenTheEmitters) {
    engine_factor = 0.5;
    wrf(kEffectsTarget, 0.5f);
    // Without a camera: the defaults, the globals kept.
    wrf(kListenerPoint, 7.0f);
    frame();
    EXPECT_EQ(std::vector<float>(heard_position, heard_position + 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(heard_facing, heard_facing + 4), (std::vector<float>{0, -1, 0, 1}));
    EXPECT_EQ(rdf(kListenerPoint), 7.0f);
    // The reference point goes in by address as the third argument, with or without a camera.
    EXPECT_EQ(f_->listener.calls[0].arg(2), kReferencePoint);
    // With one: point B, facing A - the last position with z 0, normalised.
    const uint32_t camera = heap(0x60);
    for (uint32_t k = 0; k < 4; k++) {
        wrf(camera + 0x40 + 4 * k, 10.0f + static_cast<float>(k));
        wrf(camera + 0x50 + 4 * k, 1.0f + static_cast<float>(k));
    }
    wr32(0x43B164, camera);
    // The previous position is 2 in all four parts, so the facing is 10 - 2 = 8, 11 - 2 = 9, z
    // forced to 0, and 13 - 2 = 11. Subtracting the new position instead would give 9 for x.
    for (uint32_t k = 0; k < 4; k++) wrf(kListenerPoint + 4 * k, 2.0f);
    wr32(kEmitterCount, 2);
    frame();
    EXPECT_EQ(std::vector<float>(heard_position, heard_position + 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<float>(heard_facing, heard_facing + 4), (std::vector<float>{8, 9, 0, 11}));
    // The new position is stored for the next frame, after the old one has served for the facing.
    EXPECT_EQ(rdf(kListenerPoint + 8), 3.0f);
    EXPECT_EQ(rdf(0x1B13BC + 4), 9.0f);
    ASSERT_EQ(f_->emitter.calls.size(), 2u);
    EXPECT_EQ(f_->emitter.calls[0].ecx, kEmitters);
    // Emitters lie 40 bytes apart and run in order up to the count.
    EXPECT_EQ(f_->emitter.calls[1].ecx, kEmitters + 40);
    // The new listener must be set before the engine steps, and the emitters follow the step. The
    // first frame ran no emitter, so entry 0 belongs to this frame.
    EXPECT_LT(f_->listener.calls.back().seq, f_->engine_step.calls.back().seq);
    EXPECT_LT(f_->engine_step.calls.back().seq, f_->emitter.calls[0].seq);
    EXPECT_LT(f_->normalise.calls.back().seq, f_->listener.calls.back().seq);
}

}  // namespace

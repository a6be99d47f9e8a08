// The emitter step: the handler slots in order with their arguments and
// registers, the duration, removals, the frame animation (with a period that
// gives no usable frame), the fade on stop, the end of a stopped emitter, the
// box grown by the margin and a handler the dispatch cannot resolve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "effect_builder.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using E = fx::EffectEmitter;
using P = fx::EffectParticle;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

// Runs one emitter's per-frame step in guest code and checks what it leaves in guest memory and
// what its handlers saw. Each test shapes the emitter, its params and its particle list, sets
// answers on the faked handlers, then calls run(). The expected order is: time advances and the
// box resets, a due duration ends spawning, the spawn and update slots run, each particle ages and
// meets its handler, survivors animate, and last comes the check for an emitter that has finished.
// The emitter, params and pool persist between runs within a test, so looping cases reset what
// they depend on.
constexpr uint32_t kBlendScale = 0x170458, kFadeSpeed = 0x170580;
constexpr uint16_t kSpawn = 2001, kUpdate1 = 2002, kUpdate2 = 2003, kParticle = 3000;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Emitter states used throughout: 0 set up, 1 spawning, 2 stopping, 3 finished. SetUp leaves the
// emitter spawning, with spawn and particle handlers but no update records.
class EmitterStep : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        build_free_pool();
        factory.emplace(heap(16));
        // The planted zero is 0.125 rather than 0, so a comparison against the image's constant
        // gives a different result from one against a literal zero. The blend scale of 200 turns a
        // half-way frame fraction into the byte 100.
        ImagePlanter().roles().f32(kBlendScale, 200.0f).f32(kFadeSpeed, 2.5f);  // the fade floor at 0.125
        e = heap(E::kBytes);
        // A guard before the params and after their frame table.
        const uint32_t block = heap(0x100);
        // The fill must come before the params are cleared and the frame table is written, since
        // both lie inside this block.
        for (uint32_t i = 0; i < 0x100; i += 4) wr32(block + i, 0xEEEEEEEE);
        params = block + 0x40;
        for (uint32_t i = 0; i < 0x40; i++) wr8(params + i, 0);
        // Entry k holds 0x50 + k, so a texture byte read back from a particle tells which frame
        // index was chosen.
        for (uint32_t k = 0; k < 8; k++) wr32(EmitterParams::frame(params, k), 0x50 + k);
        wrf(params + EmitterParams::kPeriod, 2.0f);
        wr32(e + E::kParams, params);
        wr32(e + E::kSpawnRecord, record(kSpawn));
        wr32(e + E::kParticleRecord, record(kParticle));
        wr8(e + E::kState, 1);
    }

    // Builds a handler record whose id and routine both belong to the fake, so a call made through
    // it lands in the factory's handler for that id.
    uint32_t record(uint16_t id) {
        const uint32_t r = heap(16);
        wr16(r, id);
        wr32(r + EffectHandlerRecord::kRoutine, factory->code(id));
        return r;
    }
    FakeFactory::HandlerFake& handler(uint16_t id) { return factory->handler(id); }

    // n particles from the pool at the head of the emitter's list, in list order.
    std::vector<uint32_t> give(uint32_t n, float age = 0.0f) {
        // The particles come from the pool that SetUp built, so the in-use counter and free list
        // can be compared after removals. Alpha starts at 1 so that a fade has a known starting
        // value.
        const std::vector<uint32_t> list = hand_particles(e, n);
        for (uint32_t q : list) {
            wrf(q + P::kAge, age);
            wrf(q + P::kAlpha, 1.0f);
        }
        return list;
    }

    void run(float dt = 0.25f) {
        // The step takes the emitter in ecx and dt as its one stack argument, which it must pop
        // itself (4 bytes).
        GuestCall(0x0003ACD0).ecx(e).args({vavodo_bits(dt)}).pops(4).run();
    }

    std::optional<FakeFactory> factory;
    uint32_t e = 0, params = 0;
};

TEST_F(EmitterStep, CallsTheSlotsInOrderWithTheirArguments) {
    wr32(e + E::kUpdate1Record, record(kUpdate1));
    wr32(e + E::kUpdate2Record, record(kUpdate2));
    // Three frames make animation active, so the zero frame texture seen inside the handler proves
    // that animation runs after the particle slot.
    wr32(params + EmitterParams::kFrameFlags, 3);
    const std::vector<uint32_t> list = give(2, 1.0f);
    wrf(e + E::kTime, 1.5f);
    wr32(stat_word(stats::kEmitterSteps), 41);
    std::vector<float> ages_seen;
    handler(kParticle).answer = [&](const FakeFactory::HandlerCall& c) {
        ages_seen.push_back(rdf(c.third + P::kAge));
        EXPECT_EQ(rd8(c.third + P::kFrameTexture), 0);  // not yet animated
        // The nonzero second byte shows that a particle is judged by al alone, not by the whole of
        // eax.
        return 0x100u;  // al 0: kept
    };
    // The step uses ebx and esi itself, as the handler's register checks show, so these marker
    // values must be restored when it returns.
    g_ebx = 0x0B0B0B0B;
    g_esi = 0x05050505;
    run(0.25f);
    EXPECT_EQ(g_ebx, 0x0B0B0B0Bu);
    EXPECT_EQ(g_esi, 0x05050505u);
    EXPECT_EQ(rd32(stat_word(stats::kEmitterSteps)), 42u);
    EXPECT_EQ(rdf(e + E::kTime), 1.75f);
    const std::vector<uint32_t> order = call_order({&handler(kSpawn).fn, &handler(kUpdate1).fn,
                                                    &handler(kUpdate2).fn, &handler(kParticle).fn});
    // One spawn call, one call for each update slot and one for each of the two particles.
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[0], handler(kSpawn).fn.address());
    const auto& s = handler(kSpawn).calls.at(0);
    EXPECT_EQ(s.emitter, e);
    EXPECT_EQ(s.record, rd32(e + E::kSpawnRecord));
    EXPECT_EQ(s.third, vavodo_bits(0.25f));
    EXPECT_EQ(handler(kUpdate1).calls.at(0).record, rd32(e + E::kUpdate1Record));
    EXPECT_EQ(handler(kUpdate2).calls.at(0).record, rd32(e + E::kUpdate2Record));
    EXPECT_LT(handler(kUpdate1).calls[0].ra, handler(kUpdate2).calls[0].ra + 1);
    const auto& pc = handler(kParticle).calls;
    ASSERT_EQ(pc.size(), 2u);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(pc[i].emitter, e);
        EXPECT_EQ(pc[i].record, rd32(e + E::kParticleRecord));
        EXPECT_EQ(pc[i].third, list[i]);  // from the head
        EXPECT_EQ(pc[i].esi, list[i]);
        EXPECT_EQ(pc[i].ebx, 3u);
    }
    // 1.0 + 0.25: the age has already advanced when the particle handler sees it.
    EXPECT_EQ(ages_seen, (std::vector<float>{1.25f, 1.25f}));
    EXPECT_EQ(rd16(e + E::kParticleCount), 2);
}

TEST_F(EmitterStep, TheDurationEndsSpawningBeforeTheSpawnSlot) {
    const struct {
        const char* name;
        uint8_t state;
        uint32_t flags;
        float duration, time;
        bool ends;
    } cases[] = {
        {"duration 0", 1, 0x3000, 0.0f, 0.0f, true},
        {"at the time", 1, 0x3000, 1.25f, 1.0f, true},
        {"just after", 1, 0x3000, 1.2500001f, 1.0f, false},
        {"stop mode 3 with other bits", 1, 0x30FF, 1.0f, 1.0f, true},
        {"stop mode 2", 1, 0x2000, 0.0f, 1.0f, false},
        {"stop mode 1", 1, 0x1000, 0.0f, 1.0f, false},
        {"stop mode 7", 1, 0x7000, 0.0f, 1.0f, false},
        {"stop mode 11", 1, 0xB000, 0.0f, 1.0f, false},
        {"set up, not spawning", 0, 0x3000, 0.0f, 1.0f, false},
        {"stopping already", 2, 0x3000, 0.0f, 1.0f, false},
        {"duration NaN", 1, 0x3000, kNaN, 1.0f, false},
        {"time NaN", 1, 0x3000, 0.0f, kNaN, false},
    };
    // Spawning ends when the state is 1, the four bits 0xF000 of the flags equal 3, and the
    // advanced time is at least the duration. With time 1.0 and dt 0.25, a duration of 1.25 ends
    // it and the next float up does not. Modes 7 and 11 share the low bits of 3, so a narrower
    // mask would fail here. A NaN on either side leaves the emitter spawning.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(e + E::kState, c.state);
        wr8(e + E::kSpawningOff, 0);
        wr32(params + EmitterParams::kFlags, c.flags);
        wrf(params + EmitterParams::kStopParam, c.duration);
        wrf(e + E::kTime, c.time);
        // 9 is neither a valid flag nor a state used here, so the checks also fail if the spawn
        // handler is not called.
        uint8_t off_seen = 9, state_seen = 9;
        handler(kSpawn).answer = [&](const FakeFactory::HandlerCall&) {
            off_seen = rd8(e + E::kSpawningOff);
            state_seen = rd8(e + E::kState);
            return 0u;
        };
        give(1);  // the list stays, so a stopping emitter does not finish
        run(0.25f);
        EXPECT_EQ(off_seen, c.ends ? 1 : 0);
        // The handler already sees state 2, so the end of spawning takes effect before the slot,
        // yet the slot is still called.
        EXPECT_EQ(state_seen, c.ends ? 2 : c.state);
    }
}

TEST_F(EmitterStep, RemovesWhatTheParticleSlotRejects) {
    wr32(params + EmitterParams::kFlags, 0x10);  // draw kind 0, a blend mode
    const std::vector<uint32_t> list = give(4);
    // Removing the head has to move the emitter's first-particle pointer, while removing an inner
    // particle has to relink its predecessor; both paths are taken in one walk.
    const std::vector<uint32_t> reject = {list[0], list[2]};  // the head and an inner one
    handler(kParticle).answer = [&](const FakeFactory::HandlerCall& c) {
        for (uint32_t q : reject)
            if (c.third == q) return 0xFFFFFF01u;
        return 0xFFFFFF00u;  // only the low byte counts
    };
    const uint32_t in_use = rd32(stat_word(stats::kInUse));
    run();
    EXPECT_EQ(emitter_list(e), (std::vector<uint32_t>{list[1], list[3]}));
    EXPECT_EQ(rd16(e + E::kParticleCount), 2);
    EXPECT_EQ(rd32(stat_word(stats::kInUse)), in_use - 2);
    const std::vector<uint32_t> free = free_list(2);
    // Particles go back on the front of the free list, so the one removed last, list[2], comes
    // first.
    EXPECT_EQ(free, (std::vector<uint32_t>{list[2], list[0]}));

    // Rejecting all empties the list.
    handler(kParticle).answer = [](const FakeFactory::HandlerCall&) { return 1u; };
    run();
    EXPECT_EQ(rd32(e + E::kFirstParticle), 0u);
    EXPECT_EQ(rd16(e + E::kParticleCount), 0);
    // Two particles came back in the first run and two in this one, so the pool is whole again.
    EXPECT_EQ(free_list().size(), kParticleCount);
}

TEST_F(EmitterStep, AnimatesTheFramesOfTheSurvivors) {
    const struct {
        const char* name;
        uint32_t frame_flags;
        float period;
        float age;  // after the step's dt of 0.25
        uint8_t start;
        uint8_t frame, next, blend;
    } cases[] = {
        {"n 4 at 1.25 periods", 4, 2.0f, 2.5f, 0, 0x51, 0x52, 0},
        {"n 4 at 1.375 periods", 4, 2.0f, 2.75f, 0, 0x51, 0x52, 100},  // f 5.5: 0.5 x 200
        {"stop at the last frame at 2 periods", 0x204, 2.0f, 4.0f, 0, 0x53, 0x53, 0},
        {"the last frame's next wraps", 4, 2.0f, 1.5f, 0, 0x53, 0x50, 0},
        {"random start", 0x404, 2.0f, 0.5f, 2, 0x53, 0x50, 0},
        {"random start ignored without its bit", 0x004, 2.0f, 0.5f, 2, 0x51, 0x52, 0},
        {"n 2", 2, 1.0f, 0.75f, 0, 0x51, 0x50, 100},
        {"n 255, the byte is the count", 0xEFF, 255.0f, 7.25f, 0, 0x57, 0x58, 50},
    };
    params = heap(0x30 + 4 * 256);  // room for 255 frames
    wr32(e + E::kParams, params);
    for (uint32_t k = 0; k < 256; k++) wr32(EmitterParams::frame(params, k), 0x50 + k);
    // The frame position is age / period x count, plus the start frame when bit 0x400 is set,
    // wrapped by the count. Age 2.75 over period 2 with 4 frames gives 5.5: frame 1, next 2, blend
    // 0.5 x 200 = 100. With bit 0x200 the position stops at the last frame, which is then its own
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pool and the emitter's list are reset together; rebuilding the pool alone would
        // leave the emitter holding particles that are also on the free list.
        build_free_pool();
        wr32(e + E::kFirstParticle, 0);
        wr16(e + E::kParticleCount, 0);
        wr32(params + EmitterParams::kFrameFlags, c.frame_flags);
        wrf(params + EmitterParams::kPeriod, c.period);
        // The step adds its dt before it animates, so the particle starts 0.25 younger than the
        // age in the table.
        const uint32_t q = give(1, c.age - 0.25f)[0];
        wr8(q + P::kStartFrame, c.start);
        run(0.25f);
        EXPECT_EQ(rd8(q + P::kFrameTexture), c.frame);
        EXPECT_EQ(rd8(q + P::kNextFrameTexture), c.next);
        EXPECT_EQ(rd8(q + P::kFrameBlend), c.blend);
    }
}

TEST_F(EmitterStep, OneFrameOrTheNoAnimationBitNeverAnimates) {
    // Counts of 1 and 0, then four frames with the no-animation bit 0x100, then a zero count with
    // all three flag bits set.
    for (uint32_t flags : {0x001u, 0x000u, 0x104u, 0x7FFu & ~0x0FFu}) {
        SCOPED_TRACE(flags);
        wr32(params + EmitterParams::kFrameFlags, flags);
        const uint32_t q = give(1, 2.25f)[0];
        // Markers that no frame in the table would produce, so any write by the animation shows.
        wr8(q + P::kFrameTexture, 0x77);
        wr8(q + P::kNextFrameTexture, 0x78);
        wr8(q + P::kFrameBlend, 0x79);
        run();
        EXPECT_EQ(rd8(q + P::kFrameTexture), 0x77);
        EXPECT_EQ(rd8(q + P::kNextFrameTexture), 0x78);
        EXPECT_EQ(rd8(q + P::kFrameBlend), 0x79);
    }
}

TEST_F(EmitterStep, APeriodThatGivesNoUsableFrameShowsFrameZero) {
    const struct {
        const char* name;
        float period, age;
    } cases[] = {
        {"period 0", 0.0f, 1.0f},
        {"period NaN", kNaN, 1.0f},
        {"period -0", -0.0f, 1.0f},
        {"age NaN", 2.0f, kNaN},
        {"period so small the frame index wraps", 1e-9f, 0.75f},  // f = 3e9
    };
    // A zero period makes the position infinite and a NaN stays NaN, while 0.75 / 1e-9 x 4 is
    // about 3e9, beyond a signed 32-bit integer. Each must fall back to frame 0 with next frame 1
    // and no blend, instead of indexing the table with a meaningless value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build_free_pool();
        wr32(e + E::kFirstParticle, 0);
        wr16(e + E::kParticleCount, 0);
        wr32(params + EmitterParams::kFrameFlags, 0x404);  // random start: it does not move frame 0
        wrf(params + EmitterParams::kPeriod, c.period);
        const uint32_t q = give(1, c.age - 0.25f)[0];
        wr8(q + P::kStartFrame, 2);
        wr8(q + P::kFrameBlend, 0x79);
        run(0.25f);
        EXPECT_EQ(rd8(q + P::kFrameTexture), 0x50);
        EXPECT_EQ(rd8(q + P::kNextFrameTexture), 0x51);
        EXPECT_EQ(rd8(q + P::kFrameBlend), 0);
        // The guard word just below the params must be untouched.
        EXPECT_EQ(rd32(params - 4), 0xEEEEEEEEu);
    }
}

TEST_F(EmitterStep, FadesTheParticlesOfAStoppingEmitter) {
    wr8(e + E::kState, 2);
    // Bit 0x40000 asks for the fade once the emitter is stopping; the loop further down tries its
    // neighbouring bits and the spawning state.
    wr32(params + EmitterParams::kFlags, 0x40001);
    const std::vector<uint32_t> list = give(4);
    // dt 0.25 x 2.5: 0.625 off each alpha; the floor at 0.125.
    wrf(list[0] + P::kAlpha, 1.0f);    // 0.375 stays
    wrf(list[1] + P::kAlpha, 0.75f);   // 0.125: at the floor, removed
    wrf(list[2] + P::kAlpha, 0.755f);  // just above, stays
    wrf(list[3] + P::kAlpha, kNaN);    // not a number: stays
    run(0.25f);
    EXPECT_EQ(emitter_list(e), (std::vector<uint32_t>{list[0], list[2], list[3]}));
    EXPECT_EQ(rd16(e + E::kParticleCount), 3);
    EXPECT_EQ(rdf(list[0] + P::kAlpha), 0.375f);
    // The subtraction is done in wider precision and rounded once when stored, so the expected
    // value is computed the same way.
    EXPECT_EQ(rdf(list[2] + P::kAlpha), static_cast<float>(static_cast<double>(0.755f) - 0.625));
    EXPECT_TRUE(std::isnan(rdf(list[3] + P::kAlpha)));
    EXPECT_EQ(rd8(e + E::kState), 2);

    // Without the bit, or while spawning, no fade.
    for (const auto& [state, flags] : {std::pair<uint8_t, uint32_t>{2, 0x80001}, {2, 0x20001}, {1, 0x40001}}) {
        wr8(e + E::kState, state);
        wr32(params + EmitterParams::kFlags, flags);
        run(0.25f);
        // A fade that ran by mistake would take 0.375 down to -0.25, below the floor, and remove
        // the particle.
        EXPECT_EQ(rdf(list[0] + P::kAlpha), 0.375f);
    }
}

TEST_F(EmitterStep, AStoppingEmitterWithoutParticlesFinishes) {
    // An empty list finishes a stopping emitter whether or not it fades.
    for (uint32_t flags : {0x0u, 0x40000u}) {
        wr8(e + E::kState, 2);
        wr32(params + EmitterParams::kFlags, flags);
        run();
        EXPECT_EQ(rd8(e + E::kState), 3);
    }
    // The fade takes the last particle: finished in the same step.
    wr8(e + E::kState, 2);
    wr32(params + EmitterParams::kFlags, 0x40000);
    const uint32_t q = give(1)[0];
    // 0.5 - 0.625 is below the floor, so the particle goes; the check for an empty list must
    // therefore come after the particle walk.
    wrf(q + P::kAlpha, 0.5f);
    run();
    EXPECT_EQ(rd8(e + E::kState), 3);
    // A spawning emitter without particles goes on.
    wr8(e + E::kState, 1);
    run();
    EXPECT_EQ(rd8(e + E::kState), 1);
}

TEST_F(EmitterStep, GrowsTheHandlersBoxByTheMargin) {
    wrf(e + E::kBoundsMargin, 9.0f);  // reset before the handlers run
    wrf(e + E::kBoundsMin, -100.0f);
    handler(kSpawn).answer = [&](const FakeFactory::HandlerCall&) {
        // The box starts inside out, with the minimum at the largest float and the maximum at the
        // most negative one, so the first point a handler merges in replaces both.
        EXPECT_EQ(rd32(e + E::kBoundsMin), 0x7F7FFFFFu);
        EXPECT_EQ(rd32(e + E::kBoundsMax + 8), 0xFF7FFFFFu);
        EXPECT_EQ(rd32(e + E::kBoundsMargin), 0u);
        const float lo[3] = {1, 2, 3}, hi[3] = {4, 5, 6};
        for (uint32_t c = 0; c < 3; c++) {
            wrf(e + E::kBoundsMin + 4 * c, lo[c]);
            wrf(e + E::kBoundsMax + 4 * c, hi[c]);
        }
        // The margin is applied after the handlers return: it is taken off each minimum (1 - 0.5 =
        // 0.5) and added to each maximum (4 + 0.5 = 4.5).
        wrf(e + E::kBoundsMargin, 0.5f);
        return 0u;
    };
    run();
    const float lo[3] = {0.5f, 1.5f, 2.5f}, hi[3] = {4.5f, 5.5f, 6.5f};
    for (uint32_t c = 0; c < 3; c++) {
        EXPECT_EQ(rdf(e + E::kBoundsMin + 4 * c), lo[c]);
        EXPECT_EQ(rdf(e + E::kBoundsMax + 4 * c), hi[c]);
    }
    // Both words must hold 1.0f after the step; the margin does not touch them.
    EXPECT_EQ(rd32(e + 0x6C), 0x3F800000u);
    EXPECT_EQ(rd32(e + 0x7C), 0x3F800000u);
}

TEST_F(EmitterStep, AHandlerTheDispatchCannotResolveIsSkipped) {
    const uint32_t lost = heap(16);
    // The id is one the factory knows, so only the routine address makes this record unresolvable.
    wr16(lost, kUpdate1);
    wr32(lost + EffectHandlerRecord::kRoutine, 0x0016FFF0);  // no routine there
    wr32(e + E::kUpdate1Record, lost);
    give(2);
    // Declared before the step so that the dispatcher's message is expected when it comes.
    ExpectedReport report("[ICALL] Failed to resolve VA 0x0016FFF0");
    run();  // the stack checked as it returns
    EXPECT_EQ(handler(kSpawn).calls.size(), 1u);
    // The slots after the failed one still run, once for each particle given.
    EXPECT_EQ(handler(kParticle).calls.size(), 2u);
}

}  // namespace

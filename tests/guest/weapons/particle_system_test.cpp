// The flocks on the bench: set-up and release of the ten systems and the
// particle pool, creation by selector, a character's particle with its
// random start, the per-frame step (handlers by kind and countdown, the
// rest chance by flock size), the write-back into the character, the
// animation switch and the steering limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "flock_bench.h"
#include "guest/weapons/particle_system.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace particle_system;

// Runs the flock routines against a FlockBench, which supplies the faked callees, the characters
// and the queued random draws, and checks the systems, particles and free list in guest memory. A
// test calls set_up() first, makes a system, adds particles to it and then steps, releases or
// calls one routine directly. Handles count from 1 and 0 means none, so handle h stands for
// system_at(h - 1). Particles move between the free list and the system lists, so the counts of
// those lists show what a call took or gave back. Random fractions are used in the order queued,
// so a test must queue them in the order the guest code draws.
const float kMin[4] = {10.0f, -40.0f, 2.0f, 1.0f};
// The box differs on each axis, has a negative range on y and carries 1 in both w words, so a
// mixed-up axis or a lost word shows.
const float kMax[4] = {20.0f, -20.0f, 6.0f, 1.0f};

class Flocks : public GuestCodeTest {
protected:
    // The bench comes after the base set-up, and its allocator is the fixture's heap.
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_.emplace([this](uint32_t n) { return heap(n); });
    }
    FlockBench& bench() { return *bench_; }
    static void set_up() { GuestCall(0x00089BF0).pops(0).run(); }
    static void step(uint32_t elapsed) { GuestCall(0x0008C340).args({elapsed}).pops(0).run(); }
    // The countdown is a signed 16-bit word: -1 marks a particle that is not resting, and an
    // unsigned read would give 65535.
    static int16_t countdown(uint32_t p) { return static_cast<int16_t>(rd16(p + particle::kCountdown)); }
    std::optional<FlockBench> bench_;
};

TEST_F(Flocks, SetUpFreesEverySystemAndListsThePoolInAddressOrder) {
    for (uint32_t k = 0; k < kSystemCount; k++) {
        // Kinds, lists and links are filled with junk first, so that zeros found afterwards are
        // the work of the set-up and not of fresh memory.
        wr8(system_at(k) + kKind, 2);
        for (uint32_t i = 0; i < 12; i += 4) wr32(system_at(k) + kList + i, 0x5A5A5A5A);
    }
    for (uint32_t i = 0; i < 12; i += 4) wr32(kFreeList + i, 0x5A5A5A5A);
    // The word at +4 is the link to the next particle.
    for (uint32_t k = 0; k < kPoolCount; k++) wr32(particle_at(k) + 4, 0x5A5A5A5A);
    set_up();
    for (uint32_t k = 0; k < kSystemCount; k++) {
        EXPECT_EQ(rd8(system_at(k) + kKind), 0u) << k;
        for (uint32_t i = 0; i < 12; i += 4) EXPECT_EQ(rd32(system_at(k) + kList + i), 0u) << k;
    }
    // A list is three words: the count, the head and the tail.
    ASSERT_EQ(rd32(kFreeList), 40u);
    const std::vector<uint32_t> free = FlockBench::particles(kFreeList);
    ASSERT_EQ(free.size(), 40u);
    // The order matters to later tests, which expect the first particle added to be
    // particle_at(0).
    for (uint32_t k = 0; k < kPoolCount; k++) EXPECT_EQ(free[k], particle_at(k)) << k;
    EXPECT_EQ(rd32(kFreeList + 8), particle_at(39));
}

TEST_F(Flocks, CreationBySelectorTakesTheLowestFreeSystem) {
    set_up();
    struct Case {
        uint32_t selector;
        uint32_t handle;  // 0: nothing taken
        uint8_t kind;
    };
    // Selectors 0 and 1 give kinds 1 and 2, and anything else is refused with handle 0. The last
    // case gets handle 3, so the two refusals before it used up no slot.
    const Case cases[] = {{0, 1, 1}, {1, 2, 2}, {2, 0, 0}, {0xFFFFFFFF, 0, 0}, {1, 3, 2}};
    for (const Case& c : cases) {
        // The slot expected next gets a stale word, so the zero read back proves that creation
        // cleared it.
        wr16(system_at(c.handle ? c.handle - 1 : 0) + kCleared32, 0x7777);
        const uint32_t h = bench().make_system(c.selector, kMin, kMax);
        EXPECT_EQ(h, c.handle) << c.selector;
        if (h == 0) continue;
        const uint32_t s = system_at(h - 1);
        EXPECT_EQ(rd8(s + kKind), c.kind);
        EXPECT_EQ(rd16(s + kCleared32), 0u);
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(rdf(s + kBoxMin + 4 * i), kMin[i]);
            EXPECT_EQ(rdf(s + kBoxMax + 4 * i), kMax[i]);
        }
        EXPECT_EQ(rd32(s + kList), 0u);
    }
    EXPECT_EQ(rd8(system_at(3) + kKind), 0u) << "a refused selector takes nothing";
}

TEST_F(Flocks, AnEleventhSystemIsRefused) {
    set_up();
    for (uint32_t k = 1; k <= 10; k++) EXPECT_EQ(bench().make_system(k % 2, kMin, kMax), k);
    EXPECT_EQ(bench().make_system(0, kMin, kMax), 0u);
    // The kind byte alone marks a slot as free: clearing it at index 6 makes handle 7 available
    // again.
    wr8(system_at(6) + kKind, 0);
    EXPECT_EQ(bench().make_system(1, kMin, kMax), 7u) << "a freed slot is taken again";
}

TEST_F(Flocks, ANewParticleStartsActiveAtRest) {
    set_up();
    const uint32_t h = bench().make_system(0, kMin, kMax);
    // Draws: the timer, then x, y, z.
    bench().fractions({0.5, 0.25, 0.75, 0.0});
    const uint32_t c = bench().character();
    // A stale value shows that adding the particle writes this word, which must read 2 at the end.
    wr32(c + 0x460, 0x99);
    GuestCall(0x00089D50).args({h, c}).pops(0).run();
    const uint32_t p = particle_at(0);
    ASSERT_EQ(FlockBench::particles(system_at(0) + kList), std::vector<uint32_t>{p});
    EXPECT_EQ(rd32(kFreeList), 39u);
    // Particles leave the free list at its head, so the second one is now in front.
    EXPECT_EQ(FlockBench::particles(kFreeList).front(), particle_at(1));
    EXPECT_EQ(rd32(p + particle::kCharacter), c);
    EXPECT_EQ(rd32(p + particle::kMode), 0u);
    EXPECT_EQ(countdown(p), -1);
    EXPECT_EQ(static_cast<int16_t>(rd16(p + particle::kTimer)), 168);  // 96 * (1.25 + 0.5)
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rdf(p + particle::kVelocity + 4 * i), 0.0f) << i;
    EXPECT_EQ(rdf(p + particle::kVelocity + 12), 1.0f);
    EXPECT_EQ(rdf(p + particle::kHeading), 0.0f);
    // min * r + max * (One - r)
    EXPECT_EQ(rdf(p + particle::kPosition), 10.0f * 0.25f + 20.0f * 1.0f);
    EXPECT_EQ(rdf(p + particle::kPosition + 4), -40.0f * 0.75f + -20.0f * 0.5f);
    EXPECT_EQ(rdf(p + particle::kPosition + 8), 6.0f * 1.25f);
    // The count is exact because one draw more or less would shift the values of all later ones.
    EXPECT_EQ(bench().draws(), 4u);
    ASSERT_EQ(bench().set_position().count(), 1u);
    const FakeCall& at = bench().set_position().calls[0];
    EXPECT_EQ(at.ecx, c);
    // The position goes over as the raw words at +12, +16 and +20 of the particle.
    EXPECT_EQ(at.args, (std::vector<uint32_t>{rd32(p + 12), rd32(p + 16), rd32(p + 20)}));
    ASSERT_EQ(bench().heading().count(), 1u);
    EXPECT_EQ(bench().heading().calls[0].arg(0), 0u);
    ASSERT_EQ(bench().track().count(), 1u);
    EXPECT_EQ(bench().track().calls[0].arg(0), c + 0xF0);
    EXPECT_EQ(rd32(c + 0x460), 2u) << "the stance for a zero flag";
}

TEST_F(Flocks, AddingNeedsASystemAndAFreeParticle) {
    set_up();
    // With all ten systems live, handles 0 and 11 can fail only for being out of range, while 1
    // and 10 are the two ends that work.
    for (uint32_t k = 1; k <= 10; k++) bench().make_system(0, kMin, kMax);
    struct Case {
        uint32_t handle;
        bool added;
    };
    const Case cases[] = {{0, false}, {11, false}, {10, true}, {1, true}};
    for (const Case& c : cases) {
        const uint32_t before = rd32(kFreeList);
        testing::internal::CaptureStderr();
        GuestCall(0x00089D50).args({c.handle, bench().character()}).pops(0).run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rd32(kFreeList), c.added ? before - 1 : before) << c.handle;
        if (c.handle == 0) {
            EXPECT_NE(log.find("[FLOCK] no system for handle 0"), std::string::npos) << log;  // logged once
        }
        if (c.added) {
            EXPECT_EQ(rd32(system_at(c.handle - 1) + kList), 1u);
        }
    }
    while (rd32(kFreeList) != 0) bench().add(2);
    // Two particles went to handles 10 and 1, so 40 - 2 = 38 are left for handle 2.
    EXPECT_EQ(rd32(system_at(1) + kList), 38u);
    const size_t placed = bench().set_position().count();
    GuestCall(0x00089D50).args({2, bench().character()}).pops(0).run();
    EXPECT_EQ(rd32(system_at(1) + kList), 38u) << "no free particle, no particle";
    // With no free particle the routine stops before it places the character.
    EXPECT_EQ(bench().set_position().count(), placed);
}

TEST_F(Flocks, TheStepRunsTheHandlerOfKindAndCountdown) {
    struct Case {
        uint32_t selector;
        int16_t countdown;
        bool resting;
    };
    // A countdown above zero runs the resting handler; 0 and -1 run the active one.
    const Case cases[] = {{0, 0, false}, {0, 1, true}, {0, -1, false}, {1, 0, false}, {1, 300, true}};
    for (const Case& c : cases) {
        // Each case gets a new bench, so the call counts below start from zero.
        bench_.reset();
        bench_.emplace([this](uint32_t n) { return heap(n); });
        set_up();
        const uint32_t h = bench().make_system(c.selector, kMin, kMax);
        const uint32_t p = bench().add(h);
        wr16(p + particle::kCountdown, static_cast<uint16_t>(c.countdown));
        // The draw lies above the rest chance of both kinds, so an active particle stays active.
        bench().fractions({0.99});  // no rest
        step(40);
        const int kind = static_cast<int>(c.selector) + 1;
        FakeFn& ran = c.resting ? bench().resting(kind) : bench().active(kind);
        FakeFn& idle = c.resting ? bench().active(kind) : bench().resting(kind);
        ASSERT_EQ(ran.count(), 1u) << c.countdown;
        EXPECT_EQ(idle.count(), 0u);
        // 3 - kind is the other kind, as the kinds are 1 and 2.
        EXPECT_EQ(bench().active(3 - kind).count() + bench().resting(3 - kind).count(), 0u);
        // The elapsed time goes in as the integer 40 and reaches the handler as a float.
        EXPECT_EQ(ran.calls[0].args, (std::vector<uint32_t>{FlockBench::bits(40.0f), p, system_at(h - 1)}));
        // The countdown is not held at zero: 300 - 40 = 260, but 1 - 40 = -39.
        EXPECT_EQ(countdown(p), c.resting ? c.countdown - 40 : c.countdown);
        EXPECT_EQ(bench().heading().count(), 2u) << "set-up and one write-back";
    }
}

TEST_F(Flocks, ARestingCountdownWrapsAsSixteenBits) {
    set_up();
    const uint32_t p = bench().add(bench().make_system(0, kMin, kMax));
    wr16(p + particle::kCountdown, 5);
    // 5 - 0x10005 is -0x10000, whose low 16 bits are zero. Clamping or a wider subtraction would
    // give another result.
    step(0x10005);
    EXPECT_EQ(countdown(p), 0);
}

TEST_F(Flocks, TheRestChanceIsTheNumeratorOverTheFlockSize) {
    struct Case {
        uint32_t selector, flock;
        double first;  // the chance draw of the first particle
        int16_t rest;  // its countdown after the step, -1 for none
        double span = 0.5;  // the second draw
    };
    // Kind 1: 2000 r + 1000; kind 2: 4000 r + 2000.
    const Case cases[] = {
        {0, 1, 0.374, 2000}, {0, 1, 0.375, -1}, {1, 1, 0.624, 4000}, {1, 1, 0.625, -1},
        {1, 2, 0.3124, 4000}, {1, 2, 0.3126, -1}, {0, 2, 0.1874, 2000}, {0, 2, 0.1876, -1},
        {1, 1, 0.0, 2000, 0.0}, {1, 1, 0.0, 5999, 0.99999}, {0, 1, 0.0, 1000, 0.0}, {0, 1, 0.0, 2999, 0.99999},
    };
    for (const Case& c : cases) {
        bench_.reset();
        bench_.emplace([this](uint32_t n) { return heap(n); });
        set_up();
        const uint32_t h = bench().make_system(c.selector, kMin, kMax);
        const uint32_t p = bench().add(h);
        for (uint32_t n = 1; n < c.flock; n++) bench().add(h);
        bench().fractions({c.first});
        // The span is drawn only once a rest is decided. Queued without a rest, it would serve as
        // the chance draw of the next particle.
        if (c.rest >= 0) bench().fractions({c.span});
        // High draws keep the other particle of a flock of two from resting.
        bench().fractions({0.99, 0.99});
        step(16);
        // A new rest keeps its full length in the step that starts it: 2000 * 0.5 + 1000 stays
        // 2000, not less 16. Fractions are cut off, so 4000 * 0.99999 + 2000 = 5999.96 gives 5999.
        EXPECT_EQ(countdown(p), c.rest) << c.selector << " " << c.flock << " " << c.first;
    }
}

TEST_F(Flocks, TheStepVisitsOnlyLiveSystemsInListOrder) {
    set_up();
    const uint32_t a = bench().make_system(0, kMin, kMax), b = bench().make_system(1, kMin, kMax);
    // The particles are added across the two systems in turn, so the order of adding differs from
    // the order of the walk.
    const uint32_t p1 = bench().add(b), p2 = bench().add(a), p3 = bench().add(b);
    bench().fractions({0.99, 0.99, 0.99});
    // The guest routine at this address just answers 1, so a fake in its place can record the
    // visits without changing the step.
    FakeFn pre(0x00089AC0, 4);
    step(16);
    ASSERT_EQ(pre.count(), 3u);
    // System 0 comes first although its particle was added second. Inside system 1 the particles
    // keep the order in which they were added.
    EXPECT_EQ(pre.calls[0].ecx, p2);
    EXPECT_EQ(pre.calls[0].arg(0), system_at(0) + 0x20);
    EXPECT_EQ(pre.calls[1].ecx, p1);
    EXPECT_EQ(pre.calls[2].ecx, p3);
    EXPECT_EQ(pre.calls[2].arg(0), system_at(1) + 0x20);
    ASSERT_EQ(bench().active(2).count(), 2u);
    EXPECT_EQ(bench().active(2).calls[0].arg(1), p1);
    EXPECT_EQ(bench().active(2).calls[1].arg(1), p3);
    EXPECT_EQ(bench().active(1).count(), 1u);
    // The sequence numbers run across the fakes, so they show that the handler for system 0 ran
    // before those for system 1.
    EXPECT_LT(bench().active(1).calls[0].seq, bench().active(2).calls[0].seq);
}

TEST_F(Flocks, WalksStopAtThePoolSize) {
    set_up();
    const uint32_t h = bench().make_system(0, kMin, kMax);
    while (rd32(kFreeList) != 0) bench().add(h);
    FakeFn pre(0x00089AC0, 4);
    testing::internal::CaptureStderr();
    step(16);
    std::string log = testing::internal::GetCapturedStderr();
    // Exactly 40 particles is a legal full flock, so the limit must let the last one through
    // without a log line.
    EXPECT_EQ(pre.count(), 40u);
    EXPECT_EQ(bench().active(1).count(), 40u);
    EXPECT_EQ(log.find("[FLOCK]"), std::string::npos) << log;
    // A broken list that runs on past the pool: a ring.
    wr32(particle_at(39) + 4, particle_at(0));
    testing::internal::CaptureStderr();
    step(16);
    log = testing::internal::GetCapturedStderr();
    // The second step adds 40 visits and no more: the walk ends at the pool size although the ring
    // has no end.
    EXPECT_EQ(pre.count(), 80u);
    EXPECT_EQ(bench().active(1).count(), 80u);
    EXPECT_NE(log.find("[FLOCK] particle list longer than 40"), std::string::npos) << log;
}

TEST_F(Flocks, TheReleaseTakesAtMostThePool) {
    set_up();
    const uint32_t h = bench().make_system(0, kMin, kMax);
    while (rd32(kFreeList) != 0) bench().add(h);
    testing::internal::CaptureStderr();
    GuestCall(0x00089C60).pops(0).run();
    std::string log = testing::internal::GetCapturedStderr();
    // A full flock goes back whole, again without a complaint.
    EXPECT_EQ(rd32(kFreeList), 40u);
    EXPECT_EQ(log.find("[FLOCK]"), std::string::npos) << log;
    // A count beyond the pool (the ring repeats its nodes).
    set_up();
    bench().make_system(0, kMin, kMax);
    while (rd32(kFreeList) != 0) bench().add(h);
    wr32(particle_at(39) + 4, particle_at(0));
    // The count is set above the pool size too, so neither the links nor the count can end the
    // release in time; the limit of 40 has to.
    wr32(system_at(0) + kList, 45);
    testing::internal::CaptureStderr();
    GuestCall(0x00089C60).pops(0).run();
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[FLOCK] particle list longer than 40"), std::string::npos) << log;
    // The system is freed even when its list was cut short.
    EXPECT_EQ(rd8(system_at(0) + kKind), 0u);
}

TEST_F(Flocks, TheEmptyCallAnswersOne) {
    // The particle comes in ecx and the one stack argument is popped by the callee, hence pops(4).
    GuestCall(0x00089AC0).ecx(particle_at(3)).args({system_at(0) + 0x20}).pops(4).result(Result::Al).run();
    EXPECT_EQ(g_eax & 0xFF, 1u);
}

TEST_F(Flocks, TheWriteBackPlacesAndTurnsTheCharacter) {
    set_up();
    const uint32_t p = bench().add(bench().make_system(0, kMin, kMax));
    const uint32_t c = rd32(p + particle::kCharacter);
    // The values differ in size and sign, so a swapped axis shows. The sign on x is lost in the
    // even power used below.
    const float v[3] = {-1.5f, 2.0f, 0.75f};
    for (uint32_t i = 0; i < 3; i++) wrf(p + particle::kVelocity + 4 * i, v[i]);
    wrf(p + particle::kHeading, 2.5f);
    const GuestCallResult r = GuestCall(0x00089B60).ecx(p).args({0x77}).pops(4).result(Result::Eax).run();
    // The heading call comes last and its eax is passed through as the result.
    EXPECT_EQ(r.eax, 0x00C0FFEEu) << "the heading slot's answer";
    // The first of the two calls came from adding the particle.
    ASSERT_EQ(bench().set_position().count(), 2u);
    EXPECT_EQ(bench().set_position().calls[1].args,
              (std::vector<uint32_t>{rd32(p + 12), rd32(p + 16), rd32(p + 20)}));
    ASSERT_EQ(bench().angle().count(), 1u);
    // sqrt(|vx|^4 + |vy|^4) with the exponent planted at 4.
    const float h = std::sqrt(1.5f * 1.5f * 1.5f * 1.5f + 16.0f);
    EXPECT_EQ(bench().angle().calls[0].args, (std::vector<uint32_t>{FlockBench::bits(0.75f), FlockBench::bits(h)}));
    ASSERT_EQ(bench().set_rotation().count(), 1u);
    EXPECT_EQ(bench().set_rotation().calls[0].ecx, c);
    // The pitch is the angle routine's answer with its sign turned; the other two angles stay 0.
    EXPECT_EQ(bench().set_rotation().calls[0].args, (std::vector<uint32_t>{FlockBench::bits(-FlockBench::kPitch), 0, 0}));
    EXPECT_EQ(bench().heading().calls.back().arg(0), FlockBench::bits(2.5f));
}

TEST_F(Flocks, AnAnimationStartsOnlyWhenTheModeChanges) {
    set_up();
    const uint32_t p = bench().add(bench().make_system(0, kMin, kMax));
    const uint32_t c = rd32(p + particle::kCharacter);
    struct Case {
        uint32_t mode;
        bool starts;
        uint32_t id;
    };
    // The cases build on each other, as each compares its mode with the one stored before. A new
    // particle is in mode 0, so the first starts nothing. Mode 7 gets the same id 33 as mode 0 but
    // still counts as a change.
    const Case cases[] = {{0, false, 0}, {1, true, 0}, {1, false, 0}, {2, true, 2}, {0, true, 33}, {7, true, 33}};
    for (const Case& k : cases) {
        const size_t before = bench().start().count();
        bench().fractions({0.25});
        GuestCall(0x00089AD0).ecx(p).args({k.mode}).pops(4).run();
        // The mode is stored as given, even a value such as 7.
        EXPECT_EQ(rd32(p + particle::kMode), k.mode);
        ASSERT_EQ(bench().start().count(), before + (k.starts ? 1 : 0)) << k.mode;
        if (!k.starts) continue;
        const FakeCall& s = bench().start().calls.back();
        EXPECT_EQ(s.ecx, rd32(c + 0x3D0));
        // speed = base + span * r
        EXPECT_EQ(s.args, (std::vector<uint32_t>{k.id, 3, 0, 0, FlockBench::bits(0.75f + 0.5f * 0.25f), 1, 0}));
        EXPECT_EQ(rd8(c + 0x466), 0u);
    }
}

TEST_F(Flocks, TheSteeringLimitScalesOnlyLongerVectors) {
    struct Case {
        float v[4];
        bool scaled;
    };
    // Limit planted at 5.
    const Case cases[] = {
        {{3.0f, 4.0f, 0.0f, 2.0f}, false},
        {{0.0f, 3.0f, -4.0f, 1.0f}, false},
        {{6.0f, 8.0f, 0.0f, 2.0f}, true},
        {{0.0f, 0.0f, 0.0f, 1.0f}, false},
        {{NAN, 0.0f, 0.0f, 1.0f}, false},
    };
    for (const Case& c : cases) {
        const uint32_t v = heap(16);
        for (uint32_t i = 0; i < 4; i++) wrf(v + 4 * i, c.v[i]);
        const GuestCallResult r = GuestCall(0x00089E00).args({v}).pops(0).result(Result::Al).run();
        // A NaN length fails the compare, so that vector counts as not scaled, just like the zero
        // vector.
        EXPECT_EQ(r.eax & 0xFF, c.scaled ? 1u : 0u) << c.v[0];
        for (uint32_t i = 0; i < 4; i++) {
            // Scaling covers all four words, so w goes from 2 to 1 along with the rest.
            const float want = c.scaled ? c.v[i] * 0.5f : c.v[i];
            // NaN never equals itself, so that word cannot be compared.
            if (std::isnan(want)) continue;
            EXPECT_EQ(rdf(v + 4 * i), want) << i;
        }
    }
}

TEST_F(Flocks, TheReleaseReturnsEveryParticleAndFreesTheSystems) {
    // Both entry addresses must do the same work, so the whole test runs once for each.
    for (uint32_t entry : {0x00089C60u, 0x00089C51u}) {
        bench_.reset();
        bench_.emplace([this](uint32_t n) { return heap(n); });
        set_up();
        const uint32_t a = bench().make_system(0, kMin, kMax), b = bench().make_system(1, kMin, kMax);
        // A third system without particles shows that an empty list is released as well.
        bench().make_system(0, kMin, kMax);
        const uint32_t p1 = bench().add(a), p2 = bench().add(b), p3 = bench().add(b);
        const uint32_t c2 = rd32(p2 + particle::kCharacter);
        GuestCall(entry).pops(0).run();
        for (uint32_t k = 0; k < 3; k++) {
            EXPECT_EQ(rd8(system_at(k) + kKind), 0u) << k;
            EXPECT_EQ(rd32(system_at(k) + kList), 0u) << k;
        }
        const std::vector<uint32_t> free = FlockBench::particles(kFreeList);
        ASSERT_EQ(free.size(), 40u);
        // Particles go back one at a time to the head of the free list, first system first: p1,
        // then p2, then p3. That leaves p3 in front, with the untouched rest of the pool behind
        // p1.
        EXPECT_EQ((std::vector<uint32_t>{free[0], free[1], free[2], free[3]}),
                  (std::vector<uint32_t>{p3, p2, p1, particle_at(3)}));
        EXPECT_EQ(rd32(p2 + particle::kCharacter), c2) << "the characters are not touched";
        // The lowest slot is free again, so the next system gets handle 1.
        EXPECT_EQ(bench().make_system(1, kMin, kMax), 1u);
    }
}

}  // namespace

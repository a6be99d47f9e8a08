// The spawner skeleton through its two count forms (the box spawner and the
// velocity-box spawner): when it spawns at all, the cap, the accumulator,
// the path of one call's particles, local space and a pool that runs dry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "handler_bench.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace handler_test {
namespace VAVODO_TEST_FILE {

class SpawnerSkeleton : public HandlerBench {
protected:
    void run(uint32_t routine, float dt) {
        GuestCall(routine).args({emitter_, record_, vavodo_bits(dt)}).pops(0).result(Result::None).run();
    }
};

struct Spawner {
    const char* name;
    uint32_t address;
    uint32_t draws;  // per particle made
};
const Spawner kSkeletonSpawners[] = {{"box spawner (default count)", 0x00030670, 6},
                                     {"velocity-box spawner (rounded count)", 0x00030CC0, 3}};

constexpr float kNaN = NAN;

// Counts, the cap and the accumulator, as one table over both count forms.
TEST_F(SpawnerSkeleton, CountsCapAndAccumulator) {
    struct Case {
        const char* name;
        uint16_t rate, cap, live;
        uint8_t off;
        float accumulator, dt;
        uint32_t fail_from;
        uint32_t attempts, made;
        float after;  // the accumulator afterwards (NaN: the same as before)
        float tolerance;
    } cases[] = {
        {"rate 0: nothing at all", 0, 50, 0, 0, 0.25f, 1.0f, 0, 0, 0, kNaN, 0},
        {"spawning off (1)", 10, 50, 0, 1, 0.25f, 1.0f, 0, 0, 0, kNaN, 0},
        {"spawning off (0x80): any bit", 10, 50, 0, 0x80, 0.25f, 1.0f, 0, 0, 0, kNaN, 0},
        {"count 3, the remainder kept", 10, 50, 0, 0, 0.0f, 0.35f, 0, 3, 3, 0.05f, 1e-6f},
        {"count + live equal to the cap: no cap", 10, 5, 2, 0, 0.0f, 0.35f, 0, 3, 3, 0.05f, 1e-6f},
        {"count + live one above the cap: cap - live attempts", 10, 5, 3, 0, 0.0f, 0.35f, 0, 2, 2, 0.0f, 1e-6f},
        {"far above the cap: the backlog dropped", 10, 5, 1, 0, 0.0f, 2.0f, 0, 4, 4, 0.0f, 1e-6f},
        {"live at the cap, a particle due: count and accumulator 0", 10, 5, 5, 0, 0.0f, 0.35f, 0, 0, 0, 0.0f, 0},
        {"live at the cap, none due: the accumulator grows", 10, 5, 5, 0, 0.02f, 0.05f, 0, 0, 0, 0.07f, 1e-7f},
        {"count 0: the accumulator grows", 4, 50, 0, 0, 0.125f, 0.0625f, 0, 0, 0, 0.1875f, 0},
        {"pool dry at the second allocation: the rest lost, time spent", 10, 50, 0, 0, 0.0f, 0.45f, 2, 4, 1,
         0.05f, 1e-6f},
        {"pool dry from the first allocation", 10, 50, 0, 0, 0.0f, 0.25f, 1, 2, 0, 0.05f, 1e-6f},
    };
    for (const Spawner& s : kSkeletonSpawners) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.name);
            afresh();
            set_rate(c.rate, c.cap);
            wr16(emitter_ + Emitter::kParticleCount, c.live);
            wr8(emitter_ + Emitter::kSpawningOff, c.off);
            set_accumulator(c.accumulator);
            fail_from = c.fail_from;
            run(s.address, c.dt);

            EXPECT_EQ(allocate_->count(), c.attempts);
            EXPECT_EQ(handed_out, c.made);
            EXPECT_EQ(live(), c.live + c.made);
            if (std::isnan(c.after))
                EXPECT_EQ(accumulator(), c.accumulator) << "untouched";
            else
                EXPECT_NEAR(accumulator(), c.after, c.tolerance);
            ReferenceRandom r = reference();
            for (uint32_t i = 0; i < s.draws * c.made; i++) r.next();
            EXPECT_EQ(seed(), r.seed) << "one draw sequence per particle made, none for a skipped one";
            for (const FakeCall& call : allocate_->calls) {
                EXPECT_EQ(call.ecx, emitter_);
                EXPECT_EQ(call.arg(0), 0u) << "initial age 0.0";
            }
            if (c.rate == 0 || c.off != 0) {
                EXPECT_EQ(turns.size(), 0u);
            }
        }
    }
}

// Spawning off is tested before the parameters are read: a stopped emitter
// without parameters (page zero faults) returns at once.
TEST_F(SpawnerSkeleton, SpawningOffReadsNoParameters) {
    for (const Spawner& s : kSkeletonSpawners) {
        SCOPED_TRACE(s.name);
        afresh();
        wr32(emitter_ + Emitter::kParams, 0);
        wr8(emitter_ + Emitter::kSpawningOff, 1);
        run(s.address, 1.0f);
        EXPECT_EQ(allocate_->count(), 0u);
    }
}

// A product just below a whole number: the rounded form counts one more.
TEST_F(SpawnerSkeleton, RoundedCountReachesTheWholeNumber) {
    const float dt = 0.25f - std::ldexp(1.0f, -26);  // 0.75 + dt = 1 - 2^-26: f32 rounds it to 1
    struct Case {
        uint32_t routine, made;
        float after;
    } cases[] = {{0x00030670, 0, 1.0f}, {0x00030CC0, 1, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        afresh();
        set_rate(1, 50);
        set_accumulator(0.75f);
        run(c.routine, dt);
        EXPECT_EQ(handed_out, c.made);
        EXPECT_EQ(accumulator(), c.after) << "the stored sum is the f32 one";
    }
}

// Out of range, the runtime's conversion answers 0 and the inline one the
// integer indefinite: either way nothing is spawned.
TEST_F(SpawnerSkeleton, OutOfRangeProductSpawnsNothing) {
    for (const Spawner& s : kSkeletonSpawners) {
        SCOPED_TRACE(s.name);
        afresh();
        set_rate(60000, 60000);
        set_accumulator(1e30f);
        run(s.address, 1.0f);
        EXPECT_EQ(allocate_->count(), 0u);
        EXPECT_EQ(seed(), kStartSeed);
    }
}

// One call's particles along the emitter's move: the first at the position,
// each further one a step of d/count back toward the previous position.
TEST_F(SpawnerSkeleton, ParticlesSpreadAlongThePath) {
    struct Case {
        const char* name;
        Vec4 position, prev;
        Vec4 expected[3];  // the start points (L = 0, identity M: B + (0, 0, 0, 1))
    } cases[] = {
        {"did not move", {3, 6, 9, 1}, {3, 6, 9, 1}, {{3, 6, 9, 2}, {3, 6, 9, 2}, {3, 6, 9, 2}}},
        {"moved by (3, 6, 9)", {3, 6, 9, 1}, {0, 0, 0, 1}, {{3, 6, 9, 2}, {2, 4, 6, 2}, {1, 2, 3, 2}}},
        {"moved by (-3, 0, 1.5) with w changing", {0, 0, 0, 4}, {3, 0, -1.5f, 1},
         {{0, 0, 0, 5}, {1, 0, -0.5f, 4}, {2, 0, -1, 3}}},
    };
    for (const Spawner& s : kSkeletonSpawners) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.name);
            afresh();
            set_rate(10, 50);
            set_vec(emitter_ + Emitter::kPosition, c.position);
            set_vec(emitter_ + Emitter::kPrevPosition, c.prev);
            run(s.address, 0.35f);
            ASSERT_EQ(handed_out, 3u);
            for (uint32_t k = 0; k < 3; k++) {
                const Vec4 p = vec(particle(k) + Particle::kPosition);
                for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(p[i], c.expected[k][i]) << "particle " << k << " [" << i << "]";
            }
        }
    }
}

// Local space: base, step and matrix are (0, 0, 0, 1), (0, 0, 0, 1) and
// the identity whatever the emitter; the emitter's own matrix is copied and
// then replaced in the local copy, never written.
TEST_F(SpawnerSkeleton, LocalSpaceIgnoresTheEmitter) {
    const std::array<float, 16> turned = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    struct Case {
        const char* name;
        uint32_t flags;
        bool local;
    } cases[] = {
        {"0x80000 alone", 0x80000, true},
        {"0x40000 (the bit below) alone", 0x40000, false},
        {"every other bit but 0x100000", ~0x180000u, false},
    };
    for (const Spawner& s : kSkeletonSpawners) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.name);
            afresh();
            set_rate(10, 50);
            set_flags(c.flags);
            set_matrix(turned);
            set_vec(emitter_ + Emitter::kPosition, {3, 6, 9, 1});
            set_vec(emitter_ + Emitter::kPrevPosition, {0, 0, 0, 1});
            run(s.address, 0.35f);
            ASSERT_EQ(handed_out, 3u);
            ASSERT_FALSE(turns.empty());
            for (const Turn& t : turns) {
                EXPECT_NE(t.matrix_at, emitter_) << "a local copy";
                EXPECT_EQ(t.matrix, c.local ? kIdentity : turned);
            }
            for (uint32_t k = 0; k < 3; k++) {
                const Vec4 p = vec(particle(k) + Particle::kPosition);
                if (c.local) {
                    // L = (0, 0, 0) for the velocity-box spawner; the box
                    // spawner's zero box gives the same.
                    EXPECT_FLOAT_EQ(p[0], 0.0f);
                    EXPECT_FLOAT_EQ(p[1], 0.0f);
                    EXPECT_FLOAT_EQ(p[2], 0.0f);
                    EXPECT_FLOAT_EQ(p[3], 2.0f - k) << "B.w falls by the step's 1.0";
                } else {
                    EXPECT_FLOAT_EQ(p[0], 7.0f + 3 - k);
                    EXPECT_FLOAT_EQ(p[1], 8.0f + 6 - 2 * k);
                }
            }
            for (int i = 0; i < 16; i++) EXPECT_EQ(rdf(emitter_ + 4 * i), turned[i]);
        }
    }
}

// The interval and the path step with K1 planted odd: interval K1/rate, S
// = d x (K1 / count).
TEST_F(SpawnerSkeleton, OddOneInIntervalAndStep) {
    for (const Spawner& s : kSkeletonSpawners) {
        SCOPED_TRACE(s.name);
        afresh();
        plant_odd_one();
        set_rate(8, 50);
        set_vec(emitter_ + Emitter::kPosition, {4, 8, 12, 1});
        set_vec(emitter_ + Emitter::kPrevPosition, {0, 0, 0, 1});
        run(s.address, 0.5f);  // count 4, interval 1.25 / 8
        ASSERT_EQ(handed_out, 4u);
        EXPECT_FLOAT_EQ(accumulator(), 0.5f - 4 * 0.15625f);
        for (uint32_t k = 0; k < 4; k++) {
            const Vec4 p = vec(particle(k) + Particle::kPosition);
            EXPECT_FLOAT_EQ(p[0], 4.0f - 1.25f * k) << k;
            EXPECT_FLOAT_EQ(p[2], 12.0f - 3.75f * k) << k;
        }
    }
}

}  // namespace
}  // namespace handler_test

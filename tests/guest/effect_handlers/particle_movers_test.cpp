// The three particle movers: motion by the velocity, each one's velocity
// change, world positions in local space, the bounds rule (an equal bound
// and a NaN bound replaced), the draws against the reference generator and
// the scene vector fetched even for an empty emitter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "handler_bench.h"

namespace handler_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kTurbulent = 0x00032780, kPlain = 0x00032B60, kAccelerating = 0x00032D60;
constexpr uint32_t kLocal = EmitterParams::kLocalSpace;
const std::array<float, 16> kEmitterMatrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 70, 80, 90, 5};
const Vec4 kEmitterPosition = {3, 6, 9, 1};
constexpr float kNaN = NAN;

struct Mover {
    const char* name;
    uint32_t address;
    uint32_t draws;  // per particle
    bool scene;      // fetches the scene vector
};
const Mover kMovers[] = {{"plain", kPlain, 0, false},
                         {"accelerating", kAccelerating, 0, false},
                         {"type 2000", kTurbulent, 3, true}};

class ParticleMovers : public HandlerBench {
protected:
    // The record: g 1.5 (for sub_00032D60, the push minimum x of type 2000),
    // push (1.5, -1, 0.5)..(2.5, 1, 4.5), drag 0.25, scale 2.
    void start(const Mover& m, uint32_t flags) {
        afresh();
        SCOPED_TRACE(m.name);
        set_flags(flags);
        set_matrix(kEmitterMatrix);
        set_vec(emitter_ + Emitter::kPosition, kEmitterPosition);
        set_record_floats(0x08, {1.5f, -1, 0.5f, 2.5f, 1, 4.5f, 0.25f, 2});
        set_scene_vector({0.5f, -2, 4, 1});
        set_bounds({100, 100, 100, 0}, {-100, -100, -100, 0});
    }
};

TEST_F(ParticleMovers, EmptyEmitter) {
    for (const Mover& m : kMovers) {
        SCOPED_TRACE(m.name);
        start(m, kLocal);
        set_bounds({1, 2, 3, 0}, {4, 5, 6, 0});
        transform(m.address, 0.5f);
        EXPECT_EQ(bounds(), (std::array<float, 6>{1, 2, 3, 4, 5, 6})) << "bounds as the step left them";
        EXPECT_EQ(seed(), kStartSeed) << "no draw";
        EXPECT_EQ(scene_->count(), m.scene ? 1u : 0u) << "the scene vector fetched all the same";
        EXPECT_TRUE(world_calls.empty());
    }
}

// dt = 0: nothing moves; the accelerating mover still adds K1 to w, type
// 2000 still draws three numbers a particle.
TEST_F(ParticleMovers, ZeroTimeStep) {
    for (const Mover& m : kMovers) {
        SCOPED_TRACE(m.name);
        start(m, 0);
        const uint32_t a = live_particle({1, 2, 3, 4}, {5, 6, 7, 8}, 0.5f);
        const uint32_t b = live_particle({-1, -2, -3, -4}, {-5, -6, -7, -8}, 0.5f);
        transform(m.address, 0.0f);
        EXPECT_EQ(vec(a + Particle::kPosition), (Vec4{1, 2, 3, 4}));
        EXPECT_EQ(vec(b + Particle::kPosition), (Vec4{-1, -2, -3, -4}));
        const float w = m.address == kAccelerating ? one() : 0.0f;
        EXPECT_EQ(vec(a + Particle::kVelocity), (Vec4{5, 6, 7, 8 + w}));
        EXPECT_EQ(vec(b + Particle::kVelocity), (Vec4{-5, -6, -7, -8 + w}));
        ReferenceRandom r = reference();
        for (uint32_t i = 0; i < 2 * m.draws; i++) r.next();
        EXPECT_EQ(seed(), r.seed) << "three draws a particle for type 2000";
    }
}

// Bounds with r = the size: size 0 shrinks the box onto the point; an
// equal bound (-0.0 against +0.0) and a NaN bound take the candidate.
TEST_F(ParticleMovers, BoundsRule) {
    struct Case {
        const char* name;
        Vec4 position;
        float size;
        Vec4 low, high;
        std::array<float, 6> expected;
    } cases[] = {
        {"size 0: the world position", {1, -2, 3, 1}, 0, {100, 100, 100, 0}, {-100, -100, -100, 0},
         {1, -2, 3, 1, -2, 3}},
        {"grown by the size", {1, -2, 3, 1}, 0.5f, {100, 100, 100, 0}, {-100, -100, -100, 0},
         {0.5f, -2.5f, 2.5f, 1.5f, -1.5f, 3.5f}},
        {"stored values already around it stay", {1, -2, 3, 1}, 0.5f, {0, -3, 2, 0}, {2, 0, 4, 0},
         {0, -3, 2, 2, 0, 4}},
        {"NaN bounds replaced", {1, -2, 3, 1}, 0.5f, {kNaN, kNaN, kNaN, 0}, {kNaN, kNaN, kNaN, 0},
         {0.5f, -2.5f, 2.5f, 1.5f, -1.5f, 3.5f}},
    };
    for (const Mover& m : kMovers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(m.name) + ": " + c.name);
            start(m, 0);
            set_bounds(c.low, c.high);
            live_particle(c.position, {0, 0, 0, 0}, c.size);
            transform(m.address, 0.0f);
            EXPECT_EQ(bounds(), c.expected);
        }
        // -0.0 stored, +0.0 the candidate: equal, so the candidate is stored.
        SCOPED_TRACE(std::string(m.name) + ": equal bounds");
        start(m, 0);
        set_bounds({-0.0f, -0.0f, -0.0f, 0}, {-0.0f, -0.0f, -0.0f, 0});
        live_particle({0, 0, 0, 1}, {0, 0, 0, 0}, 0);  // every candidate +0.0
        transform(m.address, 0.0f);
        for (float b : bounds()) EXPECT_EQ(vavodo_bits(b), 0u) << "+0.0 replaced -0.0";
    }
}

// Local space: (x, y, z, 1.0) x L, L the emitter matrix with its fourth row
// (position, 1.0); a particle at the origin sits at the emitter's position.
// Only bit 0x80000 selects it.
TEST_F(ParticleMovers, LocalSpace) {
    for (const Mover& m : kMovers) {
        for (uint32_t flags : {kLocal, kLocal | 0xF, 0x40000u | 0x100000u | 0xFu}) {
            SCOPED_TRACE(std::string(m.name) + ": flags " + std::to_string(flags));
            start(m, flags);
            const uint32_t p = live_particle({0, 0, 0, 7}, {0, 0, 0, 0}, 0.25f);
            transform(m.address, 0.0f);
            if (!(flags & kLocal)) {
                EXPECT_TRUE(world_calls.empty());
                EXPECT_EQ(bounds(), (std::array<float, 6>{-0.25f, -0.25f, -0.25f, 0.25f, 0.25f, 0.25f}));
                continue;
            }
            ASSERT_EQ(world_calls.size(), 1u);
            const WorldCall& w = world_calls[0];
            EXPECT_EQ(w.input, (Vec4{0, 0, 0, 1})) << "w 1.0, not the particle's 7";
            std::array<float, 16> l = kEmitterMatrix;
            l[12] = 3, l[13] = 6, l[14] = 9, l[15] = 1;
            EXPECT_EQ(w.matrix, l);
            EXPECT_NE(w.out, w.vector);
            EXPECT_NE(w.vector, p);
            EXPECT_GT(w.ra, m.address);
            EXPECT_LT(w.ra, m.address + 0x10);
            EXPECT_EQ(bounds(), (std::array<float, 6>{2.75f, 5.75f, 8.75f, 3.25f, 6.25f, 9.25f}));
        }
    }
}

// Each mover's formula with K1, K0, the scene-push scale and the random
// scale odd: two particles, dt 0.5.
TEST_F(ParticleMovers, Formulas) {
    for (const Mover& m : kMovers) {
        SCOPED_TRACE(m.name);
        start(m, 0);
        plant_odd_one();
        const Vec4 p0 = {1, 2, 3, 4}, v0 = {0.5f, -1, 2, 0.25f}, p1 = {-8, 0, 16, 1}, v1 = {4, 8, -2, -1};
        const uint32_t a = live_particle(p0, v0, 0.5f), b = live_particle(p1, v1, 0.75f);
        const double dt = 0.5;
        transform(m.address, static_cast<float>(dt));
        ReferenceRandom r = reference();
        std::array<float, 6> box = {100, 100, 100, -100, -100, -100};
        const auto change = [&](Vec4 v) {
            if (m.address == kAccelerating) {
                v[2] = static_cast<float>(v[2] + static_cast<float>(dt * 1.5f));
                v[3] = static_cast<float>(v[3] + one());
            } else if (m.address == kTurbulent) {
                v = turbulent_reference(v, dt, {1.5f, -1, 0.5f, 0}, {2.5f, 1, 4.5f, 0}, 0.25f, 2, {0.5f, -2, 4, 1},
                                        kPlantedSceneScale, r);
            }
            return v;
        };
        expect_moved(a, p0, v0, dt, change, 0.5f, box);
        expect_moved(b, p1, v1, dt, change, 0.75f, box);
        EXPECT_EQ(bounds(), box);
        EXPECT_EQ(seed(), r.seed) << "the draws: z, y, x a particle";
    }
}

}  // namespace
}  // namespace handler_test

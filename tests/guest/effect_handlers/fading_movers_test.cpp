// The three fading movers: the fade cases for alpha and size, the fade-in's
// first comparison on the unrounded quotient, each one's motion and the
// products it rounds first, bounds by the new size (a negative size
// inverting them), the accelerated mover's dt = 0 and empty list, and the
// turbulent mover's bounds written back with their fourth words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "fade_cases.h"
#include "handler_bench.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace handler_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kPlain = 0x00034600, kAccelerated = 0x00034910, kTurbulent = 0x00034050;
constexpr uint32_t kLocal = EmitterParams::kLocalSpace;
constexpr float kBaseSizeValue = 0.5f, kBaseAlphaValue = 0.75f;

struct FadingMover {
    const char* name;
    uint32_t address;
    uint32_t draws;  // per particle
};
const FadingMover kMovers[] = {
    {"plain", kPlain, 0}, {"accelerated", kAccelerated, 0}, {"turbulent", kTurbulent, 3}};

class FadingMovers : public HandlerBench {
protected:
    // The record: fades (A, B, A2, B2), then the push box (0.5, -1,
    // 1.5)..(1.5, 1, 5.5), gain 0.25 and scale 2; the accelerated mover's g
    // is the push minimum x, 0.5.
    void start(float a = 0.25f, float b = 0.75f, float a2 = 0.25f, float b2 = 0.75f, uint32_t flags = 0) {
        afresh();
        set_flags(flags);
        set_record_floats(0x08, {a, b, a2, b2, 0.5f, -1, 1.5f, 1.5f, 1, 5.5f, 0.25f, 2});
        set_scene_vector({0.5f, -2, 4, 1});
        set_bounds({100, 100, 100, 0}, {-100, -100, -100, 0});
    }
    uint32_t fading(const Vec4& pos, const Vec4& vel, float age, float lifespan) {
        const uint32_t p = live_particle(pos, vel);
        wrf(p + Particle::kAge, age);
        wrf(p + Particle::kLifespan, lifespan);
        wrf(p + Particle::kBaseSize, kBaseSizeValue);
        wrf(p + Particle::kBaseAlpha, kBaseAlphaValue);
        return p;
    }
};

// The fade cases, alpha over (A, B), size over (A2, B2).
TEST_F(FadingMovers, FadeCases) {
    for (const FadingMover& m : kMovers) {
        for (const FadeCase& c : kFadeCases) {
            SCOPED_TRACE(std::string(m.name) + ": " + c.name);
            start(c.a, c.b, c.a, c.b);
            if (c.odd_one) plant_odd_one();
            const uint32_t p = fading({0, 0, 0, 1}, {0, 0, 0, 0}, c.age, c.lifespan);
            transform(m.address, 0.5f);
            EXPECT_FLOAT_EQ(rdf(p + Particle::kAlpha), kBaseAlphaValue * c.factor);
            EXPECT_FLOAT_EQ(rdf(p + Particle::kSize), kBaseSizeValue * c.factor);
        }
        SCOPED_TRACE(std::string(m.name) + ": the two spans apart");
        start(0.25f, 0.75f, 0.5f, 0.625f);
        const uint32_t p = fading({0, 0, 0, 1}, {0, 0, 0, 0}, 0.375f, 1);
        transform(m.address, 0.5f);
        EXPECT_FLOAT_EQ(rdf(p + Particle::kAlpha), kBaseAlphaValue);
        EXPECT_FLOAT_EQ(rdf(p + Particle::kSize), kBaseSizeValue * 0.75f);
    }
}

// The fade-in's first comparison reads the quotient before it is stored:
// -2^-100 / 2^100 is below A = 0 but its f32 is -0.0, equal to A. The
// alpha takes the fade-in (Vb (-0.0 / 0.0): NaN), the size, compared on
// the stored t, the full base value.
TEST_F(FadingMovers, FirstComparisonOnTheUnroundedQuotient) {
    for (const FadingMover& m : kMovers) {
        SCOPED_TRACE(m.name);
        start(0.0f, 0.75f, 0.0f, 0.75f);
        const uint32_t p = fading({0, 0, 0, 1}, {0, 0, 0, 0}, -0x1p-100f, 0x1p100f);
        transform(m.address, 0.5f);
        EXPECT_TRUE(std::isnan(rdf(p + Particle::kAlpha)));
        EXPECT_EQ(rdf(p + Particle::kSize), kBaseSizeValue);
    }
}

// Motion with K1, K0 and the scene-push scale odd: two particles, dt 0.5;
// the bounds by the size just computed (a particle in mid-life: the base).
TEST_F(FadingMovers, Formulas) {
    for (const FadingMover& m : kMovers) {
        SCOPED_TRACE(m.name);
        start();
        plant_odd_one();
        const Vec4 p0 = {1, 2, 3, 4}, v0 = {0.5f, -1, 2, 0.25f}, p1 = {-8, 0, 16, 1}, v1 = {4, 8, -2, -1};
        const uint32_t a = fading(p0, v0, 0.5f, 1), b = fading(p1, v1, 1, 2);
        const double dt = 0.5;
        transform(m.address, static_cast<float>(dt));
        ReferenceRandom r = reference();
        std::array<float, 6> box = {100, 100, 100, -100, -100, -100};
        const auto change = [&](Vec4 v) {
            if (m.address == kAccelerated) {
                const double g[4] = {dt * kPlantedZero, dt * kPlantedZero, dt * 0.5, dt};
                for (int i = 0; i < 4; i++) v[i] = static_cast<float>(v[i] + g[i]);
            } else if (m.address == kTurbulent) {
                v = turbulent_reference(v, dt, {0.5f, -1, 1.5f, 0}, {1.5f, 1, 5.5f, 0}, 0.25f, 2, {0.5f, -2, 4, 1},
                                        kPlantedSceneScale, r);
            }
            return v;
        };
        expect_moved(a, p0, v0, dt, change, kBaseSizeValue, box);
        expect_moved(b, p1, v1, dt, change, kBaseSizeValue, box);
        EXPECT_EQ(rdf(a + Particle::kSize), kBaseSizeValue);
        EXPECT_EQ(rdf(b + Particle::kSize), kBaseSizeValue);
        EXPECT_EQ(bounds(), box);
        EXPECT_EQ(seed(), r.seed) << "three draws a particle for the turbulent mover";
    }
}

// The plain mover rounds the y, z and w products before adding them, the
// other two only z and w.
TEST_F(FadingMovers, IntegrationRounding) {
    const float unrounded = add_unrounded(kProbeBase, kProbeRate, kProbeStep);
    const float rounded = add_rounded(kProbeBase, kProbeRate, kProbeStep);
    ASSERT_NE(unrounded, rounded);
    for (const FadingMover& m : kMovers) {
        SCOPED_TRACE(m.name);
        start();
        const uint32_t p = fading({kProbeBase, kProbeBase, kProbeBase, kProbeBase},
                                  {kProbeRate, kProbeRate, kProbeRate, kProbeRate}, 0.5f, 1);
        transform(m.address, kProbeStep);
        const Vec4 x = vec(p + Particle::kPosition);
        EXPECT_EQ(x[0], unrounded);
        EXPECT_EQ(x[1], m.address == kPlain ? rounded : unrounded);
        EXPECT_EQ(x[2], rounded);
        EXPECT_EQ(x[3], rounded);
    }
}

// A negative size inverts the candidates: min = W + |r|, max = W - |r|;
// local space bounds the world position.
TEST_F(FadingMovers, BoundsByTheNewSize) {
    for (const FadingMover& m : kMovers) {
        for (uint32_t flags : {0u, kLocal}) {
            SCOPED_TRACE(std::string(m.name) + ": flags " + std::to_string(flags));
            start(0.25f, 0.75f, 0.25f, 0.75f, flags);
            set_matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 70, 80, 90, 5});
            set_vec(emitter_ + Emitter::kPosition, {3, 6, 9, 1});
            const uint32_t p = fading({0, 0, 0, 1}, {0, 0, 0, 0}, 0.5f, 1);
            wrf(p + Particle::kBaseSize, -0.5f);
            transform(m.address, 0.0f);
            EXPECT_EQ(rdf(p + Particle::kSize), -0.5f);
            const Vec4 w = flags ? Vec4{3, 6, 9, 0} : Vec4{0, 0, 0, 0};
            EXPECT_EQ(world_calls.size(), flags ? 1u : 0u);
            const std::array<float, 6> b = bounds();
            for (int c = 0; c < 3; c++) {
                EXPECT_EQ(b[c], w[c] + 0.5f) << "min " << c;
                EXPECT_EQ(b[3 + c], w[c] - 0.5f) << "max " << c;
            }
        }
    }
}

// The accelerated mover: dt = 0 changes nothing; an empty list writes nothing.
TEST_F(FadingMovers, AcceleratedZeroStepAndEmptyList) {
    start();
    const uint32_t p = fading({1, 2, 3, 4}, {5, 6, 7, 8}, 0.5f, 1);
    transform(kAccelerated, 0.0f);
    EXPECT_EQ(vec(p + Particle::kPosition), (Vec4{1, 2, 3, 4}));
    EXPECT_EQ(vec(p + Particle::kVelocity), (Vec4{5, 6, 7, 8})) << "G all zero";

    start();
    g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;  // GuestCall's own poison is no change
    const GuestSnapshot before;
    transform(kAccelerated, 0.5f);
    EXPECT_EQ(before.changes({{g_esp - 0x200, g_esp}}, false), "");
}

// The turbulent mover's copies of the bounds go back with 1.0 in both fourth
// words, also for an empty list, which still fetches the scene vector and
// draws nothing; eax 1.0.
TEST_F(FadingMovers, TurbulentBoundsWrittenBack) {
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty" : "one particle");
        start();
        set_bounds({1, 2, 3, -5}, {4, 5, 6, -6});
        if (!empty) fading({2, 3, 4, 1}, {0, 0, 0, 0}, 0.5f, 1);
        const GuestCallResult r = GuestCall(kTurbulent)
                                      .args({emitter_, record_, vavodo_bits(0.0f)})
                                      .pops(0)
                                      .result(Result::None)
                                      .run();
        EXPECT_EQ(r.eax, 0x3F800000u);
        EXPECT_EQ(scene_->count(), 1u);
        const Vec4 low = vec(emitter_ + Emitter::kBoundsMin), high = vec(emitter_ + Emitter::kBoundsMax);
        if (empty) {
            EXPECT_EQ(low, (Vec4{1, 2, 3, 1}));
            EXPECT_EQ(high, (Vec4{4, 5, 6, 1}));
            EXPECT_EQ(seed(), kStartSeed);
        } else {
            EXPECT_EQ(low, (Vec4{1, 2, 3, 1}));
            EXPECT_EQ(high, (Vec4{4, 5, 6, 1})) << "(2, 3, 4) +- 0.5 lies inside";
            ReferenceRandom ref = reference();
            for (int i = 0; i < 3; i++) ref.next();
            EXPECT_EQ(seed(), ref.seed);
        }
    }
}

}  // namespace
}  // namespace handler_test

// The ring spawner: the particles' phases over one call, the stored phase
// and its wrap (once above the period, once below the floor, NaN kept),
// count 0, w = 0, local space, an empty pool, and the velocity's draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "handler_bench.h"

using namespace vavodo_test;

namespace handler_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kRing = 0x00031040, kRotateZ = 0x0002B680;
constexpr uint32_t kAngleUnit = 0x002A967C, kPeriod = 0x001705C0, kPhase = Emitter::kHandlerState;
constexpr float kUnit = 0.25f, kPeriodValue = 8.0f;
constexpr float kNaN = NAN;

class RingSpawner : public HandlerBench {
protected:
    void SetUp() override {
        HandlerBench::SetUp();
        ImagePlanter().f32(kAngleUnit, kUnit).f32(kPeriod, kPeriodValue);
        angles.clear();
        rotate_ = std::make_unique<FakeFn>(kRotateZ, 4);
        // ecx = T, (angle): T = T x Rz(angle); the angle recorded.
        rotate_->body([this](const FakeCall& c) {
            const float a = vavodo_argf(0);
            angles.push_back(a);
            const double cs = std::cos(a), sn = std::sin(a);
            for (uint32_t row = 0; row < 4; row++) {
                const uint32_t at = c.ecx + 16 * row;
                const double x = rdf(at), y = rdf(at + 4);
                wrf(at, static_cast<float>(x * cs - y * sn));
                wrf(at + 4, static_cast<float>(x * sn + y * cs));
            }
        });
        set_rate(10, 50);
        set_vec(emitter_ + Emitter::kPosition, {3, 6, 9, 1});
        set_vec(emitter_ + Emitter::kPrevPosition, {3, 6, 9, 1});
        // r 2, w 2, velocity (-1, 0, 1)..(1, 0.5, 3).
        set_record_floats(0x08, {2, 2, -1, 0, 1, 1, 0.5f, 3});
    }
    void TearDown() override {
        rotate_.reset();
        HandlerBench::TearDown();
    }
    void run(float dt, float phase) {
        wrf(emitter_ + kPhase, phase);
        transform(kRing, dt);
    }
    float stored_phase() const { return rdf(emitter_ + kPhase); }
    std::unique_ptr<FakeFn> rotate_;
    std::vector<float> angles;
};

// Three particles at p0 + A, p0 + 2A, p0 + 3A (A = w dt / 3), on the circle
// of radius 2 around the base; the stored phase p0 + w dt.
TEST_F(RingSpawner, PhasesOfOneCall) {
    plant_odd_one();
    run(0.35f, 0.5f);
    ASSERT_EQ(handed_out, 3u);
    ASSERT_EQ(angles.size(), 3u);
    const float step = static_cast<float>(2.0 * 0.35f / 3);
    float p = 0.5f;
    ReferenceRandom r = reference();
    for (uint32_t k = 0; k < 3; k++) {
        p = p + step;
        EXPECT_EQ(angles[k], static_cast<float>(static_cast<double>(kUnit) * p)) << k;
        const Vec4 at = vec(particle(k) + Particle::kPosition);
        EXPECT_FLOAT_EQ(at[0], 3 + 2 * std::cos(angles[k])) << k;
        EXPECT_FLOAT_EQ(at[1], 6 + 2 * std::sin(angles[k])) << k;
        EXPECT_FLOAT_EQ(at[2], 9) << k;
        Vec4 v{0, 0, 0, static_cast<float>(1.0 + kOddOne)};
        const float low[3] = {-1, 0, 1}, high[3] = {1, 0.5f, 3};
        for (int i = 2; i >= 0; i--) v[i] = static_cast<float>(low[i] + r.next() * (high[i] - low[i]));
        EXPECT_EQ(vec(particle(k) + Particle::kVelocity), (Vec4{v[0], v[1], v[2], 1})) << "turned by M";
    }
    EXPECT_NEAR(p, 0.5f + 0.7f, 1e-6) << "the last at p0 + w dt";
    EXPECT_EQ(stored_phase(), static_cast<float>(0.5 + 2.0 * 0.35f));
    EXPECT_EQ(seed(), r.seed) << "three draws a particle, after the placement";
}

// The stored phase after a call without particles: + w dt, wrapped once.
TEST_F(RingSpawner, StoredPhaseWrap) {
    struct Case {
        const char* name;
        float w, phase, expected;
    } cases[] = {
        {"below the period", 2, 7.5f, 7.625f},
        {"above the period: less one period", 20, 7.5f, 0.75f},
        {"more than one period above: once only", 200, 7.5f, 12},
        {"exactly the period: not wrapped", 8, 7.5f, 8.0f},
        {"below the floor: one period more", 0, -1, 7},
        {"NaN: unchanged", 2, kNaN, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        afresh();
        set_record_floats(0x08, {2, c.w});
        run(0.0625f, c.phase);  // count 0
        EXPECT_EQ(handed_out, 0u);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(stored_phase()));
        else
            EXPECT_FLOAT_EQ(stored_phase(), c.expected);
    }
}

// w = 0: every particle at (r, 0, 0) turned by KA x the stored phase;
// local space: around the origin, the base (0, 0, 0, 1); an empty pool
// still moves the stored phase.
TEST_F(RingSpawner, StillRingLocalSpaceAndEmptyPool) {
    set_record_floats(0x0C, {0});
    set_flags(EmitterParams::kLocalSpace);
    set_matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 70, 80, 90, 5});
    run(0.35f, 2);
    ASSERT_EQ(handed_out, 3u);
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(angles[k], 0.5f);
        const Vec4 at = vec(particle(k) + Particle::kPosition);
        EXPECT_FLOAT_EQ(at[0], 2 * std::cos(0.5f));
        EXPECT_FLOAT_EQ(at[1], 2 * std::sin(0.5f));
        EXPECT_EQ(at[3], 2.0f - k) << "w 1 + the base, which steps back by (0, 0, 0, 1)";
    }
    EXPECT_EQ(stored_phase(), 2.0f);

    afresh();
    fail_from = 1;
    run(0.35f, 0.5f);
    EXPECT_EQ(handed_out, 0u);
    EXPECT_EQ(allocate_->count(), 3u);
    EXPECT_EQ(stored_phase(), static_cast<float>(0.5 + 2.0 * 0.35f));
}

}  // namespace
}  // namespace handler_test

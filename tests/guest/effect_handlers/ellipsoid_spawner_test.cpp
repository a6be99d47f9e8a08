// The ellipsoid spawner: eight draws a particle in their order (radii x, y,
// z, azimuth, polar angle, velocity z, y, x), the polar angle 0 and a
// quarter turn, and local space.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "handler_bench.h"

using namespace vavodo_test;

namespace handler_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kEllipsoid = 0x00031500, kAngleUnit = 0x002A967C;
constexpr float kUnit = 0.25f;
const float kCentre[3] = {0.5f, -1, 2};

class EllipsoidSpawner : public HandlerBench {
protected:
    // Radii (rmin..rmax), azimuth and polar ranges, velocity (-1, 0, 1)..(1, 0.5, 3).
    void start(const Vec4& rmin, const Vec4& rmax, float amin, float amax, float pmin, float pmax, uint32_t flags) {
        afresh();
        ImagePlanter().f32(kAngleUnit, kUnit);
        set_rate(10, 50);
        set_flags(flags);
        set_vec(emitter_ + Emitter::kPosition, {10, 20, 30, 1});
        set_vec(emitter_ + Emitter::kPrevPosition, {10, 20, 30, 1});
        set_record_floats(0x08, {rmin[0], rmin[1], rmin[2], rmax[0], rmax[1], rmax[2], amin, pmin, amax, pmax, -1, 0,
                                 1, 1, 0.5f, 3, kCentre[0], kCentre[1], kCentre[2]});
    }
};

// Polar angle 0: every point at the centre + (0, 0, radius z), radius z the
// third draw; the velocity the sixth to eighth (z, y, x).
TEST_F(EllipsoidSpawner, PolarZeroAndTheDrawOrder) {
    plant_odd_one();
    start({1, 2, 3, 0}, {2, 4, 7, 0}, 0, 8, 0, 0, 0);
    transform(kEllipsoid, 0.35f);
    ASSERT_EQ(handed_out, 3u);
    ReferenceRandom r = reference();
    for (uint32_t k = 0; k < 3; k++) {
        r.next();
        r.next();
        const float rz = static_cast<float>(3 + r.next() * 4);
        r.next();
        r.next();
        const Vec4 at = vec(particle(k) + Particle::kPosition);
        EXPECT_EQ(at[0], kCentre[0] + 10) << k;
        EXPECT_EQ(at[1], kCentre[1] + 20) << k;
        EXPECT_FLOAT_EQ(at[2], static_cast<float>(rz + kCentre[2]) + 30) << k;
        Vec4 v{0, 0, 0, 1};
        const float low[3] = {-1, 0, 1}, high[3] = {1, 0.5f, 3};
        for (int i = 2; i >= 0; i--) v[i] = static_cast<float>(low[i] + r.next() * (high[i] - low[i]));
        EXPECT_EQ(vec(particle(k) + Particle::kVelocity), v) << "turned by M: w 1";
    }
    EXPECT_EQ(seed(), r.seed) << "eight draws a particle";
}

// A polar angle of a quarter turn (KA x 2 pi) over a full azimuth: points
// on the ellipse of radii x, y in the plane z = centre z; in local space,
// around the centre offset with the base (0, 0, 0, 1); equal radius bounds
// still draw.
TEST_F(EllipsoidSpawner, QuarterTurnOnTheEllipse) {
    const float turn = 6.2831853f;  // 2 pi
    start({2, 3, 5, 0}, {2, 3, 5, 0}, 0, 4 * turn, turn, turn, EmitterParams::kLocalSpace);
    transform(kEllipsoid, 0.35f);
    ASSERT_EQ(handed_out, 3u);
    for (uint32_t k = 0; k < 3; k++) {
        const Vec4 at = vec(particle(k) + Particle::kPosition);
        const double x = (at[0] - kCentre[0]) / 2, y = (at[1] - kCentre[1]) / 3;
        EXPECT_NEAR(x * x + y * y, 1.0, 1e-5) << k;
        EXPECT_NEAR(at[2], kCentre[2], 1e-5) << k;
        EXPECT_EQ(at[3], 2.0f - k) << "w 1 + the base, stepping back by (0, 0, 0, 1)";
    }
    ReferenceRandom r = reference();
    for (int i = 0; i < 24; i++) r.next();
    EXPECT_EQ(seed(), r.seed);
}

}  // namespace
}  // namespace handler_test

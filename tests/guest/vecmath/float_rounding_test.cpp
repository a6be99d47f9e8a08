// Inputs picked so that the single-precision rounding of an intermediate the
// guest stores shows in the result: each case also works the value out
// without that rounding and checks that it differs, so a lost rounding
// fails the case.
#include <cmath>

#include "cloth_fixture.h"
#include "support/guest_call.h"

namespace cloth_test {
namespace VAVODO_TEST_FILE {

class ClothRounding : public ClothTest {};

// The spring's Fs = stiffness x (L - rest) is rounded to float before it
// joins the damping term; F itself stays in double.
TEST_F(ClothRounding, SpringForceRoundsItsStiffnessTerm) {
    const float scale = 1.25f;  // the force scale planted in place of the image's
    ImagePlanter().f32(0x170334, scale);
    const uint32_t patch = module(1), p = grid(patch, 2, 1);
    const uint32_t a = p, b = p + 84;
    put4(a, {0.3f, 0.7f, 1.9f, 1.0f});
    put4(b, {1.45f, -0.2f, 0.55f, 1.0f});
    put4(a + cloth::kVelocity, {0.2f, 0.1f, -0.3f, 1.0f});
    put4(b + cloth::kVelocity, {-0.1f, 0.05f, 0.2f, 1.0f});
    const float fa0[4] = {0.5f, 0.25f, -0.125f, 1.0f};
    put4(a + cloth::kForce, {fa0[0], fa0[1], fa0[2], fa0[3]});
    put4(b + cloth::kForce, {0, 0, 0, 1.0f});
    // Kind 3 keeps the stiffness and damping the spring holds.
    const float stiffness = 7.052f, rest = 1.1f, damping = 0.3f;
    const uint32_t s = add_spring(patch, a, b, 3, rest, stiffness, damping, 2.0f);
    GuestCall(0x1D890).ecx(s).args({vavodo_bits(0.02f), 1}).pops(8).result(Result::None).run();

    const float d[4] = {0.3f - 1.45f, 0.7f - -0.2f, 1.9f - 0.55f, 0.0f};
    const float len = std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
    const float dv[3] = {0.2f - -0.1f, 0.1f - 0.05f, -0.3f - 0.2f};
    const float dot = (dv[0] * d[0] + dv[1] * d[1]) + dv[2] * d[2];
    auto force_on_a = [&](double fs, float out[4]) {
        const double f = (fs + double(damping) * dot) * (double(scale) / double(len));
        out[0] = float(fa0[0] + double(d[0]) * f);
        for (int k = 1; k < 4; k++) out[k] = fa0[k] + float(double(d[k]) * f);
    };
    const double exact = double(stiffness) * (double(len) - double(rest));
    float want[4], unrounded[4];
    force_on_a(double(float(exact)), want);
    force_on_a(exact, unrounded);
    bool shows = false;
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(rd32(a + cloth::kForce + 4 * k), bits(want[k])) << k;
        shows = shows || bits(want[k]) != bits(unrounded[k]);
    }
    EXPECT_TRUE(shows) << "the inputs no longer show the rounding of Fs";
}

// The integration's z and w: velocity x dt and force x q are rounded to
// float before the single-precision sums. A 1 x 1 patch has no faces.
TEST_F(ClothRounding, IntegrationRoundsTheZAndWProducts) {
    FakeFn wind(0x0004DDC0, 0);
    wind.args(1).body([](const FakeCall& c) {
        put4(c.arg(0), {0, 0, 0, 0});
        g_eax = c.arg(0);
    });
    const float damping = 0.98f, dt = 0.03f, mass = 0.88f;
    const V4 base = {4.02f, -9.02f, 6.84f, -5.62f};
    ImagePlanter().f32(0x18D228, 1.33f).f32(0x1705E0, damping).f32(0x170334, 1.25f).f32(0x1705E4, 0.04f);
    put4(0x18D22C, base);
    const uint32_t patch = module(1), p = grid(patch, 1, 1);
    const float pos[4] = {0.25f, -1.5f, 0.5f, 1.0f}, vel[4] = {2.12f, 2.94f, -2.38f, 1.8f};
    put4(p, {pos[0], pos[1], pos[2], pos[3]});
    put4(p + cloth::kVelocity, {vel[0], vel[1], vel[2], vel[3]});
    wrf(p + cloth::kMass, mass);
    GuestCall(0x1DAC0).ecx(patch).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
    ASSERT_EQ(wind.calls.size(), 1u);
    // With a zero wind the force is the base force on every lane.
    const float f[4] = {base.x, base.y, base.z, base.w};
    const float q = dt / mass;
    bool position_shows = false, velocity_shows = false;
    for (int c = 2; c < 4; c++) {
        const float np = pos[c] + float(double(vel[c]) * dt);
        const float nv = (vel[c] + float(double(f[c]) * q)) * damping;
        EXPECT_EQ(rd32(p + 4 * c), bits(np)) << "position " << c;
        EXPECT_EQ(rd32(p + cloth::kVelocity + 4 * c), bits(nv)) << "velocity " << c;
        position_shows = position_shows || bits(np) != bits(float(pos[c] + double(vel[c]) * dt));
        velocity_shows = velocity_shows || bits(nv) != bits(float(vel[c] + double(f[c]) * q) * damping);
    }
    EXPECT_TRUE(position_shows) << "the inputs no longer show the rounding of velocity x dt";
    EXPECT_TRUE(velocity_shows) << "the inputs no longer show the rounding of force x q";
}

}  // namespace
}  // namespace cloth_test

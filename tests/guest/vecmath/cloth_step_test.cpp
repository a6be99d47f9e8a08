// The cloth's per-frame entry, its step and the spring force: the clamped
// frame time, the external force and the integration with their rounding
// points, pinned particles, the normals, the box and the spring
// coefficients.
#include <cmath>
#include <limits>

#include "cloth_fixture.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

namespace cloth_test {
namespace VAVODO_TEST_FILE {

// Runs three guest routines: the per-frame entry at 0x1F650, the step of one patch at 0x1DAC0 and
// the force of one spring at 0x1D890. The per-frame entry is tested with the step replaced by a
// fake; the step runs the real spring code, and the spring routine is also called alone. Expected
// values are computed here in the same mix of single and double precision and mostly compared bit
// for bit, so regrouping a sum can break a test. Constants have to be planted before the call, and
// particles after grid, which sets its own values.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Supplies the wind through a fake, so the external force depends only on wind_ and the planted
// constants. The defaults are neutral: no base force, and damping and scale of 1.
class ClothStep : public ClothTest {
protected:
    void SetUp() override {
        ClothTest::SetUp();
        // The guest passes a buffer for the result; the fake fills it and returns its address.
        wind_fake_ = std::make_unique<FakeFn>(0x0004DDC0, 0);
        wind_fake_->args(1).body([this](const FakeCall& c) {
            put4(c.arg(0), wind_);
            g_eax = c.arg(0);
            g_ecx = 0x1234;  // the w and z words a copy leaves behind
            g_edx = 0x5678;
        });
        plant(1.0f, {0, 0, 0, 0}, 1.0f, 1.0f);
        for (uint32_t s = 0; s < 3; s++) {
            for (uint32_t k = 0; k < 3; k++) {
                // Damping is 0.125 (s + 1) + k and stiffness 3 (s + 1) + k, so row 1, column 1
                // holds 1.25 and 7.
                ImagePlanter().f32(cloth::kDampingRow + 24 * s + 4 * k, 0.125f * (s + 1) + k);
                ImagePlanter().f32(cloth::kStiffnessRow + 24 * s + 4 * k, 3.0f * (s + 1) + k);
            }
        }
    }
    // Every call also plants the frame time limit of 0.04, the T of the clamp test.
    void plant(float wind_factor, V4 base, float damping, float scale) {
        ImagePlanter().f32(0x18D228, wind_factor).f32(0x1705E0, damping).f32(0x170334, scale).f32(0x1705E4, 0.04f);
        put4(0x18D22C, base);
    }
    void step(uint32_t patch, float dt) {
        GuestCall(0x1DAC0).ecx(patch).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
    }

    std::unique_ptr<FakeFn> wind_fake_;
    V4 wind_ = {0, 0, 0, 0};
};

TEST_F(ClothStep, PerFrameEntryClampsTheFrameTime) {
    struct Case {
        const char* name;
        float dt;
        uint32_t want;
    };
    // A time above T is not cut to T but replaced by a smaller value, about 0.0333. Exactly T
    // stays, and so does NaN, for which a comparison with T is false.
    const Case cases[] = {
        {"longer than T", 0.05f, 0x3D08882F},
        {"equal to T", 0.04f, bits(0.04f)},
        {"NaN", kNaN, bits(kNaN)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round only, so each case starts with an empty call list. With the step
        // faked, the patches need no particles.
        FakeFn patch_step(0x1DAC0, 4);
        patch_step.args(1);
        const uint32_t array = module(2);
        GuestCall(0x1F650).args({vavodo_bits(c.dt)}).pops(0).result(Result::None).run();
        ASSERT_EQ(patch_step.calls.size(), 2u);
        for (uint32_t i = 0; i < 2; i++) {
            EXPECT_EQ(patch_step.calls[i].ecx, array + 64 * i);
            EXPECT_EQ(patch_step.calls[i].arg(0), c.want);
        }
        EXPECT_EQ(rd32(g_esp - 4), c.want);  // the argument slot holds the clamped value
    }
    FakeFn patch_step(0x1DAC0, 4);
    module(0);
    GuestCall(0x1F650).args({vavodo_bits(0.01f)}).pops(0).result(Result::None).run();
    // A second entry ten bytes before the first, given the same argument; with no patches it must
    // not call the step either.
    GuestCall(0x1F646).args({vavodo_bits(0.01f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(patch_step.calls.size(), 0u);
}

// The external force: x and y in double rounded once, z and w with the
// product rounded first. Then the integration with q = dt / mass of p(0,0).
TEST_F(ClothStep, ExternalForceAndIntegration) {
    const float s = 1.33f, damping = 0.98f, dt = 0.03f;
    const V4 base = {4.02f, -9.02f, 6.84f, -5.62f};
    wind_ = {-2.85f, 1.34f, 2.87f, 2.99f};
    plant(s, base, damping, 1.0f);
    const uint32_t patch = module(1), p = grid(patch, 2, 2);
    // Four different masses, so that dividing by a particle's own mass would show: the step uses
    // the mass 0.88 of p(0,0) for all of them.
    const float masses[4] = {0.88f, 5.0f, 9.0f, 0.5f};
    const V4 vel = {2.12f, 2.94f, -2.47f, 1.8f};
    for (int n = 0; n < 4; n++) {
        wrf(p + 84 * n + cloth::kMass, masses[n]);
        put4(p + 84 * n + cloth::kVelocity, vel);
    }
    step(patch, dt);
    // The wind is read once for each step of a patch, not once per particle.
    ASSERT_EQ(wind_fake_->calls.size(), 1u);
    float f[4];
    bool split_shows = false;
    const float wv[4] = {wind_.x, wind_.y, wind_.z, wind_.w}, bv[4] = {base.x, base.y, base.z, base.w};
    for (int c = 0; c < 4; c++) {
        f[c] = c < 2 ? float(double(wv[c]) * s + bv[c]) : float(double(wv[c]) * s) + bv[c];
        // The opposite grouping for each component. At least one result has to differ, or these
        // inputs could not tell the two apart.
        const float other = c < 2 ? float(double(wv[c]) * s) + bv[c] : float(double(wv[c]) * s + bv[c]);
        if (bits(other) != bits(f[c])) split_shows = true;
    }
    EXPECT_TRUE(split_shows);
    const float q = dt / masses[0];
    const float vv[4] = {vel.x, vel.y, vel.z, vel.w};
    bool integration_split_shows = false;
    for (int n = 0; n < 4; n++) {
        SCOPED_TRACE(n);
        const uint32_t at = p + 84 * n;
        const float pos[4] = {float(n % 2), float(n / 2), 0.5f * float((n % 2) * (n / 2)), 1.0f};
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(rd32(at + cloth::kForce + 4 * c), bits(f[c])) << "force " << c;
            // The position moves with the velocity from before the step; the new velocity affects
            // only the next one.
            const float np = c < 2 ? float(pos[c] + double(vv[c]) * dt) : pos[c] + float(double(vv[c]) * dt);
            // Damping multiplies the sum of old velocity and gain, so the force of this step is
            // damped as well.
            const float nv = (c < 2 ? float(vv[c] + double(f[c]) * q) : vv[c] + float(double(f[c]) * q)) * damping;
            EXPECT_EQ(rd32(at + 4 * c), bits(np)) << "position " << c;
            EXPECT_EQ(rd32(at + cloth::kVelocity + 4 * c), bits(nv)) << "velocity " << c;
            // The other precision pattern for this component.
            const float op = c >= 2 ? float(pos[c] + double(vv[c]) * dt) : pos[c] + float(double(vv[c]) * dt);
            const float ov = (c >= 2 ? float(vv[c] + double(f[c]) * q) : vv[c] + float(double(f[c]) * q)) * damping;
            if (bits(op) != bits(np) || bits(ov) != bits(nv)) integration_split_shows = true;
        }
    }
    EXPECT_TRUE(integration_split_shows);
}

TEST_F(ClothStep, ZeroTimeOnlyDampsVelocities) {
    plant(1.0f, {0.5f, 0.25f, 0, 0}, 0.9f, 1.0f);
    const uint32_t patch = module(1), p = grid(patch, 3, 2);
    // Particle 4 is (1,1) in three columns. With a time of 0 both the movement and the gain from
    // the base force vanish, and only the factor 0.9 remains.
    put4(p + 84 * 4 + cloth::kVelocity, {1.5f, -2.0f, 3.0f, 1.0f});
    step(patch, 0.0f);
    for (int n = 0; n < 6; n++) {
        EXPECT_EQ(get4(p + 84 * n).x, float(n % 3));
        EXPECT_EQ(get4(p + 84 * n).y, float(n / 3));
    }
    const V4 v = get4(p + 84 * 4 + cloth::kVelocity);
    EXPECT_EQ(bits(v.x), bits(1.5f * 0.9f));
    EXPECT_EQ(bits(v.y), bits(-2.0f * 0.9f));
    EXPECT_EQ(bits(v.z), bits(3.0f * 0.9f));
}

TEST_F(ClothStep, PinnedParticleKeepsPositionAndVelocity) {
    plant(1.0f, {0, -1.0f, 0, 0}, 0.99f, -1.0f);  // the image's force scale is negative
    const uint32_t patch = module(1), p = grid(patch, 2, 2);
    wr32(p + cloth::kPinned, 1);
    put4(p + cloth::kVelocity, {0.25f, 0.5f, 0.75f, 1.0f});
    put4(p + cloth::kNormal, {7, 7, 7, 7});
    // Kind 3 is outside the coefficient table, so the spring keeps its own stiffness of 2. Its
    // length is 1 and its rest length 0.5: 2 x 0.5 = 1, times the scale of -1 and the direction
    // (-1, 0, 0), gives +1 in x.
    add_spring(patch, p, p + 84, 3, 0.5f, 2.0f, 0.0f, 1.0f);  // stretched: pulls p(0,0) towards +x
    step(patch, 0.05f);
    EXPECT_EQ(get4(p).x, 0.0f);
    EXPECT_EQ(get4(p).y, 0.0f);
    // Still exactly 0.75, so a pinned particle is exempt from damping too and not only from
    // movement.
    EXPECT_EQ(bits(get4(p + cloth::kVelocity).z), bits(0.75f));
    const V4 force = get4(p + cloth::kForce);
    EXPECT_EQ(force.y, -1.0f);   // overwritten with the external force
    EXPECT_GT(force.x, 0.0f);    // and the spring's pull
    const V4 n = get4(p + cloth::kNormal);
    // The planted normal (7, 7, 7, 7) must be replaced by one of unit length: pinning does not
    // stop the normals from being computed.
    EXPECT_NEAR(std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z), 1.0, 1e-6);
    EXPECT_EQ(n.w, 1.0f);
    // A free neighbour was accelerated.
    EXPECT_LT(get4(p + 84 * 2 + cloth::kVelocity).y, 0.0f);
}

TEST_F(ClothStep, SingleRowOrColumnHasNoNormals) {
    for (int32_t c : {1, 4}) {
        // Gives 1 x 3 and 4 x 1. With one row or column there is no second direction to build a
        // normal from, so x, y and z stay 0, but w must still be set to 1.
        const int32_t r = c == 1 ? 3 : 1;
        const uint32_t patch = module(1), p = grid(patch, c, r);
        step(patch, 0.01f);
        for (int n = 0; n < c * r; n++) {
            const V4 v = get4(p + 84 * n + cloth::kNormal);
            EXPECT_EQ(bits(v.x), 0u);
            EXPECT_EQ(bits(v.y), 0u);
            EXPECT_EQ(bits(v.z), 0u);
            EXPECT_EQ(bits(v.w), 0x3F800000u);
        }
    }
}

// The box from the four corners: ties and NaN take the later value.
TEST_F(ClothStep, BoundingBoxFromTheCorners) {
    const uint32_t patch = module(1), p = grid(patch, 3, 3);
    // Pinned so that the planted positions, NaN included, reach the box unchanged.
    for (int n = 0; n < 9; n++) wr32(p + 84 * n + cloth::kPinned, 1);
    put4(p + 84 * 0, {1.0f, 0.0f, -0.0f, 1});   // q1
    put4(p + 84 * 2, {5.0f, kNaN, 0.0f, 1});    // q2
    put4(p + 84 * 8, {-2.0f, 3.0f, 2.0f, 1});   // q3
    put4(p + 84 * 6, {5.0f, 1.0f, -0.0f, 1});   // q4
    put4(p + 84 * 4, {100.0f, 100.0f, 100.0f, 1});  // the middle takes no part
    step(patch, 0.0f);
    const V4 lo = get4(patch), hi = get4(patch + 16);
    EXPECT_EQ(lo.x, -2.0f);
    EXPECT_EQ(hi.x, 5.0f);
    // The corners are taken in the order q1 to q4, and the running value stays only if the
    // comparison holds. For the minimum, 0 < NaN fails and gives NaN, NaN < 3 fails and gives 3, 3
    // < 1 fails and gives 1; the 0 of q1 is lost.
    EXPECT_EQ(lo.y, 1.0f);  // NaN replaced by the later 3, then 1 < 3
    EXPECT_EQ(hi.y, 3.0f);
    // z: -0, 0, 2, -0: the ties take the later zero.
    EXPECT_EQ(bits(lo.z), bits(-0.0f));
    EXPECT_EQ(hi.z, 2.0f);
    EXPECT_EQ(bits(get4(patch).w), 0u);  // +0x0C untouched
}

TEST_F(ClothStep, EmptyPatchIsLeftAlone) {
    const uint32_t patch = module(1);
    // A null particle block has to end the step before the wind is read and before the box is
    // written.
    wr32(patch + cloth::kParticles, 0);
    step(patch, 0.01f);
    EXPECT_EQ(wind_fake_->calls.size(), 0u);
    EXPECT_EQ(rd32(patch), 0u);
}

// The spring force directly: coefficients by kind, the formula with odd
// constants bit for bit, opposite forces from zero, coincident particles.
TEST_F(ClothStep, SpringForce) {
    plant(1.0f, {0, 0, 0, 0}, 1.0f, 1.25f);
    const uint32_t patch = module(1), p = grid(patch, 2, 1);
    const uint32_t a = p, b = p + 84;
    put4(a, {0.3f, 0.7f, 1.9f, 1.0f});
    put4(b, {1.45f, -0.2f, 0.55f, 1.0f});
    put4(a + cloth::kVelocity, {0.2f, 0.1f, -0.3f, 1.0f});
    put4(b + cloth::kVelocity, {-0.1f, 0.05f, 0.2f, 1.0f});
    struct Case {
        int32_t kind;
        bool from_table;
    };
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.kind);
        const V4 fa0 = {0.5f, 0.25f, -0.125f, 1.0f}, fb0 = {0, 0, 0, 1.0f};
        put4(a + cloth::kForce, fa0);
        put4(b + cloth::kForce, fb0);
        // Sets the count back so that each round builds its spring in slot 0, the one used again
        // after the loop.
        wr32(patch + cloth::kSpringCount, 0);
        const uint32_t s = add_spring(patch, a, b, c.kind, 1.1f, 7.0f, 0.3f, 2.0f);
        GuestCall(0x1D890).ecx(s).args({vavodo_bits(0.02f), 1}).pops(8).result(Result::None).run();
        const uint32_t row = c.from_table ? static_cast<uint32_t>(c.kind) : 0;
        // The call passes 1 as the column. Kind 1 takes 3 x 2 + 1 = 7, times the factor 2 gives
        // 14, and its damping is 1.25 without the factor. Kinds 3 and -1 keep the 7 and 0.3 they
        // were made with, and their factor is not applied.
        const float stiffness = c.from_table ? (3.0f * (row + 1) + 1) * 2.0f : 7.0f;
        const float damping = c.from_table ? 0.125f * (row + 1) + 1 : 0.3f;
        EXPECT_EQ(rdf(s + cloth::kStiffness), stiffness);
        EXPECT_EQ(rdf(s + cloth::kDamping), damping);
        const float d[4] = {0.3f - 1.45f, 0.7f - -0.2f, 1.9f - 0.55f, 0.0f};
        const float len = std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
        EXPECT_EQ(rdf(s + cloth::kLength), len);
        // The difference and product are formed in double and rounded to single once; the damping
        // part is then added in double.
        const double fs = float(double(stiffness) * (double(len) - 1.1f));
        const float dv[3] = {0.2f - -0.1f, 0.1f - 0.05f, -0.3f - 0.2f};
        const float dot = (dv[0] * d[0] + dv[1] * d[1]) + dv[2] * d[2];
        // 1.25 is the planted scale. Dividing it by the length here means that d can be used below
        // without being normalised.
        const double f = (fs + double(damping) * dot) * (1.25 / double(len));
        const float fa[4] = {fa0.x, fa0.y, fa0.z, fa0.w}, fb[4] = {fb0.x, fb0.y, fb0.z, fb0.w};
        // The x component is summed in double and rounded once, while y, z and w round the product
        // first, as in the loop below.
        EXPECT_EQ(rd32(a + cloth::kForce), bits(float(fa[0] + double(d[0]) * f)));
        EXPECT_EQ(rd32(b + cloth::kForce), bits(float(fb[0] - double(d[0]) * f)));
        for (int k = 1; k < 4; k++) {
            const float t = float(double(d[k]) * f);
            EXPECT_EQ(rd32(a + cloth::kForce + 4 * k), bits(fa[k] + t)) << k;
            EXPECT_EQ(rd32(b + cloth::kForce + 4 * k), bits(fb[k] - t)) << k;
        }
    }
    // From zero force: exactly opposite x forces.
    put4(a + cloth::kForce, {0, 0, 0, 0});
    put4(b + cloth::kForce, {0, 0, 0, 0});
    const uint32_t s = rd32(patch + cloth::kSprings);
    // The spring left by the loop has kind -1, so the column 0 passed here changes nothing.
    GuestCall(0x1D890).ecx(s).args({0, 0}).pops(8).result(Result::None).run();
    EXPECT_NE(rdf(a + cloth::kForce), 0.0f);
    EXPECT_EQ(rdf(a + cloth::kForce), -rdf(b + cloth::kForce));
    // Coincident particles: L = 0, infinite or NaN forces, no trap.
    put4(b, get4(a));
    GuestCall(0x1D890).ecx(s).args({0, 0}).pops(8).result(Result::None).run();
    EXPECT_EQ(rdf(s + cloth::kLength), 0.0f);
    // With a length of 0 the scale over length is infinite, and the zero distance times infinity
    // gives NaN, which then stays in the force.
    EXPECT_FALSE(std::isfinite(rdf(a + cloth::kForce)));
    EXPECT_FALSE(std::isfinite(rdf(b + cloth::kForce)));
}

// The step keeps edi (its spring cursor) and the other saved registers
// across the spring routine: GuestCall checks them on the spring call above
// and on the step with springs here.
TEST_F(ClothStep, StepWithSpringsKeepsRegisters) {
    const uint32_t patch = module(1), p = grid(patch, 2, 2);
    // Springs of kinds 0, 1 and 2 from p(0,0) to the three other particles, so the step's loop
    // calls the spring routine several times and must find its cursor intact after each.
    for (int k = 0; k < 3; k++) add_spring(patch, p, p + 84 * (k + 1), k, 0.5f, 1, 1, 1);
    step(patch, 0.02f);
    EXPECT_TRUE(std::isfinite(rdf(p + 84 * 3 + cloth::kForce)));
}

TEST_F(ClothStep, EntriesInsideTheStepAreTraps) {
    // Lies 0x347 bytes past the step's entry at 0x1DAC0.
    expect_unreached({0x0001DE07});
}

}  // namespace
}  // namespace cloth_test

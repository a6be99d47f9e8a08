// The two path box spawners as one table: counts and the accumulator, the
// path spread, local space and the raw-velocity flag, the twelve draws of a
// particle in their order, and what the two members do apart (allocation,
// the record word copied, the rotation builder, orientation and spin fields).
// Then the orbiting spawn-point spawner, the same particle with its offset on
// the ellipse at the emitter's phase.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handler_bench.h"

using namespace vavodo_test;

namespace handler_test {
namespace VAVODO_TEST_FILE {

// The first two are the routines under test; the line below holds the routines replaced by fakes,
// then the addresses of the two floats that SetUp plants.
constexpr uint32_t kFramedSpawner = 0x00034D70, kSpriteSpawner = 0x000353F0;
constexpr uint32_t kRotateThree = 0x00025800, kRotationOf = 0x00030540, kAnglesOf = 0x00034CE0;
constexpr uint32_t kToRadians = 0x002A9678, kFromRadians = 0x002A9664;
// The two factors are planted apart from 1.0, so a conversion left out shows. Their product is 1,
// but the fake angle routine between them answers a fixed vector, so one cannot cancel the other.
constexpr float kA = 0.5f, kB = 2.0f;
const Vec4 kExtracted = {0.5f, 0.25f, 0.125f, 1};  // what the angle routine's fake answers
// A quarter turn about z plus a translation, for row vectors: x goes to y, y to -x. The three
// translation parts differ, so a swapped axis shows.
const std::array<float, 16> kTurned = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};

// orientation and spin are byte offsets into the particle, each the start of a four-float vector.
struct Member {
    const char* name;
    uint32_t address;
    uint32_t orientation, spin;
    bool framed;  // the plain allocation, the +0x68 copy and the identity rotated
};
// With spin at 0x58, the framed member's vectors end at 0x68, which leaves that word free for the
// copy. With spin at 0x60, the sprite member's spin z lies at 0x60 + 8 = 0x68.
const Member kMembers[] = {{"framed", kFramedSpawner, 0x48, 0x58, true},
                           {"sprite", kSpriteSpawner, 0x50, 0x60, false}};

class PathBoxSpawners : public HandlerBench {
protected:
    void SetUp() override {
        HandlerBench::SetUp();
        ImagePlanter().f32(kToRadians, kA).f32(kFromRadians, kB);
        // OneParticle runs both members in one fixture and expects exactly one entry in each list
        // every time, so the lists must start empty again for each member.
        builder_angles.clear();
        rotated.clear();
        // The 12 matches the three floats that built() reads from the stack; the angle routine's 4
        // matches its single argument, the address for the result.
        rotate_ = std::make_unique<FakeFn>(kRotateThree, 12);
        rotate_->body([this](const FakeCall& c) { built(c, false); });
        rotation_ = std::make_unique<FakeFn>(kRotationOf, 12);
        rotation_->body([this](const FakeCall& c) { built(c, true); });
        angles_ = std::make_unique<FakeFn>(kAnglesOf, 4);
        angles_->body([this](const FakeCall& c) {
            std::array<float, 16> m{};
            // The matrix is copied out of guest memory during the call, so the tests compare what
            // the routine was given and not what the memory holds later.
            for (int i = 0; i < 16; i++) m[i] = rdf(c.ecx + 4 * i);
            rotated.push_back(m);
            set_vec(c.arg(0), kExtracted);
            // The fake hands the result's address back in eax as well as filling it.
            g_eax = c.arg(0);
        });
        set_rate(10, 50);
        set_vec(emitter_ + Emitter::kPosition, {3, 6, 9, 1});
        // Both positions are equal, so the path step is zero and every particle starts from the
        // base (3, 6, 9). Tests of the path set their own previous position.
        set_vec(emitter_ + Emitter::kPrevPosition, {3, 6, 9, 1});
        set_matrix(kTurned);
        // Velocity, box, orientation, spin ranges; the copied word.
        set_record_floats(0x08, {-1, 0, 1, 1, 0.5f, 3, 0, 0, 0, 1, 1, 1, 0.5f, 1, 2, 1.5f, 2, 6, -1, -2, -3, 1, 2, 3});
        // The 24 floats above start at 0x08 and take 0x60 bytes, so this word lies directly behind
        // the last range.
        wr32(record_ + 0x68, 0xC0FFEE11);
    }
    // The fakes were installed after the base set-up and are released before the base tears down.
    // Their bodies capture this fixture, so they must not outlive it.
    void TearDown() override {
        rotate_.reset();
        rotation_.reset();
        angles_.reset();
        HandlerBench::TearDown();
    }
    // ecx = R, (x, y, z): the angles recorded; R left as the identity.
    void built(const FakeCall& c, bool writes) {
        // Both builders record into the same list; w tells a test which of the two the spawner
        // called.
        builder_angles.push_back({vavodo_argf(0), vavodo_argf(1), vavodo_argf(2), writes ? 1.0f : 0.0f});
        // Indices 0, 5, 10 and 15 are the diagonal. With R left as the identity, R x M is M
        // itself, so the matrix seen by the angle routine shows which M was used.
        for (uint32_t i = 0; i < 16; i++) wrf(c.ecx + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    }
    std::unique_ptr<FakeFn> rotate_, rotation_, angles_;
    std::vector<Vec4> builder_angles;  // w: 1 for the writing builder
    std::vector<std::array<float, 16>> rotated;
};

// The twelve draws of one particle: box z, y, x, velocity z, y, x,
// orientation z, y, x, spin z, y, x; the fields each member writes.
TEST_F(PathBoxSpawners, OneParticle) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        afresh();
        plant_odd_one();
        // The count comes from rate x time, 10 x 0.1 = 1, although 0.1 s is shorter than the 0.125
        // s interval.
        transform(m.address, 0.1f);  // K1 1.25: T = 0.125, count 1
        ASSERT_EQ(handed_out, 1u);
        const uint32_t p = particle(0);
        EXPECT_EQ(allocate_plain_->count(), m.framed ? 1u : 0u);
        EXPECT_EQ(allocate_->count(), m.framed ? 0u : 1u);
        if (m.framed)
            EXPECT_EQ(rd32(p + 0x68), 0xC0FFEE11u) << "the record's word";
        else
            EXPECT_NE(rd32(p + 0x68), 0xC0FFEE11u) << "no copy: the spin's z lies there";
        ReferenceRandom r = reference();
        // The generator is captured by reference, so its state runs on from one call to the next.
        // Components are filled from z down to x because that is the draw order.
        const auto box = [&r](const float low[3], const float high[3]) {
            Vec4 v{};
            for (int i = 2; i >= 0; i--) v[i] = static_cast<float>(low[i] + r.next() * (high[i] - low[i]));
            return v;
        };
        const float vmin[3] = {-1, 0, 1}, vmax[3] = {1, 0.5f, 3}, bmin[3] = {0, 0, 0}, bmax[3] = {1, 1, 1};
        const float omin[3] = {0.5f, 1, 2}, omax[3] = {1.5f, 2, 6}, smin[3] = {-1, -2, -3}, smax[3] = {1, 2, 3};
        // The declarators are initialised left to right, and that order is the expected draw
        // order: box, velocity, orientation, spin. The record stores velocity before the box, so
        // do not reorder these to match it.
        const Vec4 o = box(bmin, bmax), v = box(vmin, vmax), a = box(omin, omax), s = box(smin, smax);
        // Through kTurned: (x, y, z) -> (-y + 7, x + 8, z + 9), then + the base.
        const Vec4 at = vec(p + Particle::kPosition), vel = vec(p + Particle::kVelocity);
        // The 7 is the matrix translation and the 3 the emitter's base. Velocity below gets the
        // translation too, but not the base.
        EXPECT_FLOAT_EQ(at[0], -o[1] + 7 + 3);
        EXPECT_FLOAT_EQ(at[1], o[0] + 8 + 6);
        EXPECT_FLOAT_EQ(at[2], o[2] + 9 + 9);
        EXPECT_FLOAT_EQ(vel[0], -v[1] + 7);
        EXPECT_FLOAT_EQ(vel[1], v[0] + 8);
        ASSERT_EQ(builder_angles.size(), 1u);
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(builder_angles[0][i], a[i] * kA) << i;
        EXPECT_EQ(builder_angles[0][3], m.framed ? 0.0f : 1.0f) << "the builder";
        ASSERT_EQ(rotated.size(), 1u);
        EXPECT_EQ(rotated[0], kTurned) << "R = R x M, R the builder's identity";
        // Gives (1, 0.5, 0.25, 1): the factor applies to x, y and z, and w stays 1. These products
        // are exact, so exact equality holds.
        EXPECT_EQ(vec(p + m.orientation), (Vec4{kExtracted[0] * kB, kExtracted[1] * kB, kExtracted[2] * kB, 1}));
        const Vec4 spin = vec(p + m.spin);
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(spin[i], s[i]) << i;
        // K1 is 1.25 here, so w is 2.25; a literal 1.0 used in its place would give 2.
        EXPECT_EQ(spin[3], static_cast<float>(1.0 + kOddOne));
        EXPECT_EQ(seed(), r.seed) << "twelve draws";
    }
}

// Counts and the accumulator, local space and the raw-velocity flag.
TEST_F(PathBoxSpawners, CountsAndFlags) {
    // made and after are the expected results, the rest is input. At rate 8 a slot is 0.125 s:
    // 0.0625 + 0.25 = 0.3125 s holds two slots and leaves 0.0625. In the capped case three are
    // due, one is made, and the accumulator still ends at 0, so the two skipped are not owed
    // later.
    struct Case {
        const char* name;
        uint16_t rate, cap, live;
        uint8_t off;
        float accumulator, dt;
        uint32_t flags;
        uint32_t made;
        float after;
    } cases[] = {
        {"stopped", 8, 50, 0, 1, 0.0625f, 0.25f, 0, 0, 0.0625f},
        {"rate 0", 0, 50, 0, 0, 0.0625f, 0.25f, 0, 0, 0.0625f},
        {"rate 8, 0.0625 + 0.25 s: count 2", 8, 50, 0, 0, 0.0625f, 0.25f, 0, 2, 0.0625f},
        {"maximum 5, 4 live, count 3: one", 8, 5, 4, 0, 0, 0.375f, 0, 1, 0},
        {"local space", 8, 50, 0, 0, 0, 0.125f, EmitterParams::kLocalSpace, 1, 0},
        {"raw velocity alone", 8, 50, 0, 0, 0, 0.125f, EmitterParams::kRawVelocity, 1, 0},
    };
    for (const Member& m : kMembers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(m.name) + ": " + c.name);
            afresh();
            set_rate(c.rate, c.cap);
            wr16(emitter_ + Emitter::kParticleCount, c.live);
            wr8(emitter_ + Emitter::kSpawningOff, c.off);
            set_accumulator(c.accumulator);
            set_flags(c.flags);
            transform(m.address, c.dt);
            EXPECT_EQ(handed_out, c.made);
            EXPECT_FLOAT_EQ(accumulator(), c.after);
            if (c.made == 0) continue;
            const uint32_t p = particle(0);
            ReferenceRandom r = reference();
            Vec4 o{}, v{};
            const float vmin[3] = {-1, 0, 1}, vmax[3] = {1, 0.5f, 3};
            // The box runs from 0 to 1, so an offset is the draw itself. Six draws are enough
            // here, as orientation and spin are drawn after them.
            for (int i = 2; i >= 0; i--) o[i] = static_cast<float>(r.next());
            for (int i = 2; i >= 0; i--) v[i] = static_cast<float>(vmin[i] + r.next() * (vmax[i] - vmin[i]));
            const Vec4 at = vec(p + Particle::kPosition), vel = vec(p + Particle::kVelocity);
            // SetUp's turned matrix and base (3, 6, 9) are still in place, so a bare offset proves
            // that both are ignored.
            if (c.flags == EmitterParams::kLocalSpace) {
                for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(at[i], o[i]) << "the box offset itself";
                for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(vel[i], v[i]) << "unrotated";
                EXPECT_EQ(rotated.back(), kIdentity) << "orientation unrotated";
            } else if (c.flags == EmitterParams::kRawVelocity) {
                EXPECT_FLOAT_EQ(at[0], -o[1] + 7 + 3) << "positions in the emitter's frame";
                EXPECT_EQ(vel, (Vec4{v[0], v[1], v[2], 1.0f + one()})) << "velocity as drawn";
                // The flag spares the velocity alone; the orientation still goes through the
                // emitter's matrix.
                EXPECT_EQ(rotated.back(), kTurned);
            }
        }
    }
}

// A moving emitter spreads the frame's particles over its path, each S
// nearer the previous position.
TEST_F(PathBoxSpawners, PathSpread) {
    // The move is (3, 6, 9) and three particles are due, so S is (1, 2, 3): they start at (3, 6,
    // 9), (2, 4, 6) and (1, 2, 3), and none at the previous position. Identity matrix and zero box
    // leave the path alone in the result.
    set_vec(emitter_ + Emitter::kPrevPosition, {0, 0, 0, 1});
    set_matrix(kIdentity);
    set_record_floats(0x20, {0, 0, 0, 0, 0, 0});  // box offset 0
    transform(kSpriteSpawner, 0.35f);            // count 3
    ASSERT_EQ(handed_out, 3u);
    for (uint32_t k = 0; k < 3; k++) {
        const Vec4 at = vec(particle(k) + Particle::kPosition);
        EXPECT_FLOAT_EQ(at[0], 3 - k * 1.0f) << k;
        EXPECT_FLOAT_EQ(at[1], 6 - k * 2.0f) << k;
        EXPECT_FLOAT_EQ(at[2], 9 - k * 3.0f) << k;
    }
}

constexpr uint32_t kOrbit = 0x000359C0, kAngleUnit = 0x002A967C, kPeriod = 0x001705C0;
// The orbit angle is the unit times the phase, while the wrap compares the phase itself with the
// period.
constexpr float kUnit = 0.5f, kPeriodValue = 8;

class OrbitSpawner : public PathBoxSpawners {
protected:
    void SetUp() override {
        // Must come first: it sets the turned matrix and a non-zero box, which the lines below
        // replace.
        PathBoxSpawners::SetUp();
        ImagePlanter().f32(kAngleUnit, kUnit).f32(kPeriod, kPeriodValue);
        set_matrix(kIdentity);
        set_record_floats(0x20, {0, 0, 0, 0, 0, 0});  // the box point at the origin
        set_record_floats(0x78, {2, 3, 2});            // radii 2, 3; phase rate 2
    }
    float phase() const { return rdf(emitter_ + Emitter::kHandlerState); }
};

// Count 4 over the path P1, P1 - s, P1 - 2s, P1 - 3s (s = (P1 - P0) K1 / 4,
// K1 odd), the orbit angle at the phase advancing by (rate dt) / 4 a
// particle; the stored phase + rate dt.
TEST_F(OrbitSpawner, PathAndOrbit) {
    plant_odd_one();
    set_vec(emitter_ + Emitter::kPrevPosition, {0, 0, 0, 1});
    set_vec(emitter_ + Emitter::kPosition, {4, 8, 12, 1});
    wrf(emitter_ + Emitter::kHandlerState, 0.5f);
    transform(kOrbit, 0.4f);
    ASSERT_EQ(handed_out, 4u);
    float p = 0.5f;
    // 2 x 0.4 / 4 = 0.2 of phase a particle.
    const float step = static_cast<float>(2.0 * 0.4f / 4);
    for (uint32_t k = 0; k < 4; k++) {
        // The phase advances before it is used, so the first particle sits at 0.7 and the last at
        // 1.3, the value stored afterwards. Adding in f32 step by step follows the rounding of a
        // running sum.
        p = p + step;
        const double a = static_cast<double>(kUnit) * p;
        const Vec4 at = vec(particle(k) + Particle::kPosition);
        // Path and orbit simply add: s is (4, 8, 12) x 1.25 / 4 = (1.25, 2.5, 3.75), and the
        // ellipse has radius 2 along x and 3 along y.
        EXPECT_FLOAT_EQ(at[0], static_cast<float>(4 - 1.25 * k + 2 * std::cos(a))) << k;
        EXPECT_FLOAT_EQ(at[1], static_cast<float>(8 - 2.5 * k + 3 * std::sin(a))) << k;
        EXPECT_FLOAT_EQ(at[2], 12 - 3.75f * k) << k;
        EXPECT_FLOAT_EQ(at[3], 2 + kOddOne) << "1 + the path's 1 + K1";
        // 0x5C and 0x6C are the w components of vectors at 0x50 and 0x60, the sprite member's
        // layout.
        EXPECT_EQ(rd32(particle(k) + 0x5C), 0x3F800000u) << "orientation w 1.0";
        EXPECT_EQ(rdf(particle(k) + 0x6C), 1 + kOddOne) << "spin w 1 + K1";
    }
    EXPECT_FLOAT_EQ(phase(), static_cast<float>(0.5 + 2.0 * 0.4f));
    ReferenceRandom r = reference();
    // 4 particles x 12 draws; the orbit takes none of its own.
    for (int i = 0; i < 48; i++) r.next();
    EXPECT_EQ(seed(), r.seed) << "twelve draws a particle";
}

// Counts and the accumulator, flags, radii 0, the phase's wrap.
TEST_F(OrbitSpawner, CountsFlagsAndPhase) {
    // radius serves for both radii. The phase moves by rate_of_phase x dt even when no particle is
    // made: 1 + 2 x 0.2 = 1.4 at the maximum. With period 8, 7.5 + 0.5 = 8 is kept, 7.5 + 1 = 8.5
    // becomes 0.5, and -1 becomes 7.
    struct Case {
        const char* name;
        uint16_t rate, cap, live;
        float accumulator, dt, phase, rate_of_phase, radius;
        uint32_t flags;
        uint32_t made;
        float after, stored_phase;
    } cases[] = {
        {"dt 0 below one slot", 10, 50, 0, 0.05f, 0, 1, 2, 2, 0, 0, 0.05f, 1},
        {"rate 10, 0.05 + 0.2 s: two", 10, 50, 0, 0.05f, 0.2f, 1, 2, 2, 0, 2, 0.05f, 1.4f},
        {"live at the maximum with particles due", 10, 5, 5, 0.05f, 0.2f, 1, 2, 2, 0, 0, 0, 1.4f},
        {"two below the maximum with five due", 10, 5, 3, 0, 0.5f, 1, 2, 2, 0, 2, 0, 2},
        {"radii 0: the phase still advances", 10, 50, 0, 0, 0.1f, 1, 2, 0, 0, 1, 0, 1.2f},
        {"the phase lands on the period: kept", 10, 50, 0, 0, 0.1f, 7.5f, 5, 2, 0, 1, 0, 8},
        {"above the period: one less", 10, 50, 0, 0, 0.1f, 7.5f, 10, 2, 0, 1, 0, 0.5f},
        {"below the floor: one period more", 10, 50, 0, 0, 0.1f, -1, 0, 2, 0, 1, 0, 7},
        {"local space", 10, 50, 0, 0, 0.1f, 1, 0, 2, EmitterParams::kLocalSpace, 1, 0, 1},
        {"raw velocity", 10, 50, 0, 0, 0.1f, 1, 0, 2, EmitterParams::kRawVelocity, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        afresh();
        set_rate(c.rate, c.cap);
        wr16(emitter_ + Emitter::kParticleCount, c.live);
        set_accumulator(c.accumulator);
        set_flags(c.flags);
        // Replaces the fixture's identity; without it the turned, local and raw cases would look
        // alike.
        set_matrix(kTurned);
        set_record_floats(0x78, {c.radius, c.radius, c.rate_of_phase});
        wrf(emitter_ + Emitter::kHandlerState, c.phase);
        transform(kOrbit, c.dt);
        EXPECT_EQ(handed_out, c.made);
        // An absolute tolerance, since steps of 0.1 are not exact in binary and a remainder
        // expected to be 0 may come out as a tiny residue.
        EXPECT_NEAR(accumulator(), c.after, 1e-6);
        EXPECT_FLOAT_EQ(phase(), c.stored_phase);
        if (c.made == 0) continue;
        const Vec4 at = vec(particle(0) + Particle::kPosition), vel = vec(particle(0) + Particle::kVelocity);
        if (c.flags == EmitterParams::kLocalSpace) {
            // The box is a single point at 0 and this case has phase rate 0, so the phase stays 1
            // and x is 2 x cos(0.5).
            EXPECT_FLOAT_EQ(at[0], static_cast<float>(rdf(record_ + 0x20) + c.radius * std::cos(kUnit * 1.0)))
                << "the box point plus the orbit, in the emitter's own frame";
            EXPECT_EQ(rotated.back(), kIdentity);
        }
        if (c.flags == EmitterParams::kRawVelocity) {
            EXPECT_EQ(vel[3], 1.0f + one()) << "as drawn";
        }
        if (c.flags == 0) {
            // The matrix's last column is (0, 0, 0, 1), so a turned velocity ends with w 1 where
            // the raw one keeps 1 + K1.
            EXPECT_EQ(vel[3], 1.0f) << "turned by M: w from the matrix";
        }
    }
}

}  // namespace
}  // namespace handler_test

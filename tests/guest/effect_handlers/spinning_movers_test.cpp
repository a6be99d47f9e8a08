// The spinning movers of draw kinds 2 and 4: the draw kind (each bit of the
// mask), empty emitters, dt = 0, local space, the two margins, and where the
// x and y products are added unrounded and the z and w products rounded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "handler_bench.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace handler_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kMeshMover = 0x00033610, kQuadMover = 0x00033E10;
constexpr uint32_t kLocal = EmitterParams::kLocalSpace;
constexpr uint32_t kMeshAngles = 0x48, kMeshSpin = 0x58, kQuadAngles = 0x50, kQuadSpin = 0x60;
// A record argument that would fault if read: page zero has no access.
constexpr uint32_t kPoisonedRecord = 0x00000020;

struct Spinner {
    const char* name;
    uint32_t address, kind, angles, spin;
};
const Spinner kSpinners[] = {{"mesh (kind 2)", kMeshMover, 2, kMeshAngles, kMeshSpin},
                             {"rotated sprite (kind 4)", kQuadMover, 4, kQuadAngles, kQuadSpin}};

class SpinningMovers : public HandlerBench {
protected:
    void start(const Spinner& s, uint32_t flags) {
        afresh();
        set_flags(flags);
        set_matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 70, 80, 90, 5});
        set_vec(emitter_ + Emitter::kPosition, {3, 6, 9, 1});
        set_record_floats(0x08, {0.5f, -1, 2});
        set_bounds({100, 100, 100, 0}, {-100, -100, -100, 0});
        (void)s;
    }
    uint32_t spinning(const Spinner& s, const Vec4& pos, const Vec4& vel, const Vec4& angles, const Vec4& spin) {
        const uint32_t p = live_particle(pos, vel);
        set_vec(p + s.angles, angles);
        set_vec(p + s.spin, spin);
        return p;
    }
    // The routine changes nothing at all (its locals below esp aside).
    void expect_nothing_written(uint32_t routine, uint32_t record) {
        g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;  // GuestCall's own poison is no change
        const GuestSnapshot before;
        GuestCall(routine).args({emitter_, record, vavodo_bits(0.5f)}).pops(0).result(Result::None).run();
        EXPECT_EQ(before.changes({{g_esp - 0x200, g_esp}}, false), "");
    }
};

// Only the routine's own draw kind runs: each bit of the kind mask flipped
// alone leaves everything as it was, without the record being read; bits
// above the mask do not count.
TEST_F(SpinningMovers, DrawKind) {
    for (const Spinner& s : kSpinners) {
        for (uint32_t bit = 1; bit <= 8; bit <<= 1) {
            SCOPED_TRACE(std::string(s.name) + ": kind bit " + std::to_string(bit) + " flipped");
            start(s, (s.kind ^ bit) | kLocal);
            spinning(s, {1, 2, 3, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1});
            expect_nothing_written(s.address, kPoisonedRecord);
            EXPECT_TRUE(world_calls.empty());
        }
        SCOPED_TRACE(std::string(s.name) + ": bits above the mask");
        start(s, s.kind | 0x10 | 0x80000000u);
        const uint32_t p = spinning(s, {1, 2, 3, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1});
        transform(s.address, 0.5f);
        EXPECT_EQ(vec(p + Particle::kPosition), (Vec4{1.5f, 2.5f, 3.5f, 1.5f}));
    }
}

// Nothing written for an empty emitter; in local space only L is read.
TEST_F(SpinningMovers, EmptyEmitter) {
    for (const Spinner& s : kSpinners) {
        for (uint32_t flags : {s.kind, s.kind | kLocal}) {
            SCOPED_TRACE(std::string(s.name) + ": flags " + std::to_string(flags));
            start(s, flags);
            expect_nothing_written(s.address, record_);
            EXPECT_TRUE(world_calls.empty());
        }
    }
}

// dt = 0: positions, angles and velocity x, y, z stay; w still gains K1.
TEST_F(SpinningMovers, ZeroTimeStep) {
    for (const Spinner& s : kSpinners) {
        SCOPED_TRACE(s.name);
        start(s, s.kind);
        plant_odd_one();
        const uint32_t p = spinning(s, {1, 2, 3, 4}, {5, 6, 7, 8}, {0.5f, 1, 1.5f, 2}, {3, 4, 5, 6});
        transform(s.address, 0.0f);
        EXPECT_EQ(vec(p + Particle::kPosition), (Vec4{1, 2, 3, 4}));
        EXPECT_EQ(vec(p + Particle::kVelocity), (Vec4{5, 6, 7, 8 + kOddOne}));
        EXPECT_EQ(vec(p + s.angles), (Vec4{0.5f, 1, 1.5f, 2}));
    }
}

// Local space: a particle at the origin is at the emitter's position; the
// mesh mover widens the box by M2 on every side, the sprite mover's box is
// the point itself (min = max for one particle).
TEST_F(SpinningMovers, LocalSpaceAndMargins) {
    for (const Spinner& s : kSpinners) {
        for (uint32_t flags : {s.kind | kLocal, s.kind}) {
            SCOPED_TRACE(std::string(s.name) + ": flags " + std::to_string(flags));
            start(s, flags);
            spinning(s, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
            transform(s.address, 0.5f);
            const bool local = (flags & kLocal) != 0;
            ASSERT_EQ(world_calls.size(), local ? 1u : 0u);
            if (local) {
                EXPECT_EQ(world_calls[0].input, (Vec4{0, 0, 0, 1}));
                EXPECT_EQ(world_calls[0].matrix[12], 3.0f);
                EXPECT_EQ(world_calls[0].matrix[15], 1.0f);
                EXPECT_GT(world_calls[0].ra, s.address);
                EXPECT_LT(world_calls[0].ra, s.address + 0x10);
            }
            const Vec4 w = local ? Vec4{3, 6, 9, 0} : Vec4{0, 0, 0, 0};
            const float m = s.address == kMeshMover ? kPlantedMargin : 0.0f;
            EXPECT_EQ(bounds(), (std::array<float, 6>{w[0] - m, w[1] - m, w[2] - m, w[0] + m, w[1] + m, w[2] + m}));
        }
    }
}

// The integration and the spin add the x and y products unrounded and the
// z and w products rounded first, on values where the two differ.
TEST_F(SpinningMovers, XYUnroundedZWRounded) {
    const float unrounded = add_unrounded(kProbeBase, kProbeRate, kProbeStep);
    const float rounded = add_rounded(kProbeBase, kProbeRate, kProbeStep);
    ASSERT_NE(unrounded, rounded) << "values that tell the two apart";
    const Vec4 base{kProbeBase, kProbeBase, kProbeBase, kProbeBase};
    const Vec4 rate{kProbeRate, kProbeRate, kProbeRate, kProbeRate};
    for (const Spinner& s : kSpinners) {
        SCOPED_TRACE(std::string(s.name) + ": integration and spin");
        start(s, s.kind);
        set_record_floats(0x08, {0, 0, 0});
        const uint32_t p = spinning(s, base, rate, base, rate);
        transform(s.address, kProbeStep);
        for (uint32_t at : {p + Particle::kPosition, p + s.angles}) {
            const Vec4 got = vec(at);
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(got[i], i < 2 ? unrounded : rounded) << i;
        }

        // The acceleration: the sprite mover multiplies per particle (x, y
        // unrounded, z rounded); the mesh mover adds its per-call f32 products.
        SCOPED_TRACE(std::string(s.name) + ": acceleration");
        start(s, s.kind);
        set_record_floats(0x08, {kProbeRate, kProbeRate, kProbeRate});
        const uint32_t q = spinning(s, {0, 0, 0, 0}, base, {0, 0, 0, 0}, {0, 0, 0, 0});
        transform(s.address, kProbeStep);
        const Vec4 v = vec(q + Particle::kVelocity);
        for (int i = 0; i < 3; i++) {
            const bool round = s.address == kMeshMover || i == 2;
            EXPECT_EQ(v[i], round ? rounded : unrounded) << i;
        }
        EXPECT_EQ(v[3], static_cast<float>(kProbeBase + 1.0)) << "w + K1";
    }
}

// The whole step with K1 and M2 odd: two particles, dt 0.5.
TEST_F(SpinningMovers, Formula) {
    for (const Spinner& s : kSpinners) {
        SCOPED_TRACE(s.name);
        start(s, s.kind);
        plant_odd_one();
        const uint32_t a = spinning(s, {1, 2, 3, 4}, {2, -4, 6, 1}, {0.25f, 0.5f, 0.75f, 1}, {1, 2, -3, 4});
        const uint32_t b = spinning(s, {-1, 0, 8, 0}, {0, 0, -2, 0}, {0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f});
        transform(s.address, 0.5f);
        EXPECT_EQ(vec(a + Particle::kPosition), (Vec4{2, 0, 6, 4.5f}));
        EXPECT_EQ(vec(a + Particle::kVelocity), (Vec4{2.25f, -4.5f, 7, 1 + kOddOne}));
        EXPECT_EQ(vec(a + s.angles), (Vec4{0.75f, 1.5f, -0.75f, 3}));
        EXPECT_EQ(vec(b + Particle::kPosition), (Vec4{-1, 0, 7, 0}));
        EXPECT_EQ(vec(b + Particle::kVelocity), (Vec4{0.25f, -0.5f, -1, kOddOne}));
        EXPECT_EQ(vec(b + s.angles), (Vec4{0.25f, 0.25f, 0.25f, 0.25f}));
        const float m = s.address == kMeshMover ? kPlantedMargin : 0.0f;
        EXPECT_EQ(bounds(), (std::array<float, 6>{-1 - m, 0 - m, 6 - m, 2 + m, 0 + m, 7 + m}));
    }
}

}  // namespace
}  // namespace handler_test

// The three box spawners' own steps: where each particle starts and the
// velocity it gets, the draws in the order z, y, x against the reference
// generator, the raw-velocity flag and each routine's formula with K1 and
// the random scale odd.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "handler_bench.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace handler_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kPointSpawner = 0x00030A30, kVelocityBox = 0x00030CC0, kBoxSpawner = 0x00030670;
constexpr uint32_t kRaw = EmitterParams::kRawVelocity, kLocal = EmitterParams::kLocalSpace;

const std::array<float, 16> kTurned = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};

// (x, y, z) x M + (M's fourth row), for the rotation-and-offset matrix above.
Vec4 turn_by_kturned(const Vec4& v) { return {-v[1] + 7, v[0] + 8, v[2] + 9, 1}; }

class BoxSpawners : public HandlerBench {
protected:
    void SetUp() override {
        HandlerBench::SetUp();
        set_rate(10, 50);
        set_vec(emitter_ + Emitter::kPosition, {3, 6, 9, 1});
        set_vec(emitter_ + Emitter::kPrevPosition, {0, 0, 0, 1});
        set_matrix(kTurned);
    }
    // A table case's fresh start, with K1 odd or not and the flags.
    void start(bool odd, uint32_t flags) {
        afresh();
        if (odd) plant_odd_one();
        set_flags(flags);
    }
    void run(uint32_t routine, float dt = 0.35f) {  // three particles
        GuestCall(routine).args({emitter_, record_, vavodo_bits(dt)}).pops(0).result(Result::None).run();
    }
    // The velocity box (min, max) and the start-point box of the record.
    void boxes(const Vec4& vmin, const Vec4& vmax, const Vec4& pmin, const Vec4& pmax) {
        set_record_floats(0x08, {vmin[0], vmin[1], vmin[2], vmax[0], vmax[1], vmax[2]});
        set_record_floats(0x20, {pmin[0], pmin[1], pmin[2], pmax[0], pmax[1], pmax[2]});
    }
    // B of particle k: the position less k steps of d x K1 / 3 (d = (3, 6, 9)).
    static Vec4 base(uint32_t k) {
        const float s = one() * k;
        return {3.0f - s, 6.0f - 2 * s, 9.0f - 3 * s, 1};
    }
};

// The point spawner draws nothing: the fourth row of M + B, velocity the
// fourth row (flag clear) or (0, 0, 0, 1.0); both turned in place.
TEST_F(BoxSpawners, PointSpawnerAtTheBase) {
    struct Case {
        const char* name;
        std::array<float, 16> m;
        uint32_t flags;
        Vec4 row3, velocity;
    } cases[] = {
        {"fourth row (0, 0, 0, 1)", kIdentity, 0, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"fourth row (7, 8, 9, 1)", kTurned, 0, {7, 8, 9, 1}, {7, 8, 9, 1}},
        {"raw velocity", kTurned, kRaw, {7, 8, 9, 1}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(true, c.flags);
        set_matrix(c.m);
        run(kPointSpawner);
        ASSERT_EQ(handed_out, 3u);
        EXPECT_EQ(seed(), kStartSeed) << "no draws";
        for (uint32_t k = 0; k < 3; k++) {
            const Vec4 p = vec(particle(k) + Particle::kPosition), v = vec(particle(k) + Particle::kVelocity);
            for (int i = 0; i < 4; i++) {
                EXPECT_FLOAT_EQ(p[i], c.row3[i] + base(k)[i]) << k << "," << i;
                EXPECT_FLOAT_EQ(v[i], c.velocity[i]) << k << "," << i;
            }
        }
        ASSERT_EQ(turns.size(), c.flags & kRaw ? 3u : 6u);
        EXPECT_EQ(turns[0].in, particle(0) + Particle::kPosition);
        EXPECT_EQ(turns[0].input, (std::array<float, 3>{0, 0, 0}));
        EXPECT_EQ(turns[0].matrix, c.m);
        if (!(c.flags & kRaw)) {
            EXPECT_EQ(turns[1].in, particle(0) + Particle::kVelocity);
            EXPECT_EQ(turns[1].out, particle(0) + Particle::kVelocity);
        }
    }
}

// The velocity box: three draws z, y, x, each offset kept as f32, w = 2.0
// whatever K1 is; turned by M unless the raw flag.
TEST_F(BoxSpawners, VelocityBoxDrawsZYX) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool odd;
        Vec4 vmin, vmax;
    } cases[] = {
        {"raw velocity", kRaw, false, {-1, 2, 0.5f, 0}, {3, 2.5f, 8.5f, 0}},
        {"turned by M, K1 and the scale odd", 0, true, {-1, 2, 0.5f, 0}, {3, 2.5f, 8.5f, 0}},
        {"equal minimum and maximum", kRaw, false, {1.5f, -2, 4, 0}, {1.5f, -2, 4, 0}},
        {"minimum above the maximum", kRaw, false, {3, 3, 3, 0}, {-1, 1, 2, 0}},
        {"the raw bit's neighbours do not count", 0x80000000u | 0x200000 | 0x40000, false, {-1, 2, 0.5f, 0},
         {3, 2.5f, 8.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.odd, c.flags);
        boxes(c.vmin, c.vmax, {0, 0, 0, 0}, {0, 0, 0, 0});
        run(kVelocityBox);
        ASSERT_EQ(handed_out, 3u);
        ReferenceRandom r = reference();
        size_t turn = 0;
        for (uint32_t k = 0; k < 3; k++) {
            Vec4 drawn{0, 0, 0, 2.0f};
            for (int i = 2; i >= 0; i--) {
                const float offset = static_cast<float>(r.next() * static_cast<float>(c.vmax[i] - c.vmin[i]));
                drawn[i] = static_cast<float>(static_cast<double>(c.vmin[i]) + offset);
            }
            const Vec4 v = vec(particle(k) + Particle::kVelocity);
            ASSERT_LT(turn, turns.size());
            EXPECT_EQ(turns[turn].input, (std::array<float, 3>{0, 0, 0})) << "L = the origin";
            turn++;
            if (c.flags & kRaw) {
                EXPECT_EQ(v, drawn) << "particle " << k;
            } else {
                ASSERT_LT(turn, turns.size());
                EXPECT_EQ(turns[turn].input, (std::array<float, 3>{drawn[0], drawn[1], drawn[2]})) << k;
                EXPECT_EQ(turns[turn].out, particle(k) + Particle::kVelocity);
                turn++;
                const Vec4 t = turn_by_kturned(drawn);
                for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(v[i], t[i]) << k << "," << i;
            }
            const Vec4 p = vec(particle(k) + Particle::kPosition);
            for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(p[i], turn_by_kturned({0, 0, 0, 1})[i] + base(k)[i]);
        }
        EXPECT_EQ(seed(), r.seed) << "three draws a particle";
    }
}

// The box spawner: the start point drawn z, y, x, then the velocity z, y,
// x with w = 1 + K1.
TEST_F(BoxSpawners, BoxDrawsStartThenVelocity) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool odd;
    } cases[] = {
        {"raw velocity, K1 and the scale odd", kRaw, true},
        {"turned velocity", 0, false},
        {"local space: the drawn point exactly, w 2, 1, 0", kLocal, false},
        {"local space, raw velocity", kLocal | kRaw, true},
    };
    const Vec4 vmin{-1, 2, 0.5f, 0}, vmax{3, 2.5f, 8.5f, 0}, pmin{10, -20, 0, 0}, pmax{14, -19, 0.25f, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.odd, c.flags);
        boxes(vmin, vmax, pmin, pmax);
        run(kBoxSpawner);
        ASSERT_EQ(handed_out, 3u);
        const bool local = (c.flags & kLocal) != 0;
        ReferenceRandom r = reference();
        for (uint32_t k = 0; k < 3; k++) {
            Vec4 point{0, 0, 0, 0}, drawn{0, 0, 0, static_cast<float>(1.0 + one())};
            for (int i = 2; i >= 0; i--)
                point[i] = static_cast<float>(pmin[i] + r.next() * static_cast<float>(pmax[i] - pmin[i]));
            for (int i = 2; i >= 0; i--)
                drawn[i] = static_cast<float>(vmin[i] + r.next() * static_cast<float>(vmax[i] - vmin[i]));
            const Vec4 p = vec(particle(k) + Particle::kPosition), v = vec(particle(k) + Particle::kVelocity);
            if (local) {
                EXPECT_EQ(p, (Vec4{point[0], point[1], point[2], 2.0f - k})) << k;
            } else {
                const Vec4 t = turn_by_kturned(point);
                for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(p[i], t[i] + base(k)[i]) << k << "," << i;
            }
            if (c.flags & kRaw) {
                EXPECT_EQ(v, drawn) << "V as drawn, w = 1 + K1: particle " << k;
            } else {
                const Vec4 t = local ? Vec4{drawn[0], drawn[1], drawn[2], 1.0f} : turn_by_kturned(drawn);
                for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(v[i], t[i]) << k << "," << i;
            }
        }
        EXPECT_EQ(seed(), r.seed) << "six draws a particle";
        // The start point is turned from a local of the routine, the
        // velocity in the particle's own words.
        ASSERT_GE(turns.size(), 1u);
        EXPECT_NE(turns[0].in, particle(0) + Particle::kPosition);
        if (!(c.flags & kRaw)) {
            EXPECT_EQ(turns[1].in, particle(0) + Particle::kVelocity);
        }
    }
}

// The calls of one particle in the skeleton's order, each with the routine's
// placeholder return addresses, and the x87 depth as found.
TEST_F(BoxSpawners, CallsInTheSkeletonsOrder) {
    FakeFn random(kRandom, 0);
    random.body([](const FakeCall&) { vavodo_fpush(0.5); });
    run(kBoxSpawner, 0.15f);  // one particle
    const std::vector<uint32_t> order = call_order({allocate_.get(), turn_.get(), &random});
    const std::vector<uint32_t> expected = {kAllocate, kRandom, kRandom, kRandom, kTurn,
                                            kRandom,   kRandom, kRandom, kTurn};
    EXPECT_EQ(order, expected);
    for (const FakeCall& c : random.calls) {
        EXPECT_GT(c.ra, kBoxSpawner);
        EXPECT_LT(c.ra, kBoxSpawner + 0x40);
    }
}

}  // namespace
}  // namespace handler_test

// The beam spawner: the head in the start box at the base, the end one path
// step behind, the segments on the line with their offsets (none at f = K1),
// the draws against the reference generator, the draw data, short records,
// local space and the free list running dry.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "handler_bench.h"

using namespace vavodo_test;

namespace handler_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kBeamSpawner = 0x00031D90, kPointW = 0x0018AC9C;
constexpr float kW = 0.375f;

class BeamSpawner : public HandlerBench {
protected:
    // Start box (0, 0, 0)..(1, 2, 4), end box (10, 0, 0)..(12, 1, 1), offset
    // box (-1, -0.5, 0)..(1, 0.5, 2), the draw data after them.
    void start(int32_t points, uint32_t flags = 0) {
        afresh();
        ImagePlanter().f32(kPointW, kW);
        set_rate(10, 50);
        set_flags(flags);
        set_vec(emitter_ + Emitter::kPosition, {3, 6, 9, 1});
        set_vec(emitter_ + Emitter::kPrevPosition, {0, 0, 0, 1});
        set_record_floats(0x08, {0, 0, 0, 1, 2, 4, 10, 0, 0, 12, 1, 1, -1, -0.5f, 0, 1, 0.5f, 2});
        wr32(record_ + 0x50, static_cast<uint32_t>(points));
        set_record_floats(0x54, {0.25f, 0.5f, 0.75f, 1.5f, 2.5f, 3.5f});
        wr32(record_ + 0x6C, 7);
    }
};

// One head of four points (L = 3) with the emitter moving: the head at the
// base, the end at the base one step back, segments at f = 1/3, 2/3 with
// their offsets and at f = 1 on the end without one.
TEST_F(BeamSpawner, OneBeam) {
    start(4);
    transform(kBeamSpawner, 0.15f);  // one head; the path step is the whole move
    ASSERT_EQ(listed().size(), 1u);
    const uint32_t h = listed()[0];
    ReferenceRandom r = reference();
    const auto in_box = [&r](const Vec4& base, const float low[3], const float high[3]) {
        const double dz = r.next() * (high[2] - low[2]), dy = r.next() * (high[1] - low[1]);
        const double x = low[0] + r.next() * (high[0] - low[0]);
        return Vec4{static_cast<float>(base[0] + x), static_cast<float>(static_cast<double>(base[1]) + low[1] + dy),
                    static_cast<float>(static_cast<double>(base[2]) + low[2] + dz),
                    static_cast<float>(static_cast<double>(base[3]) + kW)};
    };
    const float smin[3] = {0, 0, 0}, smax[3] = {1, 2, 4}, emin[3] = {10, 0, 0}, emax[3] = {12, 1, 1};
    const Vec4 a = in_box({3, 6, 9, 1}, smin, smax);
    const Vec4 t = in_box({0, 0, 0, 1}, emin, emax);  // B - S: (3, 6, 9, 1) - (3, 6, 9, 0)
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(rdf(h + Particle::kPosition + 4 * i), a[i]) << i;
    const std::vector<uint32_t> s = chain_order(h);
    ASSERT_EQ(s.size(), 3u);
    for (uint32_t k = 1; k <= 3; k++) {
        Vec4 v{};
        for (int i = 0; i < 4; i++) v[i] = static_cast<float>(a[i] + (static_cast<double>(t[i]) - a[i]) * (k / 3.0));
        if (k < 3) {
            const double oz = r.next() * 2, oy = r.next() * 1, ox = -1 + r.next() * 2;
            v = {static_cast<float>(v[0] + ox), static_cast<float>(v[1] + (-0.5 + oy)),
                 static_cast<float>(v[2] + (0 + oz)), static_cast<float>(v[3] + 2.0)};
        }
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(rdf(s[k - 1] + Particle::kPosition + 4 * i), v[i]) << k;
        EXPECT_EQ(rd32(s[k - 1] + Particle::kChainPrevious), k == 1 ? 0 : s[k - 2]);
        EXPECT_EQ(rd32(s[k - 1] + Particle::kLink), 0u);
    }
    EXPECT_EQ(rd32(h + Particle::kChainCount), 3u);
    EXPECT_EQ(rd32(h + Particle::kChainLast), s[2]);
    EXPECT_EQ(rdf(h + Particle::kRebuildTimer), 0.0f);
    EXPECT_EQ(vec(h + 0x58), (Vec4{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(vec(h + 0x68), (Vec4{1.5f, 2.5f, 3.5f, 1}));
    EXPECT_EQ(rd32(h + 0x7C), 7u);
    EXPECT_EQ(vec(h + Particle::kVelocity), (Vec4{0, 0, 0, 0})) << "not written";
    EXPECT_EQ(seed(), r.seed) << "six draws for the points, three for each segment but the last";
    EXPECT_TRUE(turns.empty()) << "no matrix";
}

// Points 1, 0 or fewer: heads without chains; points 2 with K1 odd: the one
// segment at f = 1 takes its offset; local space: the base (0, 0, 0, 1).
TEST_F(BeamSpawner, ShortRecordsOddK1AndLocalSpace) {
    for (int32_t points : {1, 0, -3}) {
        SCOPED_TRACE(points);
        start(points);
        transform(kBeamSpawner, 0.15f);
        const uint32_t h = listed()[0];
        EXPECT_EQ(rd32(h + Particle::kChainNext), 0u);
        EXPECT_EQ(rd32(h + Particle::kChainLast), 0u);
        EXPECT_EQ(rd32(h + Particle::kChainCount), 0u);
        EXPECT_EQ(take_free_->count(), 0u);
    }
    start(2, EmitterParams::kLocalSpace);
    plant_odd_one();
    transform(kBeamSpawner, 0.15f);
    const uint32_t h = listed()[0];
    ReferenceRandom r = reference();
    for (int i = 0; i < 9; i++) r.next();
    EXPECT_EQ(seed(), r.seed) << "K1 1.25: the segment at f = 1 is offset";
    const Vec4 a = vec(h + Particle::kPosition);
    EXPECT_EQ(a[3], 1 + kW) << "base w 1 in local space";
    EXPECT_LE(a[0], 1.0f) << "the start box around the origin";
}

// L = 1 with K1 at 1: the one segment at f = 1, no offset and no draw.
// Equal start and end boxes of a still emitter: every segment on that point
// plus its offset, the last exactly on it.
TEST_F(BeamSpawner, OneSegmentAndEqualBoxes) {
    start(2);
    transform(kBeamSpawner, 0.15f);
    ASSERT_EQ(chain_order(listed()[0]).size(), 1u);
    ReferenceRandom r = reference();
    for (int i = 0; i < 6; i++) r.next();
    EXPECT_EQ(seed(), r.seed) << "no draw for the segment at K1";

    start(4);
    set_vec(emitter_ + Emitter::kPrevPosition, {3, 6, 9, 1});
    set_record_floats(0x08, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    transform(kBeamSpawner, 0.15f);
    const uint32_t h = listed()[0];
    const Vec4 a = vec(h + Particle::kPosition);
    EXPECT_EQ(a, (Vec4{5, 8, 11, 1 + kW}));
    const std::vector<uint32_t> s = chain_order(h);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(vec(s[2] + Particle::kPosition), a);
    for (int k = 0; k < 2; k++) {
        const Vec4 at = vec(s[k] + Particle::kPosition);
        EXPECT_GE(at[0], a[0] - 1);
        EXPECT_LE(at[0], a[0] + 1);
        EXPECT_GE(at[2], a[2]);
        EXPECT_LE(at[2], a[2] + 2);
        EXPECT_EQ(at[3], a[3] + 2) << "w + 2 K1";
    }
}

// The free list running dry in a chain: the head keeps what it got, the next
// head's allocation fails and ends the call.
TEST_F(BeamSpawner, FreeListRunsDry) {
    start(6);
    make_store(3);
    transform(kBeamSpawner, 0.35f);  // three heads due
    ASSERT_EQ(listed().size(), 1u);
    const uint32_t h = listed()[0];
    EXPECT_EQ(rd32(h + Particle::kChainCount), 2u);
    EXPECT_EQ(rd32(h + Particle::kChainLast), particle(2));
    EXPECT_EQ(allocate_framed_->count(), 2u);
}

}  // namespace
}  // namespace handler_test

// The trail spawner: the box spawner's heads from the framed allocation,
// each with its chain of N segments at the head's start position; N of 1, 3
// and none; the free list running dry in a trail; the cap counting heads.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "handler_bench.h"

namespace handler_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kTrailSpawner = 0x00031910;

class TrailSpawner : public HandlerBench {
protected:
    void start(int32_t segments, uint32_t store) {
        afresh();
        make_store(store);
        set_rate(10, 50);
        set_vec(emitter_ + Emitter::kPosition, {3, 6, 9, 1});
        set_vec(emitter_ + Emitter::kPrevPosition, {3, 6, 9, 1});
        // Velocity (-1, 0, 1)..(1, 0.5, 3), start point (0, 0, 0)..(1, 1, 1).
        set_record_floats(0x08, {-1, 0, 1, 1, 0.5f, 3, 0, 0, 0, 1, 1, 1});
        wr32(record_ + 0x38, static_cast<uint32_t>(segments));
        wr32(params_ + EmitterParams::kFrameWord, 0x0A0B0C0D);
    }
    // The head's chain as the link table of the trail's segments gives it.
    void expect_chain(uint32_t head, const std::vector<uint32_t>& segments) {
        EXPECT_EQ(rd32(head + Particle::kChainCount), segments.size());
        EXPECT_EQ(rd32(head + Particle::kChainNext), segments.empty() ? 0 : segments.front());
        EXPECT_EQ(rd32(head + Particle::kChainLast), segments.empty() ? 0 : segments.back());
        for (size_t k = 0; k < segments.size(); k++) {
            const uint32_t s = segments[k];
            EXPECT_EQ(rd32(s + Particle::kChainPrevious), k == 0 ? 0 : segments[k - 1]) << k;
            EXPECT_EQ(rd32(s + Particle::kChainNext), k + 1 == segments.size() ? 0 : segments[k + 1]) << k;
            EXPECT_EQ(rd32(s + Particle::kLink), 0u) << k;
            EXPECT_EQ(vec(s + Particle::kPosition), vec(head + Particle::kPosition)) << k;
        }
    }
};

TEST_F(TrailSpawner, ChainsOfNSegments) {
    for (int32_t n : {1, 3, 0, -1}) {
        SCOPED_TRACE(n);
        start(n, 16);
        if (n == 3) {
            plant_odd_one();
            set_flags(EmitterParams::kRawVelocity);
        }
        transform(kTrailSpawner, 0.15f);  // one head
        const uint32_t head = particle(0);
        EXPECT_EQ(listed(), (std::vector<uint32_t>{head}));
        EXPECT_EQ(allocate_framed_->count(), 1u) << "the framed allocation";
        EXPECT_EQ(rd32(head + Particle::kChain0), 0x0A0B0C0Du) << "the frame word the allocation copied";
        std::vector<uint32_t> segments;
        for (int32_t k = 1; k <= n; k++) segments.push_back(particle(k));
        expect_chain(head, segments);
        EXPECT_EQ(live(), 1u) << "segments are not counted";
        if (n == 3) {
            EXPECT_EQ(rdf(head + Particle::kVelocity + 12), 1 + kOddOne) << "raw velocity, K1 odd: w = 1 + K1";
        }
        ReferenceRandom r = reference();
        for (int i = 0; i < 6; i++) r.next();
        EXPECT_EQ(seed(), r.seed) << "six draws a head, none for the trail";
    }
}

// Four records for three heads of five segments: the first head keeps the
// three the list had; the next head's allocation fails and ends the call.
TEST_F(TrailSpawner, FreeListRunsDry) {
    start(5, 4);
    transform(kTrailSpawner, 0.35f);
    EXPECT_EQ(listed(), (std::vector<uint32_t>{particle(0)}));
    expect_chain(particle(0), {particle(1), particle(2), particle(3)});
    EXPECT_EQ(take_free_->count(), 4u) << "three taken, the fourth answered 0";
    EXPECT_EQ(allocate_framed_->count(), 2u) << "the second head's attempt ends the call";
}

// The cap counts heads only: cap 10 with N = 20 holds 10 heads and 200 segments.
TEST_F(TrailSpawner, CapCountsHeads) {
    start(20, 260);
    set_rate(100, 10);
    transform(kTrailSpawner, 0.5f);
    EXPECT_EQ(live(), 10u);
    EXPECT_EQ(allocate_framed_->count(), 10u);
    EXPECT_EQ(take_free_->count(), 200u);
    for (uint32_t p : listed()) EXPECT_EQ(rd32(p + Particle::kChainCount), 20u);
}

}  // namespace
}  // namespace handler_test

// The trail mover: the chain turn-over only for dt above K0 (NaN none), over
// one, two and three calls; heads without segments; the head's motion; the
// segments bounded with the head's size in both spaces; and a chain whose
// last segment has no previous one, which is left unlinked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "handler_bench.h"

namespace handler_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kTrailMover = 0x00033220;
constexpr uint32_t kLocal = EmitterParams::kLocalSpace;
constexpr float kNaN = NAN;

class TrailMover : public HandlerBench {
protected:
    void SetUp() override {
        HandlerBench::SetUp();
        set_record_floats(0x08, {0.5f, -1, 2});
        set_bounds({100, 100, 100, 0}, {-100, -100, -100, 0});
    }
    // Every link of the chain as the spawners keep it: previous and next
    // words agree, the first has no previous, the head names the last.
    void expect_linked(uint32_t head, const std::vector<uint32_t>& expected) const {
        EXPECT_EQ(chain_order(head), expected);
        for (size_t k = 0; k < expected.size(); k++)
            EXPECT_EQ(rd32(expected[k] + Particle::kChainPrevious), k == 0 ? 0 : expected[k - 1]) << k;
        EXPECT_EQ(rd32(head + Particle::kChainLast), expected.empty() ? 0 : expected.back());
    }
};

// dt at K0 and NaN: nothing relinks or moves along; the head still moves
// and its velocity w gains K1. The first step above K0 turns the chain.
TEST_F(TrailMover, TurnOverOnlyAboveK0) {
    struct Case {
        const char* name;
        float dt;
        bool turns;
    } cases[] = {
        {"dt equal to K0", kPlantedZero, false},
        {"dt NaN", kNaN, false},
        {"dt just above K0", std::nextafter(kPlantedZero, 1.0f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        afresh();
        const uint32_t h = live_particle({1, 2, 3, 1}, {0, 0, 0, 0.5f}, 0.25f);
        const std::vector<uint32_t> s = chain(h, {{7, 7, 7, 7}, {8, 8, 8, 8}, {9, 9, 9, 9}});
        transform(kTrailMover, c.dt);
        if (c.turns) {
            expect_linked(h, {s[2], s[0], s[1]});
            EXPECT_EQ(vec(s[2] + Particle::kPosition), (Vec4{1, 2, 3, 1})) << "the head's position before it moves";
        } else {
            expect_linked(h, s);
            EXPECT_EQ(vec(s[2] + Particle::kPosition), (Vec4{9, 9, 9, 9}));
            EXPECT_EQ(vec(s[0] + Particle::kPosition), (Vec4{7, 7, 7, 7}));
        }
        EXPECT_EQ(rdf(h + Particle::kVelocity + 12), 0.5f + one()) << "w + K1";
    }
}

// Chains of one, two and three over three calls.
TEST_F(TrailMover, ChainsTurnOver) {
    set_record_floats(0x08, {0, 0, 0});
    const uint32_t one_head = live_particle({1, 0, 0, 1}, {2, 0, 0, 0});
    const uint32_t two_head = live_particle({0, 1, 0, 1}, {0, 2, 0, 0});
    const uint32_t three_head = live_particle({0, 0, 1, 1}, {0, 0, 2, 0});
    const std::vector<uint32_t> one = chain(one_head, {{5, 5, 5, 5}});
    const std::vector<uint32_t> two = chain(two_head, {{5, 5, 5, 5}, {6, 6, 6, 6}});
    const std::vector<uint32_t> three = chain(three_head, {{5, 5, 5, 5}, {6, 6, 6, 6}, {7, 7, 7, 7}});
    const std::vector<std::vector<uint32_t>> two_after = {{two[1], two[0]}, {two[0], two[1]}, {two[1], two[0]}};
    const std::vector<std::vector<uint32_t>> three_after = {
        {three[2], three[0], three[1]}, {three[1], three[2], three[0]}, {three[0], three[1], three[2]}};
    for (int call = 0; call < 3; call++) {
        SCOPED_TRACE(call);
        const Vec4 before = vec(one_head + Particle::kPosition), before3 = vec(three_head + Particle::kPosition);
        transform(kTrailMover, 0.25f);
        expect_linked(one_head, one);
        EXPECT_EQ(vec(one[0] + Particle::kPosition), before) << "a chain of one still takes the position";
        expect_linked(two_head, two_after[call]);
        expect_linked(three_head, three_after[call]);
        EXPECT_EQ(vec(three_after[call][0] + Particle::kPosition), before3);
    }
}

// A head without segments is moved (with K1 odd: w + K1) and bounded alone.
TEST_F(TrailMover, HeadWithoutSegments) {
    plant_odd_one();
    const uint32_t h = live_particle({1, 2, 3, 4}, {2, -4, 6, 1}, 0.5f);
    transform(kTrailMover, 0.5f);
    EXPECT_EQ(vec(h + Particle::kPosition), (Vec4{2, 0, 6, 4.5f}));
    EXPECT_EQ(vec(h + Particle::kVelocity), (Vec4{2.25f, -4.5f, 7, 1 + kOddOne}));
    EXPECT_EQ(bounds(), (std::array<float, 6>{1.5f, -0.5f, 5.5f, 2.5f, 0.5f, 6.5f}));
}

// Segments are bounded with the head's size, whatever their own size words
// hold, through L in local space.
TEST_F(TrailMover, SegmentsBoundedWithTheHeadsSize) {
    for (uint32_t flags : {0u, kLocal}) {
        SCOPED_TRACE(flags);
        afresh();
        set_flags(flags);
        set_matrix(kIdentity);
        set_vec(emitter_ + Emitter::kPosition, {10, 20, 30, 1});
        set_bounds({100, 100, 100, 0}, {-100, -100, -100, 0});
        const uint32_t h = live_particle({0, 0, 0, 1}, {0, 0, 0, 0}, 0.5f);
        const std::vector<uint32_t> s = chain(h, {{4, -4, 1, 1}, {-2, 2, 8, 1}});
        for (uint32_t seg : s) wrf(seg + Particle::kSize, 50.0f);
        transform(kTrailMover, 0.0f);  // no turn-over
        const Vec4 o = flags ? Vec4{10, 20, 30, 0} : Vec4{0, 0, 0, 0};
        EXPECT_EQ(bounds(), (std::array<float, 6>{o[0] - 2.5f, o[1] - 4.5f, o[2] - 0.5f, o[0] + 4.5f, o[1] + 2.5f,
                                                  o[2] + 8.5f}));
        ASSERT_EQ(world_calls.size(), flags ? 3u : 0u);
        if (flags) {
            EXPECT_EQ(world_calls[1].input, (Vec4{4, -4, 1, 1}));
            EXPECT_EQ(world_calls[2].input, (Vec4{-2, 2, 8, 1}));
            EXPECT_NE(world_calls[0].ra, world_calls[1].ra) << "the head's call and the segments' call";
        }
    }
}

// A chain not built by the spawners: its last segment has no previous one
// while first and last differ. It is not relinked (nothing written at guest
// 0x4C, which traps in page zero); its first segment still takes the
// head's position.
TEST_F(TrailMover, LastWithoutPreviousIsNotRelinked) {
    const uint32_t h = live_particle({1, 2, 3, 1}, {0, 0, 0, 0}, 0.25f);
    const std::vector<uint32_t> s = chain(h, {{5, 5, 5, 5}, {6, 6, 6, 6}, {7, 7, 7, 7}});
    wr32(s[2] + Particle::kChainPrevious, 0);
    transform(kTrailMover, 0.5f);
    EXPECT_EQ(chain_order(h), s);
    EXPECT_EQ(rd32(h + Particle::kChainLast), s[2]);
    EXPECT_EQ(rd32(s[0] + Particle::kChainPrevious), 0u);
    EXPECT_EQ(vec(s[0] + Particle::kPosition), (Vec4{1, 2, 3, 1}));
    EXPECT_EQ(vec(s[2] + Particle::kPosition), (Vec4{7, 7, 7, 7}));
}

}  // namespace
}  // namespace handler_test

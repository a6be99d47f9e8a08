// The beam rebuild: the draw kind (each bit of the mask), heads without a
// chain, the timer against the interval (equal rebuilds, 0 every frame, NaN
// never), counts below 1, n = 1, the layout on the line with its draws
// against the reference generator, the bounds with the head's size and the
// jitter box in both spaces, and a chain shorter than its count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "handler_bench.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace handler_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kBeamRebuild = 0x000338C0;
constexpr uint32_t kBeamKind = 3, kLocal = EmitterParams::kLocalSpace;
constexpr uint32_t kPoisonedRecord = 0x00000020;  // page zero: faults if read
constexpr float kNaN = NAN;
const Vec4 kHead = {1, 2, 3, 1}, kEnd = {9, 6, 3, 5};

class BeamRebuild : public HandlerBench {
protected:
    // Jitter box (jmin..jmax), interval; the emitter of draw kind 3.
    void start(const Vec4& jmin, const Vec4& jmax, float interval, uint32_t flags = kBeamKind) {
        afresh();
        set_flags(flags);
        set_record_floats(0x08, {jmin[0], jmin[1], jmin[2], jmax[0], jmax[1], jmax[2], interval});
        set_bounds({100, 100, 100, 0}, {-100, -100, -100, 0});
    }
    // A beam head at kHead with `n` segments, the last at kEnd, the others
    // somewhere off the line.
    uint32_t beam(uint32_t n, float size = 0.25f, std::vector<uint32_t>* segments = nullptr) {
        const uint32_t h = live_particle(kHead, {0, 0, 0, 0}, size);
        std::vector<uint32_t> s;
        if (n == 1) s = chain(h, {kEnd});
        if (n == 2) s = chain(h, {{-7, -7, -7, -7}, kEnd});
        if (n == 3) s = chain(h, {{-7, -7, -7, -7}, {-8, -8, -8, -8}, kEnd});
        if (segments) *segments = s;
        return h;
    }
    float timer(uint32_t h) const { return rdf(h + Particle::kRebuildTimer); }
    // H + (E - H) x t, rounded where the routine stores.
    static Vec4 on_line(double t) {
        Vec4 p{};
        for (int i = 0; i < 4; i++) p[i] = static_cast<float>(kHead[i] + static_cast<float>(kEnd[i] - kHead[i]) * t);
        return p;
    }
};

// Only draw kind 3 runs: each bit of the kind mask flipped alone changes
// nothing and reads no record; bits above the mask do not count.
TEST_F(BeamRebuild, DrawKind) {
    for (uint32_t bit = 1; bit <= 8; bit <<= 1) {
        SCOPED_TRACE(bit);
        start({0, 0, 0, 0}, {0, 0, 0, 0}, 0, (kBeamKind ^ bit) | kLocal);
        beam(2);
        g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;  // GuestCall's own poison is no change
        const GuestSnapshot before;
        GuestCall(kBeamRebuild).args({emitter_, kPoisonedRecord, vavodo_bits(0.5f)}).pops(0).result(Result::None).run();
        EXPECT_EQ(before.changes({{g_esp - 0x200, g_esp}}, false), "");
    }
    start({0, 0, 0, 0}, {0, 0, 0, 0}, 0, kBeamKind | 0x10 | 0x80000000u);
    const uint32_t h = beam(1);
    wrf(h + Particle::kRebuildTimer, 5);
    transform(kBeamRebuild, 0.5f);
    EXPECT_EQ(timer(h), 0.0f) << "rebuilt";
}

// A head without one of its links: the timer stays, nothing is laid out;
// the head is bounded, and the segments from its first link if it has one.
TEST_F(BeamRebuild, HeadWithoutChain) {
    for (bool keep_first : {false, true}) {
        SCOPED_TRACE(keep_first ? "no last link" : "no first link");
        start({0, 0, 0, 0}, {0, 0, 0, 0}, 0);
        std::vector<uint32_t> s;
        const uint32_t h = beam(2, 0.5f, &s);
        wr32(h + (keep_first ? Particle::kChainLast : Particle::kChainNext), 0);
        wrf(h + Particle::kRebuildTimer, 0.75f);
        transform(kBeamRebuild, 0.5f);
        EXPECT_EQ(timer(h), 0.75f);
        EXPECT_EQ(seed(), kStartSeed);
        EXPECT_EQ(vec(s[0] + Particle::kPosition), (Vec4{-7, -7, -7, -7}));
        if (keep_first)
            EXPECT_EQ(bounds(), (std::array<float, 6>{-7.5f, -7.5f, -7.5f, 9.5f, 6.5f, 3.5f}));
        else
            EXPECT_EQ(bounds(), (std::array<float, 6>{0.5f, 1.5f, 2.5f, 1.5f, 2.5f, 3.5f}));
    }
}

// The timer against the interval: reaching it rebuilds (equal is not
// smaller), just below does not; interval 0 rebuilds every frame, NaN never.
TEST_F(BeamRebuild, TimerAndInterval) {
    struct Case {
        const char* name;
        float timer, dt, interval;
        bool rebuilds;
    } cases[] = {
        {"timer + dt equal to the interval", 0.25f, 0.25f, 0.5f, true},
        {"timer + dt just below", 0.25f - 0x1p-24f, 0.25f, 0.5f, false},
        {"past the interval", 1, 0.25f, 0.5f, true},
        {"interval 0", 0, 0, 0, true},
        {"interval NaN", 100, 0.25f, kNaN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({0, 0, 0, 0}, {0, 0, 0, 0}, c.interval);
        std::vector<uint32_t> s;
        const uint32_t h = beam(2, 0.25f, &s);
        wrf(h + Particle::kRebuildTimer, c.timer);
        transform(kBeamRebuild, c.dt);
        EXPECT_EQ(timer(h), c.rebuilds ? 0.0f : static_cast<float>(c.timer + static_cast<double>(c.dt)));
        ReferenceRandom r = reference();
        if (c.rebuilds)
            for (int i = 0; i < 3; i++) r.next();  // the first segment's; none for the last (t = K1)
        EXPECT_EQ(seed(), r.seed);
        EXPECT_EQ(vec(s[1] + Particle::kPosition), c.rebuilds ? on_line(1.0) : kEnd);
    }
    // Interval 0, dt 0: every frame rebuilds.
    start({0, 0, 0, 0}, {0, 0, 0, 0}, 0);
    beam(2);
    ReferenceRandom r = reference();
    for (int frame = 0; frame < 3; frame++) {
        transform(kBeamRebuild, 0.0f);
        for (int i = 0; i < 3; i++) r.next();
        EXPECT_EQ(seed(), r.seed) << frame;
    }
}

// A count below 1 ends the rebuild after the timer's reset; a count of 1
// puts the first segment at H + D without an offset or a draw (t = K1).
TEST_F(BeamRebuild, CountsAndTheSingleSegment) {
    for (int32_t count : {0, -1, 1}) {
        SCOPED_TRACE(count);
        start({1, 1, 1, 0}, {2, 2, 2, 0}, 0);
        std::vector<uint32_t> s;
        const uint32_t h = beam(2, 0.25f, &s);
        wr32(h + Particle::kChainCount, static_cast<uint32_t>(count));
        wrf(h + Particle::kRebuildTimer, 3);
        transform(kBeamRebuild, 0.5f);
        EXPECT_EQ(timer(h), 0.0f);
        EXPECT_EQ(seed(), kStartSeed);
        const Vec4 expected = count == 1 ? on_line(1.0) : Vec4{-7, -7, -7, -7};
        EXPECT_EQ(vec(s[0] + Particle::kPosition), expected);
    }
    // A chain of one: its segment is the end, rebuilt onto itself.
    start({1, 1, 1, 0}, {2, 2, 2, 0}, 0);
    std::vector<uint32_t> s;
    beam(1, 0.25f, &s);
    wrf(s[0] + Particle::kPosition, 42);
    transform(kBeamRebuild, 0.5f);
    EXPECT_EQ(vec(s[0] + Particle::kPosition), (Vec4{42, kEnd[1], kEnd[2], kEnd[3]}));
    EXPECT_EQ(seed(), kStartSeed);
}

// Three segments on the line at t = 1/3, 2/3, 1; a jitter box of zero size
// still draws three numbers for each but the last.
TEST_F(BeamRebuild, ZeroJitterStillDraws) {
    start({0, 0, 0, 0}, {0, 0, 0, 0}, 0);
    std::vector<uint32_t> s;
    beam(3, 0.25f, &s);
    transform(kBeamRebuild, 0.5f);
    ReferenceRandom r = reference();
    for (int i = 0; i < 6; i++) r.next();
    EXPECT_EQ(seed(), r.seed);
    for (int v = 1; v <= 3; v++) {
        Vec4 expected = on_line(v / 3.0);
        if (v < 3) expected[3] = static_cast<float>(expected[3] + 2.0);  // w + K1 + K1
        EXPECT_EQ(vec(s[v - 1] + Particle::kPosition), expected) << v;
    }
}

// With K1 odd no t equals it: every segment takes its offset, z, y, x drawn
// in the jitter box, and w + 2 K1.
TEST_F(BeamRebuild, Formula) {
    const Vec4 jmin = {-1, 0.5f, 2, 0}, jmax = {1, 1.5f, 6, 0};
    start(jmin, jmax, 0);
    plant_odd_one();
    std::vector<uint32_t> s;
    beam(2, 0.25f, &s);
    transform(kBeamRebuild, 0.5f);
    ReferenceRandom r = reference();
    for (int v = 1; v <= 2; v++) {
        const Vec4 line = on_line(v / 2.0);
        const double dz = r.next() * 4, dy = r.next() * 1, dx = r.next() * 2;
        const Vec4 got = vec(s[v - 1] + Particle::kPosition);
        EXPECT_FLOAT_EQ(got[0], static_cast<float>(line[0] + dx + jmin[0])) << v;
        EXPECT_FLOAT_EQ(got[1], static_cast<float>(line[1] + dy + jmin[1])) << v;
        EXPECT_FLOAT_EQ(got[2], static_cast<float>(line[2] + dz + jmin[2])) << v;
        EXPECT_EQ(got[3], static_cast<float>(line[3] + 2.0 * kOddOne)) << v;
    }
    EXPECT_EQ(seed(), r.seed);
}

// The bounds: the head and each segment by the head's size (the segments'
// own size words ignored), widened by the jitter box; in local space the
// head through the point transform and the segments through the
// vector-matrix routine.
TEST_F(BeamRebuild, BoundsWithTheHeadsSizeAndTheJitterBox) {
    for (uint32_t flags : {kBeamKind, kBeamKind | kLocal}) {
        SCOPED_TRACE(flags);
        start({-1, -2, -3, 0}, {1, 2, 3, 0}, kNaN, flags);  // no rebuild
        set_matrix(kIdentity);
        set_vec(emitter_ + Emitter::kPosition, {10, 20, 30, 1});
        std::vector<uint32_t> s;
        const uint32_t h = beam(2, 0.5f, &s);
        for (uint32_t seg : s) wrf(seg + Particle::kSize, 50);
        transform(kBeamRebuild, 0.5f);
        const bool local = (flags & kLocal) != 0;
        const float o[3] = {local ? 10.0f : 0, local ? 20.0f : 0, local ? 30.0f : 0};
        // Points (1, 2, 3), (-7, -7, -7), (9, 6, 3); margin 0.5; jitter (-1, -2, -3)..(1, 2, 3).
        EXPECT_EQ(bounds(), (std::array<float, 6>{o[0] - 8.5f, o[1] - 9.5f, o[2] - 10.5f, o[0] + 10.5f,
                                                  o[1] + 8.5f, o[2] + 6.5f}));
        ASSERT_EQ(turns.size(), local ? 1u : 0u);
        ASSERT_EQ(world_calls.size(), local ? 2u : 0u);
        if (local) {
            EXPECT_EQ(turns[0].in, h + Particle::kPosition) << "the head's own words";
            EXPECT_EQ(turns[0].matrix[12], 10.0f);
            EXPECT_EQ(turns[0].matrix[15], 1.0f);
            EXPECT_EQ(world_calls[0].input, (Vec4{-7, -7, -7, 1}));
            EXPECT_EQ(world_calls[0].matrix_at, turns[0].matrix_at) << "the same L";
        }
    }
}

// A chain shorter than its count (stale chain words): the rebuild lays out
// the segments there are and stops at the 0 link with one log line, instead
// of writing at guest 0 (which traps in page zero).
TEST_F(BeamRebuild, ChainShorterThanItsCount) {
    start({0, 0, 0, 0}, {0, 0, 0, 0}, 0);
    std::vector<uint32_t> s;
    const uint32_t h = beam(2, 0.25f, &s);
    wr32(h + Particle::kChainCount, 4);
    testing::internal::CaptureStderr();
    transform(kBeamRebuild, 0.5f);
    // t = 1/4 and 2/4, each with its three draws.
    ReferenceRandom r = reference();
    for (int i = 0; i < 6; i++) r.next();
    EXPECT_EQ(seed(), r.seed);
    Vec4 quarter = on_line(0.25), half = on_line(0.5);
    quarter[3] = static_cast<float>(quarter[3] + 2.0);
    half[3] = static_cast<float>(half[3] + 2.0);
    EXPECT_EQ(vec(s[0] + Particle::kPosition), quarter);
    EXPECT_EQ(vec(s[1] + Particle::kPosition), half);
    transform(kBeamRebuild, 0.5f);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "[FX] beam chain shorter than its count";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "one line";
}

}  // namespace
}  // namespace handler_test

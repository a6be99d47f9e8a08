// The trail strips on a library-made device with the game's real generator:
// which heads are drawn and with how many vertices, the random numbers each
// consumes, the curve through the control points, the jitter, the blend
// states, the texture, a zero side vector, and a chain longer than the
// frame's sixteen control points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "draw_fixture.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

// Builds heads with chains of particles behind them, runs the guest routine at kTrails and checks
// the commands sent, the strip's vertices and the generator's seed. Vertices come in pairs: 0 and
// 1 belong to the head, 2 and 3 to the sample at t = 0, 4 and 5 to the next sample. The seed
// starts from a known value, so the random numbers can be replayed; heads and seed persist between
// draws, and the looping cases reset what they depend on.
constexpr uint32_t kTrails = 0x00038D00;
constexpr uint32_t kSeed = 0x1D80A0, kRandomScale = 0x184BAC, kStartSeed = 0x2468ACE1;
constexpr float kScale = 200.0f, kReflection = 0.75f;

class TrailStrips : public EffectDrawTest {
protected:
    void SetUp() override {
        EffectDrawTest::SetUp();
        ImagePlanter().f32(0x00170458, kScale).f32(0x001709C0, kReflection).f32(kRandomScale, 1.0f / 2147483648.0f);
        wr32(kSeed, kStartSeed);
        make_emitter(kDrawKindTrail | 1 << 4);
        // The chains run along x, across this direction, so their side vectors are not zero; the
        // zero case lays its chain along z instead.
        plant_view(0, 0, 1);
        measure_strip_vertex();
    }
    // A head at (0, 0, 0) with `links` chained particles at x = 1, 2, ...
    // and `steps` samples; no jitter.
    uint32_t head(int32_t count, uint32_t links, int32_t steps) {
        const uint32_t h = add_particle();
        wr32(h + EffectParticle::kChainCount, static_cast<uint32_t>(count));
        wr32(h + EffectParticle::kTrailSteps, static_cast<uint32_t>(steps));
        wrf(h + EffectParticle::kSize, 0.5f);
        wrf(h + 12, 1.0f);
        for (uint32_t i = 0; i < 4; i++) wrf(h + EffectParticle::kColour + 4 * i, 0.5f);
        // Holds the address of the link word to fill next. The number of links is independent of
        // the stored count, so a chain can be shorter or longer than its head says.
        uint32_t at = h + EffectParticle::kChainNext;
        for (uint32_t k = 1; k <= links; k++) {
            const uint32_t q = heap(EffectParticle::kBytes);
            wrf(q, static_cast<float>(k));
            wrf(q + 12, 1.0f);
            wr32(at, q);
            at = q + EffectParticle::kChainNext;
        }
        return h;
    }
    void clear_heads() {
        // Drops the heads of the pass before, which would otherwise be drawn again along with the
        // new one.
        wr32(emitter + EffectEmitter::kFirstParticle, 0);
        wr16(emitter + EffectEmitter::kParticleCount, 0);
    }
    std::vector<PbCommand> draw(uint32_t flag = 0) {
        const uint32_t from = put();
        // The flag's upper bytes are filled even for flag 0, so a routine that tested the whole
        // word would take the flag as set.
        GuestCall(kTrails).args({emitter, 0xBAD0BAD0, flag | 0xABCDEF00u}).pops(0).result(Result::None).run();
        return decode_pushbuffer(from, put());
    }
    // The generator's seed after `draws` more draws, and the k-th fraction.
    static uint32_t seed_after(uint32_t seed, uint32_t draws) {
        for (uint32_t i = 0; i < draws; i++) seed = seed * 435898247u + 938284287u;
        return seed;
    }
    static double fraction(uint32_t k) {
        // k counts from 1 and from kStartSeed, so this matches a draw only if the seed was reset
        // just before it. The mask leaves 31 bits, which the scale of 1/2^31 brings into 0 up to
        // but not including 1.
        return static_cast<double>(seed_after(kStartSeed, k) & 0x7FFFFFFF) * static_cast<double>(1.0f / 2147483648.0f);
    }
    static std::vector<TrailVertex> vertices(uint32_t n) {
        std::vector<TrailVertex> out;
        for (uint32_t i = 0; i < n; i++) out.push_back(trail_vertex(i));
        return out;
    }
};

TEST_F(TrailStrips, AnEmitterWithoutParticlesOnlyMakesTheMarkerCalls) {
    head(1, 1, 2);
    wr16(emitter + EffectEmitter::kParticleCount, 0);
    plant_blend_copies();
    expect_markers_only(draw());
    EXPECT_EQ(rd32(kSeed), kStartSeed) << "no random number drawn";
}

// A strip has the head pair and a pair for each of steps + 1 samples, and each sample takes three
// random numbers: 31 steps give 2 + 2 x 32 = 66 vertices and 96 draws. Steps below 0 count as 0.
// At 32 steps, at a count of 32 or without links nothing is drawn and the seed stays.
TEST_F(TrailStrips, TheStripAndTheRandomNumbersByTheHead) {
    struct Case {
        int32_t count;
        uint32_t links;
        int32_t steps;
        std::vector<size_t> strips;
        uint32_t draws, quads;
    } cases[] = {
        {2, 2, 31, {66}, 96, 31},  {2, 2, 32, {}, 0, 0},      {31, 31, 2, {8}, 9, 2},   {32, 32, 2, {}, 0, 0},
        {3, 0, 2, {}, 0, 0},       {0, 1, 2, {8}, 9, 2},      {-5, 1, 2, {8}, 9, 2},    {2, 2, 0, {4}, 3, 0},
        {2, 2, -3, {4}, 3, 0},     {2, 2, 1, {6}, 6, 1},      {2, 2, 0x7FFFFFFF, {}, 0, 0},
        {2, 2, INT32_MIN, {4}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " links " << c.links << " steps " << c.steps);
        clear_heads();
        wr32(kSeed, kStartSeed);
        wr32(g_fx_stat_quads, 0);
        head(c.count, c.links, c.steps);
        EXPECT_EQ(strips(draw()), c.strips);
        EXPECT_EQ(rd32(kSeed), seed_after(kStartSeed, c.draws));
        EXPECT_EQ(rd32(g_fx_stat_quads), c.quads);
    }
}

TEST_F(TrailStrips, TheUStepAndTheThreshold) {
    struct Case {
        int32_t steps;
        // The step is 1.25 / steps, or 0 below one step: 4 steps give 0.3125, and the last pair,
        // from vertex 10, reaches 4 x 0.3125 = 1.25.
        float step;
    } cases[] = {{1, 1.25f}, {4, 1.25f / 4}, {0, 0.0f}, {-2, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        clear_heads();
        head(2, 2, c.steps);
        draw();
        EXPECT_EQ(trail_vertex(0).u, 0.0f);
        EXPECT_EQ(trail_vertex(2).u, 0.0f);
        if (c.steps >= 1) {
            EXPECT_EQ(trail_vertex(4).u, c.step);
            EXPECT_FLOAT_EQ(trail_vertex(2 * c.steps + 2).u, c.step * c.steps);
        }
    }
}

TEST_F(TrailStrips, TheSamplesFollowTheCurveOfTheControlPoints) {
    const uint32_t h = head(2, 2, 2);
    // Raises the middle point to y = 2. At t = 1/2 the weights 1/4, 1/2, 1/4 give (1, 1), so the
    // curve passes below that point while still ending on the last.
    wrf(rd32(h + EffectParticle::kChainNext) + 4, 2.0f);  // (0,0,0), (1,2,0), (2,0,0)
    draw();
    const TrailVertex a = trail_vertex(4), b = trail_vertex(5), c = trail_vertex(6), d = trail_vertex(7);
    EXPECT_FLOAT_EQ((a.x + b.x) / 2, 1.0f) << "t = 1/2";
    EXPECT_FLOAT_EQ((a.y + b.y) / 2, 1.0f);
    EXPECT_FLOAT_EQ((c.x + d.x) / 2, 2.0f) << "t = 1";
    EXPECT_FLOAT_EQ((c.y + d.y) / 2, 0.0f);
    EXPECT_EQ(a.v, 1.0f);
    EXPECT_EQ(b.v, 0.0f);
    // The half-width apart on both sides.
    EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 1.0, 1e-6);
}

TEST_F(TrailStrips, AChainEndingEarlyGivesFewerControlPoints) {
    head(5, 2, 1);  // three control points: the sample at t = 1 is the last
    draw();
    EXPECT_FLOAT_EQ((trail_vertex(4).x + trail_vertex(5).x) / 2, 2.0f);
}

TEST_F(TrailStrips, ACountOfZeroOrBelowLeavesTheHeadPlusItsJitter) {
    for (int32_t count : {0, -1}) {
        SCOPED_TRACE(count);
        clear_heads();
        wr32(kSeed, kStartSeed);
        const uint32_t h = head(count, 3, 1);
        // The jitter is min + (max - min) x fraction, here -1 + 2 x fraction for x. Equal bounds
        // for z give 5.0 whatever number is drawn.
        wrf(h + EffectParticle::kTrailJitterMin, -1.0f);
        wrf(h + EffectParticle::kTrailJitterMax, 1.0f);
        wrf(h + EffectParticle::kTrailJitterMin + 8, 5.0f);
        wrf(h + EffectParticle::kTrailJitterMax + 8, 5.0f);
        draw();
        // The sample's draws are the fourth to sixth: z, y, x.
        const float x = static_cast<float>(0.0 + 2.0f * fraction(6) + -1.0f);
        EXPECT_EQ((trail_vertex(4).x + trail_vertex(5).x) / 2, x);
        EXPECT_EQ(trail_vertex(4).z, 5.0f);
        EXPECT_EQ(trail_vertex(0).z, 0.0f) << "the head pair sits on the head";
    }
}

TEST_F(TrailStrips, BlendStatesAndAlphaAsTheQuads) {
    head(1, 1, 1);
    // Mode 3 with the flag set expects the same destination and equation as mode 0.
    struct Case {
        uint32_t mode, flag, destination, equation, alpha;
    } cases[] = {{0, 0, 0x303, 0x8006, 0x7D}, {1, 0, 1, 0x8006, 0x7D}, {2, 0, 0x303, 0x800B, 0x7D},
                 {3, 0, 0, 0, 0x7D},          {3, 1, 0x303, 0x8006, 0x4B}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " flag " << c.flag);
        wr32(params + EmitterParams::kFlags, kDrawKindTrail | c.mode << 4);
        const BlendSeen b = blend_sent(draw(c.flag));
        EXPECT_EQ(b.destination, c.destination);
        EXPECT_EQ(b.equation, c.equation);
        // 200 x 0.5 x (1.25 or 0.75) = 125 or 75.
        EXPECT_EQ(trail_vertex(0).colour, c.alpha << 24 | 0x646464u);
    }
}

TEST_F(TrailStrips, TheTextureFromTheFirstParticlesWord) {
    struct Case {
        int32_t index;
        uint32_t bound;
    } cases[] = {{9, 9}, {10, 0}, {-1, 0}, {0x100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        f->bind.calls.clear();
        clear_heads();
        head(1, 1, 1);
        // Of two heads only the newer one gets the index, and a single binding is expected: one
        // particle's word serves the whole emitter.
        wr32(head(1, 1, 1) + EffectParticle::kChainTexture, static_cast<uint32_t>(c.index));
        draw();
        EXPECT_EQ(bound(), (std::vector<uint32_t>{c.bound}));
    }
}

TEST_F(TrailStrips, AZeroSideVectorPutsThePairOnItsPoint) {
    const uint32_t h = head(1, 1, 1);
    const uint32_t q = rd32(h + EffectParticle::kChainNext);
    wrf(q, 0.0f);
    // The chain now runs parallel to the view direction planted in SetUp, so both vertices of a
    // pair fall on the same point.
    wrf(q + 8, 3.0f);  // along V
    draw();
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_EQ(trail_vertex(i).x, 0.0f) << i;
        EXPECT_EQ(trail_vertex(i).y, 0.0f) << i;
    }
    EXPECT_EQ(trail_vertex(4).z, 3.0f);
}

// A chain of 31 fills sixteen control points at most: the strip is that of
// the same head cut to sixteen, and nothing above the routine's frame moves.
TEST_F(TrailStrips, ALongChainUsesTheFirstSixteenControlPoints) {
    // The head and 15 links make exactly sixteen control points, so the curve ends at x = 15. With
    // 31 links it must still end there, not at 31. Eight steps give 2 + 2 x 9 = 20 vertices.
    head(15, 15, 8);
    wr32(rd32(emitter + EffectEmitter::kFirstParticle) + 4, vavodo_bits(0.25f));
    draw();
    const std::vector<TrailVertex> cut = vertices(20);
    clear_heads();
    wr32(kSeed, kStartSeed);
    head(31, 31, 8);
    wr32(rd32(emitter + EffectEmitter::kFirstParticle) + 4, vavodo_bits(0.25f));
    // The stack grows downwards, so these 64 words lie above the call's frame; control points
    // written past the end of a frame array would run up towards them.
    const uint32_t guard = g_esp;
    for (uint32_t i = 0; i < 64; i++) wr32(guard + 4 * i, 0x6A6A0000u + i);
    EXPECT_EQ(strips(draw()), (std::vector<size_t>{20}));
    for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(rd32(guard + 4 * i), 0x6A6A0000u + i) << i;
    const std::vector<TrailVertex> full = vertices(20);
    for (uint32_t i = 0; i < 20; i++) {
        EXPECT_EQ(full[i].x, cut[i].x) << i;
        EXPECT_EQ(full[i].y, cut[i].y) << i;
    }
}

}  // namespace

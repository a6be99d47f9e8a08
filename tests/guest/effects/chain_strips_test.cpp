// The chain strips on a library-made device: the strip's vertex count by the
// chain, the skipped heads, u along the strip, the packed colour, the blend
// states and alpha under the reflection flag, one texture for the emitter,
// the local space, a segment along the view axis, and a chain longer than
// its count.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draw_fixture.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

constexpr uint32_t kChains = 0x00038590;
constexpr float kScale = 200.0f, kReflection = 0.75f, kOne = 1.25f;  // the planted K, F and "1.0"

class ChainStrips : public EffectDrawTest {
protected:
    void SetUp() override {
        EffectDrawTest::SetUp();
        ImagePlanter().f32(0x00170458, kScale).f32(0x001709C0, kReflection);
        make_emitter(kDrawKindChain | 1 << 4);
        plant_view(0, 0, 1);
        measure_strip_vertex();
    }
    // A head at (0, 0, 0) with `links` chained particles at x = 1, 2, ...
    uint32_t head(int32_t count, uint32_t links) {
        const uint32_t h = add_particle();
        wr32(h + EffectParticle::kChainCount, static_cast<uint32_t>(count));
        wrf(h + EffectParticle::kSize, 0.5f);
        for (uint32_t i = 0; i < 4; i++) wrf(h + EffectParticle::kColour + 4 * i, 0.5f);
        uint32_t at = h + EffectParticle::kChainNext;
        for (uint32_t k = 1; k <= links; k++) {
            const uint32_t q = heap(EffectParticle::kBytes);
            wrf(q, static_cast<float>(k));
            wr32(at, q);
            at = q + EffectParticle::kChainNext;
        }
        return h;
    }
    std::vector<PbCommand> draw(uint32_t flag = 0) {
        const uint32_t from = put();
        GuestCall(kChains).args({emitter, 0xBAD0BAD0, flag | 0xABCDEF00u}).pops(0).result(Result::None).run();
        return decode_pushbuffer(from, put());
    }
};

TEST_F(ChainStrips, AnEmitterWithoutParticlesOnlyMakesTheMarkerCalls) {
    head(1, 1);
    wr16(emitter + EffectEmitter::kParticleCount, 0);
    plant_blend_copies();
    expect_markers_only(draw());
}

TEST_F(ChainStrips, TheStripByTheHeadsChain) {
    struct Case {
        int32_t count;
        uint32_t links;
        std::vector<size_t> strips;
        uint32_t quads;
    } cases[] = {
        {1, 1, {6}, 2},     {2, 2, {8}, 3},   {31, 31, {66}, 32}, {32, 32, {}, 0},
        {5, 0, {}, 0},      {-1, 0, {}, 0},   {INT32_MIN, 3, {6}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " links " << c.links);
        wr32(emitter + EffectEmitter::kFirstParticle, 0);
        wr16(emitter + EffectEmitter::kParticleCount, 0);
        wr32(g_fx_stat_quads, 0);
        head(c.count, c.links);
        EXPECT_EQ(strips(draw()), c.strips);
        EXPECT_EQ(rd32(g_fx_stat_quads), c.quads);
    }
}

TEST_F(ChainStrips, TheVerticesOfAChainOfOne) {
    head(1, 1);
    draw();
    // d = head - first = (-1, 0, 0); V x d = (0, -1, 0), times the half-width.
    const TrailVertex v0 = trail_vertex(0), v1 = trail_vertex(1), v4 = trail_vertex(4), v5 = trail_vertex(5);
    EXPECT_EQ(v0.y, -0.5f);
    EXPECT_EQ(v1.y, 0.5f);
    EXPECT_EQ(v0.u, 0.0f);
    EXPECT_EQ(v0.v, 1.0f);
    EXPECT_EQ(v1.v, 0.0f);
    for (uint32_t i = 0; i < 12; i += 4)
        EXPECT_EQ(rd32(g_fx_trail_vertices + 48 + i), rd32(g_fx_trail_vertices + i)) << "the head pair's copy";
    EXPECT_EQ(v4.x, 1.0f);
    EXPECT_EQ(v4.y, -0.5f);
    EXPECT_EQ(v5.y, 0.5f);
    EXPECT_EQ(v4.u, kOne) << "the planted constant / 1";
    EXPECT_EQ(v5.u, kOne);
}

TEST_F(ChainStrips, UReachesTheConstantAtTheLastPair) {
    head(31, 31);
    draw();
    EXPECT_NEAR(trail_vertex(64).u, kOne, 1e-5);
    EXPECT_EQ(trail_vertex(6).u, vavodo_f32(vavodo_f32(kOne / 31.0) * 2.0));
}

TEST_F(ChainStrips, TheColourIsTruncatedAndPacked) {
    const uint32_t h = head(1, 1);
    // K x 1.2795 = 255.9 -> 255; 0.5 -> 100; 0.004 -> 0; alpha 0.4 x F.
    wrf(h + EffectParticle::kColour, 1.2795f);
    wrf(h + EffectParticle::kColour + 4, 0.5f);
    wrf(h + EffectParticle::kColour + 8, 0.004f);
    wrf(h + EffectParticle::kColour + 12, 0.8f);
    for (uint32_t flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        const std::vector<PbCommand> sent = draw(flag);
        // 200 x 0.8 x 1.25 = 200 (0xC8); x 0.75 = 120 (0x78).
        EXPECT_EQ(trail_vertex(0).colour, (flag ? 0x78u : 0xC8u) << 24 | 0xFF6400u);
        const BlendSeen b = blend_sent(sent);
        EXPECT_EQ(b.destination, flag ? 0x303u : 1u);
        EXPECT_EQ(b.equation, 0x8006u);
    }
    // More than 8 bits: only the low byte is packed (K x 1.5 = 300 -> 0x2C).
    wrf(h + EffectParticle::kColour, 1.5f);
    draw();
    EXPECT_EQ(trail_vertex(0).colour >> 16 & 0xFF, 300u & 0xFF);
}

TEST_F(ChainStrips, OneTextureFromTheFirstParticle) {
    struct Case {
        int32_t index;
        uint32_t bound;
    } cases[] = {{3, 3}, {9, 9}, {10, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        f->bind.calls.clear();
        wr32(emitter + EffectEmitter::kFirstParticle, 0);
        wr16(emitter + EffectEmitter::kParticleCount, 0);
        wr32(head(1, 1) + EffectParticle::kChainTexture, 5);  // drawn last, with the first's texture
        wr32(head(1, 1) + EffectParticle::kChainTexture, static_cast<uint32_t>(c.index));
        EXPECT_EQ(strips(draw()).size(), 2u);
        EXPECT_EQ(bound(), (std::vector<uint32_t>{c.bound}));
    }
}

TEST_F(ChainStrips, LocalSpaceTransformsTheFirstChainedParticleTwiceToOnePoint) {
    head(2, 2);
    local_space(10, 20, 30);
    draw();
    // The head segment's side is that of the transformed points; the first
    // pair sits on the first chained particle, transformed.
    EXPECT_EQ(trail_vertex(0).x, 10.0f);
    EXPECT_EQ(trail_vertex(0).y, 19.5f);
    EXPECT_EQ(trail_vertex(4).x, 11.0f);
    EXPECT_EQ(trail_vertex(4).y, 19.5f);
    EXPECT_EQ(trail_vertex(5).y, 20.5f);
    EXPECT_EQ(trail_vertex(4).z, 30.0f);
    EXPECT_EQ(trail_vertex(6).x, 12.0f);
}

TEST_F(ChainStrips, ASegmentAlongTheViewAxisPutsThePairOnThePoint) {
    const uint32_t h = head(1, 1);
    const uint32_t q = rd32(h + EffectParticle::kChainNext);
    wrf(q, 0.0f);
    wrf(q + 8, 1.0f);  // straight along V
    draw();
    for (uint32_t i : {0u, 1u, 4u, 5u}) {
        EXPECT_EQ(trail_vertex(i).x, 0.0f) << i;
        EXPECT_EQ(trail_vertex(i).y, 0.0f) << i;
    }
    EXPECT_EQ(trail_vertex(4).z, 1.0f);
}

// A chain longer than its count stops after count links: 8 vertices for a
// count of 2, whatever follows, and nothing written past the buffer.
TEST_F(ChainStrips, AChainLongerThanItsCountStopsAtTheCount) {
    for (uint32_t links : {5u, 40u}) {
        SCOPED_TRACE(links);
        wr32(emitter + EffectEmitter::kFirstParticle, 0);
        wr16(emitter + EffectEmitter::kParticleCount, 0);
        head(2, links);
        for (uint32_t i = 0; i < 64; i++) wr32(g_fx_draw_list + 4 * i, 0xD0D00000u + i);
        for (uint32_t i = 8; i < kTrailVertices; i++) wr32(g_fx_trail_vertices + kTrailVertexBytes * i, 0xEEEEEEEEu);
        EXPECT_EQ(strips(draw()), (std::vector<size_t>{8}));
        for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(rd32(g_fx_draw_list + 4 * i), 0xD0D00000u + i) << i;
        EXPECT_EQ(rd32(g_fx_trail_vertices + kTrailVertexBytes * 8), 0xEEEEEEEEu);
        EXPECT_EQ(trail_vertex(6).x, 2.0f);
    }
}

}  // namespace

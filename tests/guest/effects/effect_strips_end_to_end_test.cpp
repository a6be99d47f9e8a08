// The strips through the renderer on a library-made device: a trail head
// with a chain of five particles and a chain-strip head, queued by hand and
// drawn by the renderer's passes 5 and 6 with the real strip routines. The
// push buffer holds one triangle strip of 2n + 4 vertices for the trail and
// 2 x count + 4 for the chain; the vertices lie on both sides of the curve
// (and of the chain) at the half-width.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "draw_fixture.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using P = fx::EffectParticle;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

class EffectStripsEndToEnd : public EffectDrawTest {
protected:
    void SetUp() override {
        EffectDrawTest::SetUp();
        more.emplace();
        ImagePlanter().f32(0x00170458, 200.0f).f32(0x184BAC, 1.0f / 2147483648.0f).u32(0x1D80A0, 0x13579BDF);
        plant_view(0, 0, 1);
        const uint32_t view = rd32(g_fx_view);
        for (uint32_t m : {0x530u, 0x570u, 0x5B0u, 0x670u})
            for (uint32_t i = 0; i < 16; i++) wr32(view + m + 4 * i, i % 5 == 0 ? kOneBits : 0);
        wr8(g_fx_enabled, 1);
        wr8(g_fx_draw_switch, 1);
        wr32(g_fx_quad_vb, vertex_buffer(80));
        measure_strip_vertex();
    }
    void TearDown() override {
        more.reset();
        EffectDrawTest::TearDown();
    }
    // An emitter of `kind` queued, with one head at (0, y) whose `links`
    // chained particles lie at x = 1, 2, ...
    uint32_t queue_head(uint32_t kind, float y, int32_t count, uint32_t links) {
        make_emitter(kind);
        const uint32_t n = rd32(g_fx_draw_count);
        wr32(g_fx_draw_list + 4 * n, emitter);
        wr32(g_fx_draw_count, n + 1);
        const uint32_t h = add_particle();
        wrf(h + 4, y);
        wrf(h + 12, 1.0f);
        wrf(h + P::kSize, kHalfWidth);
        wr32(h + P::kChainCount, static_cast<uint32_t>(count));
        for (uint32_t i = 0; i < 4; i++) wrf(h + P::kColour + 4 * i, 1.0f);
        uint32_t at = h + P::kChainNext;
        for (uint32_t k = 1; k <= links; k++) {
            const uint32_t q = heap(P::kBytes);
            wrf(q, static_cast<float>(k));
            wrf(q + 4, y);
            wrf(q + 12, 1.0f);
            wr32(at, q);
            at = q + P::kChainNext;
        }
        return h;
    }
    // The positions of the vertices of each strip sent (each vertex's first
    // three inline words).
    std::vector<std::vector<std::array<float, 3>>> strip_points(const std::vector<PbCommand>& sent) const {
        std::vector<std::vector<std::array<float, 3>>> out;
        std::vector<uint32_t> words;
        bool open = false;
        auto flush = [&] {
            std::vector<std::array<float, 3>> points;
            for (size_t v = 0; v + words_per_vertex <= words.size(); v += words_per_vertex)
                points.push_back({std::bit_cast<float>(words[v]), std::bit_cast<float>(words[v + 1]),
                                  std::bit_cast<float>(words[v + 2])});
            out.push_back(points);
            words.clear();
        };
        for (const PbCommand& c : sent) {
            if (c.method == 0x17FC) {
                if (open) flush();
                open = c.data == 6;
            } else if (open && c.method == 0x1818) {
                words.push_back(c.data);
            }
        }
        return out;
    }
    static constexpr float kHalfWidth = 0.375f;
    std::optional<RendererNeighbourFakes> more;
};

TEST_F(EffectStripsEndToEnd, TheRendererDrawsTheTrailThenTheChain) {
    const int32_t steps = 4;
    const uint32_t trail = queue_head(kDrawKindTrail, 0.0f, 5, 5);
    wr32(trail + P::kTrailSteps, steps);
    queue_head(kDrawKindChain, 10.0f, 3, 3);
    const uint32_t seed = rd32(0x1D80A0);

    const uint32_t from = put();
    GuestCall(0x0003A170).args({0}).pops(0).result(Result::None).run();
    const std::vector<PbCommand> sent = decode_pushbuffer(from, put());

    EXPECT_EQ(strips(sent), (std::vector<size_t>{2 * steps + 4, 2 * 3 + 4}));
    EXPECT_NE(rd32(0x1D80A0), seed) << "the trail drew its jitter";
    // The trail: six collinear control points on y = 0, so every sample lies
    // on the line, x = 5t; its two vertices the half-width either side.
    const auto points = strip_points(sent);
    ASSERT_EQ(points.size(), 2u);
    ASSERT_EQ(points[0].size(), 12u);
    for (int32_t j = 1; j <= steps; j++) {
        const auto& a = points[0][2 + 2 * j];
        const auto& b = points[0][3 + 2 * j];
        SCOPED_TRACE(j);
        EXPECT_NEAR((a[0] + b[0]) / 2, 5.0 * j / steps, 1e-5);
        EXPECT_NEAR(a[1], -kHalfWidth, 1e-6);
        EXPECT_NEAR(b[1], kHalfWidth, 1e-6);
    }
    // The chain, last drawn, is what the buffer holds: pairs at x = 1, 2, 3
    // either side of y = 10.
    for (uint32_t k = 1; k <= 3; k++) {
        const TrailVertex a = trail_vertex(2 + 2 * k), b = trail_vertex(3 + 2 * k);
        SCOPED_TRACE(k);
        EXPECT_EQ(a.x, static_cast<float>(k));
        EXPECT_EQ(a.y, 10.0f - kHalfWidth);
        EXPECT_EQ(b.y, 10.0f + kHalfWidth);
        EXPECT_EQ(a.v, 1.0f);
        EXPECT_EQ(b.v, 0.0f);
    }
    EXPECT_EQ(rd32(g_fx_tune + 4 * stats::kQuads), static_cast<uint32_t>(steps + 3 + 1)) << "samples, then pairs plus one";
}

}  // namespace

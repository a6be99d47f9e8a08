// The world geometry draw on a library-made device, read back from the
// decoded push buffer: the pass's states and constants, the animated
// texture matrix against a reference built here from the channel formula,
// and each bucket's and node's binds, filters, addressing, culling,
// shaders and indexed strips in filing order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "world_device.h"

using namespace vavodo_test;
using world::WorldGlobals;
using world::WorldRenderParams;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::world_device;

constexpr uint32_t kFilterTable = 0x0004792C, kPhaseFactor = 0x00171130;
constexpr uint32_t kFilterCodes = 0x00123424;  // the library's (min, mip) filter words
constexpr uint32_t kStage0 = 0x00124190, kStage1 = 0x00124210;
constexpr float kPhase = 2.5f;  // planted; natural value near pi

struct Channel {
    int32_t period;
    float amplitude, base;
};

// Row-major 4 x 4 product a x b, in float as the matrix routines compute it.
using M4 = std::vector<double>;
M4 product(const M4& a, const M4& b) {
    M4 r(16, 0.0);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++) r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
    return r;
}
M4 rotation_z(double a) {
    M4 r = {std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return r;
}
// The channel's value at whole time t.
double value(const Channel& c, int32_t t) {
    const int32_t l = 1000 * c.period;
    const double phase = l == 0 ? 0.0 : 2.0 * kPhase * static_cast<double>(t % l) / l;
    return static_cast<float>(c.base + c.amplitude * std::sin(phase));
}
// The reference texture matrix: S(k, k, 0) Rz(w4), row 3 = (w2, w3), then Rz(w1).
M4 reference(const Channel (&ch)[4], int32_t t, double k) {
    M4 m = {k, 0, 0, 0, 0, k, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    m = product(m, rotation_z(value(ch[3], t)));
    m[12] = value(ch[1], t);
    m[13] = value(ch[2], t);
    return product(m, rotation_z(value(ch[0], t)));
}

class WorldGeometryDecoded : public WorldDeviceTest {
protected:
    void SetUp() override {
        WorldDeviceTest::SetUp();
        ImagePlanter().f32(kPhaseFactor, kPhase);
        plant_filters({0x000476A4, 0x000476B2, 0x000476C4, 0x000476CE, 0x000476DC, 0x000476A4});
    }
    static void plant_filters(const std::vector<uint32_t>& targets) {
        for (uint32_t m = 0; m < targets.size(); m++) ImagePlanter().u32(kFilterTable + 4 * m, targets[m]);
    }
    void channels(const Channel (&ch)[4]) {
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t c = params + WorldRenderParams::kChannels + 12 * k;
            wr32(c, static_cast<uint32_t>(ch[k].period));
            wrf(c + 4, ch[k].amplitude);
            wrf(c + 8, ch[k].base);
        }
    }
    // The filter word's magnification and (min, mip) fields as the library encodes them.
    static uint32_t filter_word(uint32_t mag, uint32_t min, uint32_t mip) {
        return ((mag << 24) | rd32(kFilterCodes + 4 * (3 * min + mip))) & 0xFFFF0000u;
    }
};

// The pass's states, the view and fog constants, the stage-1 filters, the
// reset first; no bucket, no draw.
TEST_F(WorldGeometryDecoded, PassStatesViewAndFog) {
    geometry(1);
    wr8(WorldGlobals::kFogOn, 1);
    const std::vector<PbCommand> sent = draw();
    EXPECT_EQ(reset_->calls.size(), 1u);
    std::vector<PbCommand> states;
    for (const PbCommand& c : sent)
        if (c.method >= 0x300 && c.method <= 0x3A0 && states.size() < 5) states.push_back(c);
    EXPECT_EQ(states, (std::vector<PbCommand>{{0x308, 1}, {0x39C, 0x405}, {0x300, 1}, {0x33C, 0x204}, {0x340, 0x41}}));
    EXPECT_EQ(rd32(0x00124478), 0x204u);
    EXPECT_EQ(rd32(0x00124480), 1u);
    EXPECT_EQ(rd32(0x00124484), 0x41u);
    EXPECT_EQ(rd32(0x00124500), 1u) << "fog enabled";
    for (uint32_t w = 3; w <= 5; w++) EXPECT_EQ(rd32(kStage1 + 4 * w), 2u);
    std::vector<uint32_t> transposed;
    for (uint32_t c = 0; c < 4; c++)
        for (uint32_t r = 0; r < 4; r++) transposed.push_back(vavodo_bits(1.0f + 4 * r + c));
    EXPECT_EQ(loads_of(sent, 96), (std::vector<std::vector<uint32_t>>{transposed}));
    EXPECT_EQ(loads_of(sent, 100), (std::vector<std::vector<uint32_t>>{
                                       {vavodo_bits(0.5f), vavodo_bits(1.5f), vavodo_bits(2.5f), vavodo_bits(3.5f)}}));
    EXPECT_EQ(fog_vector_->calls.size(), 1u);
    EXPECT_TRUE(draws_of(sent).empty());
    EXPECT_EQ(count(sent, kPixelShader) + count(sent, kVertexShader), 0u);
}

TEST_F(WorldGeometryDecoded, FogSwitchOffLoadsNoFogAndSelectsShadersZeroOrFive) {
    geometry(2);
    wr32(0x00124500, 0x77);
    fog_mode = 1;
    node(0, {0, -1, -1, 0, 0, 3});
    node(0, {0, 1, -1, 0, 3, 3});
    node(0, {0, -1, 1, 0, 6, 3});
    const std::vector<PbCommand> sent = draw();
    EXPECT_TRUE(loads_of(sent, 100).empty());
    EXPECT_EQ(rd32(0x00124500), 0x77u);
    EXPECT_TRUE(fog_vector_->calls.empty());
    EXPECT_TRUE(fog_mode_->calls.empty());
    std::vector<uint32_t> vs;
    for (const Drawn& d : draws_of(sent)) vs.push_back(d.vertex);
    EXPECT_EQ(vs, (std::vector<uint32_t>{0, 0, 5}));
}

// The texture matrix: stored at the world texture matrix, its transpose's
// first two rows at slot 101; whole time truncated, the control word kept.
TEST_F(WorldGeometryDecoded, TextureMatrixAgainstTheChannelFormula) {
    geometry(1);
    const struct {
        const char* name;
        float time;
        int32_t t;
        Channel ch[4];
    } cases[] = {
        {"time 0 gives the bases", 0.0f, 0, {{3, 0.5f, 0.25f}, {2, 0.25f, 0.125f}, {5, 1.0f, -0.5f}, {-4, 0.75f, 0.375f}}},
        {"a planted time, chopped", 2345.75f, 2345, {{3, 0.5f, 0.25f}, {2, 0.25f, 0.125f}, {5, 1.0f, -0.5f}, {-4, 0.75f, 0.375f}}},
        {"a negative time keeps its sign", -1234.875f, -1234, {{3, 0.5f, 0.25f}, {2, 0.25f, 0.125f}, {5, 1.0f, -0.5f}, {-4, 0.75f, 0.375f}}},
        {"a period of 0 gives phase 0", 2345.75f, 2345, {{0, 0.5f, 0.25f}, {2, 0.25f, 0.125f}, {0, 1.0f, -0.5f}, {-4, 0.75f, 0.375f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        channels(c.ch);
        wrf(WorldGlobals::kGameTime, c.time);
        g_fp_control_word = 0x027F;
        const std::vector<PbCommand> sent = draw();
        EXPECT_EQ(g_fp_control_word, 0x027Fu);
        const M4 want = reference(c.ch, c.t, 1.25 / 2.0);
        for (uint32_t e = 0; e < 16; e++)
            EXPECT_NEAR(rdf(WorldGlobals::kTextureMatrix + 4 * e), want[e], 1e-6) << "element " << e;
        const auto loads = loads_of(sent, 101);
        ASSERT_EQ(loads.size(), 1u);
        ASSERT_EQ(loads[0].size(), 8u);
        for (uint32_t r = 0; r < 2; r++)
            for (uint32_t k = 0; k < 4; k++)
                EXPECT_EQ(loads[0][4 * r + k], rd32(WorldGlobals::kTextureMatrix + 4 * (4 * k + r)));
        if (c.t == 0) {  // the bases alone: the same matrix as still channels at any time
            Channel still[4];
            for (int k = 0; k < 4; k++) still[k] = {c.ch[k].period, 0.0f, c.ch[k].base};
            const M4 bases = reference(still, 777, 1.25 / 2.0);
            for (uint32_t e = 0; e < 16; e++) EXPECT_NEAR(rdf(WorldGlobals::kTextureMatrix + 4 * e), bases[e], 1e-6);
        }
    }
}

// Plain buckets (keys N - 1 and N/2 - 1): pixel shader 0 and their stream,
// no texture, filter, address, cull or vertex-shader state; strips in
// bucket order with their counts and first indices.
TEST_F(WorldGeometryDecoded, PlainBucketsBindOnlyTheirStream) {
    geometry(2);  // N = 6: keys 5 and 2 are plain
    wr8(WorldGlobals::kFogOn, 1);
    node(1, {1, -1, -1, 1, 7, 4});
    node(5, {0, -1, -1, 2, 2, 5});
    node(5, {0, -1, -1, 4, 9, 3});
    node(2, {1, 0, 0, 7, 1, 4});
    const std::vector<PbCommand> sent = draw();
    const std::vector<Drawn> d = draws_of(sent);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].indices, indices(1, 7, 4));
    EXPECT_EQ(d[1].indices, indices(5, 2, 5));
    EXPECT_EQ(d[2].indices, indices(5, 9, 3));
    EXPECT_EQ(d[3].indices, indices(2, 1, 4));
    EXPECT_EQ(d[0].stream, streams[1]);
    for (int k = 1; k <= 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(d[k].pixel, 0u);
        EXPECT_EQ(d[k].vertex, d[0].vertex) << "the textured bucket's vertex shader";
        EXPECT_EQ(d[k].stage0, texels[1]) << "its texture";
        EXPECT_EQ(d[k].stride, 32u);
    }
    EXPECT_EQ(d[1].stream, streams[5]);
    EXPECT_EQ(d[3].stream, streams[2]);
    EXPECT_EQ(count(sent, stage_offset(0)), 1u);
    EXPECT_EQ(count(sent, stage_offset(1)), 0u);
    EXPECT_EQ(count(sent, kVertexShader), 1u);
    EXPECT_EQ(count(sent, kPixelShader), 3u) << "1, then 0 per plain bucket";
    EXPECT_EQ(count(sent, kCullEnable), 2u) << "the pass's and the first node's";
}

// Beside the plain keys: 3 (N/2) and 4 (N - 2) are textured buckets.
TEST_F(WorldGeometryDecoded, KeysBesideThePlainOnesAreTextured) {
    geometry(2);
    node(3, {0, -1, -1, 0, 0, 3});
    node(4, {1, -1, -1, 0, 0, 3});
    const std::vector<Drawn> d = draws_of(draw());
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].pixel, 1u);
    EXPECT_EQ(d[0].stage0, texels[0]);
    EXPECT_EQ(d[0].stream, streams[3]);
    EXPECT_EQ(d[1].pixel, 1u);
    EXPECT_EQ(d[1].stage0, texels[1]);
    EXPECT_EQ(d[1].stream, streams[4]);
}

// Filters of textured buckets through a permuted table: each target's
// (min, mip), the selector's magnification, modes of 6 or more and other
// selectors keeping the previous bucket's; the first bucket's defined.
TEST_F(WorldGeometryDecoded, FilterTableTargetsAndKeptValues) {
    plant_filters({0x000476DC, 0x000476CE, 0x000476C4, 0x000476B2, 0x000476A4, 0x000476DC});
    const struct {
        uint32_t mode, selector, mag, min, mip;
    } buckets[] = {
        {6, 2, 1, 1, 0},  // the first bucket: nothing set, the defined defaults
        {0, 0, 1, 2, 2}, {1, 1, 2, 2, 1}, {2, 2, 2, 1, 1}, {3, 0, 1, 2, 0},
        {4, 1, 2, 1, 0}, {6, 7, 2, 1, 0}, {5, 0, 1, 2, 2}, {0xFFFFFFFF, 2, 1, 2, 2},
    };
    const uint32_t n = sizeof buckets / sizeof buckets[0];
    geometry(n);
    for (uint32_t b = 0; b < n; b++) {
        filters(b, buckets[b].mode, buckets[b].selector);
        node(b, {b, -1, -1, 0, 0, 3});
    }
    const std::vector<Drawn> d = draws_of(draw());
    ASSERT_EQ(d.size(), n);
    for (uint32_t b = 0; b < n; b++) {
        SCOPED_TRACE(b);
        EXPECT_EQ(d[b].filter0 & 0xFFFF0000u, filter_word(buckets[b].mag, buckets[b].min, buckets[b].mip));
        EXPECT_EQ(d[b].stage0, texels[b]);
        EXPECT_EQ(d[b].stream, streams[b]);
    }
    EXPECT_EQ(rd32(kStage0 + 12), 1u);
    EXPECT_EQ(rd32(kStage0 + 16), 2u);
    EXPECT_EQ(rd32(kStage0 + 20), 2u);
}

TEST_F(WorldGeometryDecoded, UnknownFilterTableWordIsJumpedTo) {
    FakeFn elsewhere(0x00047702, 0);
    plant_filters({0x000476A4, 0x000476B2, 0x00047702, 0x000476CE, 0x000476DC, 0x000476A4});
    geometry(2);
    filters(0, 1, 1);
    filters(1, 2, 1);
    node(0, {0, -1, -1, 0, 0, 3});
    node(1, {1, -1, -1, 0, 0, 3});
    // The pass leaves through the jump with its frame released: the word
    // reached sees the caller's return address on top, and the second
    // bucket is neither set up nor drawn.
    const std::vector<PbCommand> sent =
        sent_by([] { GuestCall(0x000471F0).ra(0x00012345).pops(0).result(Result::None).run(); });
    const std::vector<Drawn> d = draws_of(sent);
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].ra, 0x00012345u);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].filter0 & 0xFFFF0000u, filter_word(2, 2, 0));
    EXPECT_EQ(count(sent, stage_offset(0)), 1u) << "one base texture bound";
}

// Per node: address and cull only when the flags change (bit 2 no cull under
// the pass's 0x900), the second stage from +0x04 before +0x0C, and the
// shader pairs by the fog switch and mode.
TEST_F(WorldGeometryDecoded, NodeFlagsSecondStageAndShaders) {
    const struct {
        const char* name;
        uint8_t fog;
        uint32_t mode;
        uint32_t vs[6];
    } cases[] = {
        {"fogged, mode 0", 1, 0, {3, 3, 6, 3, 3, 3}},
        {"fogged, mode 5", 1, 5, {4, 4, 7, 4, 4, 4}},
        {"no fog", 0, 5, {0, 0, 5, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        geometry(3);
        wr8(WorldGlobals::kFogOn, c.fog);
        fog_mode = c.mode;
        node(0, {0, -1, -1, 3, 0, 4});  // wrap u and v
        node(0, {0, 1, 2, 3, 4, 4});    // equal flags; both stage-1 indices: the first
        node(0, {0, -1, 2, 4, 8, 5});   // clamp, no cull; the second index
        node(0, {0, -1, -1, 1, 13, 3}); // wrap u only, cull again
        node(0, {0, 2, -1, 1, 16, 4});  // equal flags
        node(0, {0, -1, -1, 2, 20, 4}); // wrap v only
        const std::vector<PbCommand> sent = draw();
        const std::vector<Drawn> d = draws_of(sent);
        ASSERT_EQ(d.size(), 6u);
        const uint32_t ps[6] = {1, 3, 4, 1, 3, 1};
        const uint32_t address0[6] = {0x101, 0x101, 0x303, 0x301, 0x301, 0x103};
        const uint32_t cull[6] = {1, 1, 0, 1, 1, 1};
        for (int k = 0; k < 6; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(d[k].pixel, ps[k]);
            EXPECT_EQ(d[k].vertex, c.vs[k]);
            EXPECT_EQ(d[k].address0 & 0xFFFF, address0[k]);
            EXPECT_EQ(d[k].cull, cull[k]);
        }
        EXPECT_EQ(d[1].stage1, texels[1]);
        EXPECT_EQ(d[1].address1 & 0xFFFF, 0x303u);
        EXPECT_EQ(d[2].stage1, texels[2]);
        EXPECT_EQ(d[2].address1 & 0xFFFF, 0x101u);
        EXPECT_EQ(d[4].stage1, texels[2]);
        EXPECT_EQ(d[4].address1 & 0xFFFF, 0x303u);
        EXPECT_EQ(count(sent, stage_offset(1)), 3u) << "bound whenever a node has one";
        EXPECT_EQ(count(sent, kCullEnable), 5u) << "the pass's, then one per change of flags";
        EXPECT_EQ(count(sent, stage_address(0)), 4u) << "one per change of flags";
        for (int k = 0; k < 6; k++) EXPECT_EQ(d[k].indices.size(), (k == 2 ? 5u : k == 3 ? 3u : 4u));
        EXPECT_EQ(d[3].indices, indices(0, 13, 3));
    }
}

}  // namespace

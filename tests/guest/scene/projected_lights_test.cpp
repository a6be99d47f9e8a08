// The projected light pass on planted projection entries: nothing without
// entries; one item's texture matrix maps its sphere onto the falloff
// texture and the unused stages get identities and black; special buckets
// stay unlit; the flags cache runs across entries.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "guest/render/render_state.h"
#include "guest/scene/render_view.h"
#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "geometry_set_fixture.h"

using namespace vavodo_test;
using scene::BucketDrawNode;
using scene::DrawGeometryRecord;
using scene::ProjectionEntry;
using scene::WorldDrawBuckets;

namespace VAVODO_TEST_FILE {

constexpr float kScale = 0.375f;  // the falloff scale, planted odd

struct LoadedMatrix {
    uint32_t first;
    float m[16];
};

class ProjectedLights : public scene_test::GeometrySetTest {
protected:
    // Built after the fixture's reset of the test overrides.
    struct Fakes {
        FakeFn reset{0x000E1DE0, 0}, states{0x00114AF0, 0}, cull{0x00114F20, 4}, matrices{0x00116AA0, 0};
        FakeFn vertex_shader{0x000E2000, 0}, pixel_shader{0x000E1FC0, 0}, bind{0x00117AD0, 8}, border{0x00115530, 8};
        FakeFn colours{0x00119460, 12}, stream{0x00116C70, 12}, draw{0x001184E0, 12};
    };
    std::unique_ptr<Fakes> fk;
    void SetUp() override {
        GuestCodeTest::SetUp();
        fk = std::make_unique<Fakes>();
        ImagePlanter().f32(0x0018AC34, kScale);
        plant_geometry();
        wr32(WorldDrawBuckets::kSpecial, 10);  // n = 4: textures 4 and 9 are special
        wr32(WorldDrawBuckets::kCullMode, 0x900);
        view = heap(scene::RenderView::kBytes);
        wr32(WorldDrawBuckets::kView, view);
        fk->vertex_shader.args(1);
        fk->pixel_shader.args(1);
        fk->matrices.body([this](const FakeCall& c) {
            LoadedMatrix l{c.ecx, {}};
            for (uint32_t e = 0; e < 16; e++) l.m[e] = rdf(c.edx + 4 * e);
            loaded.push_back(l);
        });
        fk->colours.body([this](const FakeCall& c) {
            std::vector<float> v;
            for (uint32_t e = 0; e < 4; e++) v.push_back(rdf(c.arg(1) + 4 * e));
            colour_values.push_back(v);
        });
    }
    // A record of the given (texture, flags, bucket) nodes.
    uint32_t record(const std::vector<std::array<uint32_t, 3>>& nodes) {
        const uint32_t r = heap(DrawGeometryRecord::kNodes + BucketDrawNode::kBytes * nodes.size());
        wr32(r + DrawGeometryRecord::kNodeCount, static_cast<uint32_t>(nodes.size()));
        for (uint32_t k = 0; k < nodes.size(); k++) {
            const uint32_t d = DrawGeometryRecord::node(r, k);
            wr32(d + BucketDrawNode::kTexture, nodes[k][0]);
            wr32(d + BucketDrawNode::kFlags, nodes[k][1]);
            wr32(d + BucketDrawNode::kBucket, nodes[k][2]);
            wr32(d + BucketDrawNode::kFirstIndex, 5 + k);
            wr32(d + BucketDrawNode::kIndexCount, 20 + k);
        }
        return r;
    }
    void entry(uint32_t e, uint32_t r, const std::vector<uint32_t>& items) {
        const uint32_t at = ProjectionEntry::entry(e);
        wr32(at + ProjectionEntry::kCount, static_cast<uint32_t>(items.size()));
        for (uint32_t i = 0; i < items.size(); i++) wr32(at + ProjectionEntry::kItems + 4 * i, items[i]);
        wr32(at + ProjectionEntry::kGeometry, r);
        wr32(ProjectionEntry::kCountWord, e + 1);
    }
    void run() { GuestCall(0x00047950).pops(0).result(Result::None).run(); }

    uint32_t view = 0;
    std::vector<LoadedMatrix> loaded;
    std::vector<std::vector<float>> colour_values;
};

TEST_F(ProjectedLights, NoEntriesSetNothing) {
    g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;  // GuestCall's own poison is no change
    GuestSnapshot before;
    run();
    EXPECT_EQ(before.changes({{g_esp - 0x200, g_esp}}, false), "");
    EXPECT_EQ(fk->reset.count() + fk->states.count() + fk->bind.count() + fk->draw.count() + fk->matrices.count(), 0u);
}

TEST_F(ProjectedLights, OneItemLightsTheOrdinaryNodes) {
    const uint32_t item = heap(0x40);
    wrf(item + 0x08, 0.25f);
    wrf(item + 0x0C, 2.5f);
    wrf(item + 0x10, -1.0f);
    wrf(item + 0x14, 3.0f);  // radius
    wrf(item + 0x18, 10.0f);
    wrf(item + 0x1C, -4.0f);
    wrf(item + 0x20, 0.5f);
    entry(0, record({{2, 0, 1}, {4, 0, 1}, {0x80000009u, 4, 2}, {0x80000003u, 4, 3}}), {item});
    entry(1, record({{1, 4, 0}}), {});
    run();

    // States in order, with their shadows.
    ASSERT_EQ(fk->states.count(), 4u);
    const uint32_t methods[4][2] = {{0x40304, 1}, {0x40348, 1}, {0x40344, 1}, {0x40354, 0x202}};
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(fk->states.calls[k].ecx, methods[k][0]);
        EXPECT_EQ(fk->states.calls[k].edx, methods[k][1]);
    }
    EXPECT_EQ(rd32(render::kBlendEnable), 1u);
    EXPECT_EQ(rd32(render::kDepthFunction), 0x202u);
    EXPECT_EQ(fk->vertex_shader.calls.at(0).arg(0), 8u);
    EXPECT_EQ(fk->pixel_shader.calls.at(0).arg(0), 5u);

    // Registers: the view, then per entry three texture fk->matrices.
    ASSERT_EQ(loaded.size(), 7u);
    const uint32_t firsts[7] = {96, 100, 104, 108, 100, 104, 108};
    for (uint32_t k = 0; k < 7; k++) EXPECT_EQ(loaded[k].first, firsts[k]);
    // The item's matrix (transposed: a row per output) takes its centre to
    // the texture's middle and a point a radius away to the middle plus the scale.
    auto apply = [](const LoadedMatrix& l, float x, float y, float z, uint32_t row) {
        return l.m[4 * row] * x + l.m[4 * row + 1] * y + l.m[4 * row + 2] * z + l.m[4 * row + 3];
    };
    for (uint32_t row = 0; row < 3; row++) EXPECT_FLOAT_EQ(apply(loaded[1], 10.0f, -4.0f, 0.5f, row), 0.5f);
    EXPECT_FLOAT_EQ(apply(loaded[1], 13.0f, -4.0f, 0.5f, 0), 0.5f + kScale);
    EXPECT_FLOAT_EQ(apply(loaded[1], 10.0f, -4.0f, -2.5f, 2), 0.5f - kScale);
    for (uint32_t k : {2u, 3u, 4u, 5u, 6u})
        for (uint32_t e = 0; e < 16; e++) EXPECT_EQ(loaded[k].m[e], e % 5 == 0 ? 1.0f : 0.0f) << k;
    ASSERT_EQ(colour_values.size(), 6u);
    EXPECT_EQ(colour_values[0], (std::vector<float>{0.25f, 2.5f, -1.0f, 1.0f}));
    for (uint32_t k = 1; k < 6; k++) EXPECT_EQ(colour_values[k], (std::vector<float>{0, 0, 0, 0}));
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(fk->colours.calls[k].arg(0), k % 3);

    // Special textures 4 and 9 unlit; bit 31 drops out of the texture address.
    ASSERT_EQ(fk->draw.count(), 3u);
    EXPECT_EQ(fk->draw.calls[0].arg(1), 20u);
    EXPECT_EQ(fk->draw.calls[0].arg(2), index_data(1) + 2 * 5);
    EXPECT_EQ(fk->draw.calls[1].arg(1), 23u);
    EXPECT_EQ(fk->draw.calls[1].arg(2), index_data(3) + 2 * 8);
    EXPECT_EQ(fk->draw.calls[2].arg(2), index_data(0) + 2 * 5);
    EXPECT_EQ(fk->stream.calls[1].arg(1), vertices(3));
    EXPECT_EQ(fk->stream.calls[1].arg(2), 32u);
    // Flags: 0 is the cache's start; 4 set once, kept into the second entry.
    ASSERT_EQ(fk->cull.count(), 1u);
    EXPECT_EQ(fk->cull.calls[0].arg(0), 0u);

    // Binds: the falloff texture on stages 0 to 2, the geometry on 3, all unbound at the end.
    std::vector<std::pair<uint32_t, uint32_t>> binds;
    for (const FakeCall& c : fk->bind.calls) binds.push_back({c.arg(0), c.arg(1)});
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0, 0x3C5DFC}, {1, 0x3C5DFC}, {2, 0x3C5DFC}, {3, header(2)}, {3, header(3)},
        {3, header(1)}, {0, 0}, {1, 0}, {2, 0}, {3, 0}};
    EXPECT_EQ(binds, expected);
    ASSERT_EQ(fk->border.count(), 3u);
    for (uint32_t s = 0; s < 3; s++) {
        for (uint32_t w = 0; w < 3; w++) EXPECT_EQ(rd32(render::stage_word(s, w)), 1u);
        EXPECT_EQ(fk->border.calls[s].arg(1), 0u);
    }
    EXPECT_EQ(rd32(0x0012418C) & 7u, 7u);
}

TEST_F(ProjectedLights, FlagsCacheDecidesCulling) {
    struct Case {
        uint32_t flags, calls, cull;
    } cases[] = {{0, 0, 0}, {1, 1, 0x900}, {2, 1, 0x900}, {4, 1, 0}, {5, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        fk->cull.calls.clear();
        entry(0, record({{0, c.flags, 0}}), {});
        run();
        ASSERT_EQ(fk->cull.count(), c.calls);
        if (c.calls) {
            EXPECT_EQ(fk->cull.calls[0].arg(0), c.cull);
        }
    }
}

}  // namespace

// The alpha-tested node pass and the ground-mark pass over a planted
// geometry set: their render states and shadows, the view and mark
// constants, the flags cache of the alpha pass, and the strips each draws;
// the library's binders and draws are faked, the marks are the real list.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <cstdint>
#include <vector>

#include "guest/core/call_order.h"
#include "guest/core/core_recorders.h"
#include "guest/render/pass_state_fakes.h"
#include "guest/render/render_state.h"
#include "guest/scene/ground_marks.h"
#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"
#include "geometry_set_fixture.h"
#include "view_fixture.h"

using namespace vavodo_test;
using scene::BucketDrawNode;
using scene::DrawGeometryRecord;
using scene::DrawTreeNode;
using scene::GroundMark;
using scene::GroundMarkParams;
using scene::GroundMarks;
using scene::WorldDrawBuckets;
using scene_test::Matrix;

namespace VAVODO_TEST_FILE {

// Address of the float that the alpha pass loads as the fourth component of its colour constant;
// SetUp plants kW there.
constexpr uint32_t kAlphaPassW = 0x0018D738;
constexpr float kW = 0.375f;
constexpr float kOne = 1.25f;  // roles(): the mark scale's numerator
constexpr uint32_t kAlphaRef = 0x77, kCull = 0x900;
constexpr uint32_t kDirty = 0x0012418C;
constexpr uint32_t kSentinel = 0x5E5E5E5E;

// One recorded strip draw. The vertex address and stride come from the latest stream bind, the
// count and index address from the draw call itself.
struct Strip {
    uint32_t vertices, stride, count, indices;
    bool operator==(const Strip&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Strip& s) {
    return os << std::hex << "{vb " << s.vertices << " stride " << s.stride << " count " << s.count << " ib "
              << s.indices << "}";
}

// Fills the x87 slot that the next push would land in; the & 7 wraps, so a top of 0 gives slot 7.
void poison_x87() { g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87; }

// Fixture for both passes. SetUp plants the constants, the geometry set, a view with its matrix
// and the bucket settings. A test then calls fake_library, builds its list, runs the pass and
// reads what the fakes stored, in call order, in the vectors below.
class OverlayPasses : public scene_test::GeometrySetTest {
protected:
    void SetUp() override {
        GeometrySetTest::SetUp();
        ImagePlanter().roles().f32(kAlphaPassW, kW);
        // The expected mark rows are worked out from kOne, so the planted constant is checked
        // before anything relies on it.
        ASSERT_EQ(rdf(0x0018AC38), kOne);
        plant_geometry();
        view_ = heap(0x100);
        view_matrix_ = heap(64);
        scene_test::write_matrix(view_matrix_, scene_test::patterned(-2.0f));
        wr32(WorldDrawBuckets::kView, view_);
        wr32(WorldDrawBuckets::kAlphaRef, kAlphaRef);
        wr32(WorldDrawBuckets::kCullMode, kCull);
    }

    // The library and the render code the passes call, faked in one order.
    void fake_library() {
        fakes_ = std::make_unique<PassStateFakes>(order_);
        order_.fake(0x00114AF0, 0, 0, [this](const FakeCall& c) { states_.push_back({c.ecx, c.edx}); });
        order_.fake(0x0004EB20, 0, 0, [this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, view_);
            // Hands the pass the address of the planted matrix as the return value; the pass then
            // loads that matrix transposed.
            g_eax = view_matrix_;
        });
        order_.fake(0x00116AA0, 0, 0, [this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, 96u);
            view_constants_.push_back(scene_test::read_matrix(c.edx));
        });
        order_.fake(0x00116A40, 0, 0, [this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, 100u);
            colours_.push_back({rdf(c.edx), rdf(c.edx + 4), rdf(c.edx + 8), rdf(c.edx + 12)});
        });
        order_.fake(0x00116C30, 4, 0, [this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, 101u);
            EXPECT_EQ(c.arg(0), 8u);
            // Two rows of four floats go in one call, the first giving u and the second v.
            std::array<float, 8> rows;
            for (uint32_t k = 0; k < 8; k++) rows[k] = rdf(c.edx + 4 * k);
            mark_rows_.push_back(rows);
        });
        order_.fake(0x00116C70, 12, 0, [this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 0u);
            // The draw call does not name its stream, so the last one bound is kept and joined to
            // the strip recorded next.
            stream_ = c.arg(1);
            stride_ = c.arg(2);
        });
        order_.fake(0x001184E0, 12, 0, [this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 6u) << "a triangle strip";
            strips_.push_back({stream_, stride_, c.arg(1), c.arg(2)});
        });
    }

    uint32_t draw_node(uint32_t texture, uint32_t bucket, uint32_t flags, uint32_t first, uint32_t count,
                       uint32_t at = 0) {
        // With at = 0 the node gets its own heap block; otherwise it is written in place, which
        // tree_node uses for the array inside a geometry record.
        const uint32_t n = at ? at : heap(BucketDrawNode::kBytes);
        wr32(n + BucketDrawNode::kTexture, texture);
        wr32(n + BucketDrawNode::kBucket, bucket);
        wr32(n + BucketDrawNode::kFlags, flags);
        wr32(n + BucketDrawNode::kFirstIndex, first);
        wr32(n + BucketDrawNode::kIndexCount, count);
        return n;
    }

    static Matrix transposed(const Matrix& m) {
        Matrix t;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) t[4 * r + c] = m[4 * c + r];
        return t;
    }

    uint32_t view_ = 0, view_matrix_ = 0;
    CallOrder order_;
    std::unique_ptr<PassStateFakes> fakes_;
    std::vector<StateWrite> states_;
    std::vector<Matrix> view_constants_;
    std::vector<std::array<float, 4>> colours_;
    std::vector<std::array<float, 8>> mark_rows_;
    std::vector<Strip> strips_;
    uint32_t stream_ = 0, stride_ = 0;
};

TEST_F(OverlayPasses, EmptyListsChangeNothing) {
    fake_library();
    wr32(WorldDrawBuckets::kAlphaHead, 0);
    wr32(GroundMarks::kCount, 0);
    for (uint32_t pass : {0x00047E10u, 0x00048000u}) {
        SCOPED_TRACE(pass);
        poison_x87();
        // Taken after the poison, so what the test itself wrote is not counted as a change by the
        // pass.
        const GuestSnapshot before;
        GuestCall(pass).pops(0).result(Result::None).run();
        // Below esp: the return addresses of the call and of the mark count's call.
        EXPECT_EQ(before.changes({{g_esp - 8, g_esp}}, false), "");
    }
    // Not even the render states are set when there is nothing to draw.
    EXPECT_EQ(order_.addresses(), std::vector<uint32_t>{});
}

// Flags 3 first (the cache's start: nothing applied), then each flag alone,
// then the same again (cached).
TEST_F(OverlayPasses, AlphaPassDrawsTheListWithItsFlagsCache) {
    fake_library();
    struct Applied {
        uint32_t dirty, u, v;
        bool operator==(const Applied&) const = default;
    };
    std::vector<Applied> applied;
    // Binding the texture is the first call for a node, so at that moment the words still show the
    // work of the node before it. Entry 0 is thus the state before the first node, and entry k + 1
    // belongs to node k.
    fakes_->texture.body([&](const FakeCall&) {
        // What the previous node's flags left, then fresh sentinels.
        applied.push_back({rd32(kDirty), rd32(render::stage_word(0, 0)), rd32(render::stage_word(0, 1))});
        wr32(kDirty, 0x100);
        wr32(render::stage_word(0, 0), kSentinel);
        wr32(render::stage_word(0, 1), kSentinel);
    });
    const uint32_t flags[] = {3, 1, 2, 4, 4};
    std::vector<uint32_t> nodes;
    // Bucket, first index and count differ from node to node, so a mix-up shows. The texture
    // number carries the kAlphaTested bit, which the pass has to strip: node 0 binds header(1).
    for (uint32_t k = 0; k < 5; k++)
        nodes.push_back(draw_node(BucketDrawNode::kAlphaTested | (k + 1), k, flags[k], 10 * k, 4 + k));
    for (uint32_t k = 0; k + 1 < 5; k++) wr32(nodes[k] + BucketDrawNode::kNext, nodes[k + 1]);
    wr32(WorldDrawBuckets::kAlphaHead, nodes[0]);

    GuestCall(0x00047E10).pops(0).result(Result::None).run();
    // No bind follows the last node, so its result is collected here as the sixth entry.
    applied.push_back({rd32(kDirty), rd32(render::stage_word(0, 0)), rd32(render::stage_word(0, 1))});

    const std::vector<uint32_t> want_order = {
        0x000E1DE0, 0x00114F20, 0x00114AF0, 0x00114AF0, 0x00114AF0, 0x00114AF0, 0x0004EB20, 0x00116AA0,
        0x00116A40, 0x000E2000,
        0x00117AD0, 0x00116C70, 0x001184E0,                           // flags 3: cached
        0x00117AD0, 0x00114F20, 0x00116C70, 0x001184E0,               // 1
        0x00117AD0, 0x00114F20, 0x00116C70, 0x001184E0,               // 2
        0x00117AD0, 0x00114F20, 0x00116C70, 0x001184E0,               // 4
        0x00117AD0, 0x00116C70, 0x001184E0,                           // 4 again
    };
    EXPECT_EQ(order_.addresses(), want_order);
    EXPECT_EQ(states_, (std::vector<StateWrite>{{0x40304, 1}, {0x40300, 1}, {0x4033C, 0x204}, {0x40340, kAlphaRef}}));
    EXPECT_EQ(rd32(render::kBlendEnable), 1u);
    EXPECT_EQ(rd32(render::kAlphaTestEnable), 1u);
    EXPECT_EQ(rd32(render::state_word(58)), 0x204u);
    EXPECT_EQ(rd32(render::state_word(61)), kAlphaRef);
    EXPECT_EQ(fakes_->shader.calls.at(0).arg(0), 1u);
    ASSERT_EQ(view_constants_.size(), 1u);
    EXPECT_EQ(view_constants_[0], transposed(scene_test::patterned(-2.0f)));
    EXPECT_EQ(colours_, (std::vector<std::array<float, 4>>{{1.0f, 1.0f, 1.0f, kW}}));

    std::vector<uint32_t> culls;
    for (const FakeCall& c : fakes_->cull.calls) culls.push_back(c.arg(0));
    // The first value is set before the list. Flags 1 and 2 keep the bucket cull mode, and flag 4
    // switches to 0; the second 4 adds no call.
    EXPECT_EQ(culls, (std::vector<uint32_t>{kCull, kCull, kCull, 0}));
    // Bit 0 of the flags gives 1 in the u word and bit 1 gives 1 in the v word; an unset bit gives
    // 3. So flags 1 leave 1 and 3, and flags 4 leave 3 and 3. Untouched sentinels mean the cache
    // matched.
    const std::vector<Applied> want_applied = {
        {0, 0, 0},                          // before the first node: as the test left them
        {0x100, kSentinel, kSentinel},      // flags 3 = the cache
        {0x101, 1, 3}, {0x101, 3, 1}, {0x101, 3, 3},
        {0x100, kSentinel, kSentinel},      // 4 again
    };
    EXPECT_EQ(applied, want_applied);
    for (uint32_t k = 0; k < 5; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(fakes_->texture.calls.at(k).arg(0), 0u);
        EXPECT_EQ(fakes_->texture.calls.at(k).arg(1), header(k + 1));
        // Indices are two bytes, so first index 10 * k lies 20 * k bytes in. Node 3 starts 60
        // bytes into index_data(3) and draws 7 indices.
        EXPECT_EQ(strips_.at(k), (Strip{vertices(k), 32, 4 + k, index_data(k) + 20 * k}));
    }
    EXPECT_EQ(rd32(WorldDrawBuckets::kAlphaHead), nodes[0]) << "the list is left to the next reset";
}

// Adds builders for tree nodes and mark records. The marks go straight into the guest's list, so a
// test also has to set GroundMarks::kCount itself.
class GroundMarkPass : public OverlayPasses {
protected:
    // A tree node whose geometry has `strips` draw nodes in bucket `bucket`.
    uint32_t tree_node(uint32_t bucket, uint32_t strips) {
        const uint32_t record = heap(DrawGeometryRecord::kNodes + BucketDrawNode::kBytes * strips);
        wr32(record + DrawGeometryRecord::kNodeCount, strips);
        // The texture 0xDEAD must not turn up in the binds, since a mark puts its own texture on
        // the geometry. In bucket 1, strip 1 starts at index 3 * 1 + 1 = 4 and has 6 indices.
        for (uint32_t k = 0; k < strips; k++)
            draw_node(0xDEAD, bucket, 0, 3 * k + bucket, 5 + k, DrawGeometryRecord::node(record, k));
        const uint32_t n = heap(DrawTreeNode::kBytes);
        wr32(n + DrawTreeNode::kGeometry, record);
        return n;
    }

    static void mark(uint32_t k, float x, float y, float size, int32_t hold, int32_t fade, int32_t age,
                     int32_t texture, std::vector<uint32_t> nodes) {
        const uint32_t m = GroundMark::record(k);
        wrf(m + GroundMarkParams::kSize, size);
        wrf(m + GroundMarkParams::kPosition, x);
        wrf(m + GroundMarkParams::kPosition + 4, y);
        wr32(m + GroundMarkParams::kHold, static_cast<uint32_t>(hold));
        wr32(m + GroundMarkParams::kFade, static_cast<uint32_t>(fade));
        wr32(m + GroundMarkParams::kTexture, static_cast<uint32_t>(texture));
        wr32(m + GroundMark::kAge, static_cast<uint32_t>(age));
        wr32(m + GroundMark::kNodeCount, static_cast<uint32_t>(nodes.size()));
        for (uint32_t j = 0; j < nodes.size(); j++) wr32(m + GroundMark::kNodes + 4 * j, nodes[j]);
    }
};

// Mark 0 over two nodes, mark 1 over the first of them again (drawn once
// more), mark 2 over none with a texture number outside the table (bound
// as no texture, not as a header in the null page).
TEST_F(GroundMarkPass, EachMarkBindsLoadsAndDrawsItsNodes) {
    fake_library();
    const uint32_t a = tree_node(1, 2), b = tree_node(2, 1);
    mark(0, 2.0f, -3.0f, 4.0f, 1000, 1000, 0, 3, {a, b});
    mark(1, -1.0f, 0.5f, 0.5f, 100, 400, 200, 4, {a});
    mark(2, 0.0f, 0.0f, 1.0f, 10, 10, 0, 7, {});
    wr32(GroundMarks::kCount, 3);
    wr32(GroundMarks::texture(3), 0x00B03000);
    wr32(GroundMarks::texture(4), 0x00B04000);
    for (uint32_t w = 0; w < 6; w++) wr32(render::stage_word(0, w), kSentinel);
    // A bit already pending has to survive: 0x40 becomes 0x41, not 0x01.
    wr32(kDirty, 0x40);

    GuestCall(0x00048000).pops(0).result(Result::None).run();

    EXPECT_EQ(states_, (std::vector<StateWrite>{{0x4035C, 0}, {0x40354, 0x202}, {0x40300, 1}, {0x4033C, 0x204},
                                                {0x40340, kAlphaRef}, {0x40304, 1}}));
    EXPECT_EQ(rd32(render::kDepthWriteEnable), 0u);
    EXPECT_EQ(rd32(render::kDepthFunction), 0x202u);
    EXPECT_EQ(rd32(render::kAlphaTestEnable), 1u);
    EXPECT_EQ(rd32(render::state_word(58)), 0x204u);
    EXPECT_EQ(rd32(render::state_word(61)), kAlphaRef);
    EXPECT_EQ(rd32(render::kBlendEnable), 1u);
    // Word 2 is expected to keep the sentinel: the pass writes the other five words checked here
    // and leaves that one alone.
    const uint32_t stage[] = {3, 3, kSentinel, 2, 2, 0};
    for (uint32_t w = 0; w < 6; w++) EXPECT_EQ(rd32(render::stage_word(0, w)), stage[w]) << w;
    EXPECT_EQ(rd32(kDirty), 0x41u);
    EXPECT_EQ(fakes_->shader.calls.at(0).arg(0), 2u);
    ASSERT_EQ(fakes_->cull.calls.size(), 1u);
    EXPECT_EQ(fakes_->cull.calls[0].arg(0), kCull);
    ASSERT_EQ(view_constants_.size(), 1u);
    EXPECT_EQ(view_constants_[0], transposed(scene_test::patterned(-2.0f)));

    std::vector<uint32_t> binds;
    for (const FakeCall& c : fakes_->texture.calls) binds.push_back(c.arg(1));
    EXPECT_EQ(binds, (std::vector<uint32_t>{0x00B0302C, 0x00B0402C, 0}));
    // The fourth component is the mark's strength: full until hold, then falling over fade. Mark 1
    // has age 200, hold 100 and fade 400, so 1 - (200 - 100) / 400 = 0.75.
    EXPECT_EQ(colours_, (std::vector<std::array<float, 4>>{{0, 0, 0, 1.0f}, {0, 0, 0, 0.75f}, {0, 0, 0, 1.0f}}));
    // u = k (X - x) + 1/2 and v = k (Y - y) + 1/2, k = 1.25 / size.
    const std::vector<std::array<float, 8>> rows = {
        {0.3125f, 0, 0, -0.125f, 0, 0.3125f, 0, 1.4375f},
        {2.5f, 0, 0, 3.0f, 0, 2.5f, 0, -0.75f},
        {1.25f, 0, 0, 0.5f, 0, 1.25f, 0, 0.5f},
    };
    // For mark 1, k = 1.25 / 0.5 = 2.5, so the u offset is 2.5 * 1.0 + 0.5 = 3.0 and the v offset
    // is 2.5 * -0.5 + 0.5 = -0.75.
    EXPECT_EQ(mark_rows_, rows);
    const Strip a0{vertices(1), 32, 5, index_data(1) + 2 * 1}, a1{vertices(1), 32, 6, index_data(1) + 2 * 4};
    const Strip b0{vertices(2), 32, 5, index_data(2) + 2 * 2};
    // Mark 1 draws the strips of a again. Mark 2 has no nodes, so its texture, colour and rows are
    // loaded but no strip follows.
    EXPECT_EQ(strips_, (std::vector<Strip>{a0, a1, b0, a0, a1}));
}

TEST_F(GroundMarkPass, StatesBeforeTheMarksAndPerMarkOrder) {
    fake_library();
    // One mark over one strip keeps the sequence minimal: texture, colour, rows, stream and draw,
    // after the states and view matrix that are set up before the marks.
    mark(0, 0.0f, 0.0f, 1.0f, 10, 10, 0, 0, {tree_node(0, 1)});
    wr32(GroundMarks::kCount, 1);
    GuestCall(0x00048000).pops(0).result(Result::None).run();
    // The mark list's own routines and the matrix steps run for real.
    const std::vector<uint32_t> want = {
        0x000E1DE0, 0x000E2000, 0x00114AF0, 0x00114AF0, 0x00114F20, 0x00114AF0,
        0x00114AF0, 0x00114AF0, 0x00114AF0, 0x0004EB20, 0x00116AA0,
        0x00117AD0, 0x00116A40, 0x00116C30, 0x00116C70, 0x001184E0,
    };
    EXPECT_EQ(order_.addresses(), want);
}

class OverlayPassesDeathTest : public GuestCodeTest {};

TEST_F(OverlayPassesDeathTest, InnerEntriesAreUnreached) {
    // One address inside each pass, 0x55 bytes into the alpha pass and 0xFA bytes into the mark
    // pass; neither is an entry that the tests above call.
    expect_unreached({0x00047E65, 0x000480FA});
}

}  // namespace

// The world geometry pass's bucket loop on planted buckets: the special
// buckets untextured, a normal bucket's stage 0 from its first node and the
// second stage per node, filter modes through a permuted jump table, and the
// flags cache kept across buckets.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "guest/render/render_state.h"
#include "guest/scene/world_buckets.h"
#include "runtime/log_once.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_code_test.h"
#include "geometry_set_fixture.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using scene::BucketDrawNode;
using scene::WorldBucketLoopFrame;
using scene::WorldDrawBuckets;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kTable = 0x0004792C;
// The case bodies and their (min, mip) words.
constexpr uint32_t kTargets[5] = {0x000476A4, 0x000476B2, 0x000476C4, 0x000476CE, 0x000476DC};
constexpr uint32_t kWords[5][2] = {{1, 0}, {2, 0}, {1, 1}, {2, 1}, {2, 2}};

class WorldBucketLoop : public scene_test::GeometrySetTest {
protected:
    // Built after the fixture's reset of the test overrides.
    struct Fakes {
        FakeFn pixel{0x000E1FC0, 0}, vertex{0x000E2000, 0}, stream{0x00116C70, 12}, draw{0x001184E0, 12};
        FakeFn bind{0x00117AD0, 8}, cull{0x00114F20, 4}, mode{0x000E1C10, 0};
    };
    std::unique_ptr<Fakes> fk;
    void SetUp() override {
        GuestCodeTest::SetUp();
        fk = std::make_unique<Fakes>();
        plant_geometry();
        wr32(WorldDrawBuckets::kSpecial, 10);  // n = 4: buckets 4 and 9
        wr32(WorldDrawBuckets::kCullMode, 0x900);
        heads = heap(4 * 16);
        wr32(WorldDrawBuckets::kHeads, heads);
        used = heap(4 * 8);
        frame = heap(0x20);
        // Table words permuted: mode m takes case (m + 2) mod 5; mode 5 case 0.
        fk->pixel.args(1);
        fk->vertex.args(1);
        for (uint32_t m = 0; m < 6; m++) wr32(kTable + 4 * m, kTargets[(m + 2) % 5]);
    }
    // A bucket of nodes (texture, second, alternative, flags).
    void bucket(uint32_t b, const std::vector<std::array<uint32_t, 4>>& nodes) {
        uint32_t next = 0;
        for (size_t k = nodes.size(); k-- > 0;) {
            const uint32_t d = heap(BucketDrawNode::kBytes);
            wr32(d + BucketDrawNode::kTexture, nodes[k][0]);
            wr32(d + BucketDrawNode::kSecond, nodes[k][1]);
            wr32(d + BucketDrawNode::kAlternative, nodes[k][2]);
            wr32(d + BucketDrawNode::kFlags, nodes[k][3]);
            wr32(d + BucketDrawNode::kBucket, b);
            wr32(d + BucketDrawNode::kFirstIndex, 3 + static_cast<uint32_t>(k));
            wr32(d + BucketDrawNode::kIndexCount, 10 + static_cast<uint32_t>(k));
            wr32(d + BucketDrawNode::kNext, next);
            next = d;
        }
        wr32(heads + 4 * b, next);
    }
    void run(const std::vector<uint32_t>& buckets) {
        for (uint32_t i = 0; i < buckets.size(); i++) wr32(used + 4 * i, buckets[i]);
        wr32(WorldDrawBuckets::kUsedCount, static_cast<uint32_t>(buckets.size()));
        wr32(frame + WorldBucketLoopFrame::kDone, 0);
        scene::draw_world_buckets(used, frame);
    }
    uint32_t heads = 0, used = 0, frame = 0;
};

constexpr uint32_t kNo = 0xFFFFFFFFu;

TEST_F(WorldBucketLoop, SpecialBucketsUntextured) {
    for (uint32_t b : {4u, 9u}) {
        SCOPED_TRACE(b);
        fk->pixel.calls.clear();
        fk->draw.calls.clear();
        bucket(b, {{1, 2, kNo, 4}, {3, kNo, kNo, 1}});
        wr32(frame + WorldBucketLoopFrame::kFlagsCache, 7);
        run({b});
        ASSERT_EQ(fk->pixel.count(), 1u);
        EXPECT_EQ(fk->pixel.calls[0].arg(0), 0u);
        EXPECT_EQ(fk->stream.calls.back().arg(1), vertices(b));
        ASSERT_EQ(fk->draw.count(), 2u);
        EXPECT_EQ(fk->draw.calls[1].arg(1), 11u);
        EXPECT_EQ(fk->draw.calls[1].arg(2), index_data(b) + 2 * 4);
        EXPECT_EQ(fk->bind.count() + fk->cull.count() + fk->vertex.count(), 0u);
        EXPECT_EQ(rd32(frame + WorldBucketLoopFrame::kFlagsCache), 7u);
        EXPECT_EQ(rd32(frame + WorldBucketLoopFrame::kDone), 1u);
    }
}

TEST_F(WorldBucketLoop, NormalBucketOfThreeNodes) {
    wr8(0x004B817C, 1);
    fk->mode.returns_eax(1);
    wr32(textures + 128 * 5 + 0x10, 0);  // mode 0: case 2 of the permuted table
    wr32(textures + 128 * 5 + 0x14, 1);  // the 0x12419C word 2
    bucket(3, {{5, 6, kNo, 1}, {7, kNo, 8, 2}, {9, kNo, kNo, 2}});
    wr32(frame + WorldBucketLoopFrame::kFlagsCache, 0);
    run({3});
    // Stage 0 once, from the first node; stage 1 for the two nodes that have one.
    std::vector<std::pair<uint32_t, uint32_t>> binds;
    for (const FakeCall& c : fk->bind.calls) binds.push_back({c.arg(0), c.arg(1)});
    EXPECT_EQ(binds, (std::vector<std::pair<uint32_t, uint32_t>>{{0, header(5)}, {1, header(6)}, {1, header(8)}}));
    EXPECT_EQ(rd32(render::stage_word(0, 3)), 2u);
    EXPECT_EQ(rd32(render::stage_word(0, 4)), kWords[2][0]);
    EXPECT_EQ(rd32(render::stage_word(0, 5)), kWords[2][1]);
    // Flags 1, then 2 (the third node's equal flags change nothing).
    ASSERT_EQ(fk->cull.count(), 2u);
    EXPECT_EQ(fk->cull.calls[0].arg(0), 0x900u);
    EXPECT_EQ(rd32(render::stage_word(0, 0)), 3u);
    EXPECT_EQ(rd32(render::stage_word(0, 1)), 1u);
    EXPECT_EQ(rd32(frame + WorldBucketLoopFrame::kFlagsCache), 2u);
    // The alternative texture wraps; shaders by the render fk->mode.
    EXPECT_EQ(rd32(render::stage_word(1, 0)), 1u);
    std::vector<uint32_t> pixels, vertices;
    for (const FakeCall& c : fk->pixel.calls) pixels.push_back(c.arg(0));
    for (const FakeCall& c : fk->vertex.calls) vertices.push_back(c.arg(0));
    EXPECT_EQ(pixels, (std::vector<uint32_t>{3, 4, 1}));
    EXPECT_EQ(vertices, (std::vector<uint32_t>{4, 7, 4}));
    ASSERT_EQ(fk->draw.count(), 3u);
    EXPECT_EQ(fk->draw.calls[2].arg(2), index_data(3) + 2 * 5);
}

TEST_F(WorldBucketLoop, ShadersWithoutTheRenderMode) {
    bucket(2, {{5, 6, kNo, 0}, {7, kNo, 8, 0}, {9, kNo, kNo, 0}});
    run({2});
    std::vector<uint32_t> vertices;
    for (const FakeCall& c : fk->vertex.calls) vertices.push_back(c.arg(0));
    EXPECT_EQ(vertices, (std::vector<uint32_t>{0, 5, 0}));
    EXPECT_EQ(fk->mode.count(), 0u);
    EXPECT_EQ(fk->cull.count(), 0u);  // flags equal to the cache
}

TEST_F(WorldBucketLoop, FilterModesThroughThePermutedTable) {
    for (uint32_t m = 0; m <= 6; m++) {
        SCOPED_TRACE(m);
        wr32(textures + 0x10, m);
        wr32(textures + 0x14, 2);  // neither 0 nor 1: the 0x12419C value stays
        wr32(frame + WorldBucketLoopFrame::kMinFilter, 0x11);
        wr32(frame + WorldBucketLoopFrame::kMipFilter, 0x22);
        wr32(frame + WorldBucketLoopFrame::kMagFilter, 0x33);
        bucket(0, {{0, kNo, kNo, 0}});
        run({0});
        const uint32_t min = m < 6 ? kWords[(m + 2) % 5][0] : 0x11, mip = m < 6 ? kWords[(m + 2) % 5][1] : 0x22;
        EXPECT_EQ(rd32(render::stage_word(0, 4)), min);
        EXPECT_EQ(rd32(render::stage_word(0, 5)), mip);
        EXPECT_EQ(rd32(render::stage_word(0, 3)), 0x33u);
        EXPECT_EQ(rd32(frame + WorldBucketLoopFrame::kMinFilter), min);
    }
}

// A table word that is none of the case bodies: the loop answers it for the
// pass to jump to, before the bucket's filters, binds or draws.
TEST_F(WorldBucketLoop, UnknownTableWordIsAnsweredBeforeTheBucket) {
    wr32(kTable + 4 * 3, 0x000476A8);  // no case body starts there
    wr32(textures + 128 * 1 + 0x10, 3);
    wr32(frame + WorldBucketLoopFrame::kMinFilter, 0x11);
    wr32(frame + WorldBucketLoopFrame::kMipFilter, 0x22);
    wr32(render::stage_word(0, 4), 0x44);
    bucket(0, {{0, kNo, kNo, 0}});
    bucket(1, {{1, kNo, kNo, 0}});
    bucket(2, {{0, kNo, kNo, 0}});
    for (uint32_t i = 0; i < 3; i++) wr32(used + 4 * i, i);
    wr32(WorldDrawBuckets::kUsedCount, 3);
    wr32(frame + WorldBucketLoopFrame::kDone, 0);
    wr32(textures + 0x10, 6);  // bucket 0 keeps the pair
    EXPECT_EQ(scene::draw_world_buckets(used, frame), 0x000476A8u);
    EXPECT_EQ(fk->draw.count(), 1u) << "bucket 0 only";
    EXPECT_EQ(fk->bind.count(), 1u);
    EXPECT_EQ(fk->stream.count(), 1u);
    EXPECT_EQ(rd32(frame + WorldBucketLoopFrame::kDone), 1u);
    EXPECT_EQ(rd32(frame + WorldBucketLoopFrame::kMinFilter), 0x11u);
    EXPECT_EQ(rd32(frame + WorldBucketLoopFrame::kMipFilter), 0x22u);
    EXPECT_EQ(rd32(render::stage_word(0, 4)), 0x11u) << "written by bucket 0 only";
}

// The stage-1 numbers are bounded by the set's texture count: the last
// record is bound, the first number past it and any other negative one
// name no texture (then the alternative, or none).
TEST_F(WorldBucketLoop, StageOneNumbersPastTheTexturesNameNone) {
    const struct {
        uint32_t second, alternative;
        uint32_t bound;  // texture bound at stage 1, kNo = none
        uint32_t pixel;
        const char* log;
    } cases[] = {
        {15, kNo, 15, 3, ""},
        {16, kNo, kNo, 1, "[WORLD] draw node with stage-1 texture 16 of 16 taken as none\n"},
        {0xFFFFFFFEu, kNo, kNo, 1, "[WORLD] draw node with stage-1 texture -2 of 16 taken as none\n"},
        {16, 15, 15, 4, "[WORLD] draw node with stage-1 texture 16 of 16 taken as none\n"},
        {kNo, 15, 15, 4, ""},
        {kNo, 16, kNo, 1, "[WORLD] draw node with stage-1 texture 16 of 16 taken as none\n"},
        {kNo, 0x80000000u, kNo, 1, "[WORLD] draw node with stage-1 texture -2147483648 of 16 taken as none\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.second << " " << c.alternative);
        vavodo_log_once_reset_for_tests();
        fk->bind.calls.clear();
        fk->pixel.calls.clear();
        fk->draw.calls.clear();
        bucket(0, {{0, c.second, c.alternative, 0}});
        testing::internal::CaptureStderr();
        wr32(used, 0);
        wr32(WorldDrawBuckets::kUsedCount, 1);
        wr32(frame + WorldBucketLoopFrame::kDone, 0);
        EXPECT_EQ(scene::draw_world_buckets(used, frame), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        ASSERT_EQ(fk->bind.count(), c.bound == kNo ? 1u : 2u);
        if (c.bound != kNo) { EXPECT_EQ(fk->bind.calls[1].arg(1), header(c.bound)); }
        ASSERT_EQ(fk->pixel.count(), 1u);
        EXPECT_EQ(fk->pixel.calls[0].arg(0), c.pixel);
        EXPECT_EQ(fk->draw.count(), 1u);
    }
}

TEST_F(WorldBucketLoop, FlagsCacheAcrossBuckets) {
    bucket(1, {{0, kNo, kNo, 4}});
    bucket(2, {{0, kNo, kNo, 4}, {0, kNo, kNo, 0}});
    wr32(frame + WorldBucketLoopFrame::kFlagsCache, 3);
    run({1, 2});
    ASSERT_EQ(fk->cull.count(), 2u);
    EXPECT_EQ(fk->cull.calls[0].arg(0), 0u);
    EXPECT_EQ(fk->cull.calls[1].arg(0), 0x900u);
    EXPECT_EQ(rd32(frame + WorldBucketLoopFrame::kDone), 2u);
    EXPECT_EQ(fk->stream.calls[1].arg(1), vertices(2));
}

TEST_F(WorldBucketLoop, EntriesInsideTheLoop) { expect_unreached({0x00047702, 0x00047750, 0x00047840}); }

}  // namespace

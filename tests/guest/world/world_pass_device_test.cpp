// End to end on a library-made device: a loaded block of five areas joined
// by portals, the player in area 0. The world draw pass runs the real
// driver, portal walk, contact test, area draw with its light list, draw
// lists, seen stamps and scene pass driver; the view routines and the
// clipper are scripted (the portal into area 3 is clipped away), the tree
// draw is a test driver that files each drawn area's nodes through the real
// bucket filing as the scene set-up would, and the other scene passes are
// faked. The driver's geometry pass then draws the buckets with the real
// geometry draw: one stream bind per bucket, the nodes' strips in priority
// order.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "view_fakes.h"
#include "world_bench.h"
#include "world_device.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::world_device;

const float kFov = 1.125f;

class WorldPassOnDevice : public WorldDeviceTest, protected PortalViewFakes {
protected:
    void SetUp() override {
        WorldDeviceTest::SetUp();
        fakes_ = std::make_unique<WorldFakes>([this](uint32_t n) { return heap(n); });
        ImagePlanter().f32(0x00170B84, -3.0e4f).f32(0x00170B88, 3.0e4f).f32(0x00170B8C, kFov);
        install({.fill = false, .tree = true, .contact = false});
        for (uint32_t a : {0x000E6080u, 0x000E6AC0u, 0x00047E10u, 0x00048000u, 0x00048F30u, 0x0001F440u}) {
            borders_.push_back(std::make_unique<FakeFn>(a, 0));
        }
        marker_ = std::make_unique<FakeFn>(0x000E60B0, 0);
        marker_->args(1);
    }
    void TearDown() override {
        uninstall();
        borders_.clear();
        marker_.reset();
        fakes_.reset();
        WorldDeviceTest::TearDown();
    }
    std::unique_ptr<WorldFakes> fakes_;
    std::vector<std::unique_ptr<FakeFn>> borders_;
    std::unique_ptr<FakeFn> marker_;
};

TEST_F(WorldPassOnDevice, FiveAreasThroughThePortalsThenTheirBucketsDrawn) {
    // Areas 0 → portal 0 (x = 5) → 1 → portal 1 (x = 10) → 2 → portal 3
    // (x = 15) → 4; area 0 → portal 2 (x = 6) → 3, clipped away.
    WorldBlockBuilder b(heap(0x20000, 4096), 0x20000, fakes_.get());
    b.areas({{"ROOM_0", 0, {0, 2}, WorldBlockBuilder::kMakeTree},
             {"ROOM_1", 0, {0, 1}, WorldBlockBuilder::kMakeTree},
             {"ROOM_2", 0, {1, 3}, WorldBlockBuilder::kMakeTree},
             {"ROOM_3", 0, {2}, WorldBlockBuilder::kMakeTree},
             {"ROOM_4", 0, {3}, WorldBlockBuilder::kMakeTree}});
    auto quad = [](float x) {
        return std::array<Vec4, 4>{{{x, -1, -1, 1}, {x, 1, -1, 1}, {x, 1, 1, 1}, {x, -1, 1, 1}}};
    };
    b.portals({{1, 0, 0, quad(5)}, {2, 1, 0, quad(10)}, {3, 0, 0, quad(6)}, {4, 2, 0, quad(15)}});
    b.resources({2, std::vector<bool>(6, true), std::vector<bool>(6, true), 0x1000});
    b.finish();
    testing::internal::CaptureStderr();
    const uint32_t loaded = GuestCall(0x000447E0).args({b.base()}).pops(0).result(Result::Al).run().eax & 0xFF;
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 1u);
    // The block has no collision tree: a root node (its words 0) for the
    // pass's read of the root word.
    wr32(rd32(world::WorldGlobals::kWorld) + world::World::kTree, heap(world::CollisionNode::kBytes));
    GuestCall(0x00042600).pops(0).result(Result::None).run();  // the draw lists
    ASSERT_EQ(rd32(WorldDrawBuckets::kSpecial), 6u);
    device_records(rd32(WorldDrawBuckets::kGeometry), 2);
    wr32(WorldDrawBuckets::kAlphaRef, 0x41);
    wr8(world::WorldGlobals::kFogOn, 1);
    wrf(world::WorldGlobals::kGameTime, 40.0f);
    for (uint32_t m = 0; m < 6; m++) ImagePlanter().u32(0x0004792C + 4 * m, 0x000476DC);
    clips[{6.0f, 1.0f, -1.0f}] = {};
    clips[{6.0f, 1.0f, 1.0f}] = {};

    // Each area's draw records: (key, priority); area 3's are never filed.
    const std::map<uint32_t, std::vector<std::pair<uint32_t, uint16_t>>> records = {
        {0, {{1, 5}, {1, 3}}}, {1, {{0, 9}, {1, 4}}}, {2, {{5, 2}}}, {3, {{3, 1}}}, {4, {{0, 1}}}};
    std::map<uint32_t, uint32_t> first_of;  // node → its first index, to name it in the strips
    std::map<uint32_t, std::vector<uint32_t>> nodes_of;
    uint32_t first = 0;
    for (const auto& [area, list] : records)
        for (const auto& [key, priority] : list) {
            const uint32_t n = draw_node(key, {key == 5 ? 0u : key % 2, -1, -1, 3, first, 3, priority});
            first_of[n] = first;
            nodes_of[area].push_back(n);
            first += 3;
        }
    on_tree = [&](const FakeCall& c) {
        for (uint32_t n : nodes_of[c.arg(0)]) GuestCall(0x00047170).args({n}).pops(0).result(Result::None).run();
    };

    const uint32_t view = heap(kViewBytes, 16);
    wrf(view + 0, 0.5f);
    wrf(view + 4, 250.0f);
    wr32(view + kTag, 1);
    for (uint32_t k = 0; k < 16; k++) wrf(view + 0x570 + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    wr32(world::PortalWalkGlobals::kCrossings, 0);
    wr32(world::PortalWalkGlobals::kAreasDrawn, 0);
    const std::vector<PbCommand> sent =
        sent_by([&] { GuestCall(0x00045720).args({0, view, 0}).pops(0).result(Result::None).run(); });

    // The walk: areas 0, 1, 2, 4 drawn through their trees, each past the
    // first with its narrowed view and a draw list; area 3 never.
    EXPECT_EQ(draws, (std::vector<Draw>{{0, 1}, {1, 1001}, {2, 1002}, {4, 1003}}));
    EXPECT_EQ(listed.size(), 4u);
    EXPECT_EQ(narrowed.size(), 3u);
    EXPECT_EQ(rd32(world::PortalWalkGlobals::kCrossings), 3u);
    EXPECT_EQ(rd32(world::PortalWalkGlobals::kAreasDrawn), 4u);
    for (const FakeCall& c : tree_->calls) {
        const uint32_t area = rd32(rd32(b.base() + world::World::kAreas) + 4 * c.arg(0));
        EXPECT_EQ(c.ecx, rd32(area + world::WorldArea::kDrawTree)) << "the area's own tree";
    }
    // Depth first: through area 1 to 2 and 4, then area 0's portal into 3.
    EXPECT_EQ(clipped, (std::vector<std::tuple<float, float, float>>{
                           {5, 1, -1}, {5, 1, 1}, {10, 1, -1}, {10, 1, 1}, {15, 1, -1}, {15, 1, 1}, {6, 1, -1}, {6, 1, 1}}));
    std::vector<uint32_t> visible;
    for (uint32_t k = 0; k < rd32(world::WorldGlobals::kVisibleCount); k++)
        visible.push_back(rd32(rd32(world::WorldGlobals::kVisibleList) + 4 * k));
    EXPECT_EQ(visible, (std::vector<uint32_t>{0, 1, 2, 4}));
    // Stamped: the visible areas and their portals' neighbours (area 3 beside area 0).
    const uint32_t seen = rd32(world::WorldGlobals::kSeenTable + world::AreaSeenTable::kEntries);
    for (uint32_t a = 0; a < 5; a++) {
        SCOPED_TRACE(a);
        EXPECT_EQ(rd8(seen + 8 * a + 4), 1u);
        EXPECT_EQ(rdf(seen + 8 * a), 40.0f);
    }

    // The buckets in first-filled order (1, 0, 5), one stream bind each,
    // the nodes in ascending priority.
    const std::vector<Drawn> d = draws_of(sent);
    auto strip = [&](uint32_t area, size_t k, uint32_t key) {
        return indices(key, first_of[nodes_of[area][k]], 3);
    };
    const std::vector<std::vector<uint32_t>> want = {strip(0, 1, 1), strip(1, 1, 1), strip(0, 0, 1),
                                                     strip(4, 0, 0), strip(1, 0, 0), strip(2, 0, 5)};
    ASSERT_EQ(d.size(), want.size());
    for (size_t k = 0; k < d.size(); k++) EXPECT_EQ(d[k].indices, want[k]) << k;
    std::vector<uint32_t> streams_bound;
    for (const PbCommand& c : sent)
        if (c.method == kStream0) streams_bound.push_back(c.data);
    EXPECT_EQ(streams_bound, (std::vector<uint32_t>{streams[1], streams[0], streams[5]}));
    EXPECT_EQ(d[0].stage0, texels[1]);
    EXPECT_EQ(d[3].stage0, texels[0]);
    EXPECT_EQ(d[5].pixel, 0u) << "the plain bucket";
}

}  // namespace

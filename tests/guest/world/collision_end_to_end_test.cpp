// World queries over a loaded block: a floor, a lower floor and a wall
// made by the real triangle set-up, loaded and relocated by the real load,
// asked through the whole queries with every routine below them real; a
// portal crossing through the real segment test; and objects registered,
// updated, drawn, walked and coloured over the same world.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "guest/world/collision_query.h"
#include "guest/world/world_records.h"
#include "triangle_case.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using Q = CollisionQuery;

class WorldQueriesEndToEnd : public QueryBench {
protected:
    void SetUp() override {
        QueryBench::SetUp();
        b_ = std::make_unique<WorldBlockBuilder>(heap(0x20000, 4096), 0x20000, &fakes());
        WorldBlockBuilder& b = *b_;
        b.areas({{"ENTRY_00", 0, {0}, 0}, {"HALL__01", 0, {0}, 0}});
        b.resources({1, {true}, {true}, 0x1000});
        b.portals({{0, 1, 1, {{{0, 0, 0, 1}, {0, 4, 0, 1}, {0, 4, 4, 1}, {0, 0, 4, 1}}}}});
        const Vec4 f0 = {-8, -8, 2, 1}, f1 = {8, -8, 2, 1}, f2 = {8, 8, 2, 1}, f3 = {-8, 8, 2, 1};
        const Vec4 l0 = {-8, -8, -3, 1}, l1 = {8, -8, -3, 1}, l2 = {8, 8, -3, 1}, l3 = {-8, 8, -3, 1};
        const Vec4 w0 = {4, -8, -8, 1}, w1 = {4, -8, 8, 1}, w2 = {4, 8, 8, 1}, w3 = {4, 8, -8, 1};
        nodes_ = b.tree({{{1, 2}, {}, false}, {{}, {{0x101, 0}, {0x102, 1}}, true}, {{}, {{0x201, 2}}, true}},
                        {{{{{f0, f1, f2}}, kFloor, 0}, {{{f0, f2, f3}}, kFloor, 0}},
                         {{{{l0, l1, l2}}, kLower, 0}, {{{l0, l2, l3}}, kLower, 0}},
                         {{{{w0, w1, w2}}, kWall, 0}, {{{w0, w2, w3}}, kWall, 0}}});
        meshes_ = b.meshes();
        colours_ = b.colours(0);
        b.w32(colours_ + 0x0C, 0xFFFFFFFF);  // record 0: vertex colours
        b.w32(colours_ + 0x50, 0xFFFFFFFF);
        b.finish();
        ASSERT_EQ(load(b.base()), 1u);
    }
    // The first triangle of built mesh k, relocated.
    uint32_t triangle_of(int k, uint32_t j = 0) {
        return rd32(b_->at(meshes_[k]) + CollisionMesh::kTriangles) + CollisionTriangle::kBytes * j;
    }
    static constexpr uint8_t kFloor = 0x04, kLower = 0x01, kWall = 0x02;
    std::unique_ptr<WorldBlockBuilder> b_;
    std::vector<uint32_t> nodes_, meshes_;
    uint32_t colours_ = 0;
};

TEST_F(WorldQueriesEndToEnd, DownwardSegmentFindsTheFloorThenTheMeshBelow) {
    const uint32_t q = query({2, 1, 10, 1}, {2, 1, -10, 1}, 5.0f);
    GuestCall(0x00044760).args({q}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(q + Q::kRadius), 0.0f);
    ASSERT_EQ(rd32(q + Q::kFlags) & Q::kHit, 1u);
    EXPECT_EQ(rd32(q + Q::kTriangle), triangle_of(0));
    EXPECT_EQ(rd32(q + Q::kTag), 0x101u);
    EXPECT_FLOAT_EQ(rdf(q + Q::kFraction), 0.4f);  // z 10 to 2 of 20
    EXPECT_EQ(rdf(q + Q::kNormal), 0.0f);
    EXPECT_EQ(rdf(q + Q::kNormal + 4), 0.0f);
    EXPECT_FLOAT_EQ(rdf(q + Q::kNormal + 8), 1.0f);
    EXPECT_EQ(rd32(CollisionFoundList::kCount), 2u);

    const uint32_t masked = query({2, 1, 10, 1}, {2, 1, -10, 1}, 0, kFloor);
    GuestCall(0x00044760).args({masked}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(masked + Q::kTriangle), triangle_of(1));
    EXPECT_EQ(rd32(masked + Q::kTag), 0x102u);
    EXPECT_FLOAT_EQ(rdf(masked + Q::kFraction), 0.65f);
}

// A sphere of radius 1 moving 8 along x from x = 0 meets the wall x = 4
// when its centre is at x = 3; it moves parallel to both floors.
TEST_F(WorldQueriesEndToEnd, SweptSphereStopsWhereItTouchesTheWall) {
    const uint32_t q = query({0, -1, 0, 1}, {8, -1, 0, 1}, 1.0f);
    GuestCall(0x000447A0).args({q}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(q + Q::kRadius), 1.0f);
    ASSERT_EQ(rd32(q + Q::kFlags) & Q::kHit, 1u);
    EXPECT_EQ(rd32(q + Q::kTag), 0x201u);
    EXPECT_EQ(rd32(q + Q::kTriangle), triangle_of(2));
    EXPECT_FLOAT_EQ(rdf(q + Q::kFraction), 0.375f);
    EXPECT_FLOAT_EQ(rdf(q + Q::kNormal), -1.0f);
}

// Area 0's portal faces +x: crossing it along -x hits forward (the side
// word becomes side 1's area), along +x hits backward (side 0's).
TEST_F(WorldQueriesEndToEnd, PortalCrossingReportsTheSideAreaThroughTheRealSegmentTest) {
    for (const auto& [from, to, area] : {std::tuple{Vec4{2, 3, 1, 1}, Vec4{-2, 3, 1, 1}, 1u},
                                         std::tuple{Vec4{-2, 3, 1, 1}, Vec4{2, 3, 1, 1}, 0u}}) {
        const uint32_t q = query(from, to, 0), side = heap(4);
        wr32(side, 0xEEEEEEEE);
        GuestCall(0x00043B00).args({0, q, side}).pops(0).result(Result::None).run();
        ASSERT_EQ(rd32(q + Q::kFlags) & Q::kHit, 1u) << area;
        EXPECT_EQ(rd32(q + Q::kTag), area);
        EXPECT_EQ(rd32(side), area == 1 ? 1u : 0u);
        EXPECT_FLOAT_EQ(rdf(q + Q::kFraction), 0.5f);
    }
}

// Objects in the loaded world: registered (their area from the floor's
// tag), one moved and updated deeper, drawn through the draw lists of its
// area, found by the segment walk, and the colour of the floor under one.
TEST_F(WorldQueriesEndToEnd, ObjectsRegisterDrawCollideAndSampleTheFloor) {
    ImagePlanter().f32(0x001705A4, 1.0f).f32(0x00170B6C, 20.0f);  // the area probe: 1 up, 20 down
    ImagePlanter::natural().f32(0x00170A60, 1.0f / 256).f32(0x001706A4, 0.0f);
    WorldObjects objects([this](uint32_t n) { return heap(n); });
    FakeFn draw(0x00160A00, 12), segment(0x00160A10, 4), pre_box(0x00160A20, 8), pre_point(0x00160A30, 0);
    pre_box.body([](const FakeCall& c) { g_eax = c.ecx + 0x500; });
    pre_point.args(2);
    segment.body([&](const FakeCall& c) {
        wrf(c.arg(0) + Q::kFraction, 0.125f);
        wr32(c.arg(0) + Q::kWord68, c.ecx);
        wr32(c.arg(0) + Q::kFlags, rd32(c.arg(0) + Q::kFlags) | Q::kHit);
    });
    FakeFn fill(0x00022BD0, 0);
    fill.args(1).body([](const FakeCall&) { wr32(0x003C3474, 0); });
    FakeFn clip(0x000F79C0, 12);
    std::set<uint32_t> visible;
    clip.body([&](const FakeCall& c) { g_eax = visible.count(c.arg(0)) ? 2 : (c.ecx < 0x003B0000 ? 0 : 1); });

    GuestCall(0x00042AB0).pops(0).result(Result::None).run();
    GuestCall(0x00042600).pops(0).result(Result::None).run();
    const uint32_t root = b_->base() + nodes_[0], floor_node = b_->base() + nodes_[1];
    const uint32_t hero = objects.object(1), buddy = objects.object(2), prop = objects.object(5), pickup = objects.object(14);
    for (uint32_t o : {hero, buddy, prop, pickup}) {
        const uint32_t vt = rd32(o);
        FakeVtable(vt).slot(0x0C, draw).slot(0x78, segment).slot(0xB8, pre_box).slot(0xBC, pre_point);
        wr32(o + game_object::kFlags, 0x5020);
        wr32(o + WorldObject::kGroup, 1);
        wrf(o + game_object::kPosition, 2), wrf(o + game_object::kPosition + 4, 1),
            wrf(o + game_object::kPosition + 8, 2.5f);
    }
    objects.accepts = {floor_node};
    for (uint32_t o : {hero, prop, pickup})  // the floor's tag 0x101: area byte 1
        EXPECT_EQ(GuestCall(0x00042ED0).args({o}).pops(0).result(Result::Eax).run().eax >> 16, 0xFF01u);
    objects.accepts = {};
    const uint32_t handle = GuestCall(0x00042ED0).args({buddy}).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(rd32(WorldRecordPool::record(handle & 0xFFFF) + WorldRecord::kNode), root);
    // Moved: its box changes, the floor node accepts it now.
    wrf(buddy + WorldObjects::kBoundsRecord + WorldObject::kBoundsMin, 1.5f);
    objects.accepts = {floor_node};
    const uint32_t flag = heap(4);
    GuestCall(0x00042F40).args({buddy, flag, 0}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd32(WorldRecordPool::record(handle & 0xFFFF) + WorldRecord::kNode), floor_node);
    EXPECT_EQ(rd8(flag), 1u);

    // Two draw lists for area 1; the hero and the prop visible through the second.
    const uint32_t g0 = GuestCall(0x00042580).args({1}).pops(0).result(Result::Eax).run().eax;
    const uint32_t g1 = GuestCall(0x00042580).args({1}).pops(0).result(Result::Eax).run().eax;
    ASSERT_NE(g0, 0u);
    ASSERT_EQ(rd32(g0 + DrawList::kNext), g1);
    for (uint32_t o : {hero, prop}) visible.insert(o + WorldObjects::kShapeRecord + WorldObject::kBoundsMin);
    const uint32_t view = heap(0x500);
    GuestCall(0x000430B0).args({0xD0D0, view, 0}).pops(0).result(Result::None).run();
    std::vector<uint32_t> drawn;
    for (const FakeCall& c : draw.calls) {
        drawn.push_back(c.ecx);
        EXPECT_EQ(c.arg(1), 2u);
    }
    EXPECT_EQ(drawn, (std::vector<uint32_t>{hero, prop}));
    EXPECT_EQ(rd32(0x003C3474), 0u);  // the (empty) light list as it was filled

    // The segment walk over a gather: the prop's method records its hit.
    const uint32_t q = query({2, 1, 10, 1}, {2, 1, -10, 1}, 0);
    wr32(q + Q::kTypeMask, 1u << 5);
    wr32(q + Q::kGroupMask, 0xFFFFFFFF);
    GuestCall(0x00046010).args({0, q}).pops(0).result(Result::Eax).run();
    GuestCall(0x00046120).ecx(root).args({q}).pops(4).result(Result::None).run();
    GuestCall(0x00046B80).args({q}).pops(0).result(Result::None).run();
    ASSERT_EQ(segment.calls.size(), 1u);
    EXPECT_EQ(segment.calls[0].ecx, prop);
    EXPECT_EQ(rdf(q + Q::kFraction), 0.125f);
    EXPECT_EQ(rd32(q + Q::kWord68), prop);

    // The colour of the floor under the hero.
    const uint32_t down = query({2, 1, 10, 1}, {2, 1, -10, 1}, 0);
    GuestCall(0x00044760).args({down}).pops(0).result(Result::None).run();
    const uint32_t tri = rd32(down + Q::kTriangle);
    ASSERT_EQ(tri, triangle_of(0));
    const float f = rdf(down + Q::kFraction);
    const uint32_t out = heap(32);
    vavodo_fill(out, 0xEE, 32);
    GuestCall(0x00041DC0).ecx(tri).args({vec({2, 1, 10 - 20 * f, 1}), out, out + 4, out + 20, out + 28}).pops(20)
        .result(Result::None).run();
    EXPECT_EQ(rd32(out), 0u);
    EXPECT_EQ(rd8(out + 28), 0u);
    // The builder's colour words 0x00406080 + c: bytes 0x80 + c, 0x60, 0x40 on every vertex.
    EXPECT_NEAR(rdf(out + 8), 0x60 / 256.0f, 1e-6);
    EXPECT_NEAR(rdf(out + 12), 0x40 / 256.0f, 1e-6);
    EXPECT_NEAR(rdf(out + 16), 1.0f / 256, 1e-6);
    EXPECT_GE(rdf(out + 4), 0x80 / 256.0f);
    EXPECT_LE(rdf(out + 4), 0x82 / 256.0f);
}

}  // namespace

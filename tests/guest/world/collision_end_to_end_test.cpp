// World queries over a loaded block: a floor, a lower floor and a wall
// made by the real triangle set-up, loaded and relocated by the real load,
// asked through the whole queries with every routine below them real; and
// a portal crossing through the real segment test.
#include <gtest/gtest.h>

#include "guest/world/collision_query.h"
#include "triangle_case.h"

using namespace vavodo_test;

namespace {

using Q = CollisionQuery;

class WorldQueriesEndToEnd : public TriangleBench {
protected:
    void SetUp() override {
        TriangleBench::SetUp();
        ImagePlanter().f32(0x0018AC68, 0.0625f);  // the bounds test's margin
        magnitude_ = std::make_unique<FakeFn>(0x0003C3E0, 0);
        magnitude_->args(1).body([](const FakeCall& c) {
            const float v = rdf(c.esp + 4);
            vavodo_fpush(v < rdf(0x0018AC58) ? -v : v);
        });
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
        b.finish();
        ASSERT_EQ(load(b.base()), 1u);
    }
    // The first triangle of built mesh k, relocated.
    uint32_t triangle_of(int k, uint32_t j = 0) {
        return rd32(b_->at(meshes_[k]) + CollisionMesh::kTriangles) + CollisionTriangle::kBytes * j;
    }
    uint32_t query(const Vec4& start, const Vec4& end, float radius, uint8_t ignore = 0) {
        const uint32_t q = heap(Q::kBytes);
        vavodo_fill(q, 0, Q::kBytes);
        auto put = [&](uint32_t o, const Vec4& v) { wrf(q + o, v.x), wrf(q + o + 4, v.y), wrf(q + o + 8, v.z), wrf(q + o + 12, v.w); };
        put(Q::kStart, start);
        put(Q::kEnd, end);
        put(Q::kDirection, {end.x - start.x, end.y - start.y, end.z - start.z, 0});
        wrf(q + Q::kRadius, radius);
        wr8(q + Q::kIgnoreMask, ignore);
        return q;
    }
    static constexpr uint8_t kFloor = 0x04, kLower = 0x01, kWall = 0x02;
    std::unique_ptr<WorldBlockBuilder> b_;
    std::vector<uint32_t> nodes_, meshes_;
    std::unique_ptr<FakeFn> magnitude_;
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

}  // namespace

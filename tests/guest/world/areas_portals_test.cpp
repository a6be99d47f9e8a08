// The world's accessors against a loaded block, the colour-record bound,
// the area by name, the area switches, and the portal tests with the
// segment test and the nearest point faked.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using G = WorldGlobals;

// Runs the guest's world routines against the level block at w_ and compares their answers with
// the block's own fields. The portal tests share a query record of 0x70 bytes: the segment and
// squared radius go in, bit 0 of the word at +0x6C tells a hit, and the segment test's results
// land from +0x4C on. The crossing asks the portal test about an area's portals in turn, and the
// portal tests ask a triangle routine about a portal's two triangles. Each group of tests fakes
// the layer just below the one it calls, so hits and misses can be scripted.
class AreasPortals : public LoadedWorld {
protected:
    uint32_t portal(uint32_t k) const { return rd32(w_ + World::kPortals) + WorldPortal::kBytes * k; }
    // A query record: start, end, vector, radius², sentinel results.
    uint32_t query(const Vec4& start, const Vec4& end, float radius2 = 0.0f) {
        const uint32_t q = heap(0x70);
        auto put = [&](uint32_t o, const Vec4& v) { wrf(q + o, v.x), wrf(q + o + 4, v.y), wrf(q + o + 8, v.z), wrf(q + o + 12, v.w); };
        put(0x00, start);
        put(0x10, end);
        // The w parts are subtracted too: a segment from w = 1 to w = 5 has 4 here, which the
        // backward test relies on.
        put(0x20, {end.x - start.x, end.y - start.y, end.z - start.z, end.w - start.w});
        wrf(q + 0x34, radius2);
        // The marks show which result words a call wrote. The flag word starts with bit 0 clear,
        // so a hit reads 0xF1 and a miss 0xF0.
        for (uint32_t o = 0x4C; o < 0x6C; o += 4) wr32(q + o, 0xE0E0E0E0);
        wr32(q + 0x6C, 0xF0);
        return q;
    }
};

TEST_F(AreasPortals, AccessorsReadTheLoadedBlock) {
    EXPECT_EQ(eax(0x00043BB0), 3u);
    EXPECT_EQ(eax(0x00043B90, {0}), rd32(w_ + area_at[0] + WorldArea::kDrawTree));
    // An area without a tree answers with the stored marker itself; it is not turned into 0.
    EXPECT_EQ(eax(0x00043B90, {1}), World::kNoDrawTree);
    EXPECT_EQ(eax(0x00043BC0), rd32(w_ + World::kResources));
    EXPECT_EQ(eax(0x00043B80), w_ + node_at[0]);
    EXPECT_EQ(eax(0x00044600), 2u);
    EXPECT_EQ(eax(0x00044610), 0x198u);
}

// The triangles as the real set-up made them: the first half of the 4 x 4
// portal quad at x = 0 has N = (16, 0, 0).
TEST_F(AreasPortals, PortalTrianglesComeFromTheSetUp) {
    const uint32_t t0 = portal(0) + WorldPortal::kTriangle0, t1 = portal(0) + WorldPortal::kTriangle1;
    // Two edges of length 4 give an N of length 16, so the scale is the unit divided by that
    // length; the inverse edge is 1 / 4 = 0.25.
    EXPECT_EQ(rdf(t0 + CollisionTriangle::kNormalScale), WorldPlanted::kUnit / 16.0f);
    EXPECT_FLOAT_EQ(rdf(t0 + CollisionTriangle::kInvAB), 0.25f);
    EXPECT_EQ(rdf(t1 + CollisionTriangle::kC + 4), 0.0f);
    EXPECT_EQ(rdf(t1 + CollisionTriangle::kC + 8), 4.0f);
    // The mesh triangles too: the first of the 20 x 20 square has N = (0, 0, 400).
    const uint32_t leaf = rd32(w_ + node_at[1] + CollisionNode::kLeafList);
    const uint32_t mesh = rd32(rd32(leaf + CollisionLeafList::kEntries) + CollisionLeafList::kEntryMesh);
    const uint32_t tri = rd32(mesh + CollisionMesh::kTriangles);
    EXPECT_EQ(rd32(mesh + CollisionMesh::kCount), 2u);
    EXPECT_EQ(rdf(tri + CollisionTriangle::kNormalScale), WorldPlanted::kUnit / 400.0f);
    EXPECT_EQ(rd8(tri + CollisionTriangle::kBytes + CollisionTriangle::kCategory), 2);
    EXPECT_EQ(rd16(tri + CollisionTriangle::kBytes + CollisionTriangle::kColourIndex), 1);
    // One set-up per triangle: two portals with two each, and the mesh's two, make 6.
    EXPECT_EQ(fake(0x0003FCA0).count(), 6u);
}

TEST_F(AreasPortals, AreaFlagsReadByteFourOfEachEntry) {
    const uint32_t table = heap(32);
    // Each byte holds 0x40 plus its own offset, so the value tells which byte was read: entry 2 of
    // 8 bytes, byte 4, is offset 2 * 8 + 4 = 20.
    for (uint32_t k = 0; k < 32; k++) wr8(table + k, static_cast<uint8_t>(0x40 + k));
    wr32(G::kAreaFlags, table);
    EXPECT_EQ(GuestCall(0x000434B0).args({2}).pops(0).result(Result::Al).run().eax & 0xFF, 0x40u + 20);
}

TEST_F(AreasPortals, ColourRecordBoundIsInclusive) {
    const uint32_t records = rd32(w_ + World::kColours);
    EXPECT_EQ(eax(0x00043BD0, {0}), records);
    // Records are 84 bytes apart, so the last valid one, index 2, starts at 168.
    EXPECT_EQ(eax(0x00043BD0, {2}), records + 168);  // World+0x20
    EXPECT_EQ(eax(0x00043BD0, {3}), 0u);
    EXPECT_EQ(eax(0x00043BD0, {static_cast<uint32_t>(-1)}), 0u);
    wr32(w_ + World::kColours, 0);
    EXPECT_EQ(eax(0x00043BD0, {0}), 0u);
}

TEST_F(AreasPortals, AreaByNameAnswersZeroForAreaZeroAndForNone) {
    EXPECT_EQ(eax(0x00044620), 2u);
    const uint32_t a0 = w_ + area_at[0], a2 = w_ + area_at[2];
    // Areas 0 and 2 now carry the same name, and the lower index wins. This 0 is a match, while
    // the next one means that no area matched.
    for (uint32_t k = 0; k < 8; k++) wr8(a0 + k, rd8(a2 + k));
    EXPECT_EQ(eax(0x00044620), 0u);
    wr8(a0 + 7, 'X');
    wr8(a2 + 7, 'Y');  // the last of the eight bytes differs
    EXPECT_EQ(eax(0x00044620), 0u);
    // Area 0 still ends in 'X', so area 2 is the only match again.
    wr8(a2 + 7, WorldPlanted::kAreaName[7]);
    wr8(a2 + 8, 'Z');  // a ninth byte is not compared
    EXPECT_EQ(eax(0x00044620), 2u);
}

// Fault: a level with portals has no switch table; an index outside the
// areas stores nothing.
TEST_F(AreasPortals, AreaSwitchWithoutTableOrOutsideTheAreasStoresNothing) {
    EXPECT_EQ(rd32(G::kSwitches), 0u);
    // The low byte of the value comes back even though there is no table to store it in: 0x1107
    // answers 0x07.
    EXPECT_EQ(eax(0x00043F70, {1, 0x1107}) & 0xFF, 0x07u);
    const uint32_t table = heap(8);
    vavodo_fill(table, 0xAA, 8);
    wr32(G::kSwitches, table);
    EXPECT_EQ(eax(0x00043F70, {2, 0}) & 0xFF, 0u);
    EXPECT_EQ(rd8(table + 2), 0);
    EXPECT_EQ(eax(0x00043F70, {3, 0}) & 0xFF, 0u);
    EXPECT_EQ(eax(0x00043F70, {static_cast<uint32_t>(-1), 0}) & 0xFF, 0u);
    // Index 2, the last of the three areas, is left out because it was written; the others must
    // keep their fill.
    for (uint32_t k : {0u, 1u, 3u, 4u, 5u, 6u, 7u}) EXPECT_EQ(rd8(table + k), 0xAA) << k;
}

// Segment crossing over an area's portals, the portal test faked.
TEST_F(AreasPortals, CrossingReportsTheSecondPortalAfterAMiss) {
    FakeFn test(0x000434D0, 4);
    test.body([&](const FakeCall& c) {
        if (c.ecx == portal(1)) {
            wr32(c.arg(0) + 0x6C, rd32(c.arg(0) + 0x6C) | 1);
            wr32(c.arg(0) + 0x60, 1);
        }
    });
    const uint32_t q = query({0, 0, 0, 1}, {1, 1, 1, 1}), side = heap(4);
    // Bit 0 is set on entry. It has to be cleared before the first portal is tested, or that
    // portal's miss would pass for a hit and the second would not be reached.
    wr32(q + 0x6C, 0xFF);
    wr32(side, 0x5E5E);
    GuestCall(0x00043B00).args({1, q, side}).pops(0).result(Result::None).run();
    ASSERT_EQ(test.calls.size(), 2u);
    EXPECT_EQ(test.calls[0].ecx, portal(0));
    EXPECT_EQ(test.calls[1].ecx, portal(1));
    // The side number the portal test left at +0x60 is handed out here, and the same word is then
    // replaced by the area on that side; the number must be read before it is overwritten.
    EXPECT_EQ(rd32(side), 1u);
    EXPECT_EQ(rd32(q + 0x60), 2u);  // the portal's side-1 area
    EXPECT_EQ(rd32(q + 0x6C), 0xFFu);
}

TEST_F(AreasPortals, CrossingWithoutAHitLeavesTheSideWords) {
    FakeFn test(0x000434D0, 4);
    const uint32_t q = query({0, 0, 0, 1}, {1, 1, 1, 1}), side = heap(4);
    wr32(q + 0x60, 0x77);
    wr32(side, 0x5E5E);
    GuestCall(0x00043B00).args({1, q, side}).pops(0).result(Result::None).run();
    EXPECT_EQ(test.calls.size(), 2u);
    EXPECT_EQ(rd32(side), 0x5E5Eu);
    EXPECT_EQ(rd32(q + 0x60), 0x77u);
    EXPECT_EQ(rd32(q + 0x6C), 0xF0u);  // bit 0 cleared, the rest kept
}

// Fault: a portal index outside 0 … portal count − 1 is skipped.
TEST_F(AreasPortals, CrossingSkipsPortalIndicesOutsideTheArray) {
    FakeFn test(0x000434D0, 4);
    const uint32_t list = rd32(w_ + area_at[1] + WorldArea::kPortalList);
    const uint32_t q = query({0, 0, 0, 1}, {1, 1, 1, 1}), side = heap(4);
    for (int32_t bad : {2, -1}) {
        // The list becomes one valid index followed by a bad one, 2 being the first past the two
        // portals. One call per round is expected, so two in all.
        wr32(list, 1);
        wr32(list + 4, static_cast<uint32_t>(bad));
        GuestCall(0x00043B00).args({1, q, side}).pops(0).result(Result::None).run();
    }
    ASSERT_EQ(test.calls.size(), 2u);
    EXPECT_EQ(test.calls[0].ecx, portal(1));  // the last valid index
    EXPECT_EQ(test.calls[1].ecx, portal(1));
}

// Fakes the segment test with scripted answers: call k hits if hits[k] is true, and calls beyond
// the end of hits miss. Every call is recorded in seen, so a test can check the order of triangles
// and directions.
class PortalSegment : public AreasPortals {
protected:
    void SetUp() override {
        AreasPortals::SetUp();
        segment_ = std::make_unique<FakeFn>(0x0003FD30, 16);
        segment_->body([this](const FakeCall& c) {
            const uint32_t k = static_cast<uint32_t>(seen.size());
            // The vector is copied during the call, because the memory behind the pointer need not
            // keep it afterwards.
            seen.push_back({c.ecx, c.arg(0), {rdf(c.arg(1)), rdf(c.arg(1) + 4), rdf(c.arg(1) + 8), rdf(c.arg(1) + 12)}});
            // The point depends on the call and the byte offset, so its source can be told: call 1
            // gives 1.5, 5.5, 9.5, 13.5. It is written on a miss too.
            for (uint32_t o = 0; o < 16; o += 4) wrf(c.arg(3) + o, 0.5f + k + o);
            const bool hit = k < hits.size() && hits[k];
            if (hit) wrf(c.arg(2), 0.125f * (k + 1));
            // The upper half is filled, so eax is non-zero even on a miss; the caller must look at
            // the low part only.
            g_eax = 0xABCD0000u | (hit ? 1u : 0u);
        });
    }
    struct Seen {
        uint32_t triangle, start;
        Vec4 vector;
    };
    std::vector<Seen> seen;
    std::vector<bool> hits;  // per call of the segment test, in order
    std::unique_ptr<FakeFn> segment_;
};

TEST_F(PortalSegment, ClosedPortalClearsTheHitBitAndTestsNothing) {
    // Every bit but bit 0 is set: bit 0 alone opens a portal.
    wr32(portal(0) + WorldPortal::kFlags, 0xFFFFFFFE);
    const uint32_t q = query({0, 0, 0, 1}, {1, 1, 1, 1});
    wr32(q + 0x6C, 0x0F);
    GuestCall(0x000434D0).ecx(portal(0)).args({q}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(q + 0x6C), 0x0Eu);
    EXPECT_TRUE(seen.empty());
}

TEST_F(PortalSegment, ForwardHitsOnBothTrianglesLeaveTheSecond) {
    hits = {true, true};
    const uint32_t q = query({-1, 1, 1, 1}, {1, 1, 1, 1});
    GuestCall(0x000434D0).ecx(portal(0)).args({q}).pops(4).result(Result::None).run();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].triangle, portal(0) + 0x50);
    EXPECT_EQ(seen[1].triangle, portal(0) + 0xA0);
    EXPECT_EQ(seen[0].start, q);
    // The fake's second call gives 0.125 * 2 = 0.25, which replaces the smaller 0.125 of the
    // first: the last hit stays, not the nearest.
    EXPECT_EQ(rdf(q + 0x5C), 0.25f);
    EXPECT_EQ(rd32(q + 0x60), 1u);
    EXPECT_EQ(rd32(q + 0x64), portal(0) + 0xA0);
    EXPECT_EQ(rdf(q + 0x4C), 1.5f);
    EXPECT_EQ(rdf(q + 0x58), 13.5f);
    EXPECT_EQ(rd32(q + 0x6C), 0xF1u);
}

TEST_F(PortalSegment, BackwardTestRunsFromTheEndWithTheScaledVector) {
    hits = {false, true};  // the first triangle's forward test misses, its backward test hits
    const uint32_t q = query({-1, 2, 3, 1}, {1, 2, 3, 5});
    GuestCall(0x000434D0).ecx(portal(0)).args({q}).pops(4).result(Result::None).run();
    // Forward and backward on the first triangle; the second: forward only.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].triangle, portal(0) + 0x50);
    EXPECT_EQ(seen[1].start, q + 0x10);
    const float s = WorldPlanted::kBackwardScale;
    EXPECT_EQ(seen[1].vector.x, 2.0f * s);
    EXPECT_EQ(seen[1].vector.y, 0.0f * s);
    EXPECT_EQ(seen[1].vector.w, 4.0f * s);
    // This forward test misses as well, yet no backward one follows. With no hit at all, as in
    // MissesLeaveTheResults, both triangles are tested both ways; here the first has already hit.
    EXPECT_EQ(seen[2].triangle, portal(0) + 0xA0);
    EXPECT_EQ(seen[2].start, q);
    EXPECT_EQ(rd32(q + 0x60), 0u);
    EXPECT_EQ(rd32(q + 0x64), portal(0) + 0x50);
    // The backward hit's fraction is stored as the segment test gave it, not turned round to 1 -
    // 0.25.
    EXPECT_EQ(rdf(q + 0x5C), 0.25f);
}

TEST_F(PortalSegment, MissesLeaveTheResults) {
    const uint32_t q = query({-1, 2, 3, 1}, {1, 2, 3, 5});
    GuestCall(0x000434D0).ecx(portal(1)).args({q}).pops(4).result(Result::None).run();
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(rd32(q + 0x60), 0xE0E0E0E0u);
    EXPECT_EQ(rd32(q + 0x6C), 0xF0u);
}

// Fakes the nearest point with one entry of points per triangle, in call order; a call beyond the
// list throws from at(). q_ must be set before the guest call, as the fake compares its first
// argument with it.
class PortalSphere : public AreasPortals {
protected:
    void SetUp() override {
        AreasPortals::SetUp();
        nearest_ = std::make_unique<FakeFn>(0x000406A0, 8);
        nearest_->body([this](const FakeCall& c) {
            const Vec4 p = points.at(calls.size());
            calls.push_back(c.ecx);
            EXPECT_EQ(c.arg(0), q_);
            wrf(c.arg(1), p.x), wrf(c.arg(1) + 4, p.y), wrf(c.arg(1) + 8, p.z), wrf(c.arg(1) + 12, p.w);
            g_eax = c.arg(1);
        });
    }
    std::vector<Vec4> points;
    std::vector<uint32_t> calls;
    uint32_t q_ = 0;
    std::unique_ptr<FakeFn> nearest_;
};

// Start (1, 2, 3): squared distances 9 + 16 = 25 (w not counted) and 36.
TEST_F(PortalSphere, RadiusIsInclusiveAndBothTrianglesAreTested) {
    struct Case {
        float radius2;
        uint32_t flags;
    };
    // 24.999998f is the float just below 25, so the two cases lie on either side of the bound.
    for (const Case& c : {Case{25.0f, 0xF1}, Case{24.999998f, 0xF0}}) {
        calls.clear();
        // The second point, at 36, is outside both radii: its miss must not clear the hit left by
        // the first.
        points = {{4, 6, 3, 100}, {1, 2, 9, -50}};
        q_ = query({1, 2, 3, 1}, {1, 2, 3, 1}, c.radius2);
        GuestCall(0x00043610).ecx(portal(0)).args({q_}).pops(4).result(Result::None).run();
        EXPECT_EQ(calls, (std::vector<uint32_t>{portal(0) + 0x50, portal(0) + 0xA0}));
        EXPECT_EQ(rd32(q_ + 0x6C), c.flags) << c.radius2;
    }
}

TEST_F(PortalSphere, ClosedPortalClearsTheHitBit) {
    wr32(portal(1) + WorldPortal::kFlags, 2);
    // The radius would take in any nearby point, so only the closed flag can explain the missing
    // hit.
    q_ = query({1, 2, 3, 1}, {1, 2, 3, 1}, 1e9f);
    wr32(q_ + 0x6C, 0x0F);
    GuestCall(0x00043610).ecx(portal(1)).args({q_}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(q_ + 0x6C), 0x0Eu);
    EXPECT_TRUE(calls.empty());
}

}  // namespace

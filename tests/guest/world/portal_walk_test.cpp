// The portal walk over small built portal graphs: the view routines, the
// clipper (scripted per triangle by its second vertex), the tree draw and
// the contact test faked; the draw of one area, the draw lists, the name
// compare and the normalisation real.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <memory>
#include <tuple>

#include "support/unreached_entries.h"
#include "view_fakes.h"
#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kPortalView = PortalWalkGlobals::kView, kBuilt = PortalWalkGlobals::kViewBuilt;
const uint32_t kCrossings = PortalWalkGlobals::kCrossings, kDrawn = PortalWalkGlobals::kAreasDrawn;
const float kMaxStart = -3.0e4f, kMinStart = 3.0e4f, kFov = 1.125f;

struct PortalSpec {
    int32_t side0, side1, depth0, depth1;
    float x;  // the quad lies in the plane x = x, its unit normal +x
    bool contact;
};

class PortalWalk : public WorldBench, protected PortalViewFakes {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        ImagePlanter().f32(0x00170B84, kMaxStart).f32(0x00170B88, kMinStart).f32(0x00170B8C, kFov);
        install({});
    }
    void TearDown() override {
        uninstall();
        WorldBench::TearDown();
    }
    using PortalViewFakes::load;
    using PortalViewFakes::store;

    // The world of the given areas (names, portal lists) and portals.
    void world(const std::vector<std::pair<std::string, std::vector<int32_t>>>& areas,
               const std::vector<PortalSpec>& portals) {
        w_ = heap(World::kHeaderBytes);
        const uint32_t n = static_cast<uint32_t>(areas.size());
        const uint32_t array = heap(4 * n + 4);
        area_.clear();
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t a = heap(WorldArea::kBytes), l = heap(4 * static_cast<uint32_t>(areas[i].second.size()) + 4);
            for (size_t k = 0; k < areas[i].first.size(); k++) wr8(a + static_cast<uint32_t>(k), static_cast<uint8_t>(areas[i].first[k]));
            for (size_t k = 0; k < areas[i].second.size(); k++)
                wr32(l + 4 * static_cast<uint32_t>(k), static_cast<uint32_t>(areas[i].second[k]));
            wr32(a + WorldArea::kIndex, i);
            wr32(a + WorldArea::kPortalCount, static_cast<uint32_t>(areas[i].second.size()));
            wr32(a + WorldArea::kPortalList, l);
            wr32(a + WorldArea::kDrawTree, 0x00700000 + 0x100 * i);
            wr32(array + 4 * i, a);
            area_.push_back(a);
        }
        const uint32_t p = heap(WorldPortal::kBytes * static_cast<uint32_t>(portals.size()) + 4);
        portal_.clear();
        for (size_t k = 0; k < portals.size(); k++) {
            const PortalSpec& s = portals[k];
            const uint32_t r = p + WorldPortal::kBytes * static_cast<uint32_t>(k);
            wr32(r + WorldPortal::kSide0, static_cast<uint32_t>(s.side0));
            wr32(r + WorldPortal::kSide1, static_cast<uint32_t>(s.side1));
            wr32(r + WorldPortal::kDepth0, static_cast<uint32_t>(s.depth0));
            wr32(r + WorldPortal::kDepth1, static_cast<uint32_t>(s.depth1));
            const Vec4 a{s.x, -1, -1, 1}, b{s.x, 1, -1, 1}, c{s.x, 1, 1, 1}, d{s.x, -1, 1, 1};
            fakes().set_up_triangle(r + WorldPortal::kTriangle0, a, b, c);
            fakes().set_up_triangle(r + WorldPortal::kTriangle1, a, c, d);
            if (s.contact) contact_portals.insert(r);
            portal_.push_back(r);
        }
        wr32(w_ + World::kAreaCount, n);
        wr32(w_ + World::kAreas, array);
        wr32(w_ + World::kPortalCount, static_cast<uint32_t>(portals.size()));
        wr32(w_ + World::kPortals, p);
        publish(w_);
        GuestCall(0x00042600).pops(0).result(Result::None).run();  // the draw lists
        const uint32_t visible = heap(4 * n + 4);
        wr32(WorldGlobals::kVisibleList, visible);
        wr32(WorldGlobals::kVisibleCount, 0);
        view_ = heap(kViewBytes);
        wrf(view_ + 0, 0.5f);
        wrf(view_ + 4, 250.0f);
        wr32(view_ + kTag, 1);
    }
    void walk(uint32_t area, uint32_t limited = 0, int32_t depth = 0) {
        GuestCall(0x00044AC0).ecx(w_).args({area_[area], 0, view_, limited, static_cast<uint32_t>(depth)}).pops(20).result(Result::None).run();
    }

    uint32_t w_ = 0, view_ = 0;
    std::vector<uint32_t> area_, portal_;
};

// Areas 0 → portal 0 (x = 5, side 0 = area 1) → area 1 → portal 1 (x = 10,
// side 0 = area 2) → area 2; area 1 also lists portal 0, not crossed back.
TEST_F(PortalWalk, NarrowedViewsIntoTheSideTheEyeLooksInto) {
    world({{"A", {0}}, {"B", {0, 1}}, {"C", {}}}, {{1, 0, 3, 7, 5.0f, false}, {2, 1, 9, 9, 10.0f, false}});
    wr32(kCrossings, 40), wr32(kDrawn, 50);
    walk(0);
    EXPECT_EQ(draws, (std::vector<Draw>{{0, 1}, {1, 1001}, {2, 1002}}));
    EXPECT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1].view_tag, 1001u);
    EXPECT_EQ(rd32(kCrossings), 42u);
    EXPECT_EQ(rd32(kDrawn), 53u);
    ASSERT_EQ(narrowed.size(), 2u);
    const Narrow& n = narrowed[0];
    EXPECT_EQ(n.fov, vavodo_bits(kFov));
    EXPECT_EQ(n.aspect, 0x3FAAAAABu);
    EXPECT_EQ(n.near, vavodo_bits(0.5f));
    EXPECT_EQ(n.far, vavodo_bits(250.0f));
    ASSERT_EQ(n.n, 6u);  // (A, B, C) then (A, C, D), w = 1
    EXPECT_EQ(n.polygon[1].y, 1.0f);
    EXPECT_EQ(n.polygon[5].z, 1.0f);
    EXPECT_EQ(n.polygon[5].w, 1.0f);
    for (bool c : flag_clear) EXPECT_TRUE(c);
    // Radius √(m² + near²) with m the larger of 0.3 and 0.4.
    ASSERT_FALSE(query_radius.empty());
    EXPECT_FLOAT_EQ(query_radius[0].first, std::sqrt(0.4f * 0.4f + 0.25f));
    EXPECT_EQ(query_radius[0].second, query_radius[0].first * query_radius[0].first);
    EXPECT_EQ(rd32(WorldGlobals::kVisibleCount), 3u);
}

TEST_F(PortalWalk, PortalBehindTheEyeLeadsToSideOneWithItsDepth) {
    world({{"A", {0}}, {"B", {}}, {"C", {}}}, {{1, 2, 1, 1, -5.0f, false}});
    walk(0);
    EXPECT_EQ(draws, (std::vector<Draw>{{0, 1}, {2, 1001}}));
}

TEST_F(PortalWalk, TheNeverEnteredAreaIsNotDrawnWhateverTheCase) {
    world({{"A", {0}}, {"plaza_01", {1}}, {"C", {}}}, {{1, 0, 3, 3, 5.0f, false}, {2, 1, 3, 3, 10.0f, false}});
    walk(0);
    EXPECT_EQ(draws, (std::vector<Draw>{{0, 1}}));
    draws.clear();
    walk(1);
    EXPECT_TRUE(draws.empty());
}

TEST_F(PortalWalk, LimitedDepthZeroDrawsNothingAndOneExaminesNoPortal) {
    world({{"A", {0}}, {"B", {}}}, {{1, 0, 3, 3, 5.0f, false}});
    walk(0, 1, 0);
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(rd32(kDrawn), 0u);
    walk(0, 0x100, 0);  // only the low byte is the flag
    EXPECT_EQ(draws.size(), 2u);
    draws.clear();
    walk(0, 1, 1);
    EXPECT_EQ(draws, (std::vector<Draw>{{0, 1}}));
    EXPECT_EQ(eye_->count(), 2u);  // the unlimited walk's portal only
}

// Contact opens side 0 then side 1 with the unnarrowed view, the current
// area too; side 0 gets +0x34, side 1 +0x30 from the top call.
TEST_F(PortalWalk, ContactPortalOpensBothSidesWithTheUnnarrowedView) {
    world({{"A", {0}}, {"B", {}}}, {{1, 0, 1, 2, 5.0f, true}});
    walk(0);
    // Area 0 entered again with depth 2 walks the portal once more: its
    // entry crossed it (from), so it is skipped.
    EXPECT_EQ(draws, (std::vector<Draw>{{0, 1}, {1, 1}, {0, 1}}));
    EXPECT_TRUE(narrowed.empty());
    EXPECT_EQ(rd32(kCrossings), 1u);
    EXPECT_EQ(listed.size(), 3u);
}

TEST_F(PortalWalk, SideTestAtTheThresholdAndNaNGoToSideZero) {
    ImagePlanter().f32(0x0018AC58, 1.0f);  // s = N·D = 1 exactly for a portal straight ahead
    world({{"A", {0, 1}}, {"B", {}}, {"C", {}}, {"D", {}}},
          {{1, 2, 1, 1, 5.0f, false}, {3, 2, 1, 1, -5.0f, false}});
    wrf(portal_[1] + WorldPortal::kTriangle0 + CollisionTriangle::kNormalScale, std::numeric_limits<float>::quiet_NaN());
    walk(0);
    EXPECT_EQ(draws, (std::vector<Draw>{{0, 1}, {1, 1001}, {3, 1002}}));
}

TEST_F(PortalWalk, SidesNegativeOutsideOrTheCurrentAreaAreNotEntered) {
    world({{"A", {0, 1, 2, 3, 7, -1}}, {"B", {}}, {"C", {}}},
          {{-1, 0, 1, 1, 5.0f, false}, {1, 0, 1, 1, -5.0f, false}, {-1, 2, 1, 1, 5.0f, true},
           {3, 0, 1, 1, 5.0f, false}});
    walk(0);
    EXPECT_EQ(draws, (std::vector<Draw>{{0, 1}, {2, 1}}));
}

TEST_F(PortalWalk, ClippedAwayTrianglesAddNothing) {
    world({{"A", {0, 1}}, {"B", {}}, {"C", {}}}, {{1, 0, 1, 1, 5.0f, false}, {2, 0, 1, 1, 6.0f, false}});
    clips[{5.0f, 1.0f, -1.0f}] = {{5, 0, 0, 1}, {5, 1, 0, 1}};  // portal 0: two vertices left of each
    clips[{5.0f, 1.0f, 1.0f}] = {{5, 0, 0, 1}, {5, 1, 0, 1}};
    clips[{6.0f, 1.0f, -1.0f}] = {};
    clips[{6.0f, 1.0f, 1.0f}] = {};
    walk(0);
    EXPECT_EQ(draws, (std::vector<Draw>{{0, 1}}));
    EXPECT_EQ(rd32(kCrossings), 0u);
    EXPECT_TRUE(narrowed.empty());
}

TEST_F(PortalWalk, OneTriangleLeftGivesAThreeVertexPolygon) {
    world({{"A", {0}}, {"B", {}}}, {{1, 0, 1, 1, 5.0f, false}});
    clips[{5.0f, 1.0f, -1.0f}] = {};
    walk(0);
    ASSERT_EQ(narrowed.size(), 1u);
    EXPECT_EQ(narrowed[0].n, 3u);
    EXPECT_EQ(narrowed[0].polygon[0].z, -1.0f);  // (A, C, D)
    EXPECT_EQ(narrowed[0].polygon[2].y, -1.0f);
}

// The box update compares strictly: a component equal to the box's value
// leaves it. With both start values planted +0.0 and clipped vertices whose
// y and z are -0.0, the centre keeps +0.0 there (non-strict updates would
// take -0.0 into both bounds), as the direction handed to the normalisation shows.
TEST_F(PortalWalk, ComponentsEqualToTheBoxLeaveIt) {
    ImagePlanter().f32(0x00170B84, 0.0f).f32(0x00170B88, 0.0f);
    FakeFn normalise(0x000FF0C2, 8);
    std::vector<Vec4> directions;
    normalise.body([&](const FakeCall& c) {
        directions.push_back(load(c.arg(1)));
        store(c.arg(0), {1.0f, 0.0f, 0.0f, 0.0f});
    });
    world({{"A", {0}}, {"B", {}}}, {{1, 0, 1, 1, 5.0f, false}});
    clips[{5.0f, 1.0f, -1.0f}] = {{5, -0.0f, -0.0f, 1}, {6, -0.0f, -0.0f, 1}, {7, -0.0f, -0.0f, 1}};
    clips[{5.0f, 1.0f, 1.0f}] = {};
    walk(0);
    ASSERT_EQ(directions.size(), 1u);
    EXPECT_EQ(directions[0].x, 0.625f * 7.0f);  // K × (max 7 + min 0)
    EXPECT_FALSE(std::signbit(directions[0].y));
    EXPECT_FALSE(std::signbit(directions[0].z));
    EXPECT_EQ(draws.size(), 2u);
}

TEST_F(PortalWalk, UsedUpDrawListsStillDrawTheAreas) {
    world({{"A", {0}}, {"B", {}}}, {{1, 0, 1, 1, 5.0f, false}});
    wr32(DrawList::kHandedOut, 16);
    walk(0);
    EXPECT_EQ(draws.size(), 2u);
    EXPECT_TRUE(listed.empty());
}

TEST_F(PortalWalk, PortalViewBuiltOnceWithTheStateZeroOnlyMeanwhile) {
    world({{"A", {0}}, {"B", {}}}, {{1, 0, 1, 1, 5.0f, false}});
    const uint32_t outer = rd32(g_fs_base);
    wr32(kBuilt, 0x10);
    walk(0);
    walk(0);
    EXPECT_EQ(state_in_build_, (std::vector<uint32_t>{0}));
    EXPECT_EQ(rd32(kBuilt), 0x11u);
    EXPECT_EQ(rd32(g_fs_base), outer);
    EXPECT_EQ(build_->recorded()[0].ecx, kPortalView);
}

// Two contact portals between two areas with depths that never count down:
// each level enters the area it came from (a dead end: its only portal is
// the one just crossed) and the other one; the walk stops descending at 32
// nested calls.
TEST_F(PortalWalk, ContactCycleStopsAtThirtyTwoNestedCalls) {
    world({{"A", {0}}, {"B", {1}}}, {{0, 1, -1, -1, 5.0f, true}, {1, 0, -1, -1, 6.0f, true}});
    wr32(DrawList::kHandedOut, 16);
    const uint32_t esp = g_esp;
    testing::internal::CaptureStderr();
    walk(0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[WORLD] portal walk deeper than 32 areas"), std::string::npos) << log;
    EXPECT_EQ(draws.size(), 1u + 2u * 31u);  // the top call, then two per nested level below 32
    EXPECT_EQ(g_esp, esp);
}

// Both portals of an area in contact, each leading to both areas: every
// level branches, so the entries of one walk are bounded as well.
TEST_F(PortalWalk, BranchingContactGraphStopsAfter4096Entries) {
    world({{"A", {0, 1}}, {"B", {0, 1}}}, {{0, 1, -1, -1, 5.0f, true}, {1, 0, -1, -1, 6.0f, true}});
    wr32(DrawList::kHandedOut, 16);
    testing::internal::CaptureStderr();
    walk(0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[WORLD] portal walk entered more than 4096 areas"), std::string::npos) << log;
    EXPECT_EQ(draws.size(), 4097u);
    draws.clear();
    walk(0, 1, 1);  // a new walk starts its count again
    EXPECT_EQ(draws.size(), 1u);
}

class PortalWalkDeathTest : public WorldBench {};
TEST_F(PortalWalkDeathTest, InnerEntriesAreUnreached) { expect_unreached({0x00044BB7, 0x00044C02}); }

}  // namespace

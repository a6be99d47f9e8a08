// Distance between two characters: the straight leg on a shared node (also
// with the no-route flag), the no-route constant for a missing node, the
// flag or a missing route, the route's length plus both legs, and the node
// and waypoint bounds of the level's tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kNoRoute = 0x00170618;
const uint32_t kWaypoints = 0x0041F430;
const uint32_t kRoutes = 0x0041F4B0;
const float kNoRouteValue = 4321.5f;  // odd

class RouteDistance : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(kNoRoute, kNoRouteValue);
        aim_slot_holder_.emplace(0x00160000, 0);
        targets_holder_.emplace(0x0005CC70, 4);
        self_ = heap(character::kBytes);
        other_ = heap(character::kBytes);
        const uint32_t vt = heap(0x100);
        wr32(other_, vt);
        aim_ = point(1, 2, 2);
        aim_slot().returns_eax(aim_);
        FakeVtable(vt).slot(character::slot::kPoint24, aim_slot());
        targets().returns_eax(0);
    }
    uint32_t point(float x, float y, float z) {
        const uint32_t p = heap(16);
        wrf(p, x);
        wrf(p + 4, y);
        wrf(p + 8, z);
        wrf(p + 12, 99.0f);
        return p;
    }
    void place(uint32_t c, float x, float y, float z, int32_t node) {
        wrf(c + game_object::kPosition, x);
        wrf(c + game_object::kPosition + 4, y);
        wrf(c + game_object::kPosition + 8, z);
        wrf(c + game_object::kPosition + 12, 1.0f);
        wr32(c + character::kTargetRecordIndex, static_cast<uint32_t>(node));
    }
    // A route from node `from` to node `to` of the given length, leaving
    // from the waypoint listed at `index` of the from-node's record and
    // ending at waypoint `id_b`.
    uint32_t route(int32_t from, int32_t to, uint32_t index, uint32_t id_b, float length) {
        const uint32_t r = heap(12);
        wr32(r, index);
        wr32(r + 4, id_b);
        wrf(r + 8, length);
        wr32(kRoutes + 4 * (static_cast<uint32_t>(to) + 32 * static_cast<uint32_t>(from)), r);
        return r;
    }
    double run() {
        return GuestCall(0x00081820).ecx(self_).args({other_}).pops(4).result(Result::X87).run().st0;
    }
    uint32_t self_ = 0, other_ = 0, aim_ = 0;
    // Made after the fixture's set-up, which clears the test overrides.
    std::optional<FakeFn> aim_slot_holder_, targets_holder_;
    FakeFn& aim_slot() { return *aim_slot_holder_; }
    FakeFn& targets() { return *targets_holder_; }
};

TEST_F(RouteDistance, SharedNodeIsTheStraightLegToTheAimPoint) {
    const struct {
        int32_t node;
        uint32_t flags;
    } cases[] = {{4, 0}, {4, character::char_flag::kNoRouteDistance}, {-1, 0}, {-1, 0xFFFFFFFF}};
    for (auto c : cases) {
        place(self_, 1, 2, 14, c.node);  // 12 above the aim point (1, 2, 2)
        place(other_, 50, 50, 50, c.node);
        wr32(self_ + character::kCharFlags, c.flags);
        EXPECT_EQ(run(), 12.0) << c.node << " " << c.flags;
    }
    EXPECT_EQ(aim_slot().calls.back().ecx, other_);
    EXPECT_TRUE(targets().calls.empty());
}

TEST_F(RouteDistance, NoRouteConstant) {
    route(3, 5, 0, 0, 7.0f);
    const struct {
        int32_t from, to;
        uint32_t flags;
    } cases[] = {{-1, 5, 0},
                 {3, -1, 0},
                 {3, 5, character::char_flag::kNoRouteDistance},
                 {5, 3, 0},  // no record for this direction
                 {3, 6, 0}};
    for (auto c : cases) {
        place(self_, 1000, -1000, 3, c.from);
        place(other_, -7, 8, 9, c.to);
        wr32(self_ + character::kCharFlags, c.flags);
        EXPECT_EQ(run(), static_cast<double>(kNoRouteValue)) << c.from << " " << c.to;
    }
    EXPECT_TRUE(targets().calls.empty());
}

TEST_F(RouteDistance, EachNoRouteFlagBitAloneOnlyTheRightOneRefuses) {
    route(3, 5, 0, 1, 7.0f);
    const uint32_t record = heap(16);
    wr32(record, 0);
    wr32(kWaypoints, point(0, 0, 0));
    wr32(kWaypoints + 4, point(1, 2, 2));
    targets().returns_eax(record);
    place(self_, 0, 0, 0, 3);
    place(other_, 0, 0, 0, 5);
    for (uint32_t bit = 0; bit < 32; bit++) {
        wr32(self_ + character::kCharFlags, 1u << bit);
        const double want = (1u << bit) == character::char_flag::kNoRouteDistance ? kNoRouteValue : 7.0;
        EXPECT_EQ(run(), want) << bit;
    }
}

// Self at (0, 0, 0), waypoint A at (3, 4, 0): 5; aim point (1, 2, 2),
// waypoint B at (0, 0, 0): 3; with the route's 10.25: 18.25.
TEST_F(RouteDistance, RouteLengthPlusBothLegs) {
    const uint32_t record = heap(32);
    wr32(record, 0xBAD);
    wr32(record + 4, 0xBAD);
    wr32(record + 8, 7);  // the route leaves from the third waypoint listed
    wr32(kWaypoints + 4 * 7, point(3, 4, 0));
    wr32(kWaypoints + 4 * 9, point(0, 0, 0));
    route(2, 30, 2, 9, 10.25f);
    targets().returns_eax(record);
    place(self_, 0, 0, 0, 2);
    place(other_, 60, 60, 60, 30);
    EXPECT_EQ(run(), 18.25);
    ASSERT_EQ(targets().calls.size(), 1u);
    EXPECT_EQ(targets().calls[0].ecx, 0x0041F428u);
    EXPECT_EQ(targets().calls[0].arg(0), 2u);
    EXPECT_EQ(aim_slot().calls.size(), 1u);
}

// Node and waypoint ids come from level data: the last valid id of each
// table answers, the first invalid one gets the no-route constant.
TEST_F(RouteDistance, NodeAndWaypointBounds) {
    const uint32_t record = heap(16);
    targets().returns_eax(record);
    for (uint32_t id = 0; id < 32; id++) wr32(kWaypoints + 4 * id, point(0, 0, 0));
    const struct {
        int32_t from, to;
        uint32_t id_a, id_b;
        bool routed;
    } cases[] = {{31, 0, 0, 0, true},   {0, 31, 0, 0, true},  {32, 0, 0, 0, false}, {0, 32, 0, 0, false},
                 {-2, 0, 0, 0, false},  {0, -2, 0, 0, false}, {1, 2, 31, 31, true}, {1, 2, 32, 0, false},
                 {1, 2, 0, 32, false}};
    testing::internal::CaptureStderr();
    for (auto c : cases) {
        wr32(record, c.id_a);
        if (c.from >= 0 && c.from < 32 && c.to >= 0 && c.to < 32) route(c.from, c.to, 0, c.id_b, 6.0f);
        place(self_, 0, 0, 0, c.from);
        place(other_, 0, 0, 0, c.to);
        wrf(aim_, 0);
        wrf(aim_ + 4, 0);
        wrf(aim_ + 8, 0);
        if (c.routed) {
            EXPECT_EQ(run(), 6.0) << c.from << " " << c.to << " " << c.id_a << " " << c.id_b;
        } else {
            EXPECT_EQ(run(), static_cast<double>(kNoRouteValue)) << c.from << " " << c.to << " " << c.id_a << " " << c.id_b;
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[CHARACTER] route between nodes 32 and 0 outside the table"), std::string::npos) << log;
    EXPECT_NE(log.find("[CHARACTER] route waypoint 32 or 0 outside the table"), std::string::npos) << log;
}

}  // namespace

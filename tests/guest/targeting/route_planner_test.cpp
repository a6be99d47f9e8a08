// The route planner over drawn grids through the real grid routines: the
// plan's checks and waypoints, a leg's arrival, tolerance, split and side
// choice, its limits (depth, the node pool, the branch pool), and the
// planner's inner entries.
#include <gtest/gtest.h>

#include "guest/targeting/route_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace path_map;

constexpr uint32_t kDepth = 0x00418BF8, kOneShot = 0x0041CC00;

// A wall across the middle column between rows 0 and 1 of a 5 x 3 grid.
const std::vector<std::string> kWallAbove = {
    "0000 0000 0000 0000 0000",
    "0000 0000 0020 0000 0000",
    "0000 0000 3000 0000 0000",
};
// A 6 x 5 grid whose two sides round the first wall cost the same.
const std::vector<std::string> kEvenSides = {
    "0000 0000 0010 0100 0001 0000", "0000 0100 1001 0000 0000 0000", "0010 0000 0010 0000 0100 0001",
    "1000 0000 1000 0000 0000 0000", "0000 0100 0001 0100 0101 0001",
};

class RoutePlanner : public RouteBench {
protected:
    struct Leg {
        int32_t cost;
        uint32_t code;
    };
    // One leg as the plan starts it: the start node and root branch taken,
    // best 100000; offsets in whole units.
    Leg leg(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t tolerance = 0) {
        wr32(kPathNodeCount, 0);
        wr32(kBranchNodeCount, 0);
        wr32(kDepth, 0);
        wr8(kOneShot, 0);
        wr32(map_ + Map::kBestCost, 100000);
        const uint32_t start = take_path_node();
        const uint32_t cell = static_cast<uint32_t>(x / 10 + (y / 10) * width_);
        wr16(start + PathNode::kCell, static_cast<uint16_t>(cell));
        wr32(map_ + Map::kLegStart, start);
        root_ = branch_ != 0 ? branch_ : take_branch_node();
        wr32(root_ + BranchNode::kChain, start);
        wr32(map_ + Map::kRoot, root_);
        wr32(map_ + Map::kLeg, root_);
        return run_leg(x, y, x1, y1, cell, tolerance);
    }
    Leg run_leg(int32_t x, int32_t y, int32_t x1, int32_t y1, uint32_t cell, int32_t tolerance) {
        const uint32_t code = heap(4);
        wr32(code, 0x77);
        const uint32_t eax = GuestCall(0x0005E930).ecx(map_)
                                 .args({static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(x1),
                                        static_cast<uint32_t>(y1), cell, code, static_cast<uint32_t>(tolerance)})
                                 .pops(28).result(Result::Eax).run().eax;
        return {static_cast<int32_t>(eax), rd32(code)};
    }
    // A leg from (x, y) in `cell` after a fresh start with one counter
    // (depth, node or branch count) planted.
    Leg leg_with(uint32_t counter, uint32_t value, int32_t x, int32_t y, int32_t x1, int32_t y1, uint32_t cell) {
        leg(5, 5, 5, 5);
        wr32(counter, value);
        wr32(map_ + Map::kBestCost, 100000);
        return run_leg(x, y, x1, y1, cell, 0);
    }
    uint32_t root_ = 0, branch_ = 0;
};

TEST_F(RoutePlanner, SameCellAnswersTheGoal) {
    grid(kWallAbove);
    wr32(kPathNodeCount, 7), wr32(kBranchNodeCount, 5), wr32(kDepth, 9), wr8(kOneShot, 1);
    const uint32_t b = point(28, 8, 7);
    const Plan p = plan(point(21, 2), b);
    EXPECT_EQ(p.al, 1u);
    EXPECT_EQ(p.code, 0u);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(p.waypoint[k], rdf(b + 4 * k)) << k;
    EXPECT_EQ(rd32(map_ + Map::kRouteCost), 0u);
    EXPECT_EQ(rd32(kPathNodeCount), 1u);  // the counts start again
    EXPECT_EQ(rd32(kBranchNodeCount), 1u);
    EXPECT_EQ(rd8(kOneShot), 0u);
}

TEST_F(RoutePlanner, MapWithoutGridAnswersTheGoalUnsearched) {
    grid(kWallAbove, 0);
    wr32(map_ + Map::kRouteCost, 0x4444);
    wr32(kPathNodeCount, 7);
    const uint32_t b = point(45, 25, 7);
    const Plan p = plan(point(5, 5), b);
    EXPECT_EQ(p.al, 1u);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(p.waypoint[k], rdf(b + 4 * k)) << k;
    EXPECT_EQ(rd32(map_ + Map::kRouteCost), 0x4444u);
    EXPECT_EQ(rd32(kPathNodeCount), 0u);
}

TEST_F(RoutePlanner, EndsOutsideTheBoxAnswerNoRoute) {
    grid(kWallAbove);
    const struct {
        const char* what;
        float a[2], b[2];
    } cases[] = {{"A left of the box", {-0.5f, 5}, {25, 25}}, {"B above the box", {5, 5}, {25, 30.5f}}};
    for (const auto& c : cases) {
        const Plan p = plan(point(c.a[0], c.a[1]), point(c.b[0], c.b[1]));
        EXPECT_EQ(p.al, 0u) << c.what;
        EXPECT_EQ(rd32(out_), 0x7FC0DEADu) << c.what;
    }
}

// Round the wall: the waypoint is the first cell of the chosen side's
// chain, its corner plus the planted fraction of a cell, at A's height.
TEST_F(RoutePlanner, WaypointOnTheChosenSide) {
    grid(kWallAbove);
    const Plan p = plan(point(25, 5, 3.5f), point(25, 25));
    ASSERT_EQ(p.al, 1u);
    ASSERT_EQ(p.code, 1u);
    const uint32_t first = rd32(rd32(map_ + Map::kRoot) + BranchNode::kFirst);
    const std::vector<uint32_t> cells = chain(first);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.front(), 1u);
    EXPECT_EQ(cells.back(), 12u);  // the goal
    EXPECT_EQ(p.waypoint[0], kMinX + 10 + 3.75f);
    EXPECT_EQ(p.waypoint[1], kMinY + 0 + 3.75f);
    EXPECT_EQ(p.waypoint[2], 3.5f);
    EXPECT_EQ(p.waypoint[3], 1.0f);
    EXPECT_EQ(static_cast<int32_t>(rd32(map_ + Map::kRouteCost)), 5);
}

TEST_F(RoutePlanner, NoRouteWritesNoWaypoint) {
    // The start cell closed on every side.
    grid({"0000 0000 0000", "0000 3333 0000", "0000 0000 0000"});
    const Plan p = plan(point(15, 15), point(25, 25));
    EXPECT_EQ(p.al, 0u);
    EXPECT_EQ(p.code, 3u);
    EXPECT_EQ(rd32(out_), 0x7FC0DEADu);
    EXPECT_EQ(rd32(map_ + Map::kRouteCost), 100000u);
}

TEST_F(RoutePlanner, ClearLineArrivesWithItsCost) {
    grid({"0000 0000 0000 0000 0000 0000"});
    const Leg l = leg(5, 5, 55, 5);
    EXPECT_EQ(l.code, 0u);
    EXPECT_EQ(l.cost, 5);  // five cells and the planted half
    EXPECT_EQ(static_cast<int32_t>(rd32(map_ + Map::kBestCost)), 5);
    EXPECT_EQ(cell_of(rd32(rd32(map_ + Map::kLegStart) + PathNode::kNext)), 5u);  // linked after the start
    // No better than the best found: no route.
    wr32(map_ + Map::kBestCost, 5);
    const Leg again = run_leg(5, 5, 55, 5, 0, 0);
    EXPECT_EQ(again.code, 3u);
    EXPECT_EQ(again.cost, 100000);
}

// A wall two cells before the goal: tolerance 2 arrives at the last cell
// before it, tolerance 1 splits.
TEST_F(RoutePlanner, ToleranceBeforeAWall) {
    grid({"0000 0000 0000 0000 0000 0000", "0000 0000 0000 0100 0001 0000", "0000 0000 0000 0000 0000 0000"});
    const Leg two = leg(5, 15, 55, 15, 2);
    EXPECT_EQ(two.code, 0u);
    EXPECT_EQ(two.cost, 3);  // cell 9, three cells on
    EXPECT_EQ(cell_of(rd32(rd32(map_ + Map::kLegStart) + PathNode::kNext)), 9u);
    EXPECT_EQ(rd32(kBranchNodeCount), 1u);
    const Leg one = leg(5, 15, 55, 15, 1);
    EXPECT_NE(one.code, 0u);
    EXPECT_GE(rd32(kBranchNodeCount), 3u);  // split: a branch per side
}

TEST_F(RoutePlanner, EqualSidesTakeTheSecond) {
    grid(kEvenSides);
    const Plan p = plan(point(15, 15), point(45, 25));
    EXPECT_EQ(p.al, 1u);
    EXPECT_EQ(p.code, 2u);
    EXPECT_EQ(static_cast<int32_t>(rd32(map_ + Map::kRouteCost)), 5);
    const uint32_t root = rd32(map_ + Map::kRoot);
    EXPECT_NE(rd32(root + BranchNode::kFirst), 0u);  // both sides traced
    EXPECT_NE(rd32(root + BranchNode::kSecond), 0u);
}

// The first side's start is the goal: its total is its tail's cost, its
// branch is linked, nothing pulls or searches it; the second side fails.
TEST_F(RoutePlanner, SideStartingOnTheGoalIsFinished) {
    grid({"0000 0000 0000 0000", "0000 0100 0001 0000", "0000 0000 0000 0000"});
    FakeFn first(0x0005BEC0, 20), second(0x0005BD70, 24), pull(0x0005E7A0, 16);
    first.returns_eax(0xABCD0006);  // the goal, cell 6
    second.returns_eax(0xFFFF);
    const Leg l = leg(5, 15, 25, 15);
    EXPECT_EQ(l.code, 1u);
    EXPECT_EQ(l.cost, 1);  // the node before the wall: cell 5, one cell on
    EXPECT_TRUE(pull.calls.empty());
    EXPECT_EQ(rd32(kDepth), 1u);  // no deeper leg
    const uint32_t child = rd32(root_ + BranchNode::kFirst);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(rd32(child + BranchNode::kChain), rd32(map_ + Map::kTailTurn3));
    EXPECT_EQ(rd32(root_ + BranchNode::kSecond), 0u);  // abandoned: not linked
    ASSERT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(first.calls[0].arg(0), 1u);  // the blocked direction, +x
    EXPECT_EQ(first.calls[0].arg(1), 5u);
    EXPECT_EQ(first.calls[0].arg(2), 6u);
    EXPECT_EQ(first.calls[0].arg(3), 0u);
    ASSERT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(second.calls[0].arg(3), 1u);  // turn 1
}

// A trace takes at most 34 steps: one still moving after them is
// abandoned, one that stops on its 34th is finished and linked.
TEST_F(RoutePlanner, TraceStepLimit) {
    grid({"0000 0000 0000 0000", "0000 0100 0001 0000", "0000 0000 0000 0000"});
    for (bool stops_last : {false, true}) {
        FakeFn first(0x0005BEC0, 20), second(0x0005BD70, 24), step(0x0005BF30, 20), pull(0x0005E7A0, 16);
        first.returns_eax(1);
        second.returns_eax(0xFFFF);
        step.body([&](const FakeCall& c) {
            const bool last = step.calls.size() == 34;
            g_eax = stops_last && last ? c.arg(1) : 8 + step.calls.size() % 2;  // a new cell each step
        });
        const Leg l = leg(5, 15, 25, 15);
        ASSERT_GE(step.calls.size(), 34u) << stops_last;  // a finished side's search may trace on
        if (!stops_last) {
            EXPECT_EQ(step.calls.size(), 34u);
        }
        EXPECT_EQ(step.calls[33].arg(4), 33u) << stops_last;  // the multiplier counts the steps
        EXPECT_EQ(rd32(root_ + BranchNode::kFirst) != 0, stops_last) << stops_last;
        EXPECT_EQ(pull.calls.size(), stops_last ? 1u : 0u) << stops_last;
        if (!stops_last) {
            EXPECT_EQ(l.code, 3u);
        }
    }
}

// The first trace starting on the search's own start cell: its tail costs
// 0 and the one-shot flag is set; a second one there is abandoned.
TEST_F(RoutePlanner, StartCellTracedOnce) {
    grid({"0000 0000 0000 0000", "0000 0100 0001 0000", "0000 0000 0000 0000"});
    FakeFn first(0x0005BEC0, 20), second(0x0005BD70, 24), step(0x0005BF30, 20), pull(0x0005E7A0, 16);
    first.returns_eax(4);   // the start cell
    second.returns_eax(5);  // its cell behind, against +x: 4 again
    step.body([](const FakeCall& c) { g_eax = c.arg(1); });  // the goal passed at once
    const Leg l = leg(5, 15, 25, 15);  // the deeper leg from the start cell finds the flag set
    EXPECT_EQ(rd8(kOneShot), 1u);
    EXPECT_EQ(rd32(rd32(rd32(root_ + BranchNode::kFirst) + BranchNode::kChain)), 0u);  // the tail's cost
    EXPECT_EQ(rd32(root_ + BranchNode::kSecond), 0u);  // abandoned
    EXPECT_EQ(l.code, 3u);  // the search from there found nothing
    EXPECT_EQ(pull.calls.size(), 1u);
}

TEST_F(RoutePlanner, DepthLimit) {
    grid({"0000 0000 0000 0000"});
    const struct {
        uint32_t depth, code;
    } cases[] = {{32, 0}, {33, 3}, {0x80000000u, 0}};
    for (const auto& c : cases) {
        const Leg l = leg_with(kDepth, c.depth, 5, 5, 35, 5, 0);
        EXPECT_EQ(l.code, c.code) << c.depth;
        EXPECT_EQ(rd32(kDepth), c.depth + 1) << c.depth;
    }
}

TEST_F(RoutePlanner, FullNodePoolEndsTheLeg) {
    grid(kWallAbove);
    const struct {
        uint32_t count, code;
    } cases[] = {{511, 0}, {512, 3}};
    for (const auto& c : cases) {
        const Leg l = leg_with(kPathNodeCount, c.count, 5, 5, 35, 5, 0);
        EXPECT_EQ(l.code, c.code) << c.count;
        EXPECT_EQ(l.cost, c.code == 3 ? 100000 : 3) << c.count;
    }
    // The two side nodes of a split: 510 leaves room for M and L only.
    const Leg split = leg_with(kPathNodeCount, 510, 25, 5, 25, 25, 2);
    EXPECT_EQ(split.code, 3u);
    EXPECT_EQ(split.cost, 100000);
    EXPECT_EQ(rd32(kPathNodeCount), 512u);
}

// The pool of 256 branch nodes ends where the table begins: a split that
// finds it full ends its leg with no route and writes nothing past it.
TEST_F(RoutePlanner, FullBranchPoolEndsTheLeg) {
    grid(kWallAbove);
    branch_ = heap(BranchNode::kBytes);
    std::vector<uint32_t> table(16);
    for (uint32_t k = 0; k < table.size(); k++) {
        table[k] = 0x51510000u + k;
        wr32(kTable + 4 * k, table[k]);
    }
    const uint32_t slot0 = rd32(kMapSlotBase);
    const struct {
        uint32_t count;
        bool routed;
    } cases[] = {{253, true}, {254, true}, {255, false}, {256, false}};
    std::string log;
    for (const auto& c : cases) {
        capture();
        wr32(kPathNodeCount, 0);
        wr32(branch_ + BranchNode::kFirst, 0), wr32(branch_ + BranchNode::kSecond, 0);
        const Leg l = leg_with(kBranchNodeCount, c.count, 25, 5, 25, 25, 2);
        log += captured();
        EXPECT_EQ(l.code != 3, c.routed) << c.count;
        if (!c.routed) {
            EXPECT_EQ(l.cost, 100000) << c.count;
        }
        EXPECT_LE(rd32(kBranchNodeCount), 256u) << c.count;
    }
    EXPECT_NE(log.find("[PATH] branch pool full"), std::string::npos) << log;  // logged once
    for (uint32_t k = 0; k < table.size(); k++) EXPECT_EQ(rd32(kTable + 4 * k), table[k]) << k;
    EXPECT_EQ(rd32(kMapSlotBase), slot0);
}

TEST_F(RoutePlanner, InnerEntriesAreUnreached) {
    expect_unreached({0x0005E9AF, 0x0005F2AB});
}

}  // namespace

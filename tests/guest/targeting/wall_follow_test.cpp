// The wall follow over drawn 3 x 3 grids: the way ahead open, the side step
// with the way on open beyond it, the depth limit, the grid's edge taken as
// closed, and the wrapper's cell behind the one reached.
#include <gtest/gtest.h>

#include "guest/targeting/path_map_builder.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace path_map;

class WallFollow : public PathMapTest {
protected:
    void SetUp() override {
        PathMapTest::SetUp();
        ImagePlanter().f32(0x00172350, 0.5f).f32(0x0018AC58, 0.25f);
        map_ = heap(Map::kBytes);
        wr32(map_ + Map::kCellSize, 10);
        wr32(map_ + Map::kWidth, 3);
        wr32(map_ + Map::kHeight, 3);
        wr32(map_ + Map::kBestCost, 100000);
        cells_ = heap(16);
        wr32(map_ + Map::kCells, cells_);
        wr32(kPathNodeCount, 0);
        const uint32_t tail = kPathNodes;  // both traces start at a node of the start
        wr32(kPathNodeCount, 1);
        wr16(tail + 8, 4);
        wr32(map_ + Map::kTailTurn3, tail);
        wr32(map_ + Map::kTailOther, tail);
        depth_ = heap(4);
    }
    // Rows from the top (row 2) down, cells "0123" codes of +y, +x, -y, -x.
    void draw(const std::vector<std::string>& top_down) {
        std::vector<std::string> rows(top_down.rbegin(), top_down.rend());
        const std::vector<uint8_t> c = cells(rows);
        for (size_t i = 0; i < c.size(); i++) wr8(cells_ + static_cast<uint32_t>(i), c[i]);
    }
    uint32_t follow(uint32_t d0, uint32_t start, uint32_t goal, uint32_t turn, uint32_t no_record = 0) {
        return GuestCall(0x0005BD70).ecx(map_).args({d0, start, goal, turn, depth_, no_record}).pops(24)
                   .result(Result::Ax).run().eax & 0xFFFF;
    }
    uint32_t map_ = 0, cells_ = 0, depth_ = 0;
};

TEST_F(WallFollow, TheWayAheadOpenAnswersTheCell) {
    draw({"0000 0000 0000", "0000 0000 0000", "0000 0000 0000"});
    EXPECT_EQ(follow(0, 4, 8, 3), 4u);
    EXPECT_EQ(rd32(depth_), 1u);  // left raised
    EXPECT_EQ(rd32(kPathNodeCount), 2u);  // the append's node (the same cell: unlinked)
    wr32(depth_, 0);
    EXPECT_EQ(follow(0, 4, 8, 3, 1), 4u);
    EXPECT_EQ(rd32(kPathNodeCount), 2u);  // no record
}

TEST_F(WallFollow, SideStepThenTheWayOnBeyond) {
    // Cell 4 closed on +y; turn 3 steps to -x (cell 3), whose +y is open.
    draw({"0000 0000 0000", "0000 3000 0000", "0000 0000 0000"});
    EXPECT_EQ(follow(0, 4, 8, 3), 6u);
    EXPECT_EQ(rd32(depth_), 0u);
    EXPECT_EQ(rd16(rd32(map_ + Map::kTailTurn3) + 8), 3u);  // cell 3 recorded
}

TEST_F(WallFollow, DepthFourOnEntryFails) {
    draw({"0000 0000 0000", "0000 0000 0000", "0000 0000 0000"});
    wr32(depth_, 4);
    EXPECT_EQ(follow(0, 4, 8, 3), 0xFFFFu);
    EXPECT_EQ(rd32(depth_), 4u);
    wr32(depth_, 3);
    EXPECT_EQ(follow(0, 4, 8, 3), 4u);
}

// Along the top row the way ahead (+y) leaves the grid: the edge is closed.
TEST_F(WallFollow, TheGridsEdgeIsAClosedSide) {
    draw({"0000 0000 0000", "0000 0000 0000", "0000 0000 0000"});
    // Beyond cell 7 lies the edge: not a way on; the next pass reaches the goal.
    capture();
    const uint32_t along = follow(0, 6, 8, 1);
    std::string log = captured();
    EXPECT_EQ(along, 8u);
    // To the side of cell 8 lies the edge: the follow turns round it instead.
    wr32(depth_, 0);
    wr32(map_ + Map::kBestCost, 100000);  // the first follow's goal lowered it
    capture();
    const uint32_t round = follow(0, 8, 5, 1);
    log += captured();
    EXPECT_EQ(round, 5u);
    EXPECT_EQ(log.find("outside"), std::string::npos) << log;  // no cell 0xFFFF read
}

TEST_F(WallFollow, FreshDepthAnswersTheCellBehind) {
    draw({"0000 0000 0000", "0000 3000 0000", "0000 0000 0000"});
    const struct {
        uint32_t handedness, result;
    } cases[] = {{0, 3}, {1, 5}, {2, 0xFFFF}};
    for (const auto& c : cases) {
        const uint32_t ax = GuestCall(0x0005BEC0).ecx(map_).args({0, 4, 8, c.handedness, 0}).pops(20)
                                .result(Result::Ax).run().eax & 0xFFFF;
        EXPECT_EQ(ax, c.result) << c.handedness;  // 6 or 8 reached, the cell below it
    }
}

// The goal-passed test by its jump table (planted permuted): the goal
// behind a answers a; otherwise a side step and a fresh follow.
TEST_F(WallFollow, GoalPassedTestByItsTable) {
    draw({"0000 0000 0000", "0000 0000 0000", "0000 0000 0000"});
    ImagePlanter().words(0x0005C0DC, {0x0005BFD2, 0x0005BF7D, 0x0005C070, 0x0005C023});
    FakeFn follow(0x0005BEC0, 20);
    follow.returns_eax(0x1234);
    auto passed = [&](uint32_t d, uint32_t a, uint32_t b, uint32_t h, uint32_t m) {
        return GuestCall(0x0005BF30).ecx(map_).eax(0xABCD0000).args({d, a, b, h, m}).pops(20).result(Result::Ax)
                   .run().eax & 0xFFFF;
    };
    // h 1, m 0: s = d. s 0 reads rows (h != 0: row(a) >= row(b)).
    EXPECT_EQ(passed(0, 4, 1, 1, 0), 4u);
    EXPECT_TRUE(follow.calls.empty());
    EXPECT_EQ(passed(0, 4, 7, 1, 0), 0x1234u);  // row 2 above: step to s 0's neighbour 7
    ASSERT_EQ(follow.calls.size(), 1u);
    EXPECT_EQ(follow.calls[0].arg(0), 3u);  // (s - t) mod 4
    EXPECT_EQ(follow.calls[0].arg(1), 7u);
    EXPECT_EQ(follow.calls[0].arg(2), 7u);
    EXPECT_EQ(follow.calls[0].arg(4), 0u);
    // s 1 reads columns (h != 0: col(b) >= col(a)); h 0, m 1: s = d - 3.
    EXPECT_EQ(passed(0, 4, 5, 0, 1), 0x1234u);  // s 1, h 0: col(a) >= col(b) fails
    EXPECT_EQ(passed(0, 4, 3, 0, 1), 4u);
}

}  // namespace

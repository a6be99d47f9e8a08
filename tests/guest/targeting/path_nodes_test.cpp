// The path-search pools: PathNode and BranchNode takes at their last valid
// and first refused count; the cell distance; the path-node append with its
// two traces, cost pruning and best cost at the goal.
#include <gtest/gtest.h>

#include "guest/targeting/path_map_builder.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace path_map;

class PathNodes : public PathMapTest {
protected:
    void SetUp() override {
        PathMapTest::SetUp();
        ImagePlanter().f32(0x00172350, 0.75f).f32(0x0018AC58, 0.5f);
        map_ = heap(Map::kBytes);
        wr32(map_ + Map::kWidth, 5);
        wr32(map_ + Map::kHeight, 4);
        wr32(map_ + Map::kBestCost, 100000);
    }
    uint32_t take(uint32_t address) {
        return GuestCall(address).pops(0).result(Result::Eax).run().eax;
    }
    uint32_t distance(uint32_t a, uint32_t b) {
        return GuestCall(0x0005BBF0).ecx(map_).args({a, b}).pops(8).result(Result::Eax).run().eax;
    }
    uint32_t append(uint32_t turn, uint32_t cell, uint32_t goal) {
        return GuestCall(0x0005BC80).ecx(map_).eax(0xABCD0000).args({turn, cell, goal}).pops(12).result(Result::Ax)
                   .run().eax & 0xFFFF;
    }
    uint32_t map_ = 0;
};

TEST_F(PathNodes, PathNodeTakeStopsAtFiveHundredTwelve) {
    wr32(kPathNodeCount, 0);
    const uint32_t first = take(0x0005AD40);
    EXPECT_EQ(first, kPathNodes);
    EXPECT_EQ(rd16(first + 8), 0xFFFFu);
    wr32(kPathNodeCount, 511);
    wr32(kPathNodes + 12 * 511, 7);
    const uint32_t last = take(0x0005AD40);
    EXPECT_EQ(last, kPathNodes + 12 * 511);
    EXPECT_EQ(rd32(last), 0u);
    EXPECT_EQ(rd32(kPathNodeCount), 512u);
    EXPECT_EQ(take(0x0005AD40), 0u);
    EXPECT_EQ(rd32(kPathNodeCount), 512u);
}

TEST_F(PathNodes, BranchNodeTakeStopsBeforeTheTable) {
    for (uint32_t address : {0x0005AD80u, 0x0005AD7Du}) {
        wr32(kBranchNodeCount, 0);
        const uint32_t first = take(address);
        EXPECT_EQ(first, kBranchNodes);
        EXPECT_EQ(rd32(first), 3u);
        wr32(kBranchNodeCount, 255);
        for (uint32_t a = kBranchNodes + 16 * 255; a < kBranchNodes + 16 * 256; a += 4) wr32(a, 0x77);
        const uint32_t last = take(address);
        EXPECT_EQ(last, kTable - 8 - 16);
        EXPECT_EQ(rd32(last + 4), 0u);
        EXPECT_EQ(rd32(last + 12), 0u);
        wr32(kTable - 8, 0x11), wr32(kTable, 0x22);
        capture();
        EXPECT_EQ(take(address), 0u);
        const std::string log = captured();
        if (address == 0x0005AD80) {
            EXPECT_NE(log.find("[PATH] branch pool full"), std::string::npos);
        }
        EXPECT_EQ(rd32(kBranchNodeCount), 256u);
        EXPECT_EQ(rd32(kTable - 8), 0x11u);
        EXPECT_EQ(rd32(kTable), 0x22u);
    }
}

TEST_F(PathNodes, CellDistanceTruncatesTheRootPlusTheConstant) {
    const struct {
        uint32_t a, b, d;
    } cases[] = {{0, 0, 0}, {0, 6, 2}, {6, 0, 2}, {4, 10, 5}, {19, 0, 5}, {0xFFFF0003, 3, 0}, {1, 2, 1}};
    for (const auto& c : cases) EXPECT_EQ(distance(c.a, c.b), c.d) << c.a << " " << c.b;
    ImagePlanter().f32(0x00172350, 0.0f);
    EXPECT_EQ(distance(0, 6), 1u);  // sqrt 2 truncated
}

TEST_F(PathNodes, AppendExtendsTheTraceOfItsTurn) {
    wr32(kPathNodeCount, 0);
    const uint32_t a = take(0x0005AD40), b = take(0x0005AD40);
    wr16(a + 8, 0), wr32(a, 10);  // turn 3's tail at cell 0, cost 10
    wr16(b + 8, 0), wr32(b, 20);  // the other's
    wr32(map_ + Map::kTailTurn3, a);
    wr32(map_ + Map::kTailOther, b);
    EXPECT_EQ(append(3, 6, 19), 6u);  // distance 2
    const uint32_t n = rd32(map_ + Map::kTailTurn3);
    EXPECT_EQ(rd32(a + 4), n);
    EXPECT_EQ(rd32(n), 12u);
    EXPECT_EQ(rd32(map_ + Map::kTailOther), b);
    EXPECT_EQ(append(1, 1, 1), 1u);  // the other trace; the goal sets the best cost
    EXPECT_EQ(rd32(rd32(map_ + Map::kTailOther)), 21u);
    EXPECT_EQ(rd32(map_ + Map::kBestCost), 21u);
    // The same cell as the tail: a node taken but not linked.
    const uint32_t count = rd32(kPathNodeCount);
    EXPECT_EQ(append(3, 6, 6), 6u);
    EXPECT_EQ(rd32(kPathNodeCount), count + 1);
    EXPECT_EQ(rd32(map_ + Map::kTailTurn3), n);
    EXPECT_EQ(rd32(map_ + Map::kBestCost), 12u);  // equal goal lowers to the tail's cost
    // Dearer than the best: 0xFFFF (the node still linked).
    EXPECT_EQ(append(3, 19, 0), 0xFFFFu);
    EXPECT_EQ(rd32(rd32(map_ + Map::kTailTurn3)), 12u + 4);  // sqrt 13 + 0.75
    // Equal to the best is kept.
    wr32(map_ + Map::kBestCost, 17);
    EXPECT_EQ(append(3, 19, 0), 19u);
    // Pool full.
    wr32(kPathNodeCount, 512);
    EXPECT_EQ(append(3, 5, 5), 0xFFFFu);
    EXPECT_EQ(rd32(kPathNodeCount), 512u);
    wr32(kPathNodeCount, 511);
    wr32(map_ + Map::kBestCost, 100000);
    EXPECT_EQ(append(3, 5, 5), 5u);
}

}  // namespace

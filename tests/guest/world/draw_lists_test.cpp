// The frame's draw lists: the tables at level start, sixteen lists a frame
// chained per area, the frame reset, and the refusals (no tables, an area
// outside them).
#include <gtest/gtest.h>

#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using L = DrawList;

// Publishes a bare world header, lets the guest build its per-area tables from it and then asks
// for lists as a frame would. The order is level_start, then new_list and first, then frame_start,
// which empties the chains so the same records are handed out again.
class DrawLists : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        world_ = heap(World::kHeaderBytes);
        publish(world_);
    }
    // The count goes into the world header first, because the guest takes the number of areas from
    // there.
    void level_start(int32_t areas) {
        wr32(world_ + World::kAreaCount, static_cast<uint32_t>(areas));
        GuestCall(0x00042600).pops(0).result(Result::None).run();
    }
    uint32_t new_list(uint32_t k) { return GuestCall(0x00042580).args({k}).pops(0).result(Result::Eax).run().eax; }
    uint32_t first(uint32_t k) { return GuestCall(0x000425F0).args({k}).pops(0).result(Result::Eax).run().eax; }
    void frame_start() { GuestCall(0x00042530).pops(0).result(Result::None).run(); }
    static uint32_t record(uint32_t n) { return L::kRecords + L::kBytes * n; }
    uint32_t world_ = 0;
};

TEST_F(DrawLists, LevelStartAllocatesAndClearsBothTables) {
    std::vector<uint32_t> blocks;
    // Each block is four bytes longer than asked for and filled with 0xAB, so the cleared words
    // can be told from the one after them.
    fake(0x000E6B50).body([&](const FakeCall& c) {
        g_eax = heap(c.arg(0) + 4);
        vavodo_fill(g_eax, 0xAB, c.arg(0) + 4);
        blocks.push_back(g_eax);
    });
    wr32(L::kHandedOut, 9);
    level_start(3);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(rd32(L::kAreaCount), 3u);
    EXPECT_EQ(rd32(L::kTableA), blocks[0]);
    EXPECT_EQ(rd32(L::kFirst), blocks[1]);
    EXPECT_EQ(rd32(L::kHandedOut), 0u);
    for (uint32_t b : blocks) {
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rd32(b + 4 * k), 0u);
        EXPECT_EQ(rd32(b + 12), 0xABABABABu);  // word C untouched
    }
}

TEST_F(DrawLists, SixteenListsAFrameChainedPerAreaInRequestOrder) {
    level_start(4);
    // Records are handed out in request order whatever the area, so the chain of area 2 runs from
    // record 0 to record 2.
    const uint32_t a = new_list(2), b = new_list(1), c = new_list(2);
    EXPECT_EQ(a, record(0));
    EXPECT_EQ(b, record(1));
    EXPECT_EQ(c, record(2));
    EXPECT_EQ(first(2), a);
    EXPECT_EQ(rd32(a + L::kNext), c);
    EXPECT_EQ(rd32(c + L::kNext), 0u);
    EXPECT_EQ(first(1), b);
    EXPECT_EQ(first(3), 0u);
    for (uint32_t n = 3; n < 16; n++) EXPECT_EQ(new_list(3), record(n)) << n;
    const uint32_t head3 = first(3), tail = rd32(record(15) + L::kNext);
    EXPECT_EQ(new_list(3), 0u);  // the seventeenth
    // The limit is for the whole frame: area 0 has no list yet and still gets none.
    EXPECT_EQ(new_list(0), 0u);
    EXPECT_EQ(first(3), head3);
    EXPECT_EQ(first(0), 0u);
    EXPECT_EQ(rd32(record(15) + L::kNext), tail);
    EXPECT_EQ(rd32(L::kHandedOut), 16u);

    frame_start();
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(first(k), 0u) << k;
    EXPECT_EQ(rd32(L::kHandedOut), 0u);
    EXPECT_EQ(new_list(1), record(0));
}

// The clip data of a new list is the caller's: left as it was.
TEST_F(DrawLists, NewListLeavesTheClipData) {
    level_start(1);
    // Filling the record beforehand shows that the zero in kNext is written by the call and not
    // left from earlier.
    vavodo_fill(record(0), 0x5C, L::kBytes);
    EXPECT_EQ(new_list(0), record(0));
    EXPECT_EQ(rd32(record(0)), 0x5C5C5C5Cu);
    EXPECT_EQ(rd32(record(0) + 0x40C), 0x5C5C5C5Cu);
    EXPECT_EQ(rd32(record(0) + L::kNext), 0u);
}

// An area index from level data outside 0 … C − 1 takes no list.
TEST_F(DrawLists, AreaOutsideTheTablesGetsNothing) {
    level_start(3);
    const uint32_t b = rd32(L::kFirst);
    // Entries are 4 bytes, so area 3 would fall on b + 12 and 0xFFFFFFFF, wrapping round, on b -
    // 4. Both words are planted to show a stray write.
    wr32(b + 12, 0x77777777);
    wr32(b - 4, 0x66666666);
    testing::internal::CaptureStderr();
    EXPECT_EQ(new_list(3), 0u);
    EXPECT_EQ(new_list(0xFFFFFFFF), 0u);
    EXPECT_EQ(first(3), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd32(L::kHandedOut), 0u);
    EXPECT_EQ(rd32(b + 12), 0x77777777u);
    EXPECT_EQ(rd32(b - 4), 0x66666666u);
    EXPECT_NE(log.find("[WORLD] draw list of area 3 asked for (3 areas"), std::string::npos) << log;
    // Still record 0: the refused requests used none up.
    EXPECT_EQ(new_list(2), record(0));  // the last valid area
}

// Either allocation failing: no tables, C 0, nothing cleared or handed out.
TEST_F(DrawLists, PoolFailureLeavesNoTables) {
    for (int failing = 0; failing < 2; failing++) {
        int call = 0;
        // Round 0 fails the first allocation, round 1 the second. In round 1 the first has
        // succeeded, yet both table pointers must end up zero.
        fake(0x000E6B50).body([&](const FakeCall& c) { g_eax = call++ == failing ? 0 : heap(c.arg(0)); });
        testing::internal::CaptureStderr();
        level_start(5);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[WORLD] no memory for the draw-list tables of 5 areas"), std::string::npos) << log;
        EXPECT_EQ(rd32(L::kAreaCount), 0u);
        EXPECT_EQ(rd32(L::kTableA), 0u);
        EXPECT_EQ(rd32(L::kFirst), 0u);
        frame_start();
        EXPECT_EQ(new_list(0), 0u);
        EXPECT_EQ(first(0), 0u);
        // Lets the same message be logged again, since the next round looks for it in a capture of
        // its own.
        vavodo_log_once_reset_for_tests();
    }
}

}  // namespace

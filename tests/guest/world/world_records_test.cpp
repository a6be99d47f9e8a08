// The world record pool: registration (record reuse, the area from the
// object's byte or the mesh under it, placement or not by the mode word),
// release with the counters above the node, and the full pool.
#include <gtest/gtest.h>

#include "guest/world/collision_query.h"
#include "guest/world/world_records.h"
#include "support/unreached_entries.h"
#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using W = WorldRecordPool;
using R = WorldRecord;
using NO = NodeObjects;
using Q = CollisionQuery;

class WorldRecords : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        objects_ = std::make_unique<WorldObjects>([this](uint32_t n) { return heap(n); });
        ImagePlanter().f32(0x001705A4, 1.5f).f32(0x00170B6C, 40.0f);  // K1, K2; L is the role 0.125
        query_ = std::make_unique<FakeFn>(0x00044760, 0);
        query_->args(1).body([this](const FakeCall& c) {
            const uint32_t q = c.arg(0);
            queries.push_back({rdf(q + 8), rdf(q + 0x18), rdf(q + 0x20), rdf(q + 0x28), rd32(q + Q::kGroupMask),
                               rdf(q + 0x0C), rd32(q + Q::kIgnoreMask)});
            if (tag >= 0) {
                wr32(q + Q::kTag, static_cast<uint32_t>(tag));
                wr32(q + Q::kFlags, rd32(q + Q::kFlags) | Q::kHit);
            }
        });
        named_ = std::make_unique<FakeFn>(0x00044620, 0);
        named_->returns_eax(2);
        leaf_ = node(0), mid_ = node(leaf_), root_ = node(mid_);
        world_ = heap(World::kHeaderBytes);
        wr32(world_ + World::kTree, root_);
        publish(world_);
        GuestCall(0x00042AB0).pops(0).result(Result::None).run();
    }
    uint32_t node(uint32_t child) {
        const uint32_t n = heap(CollisionNode::kBytes);
        if (child) {
            wr32(n + CollisionNode::kChildren, child);
            wr32(n + CollisionNode::kChildCount, 1);
            wr32(child + CollisionNode::kParent, n);
        }
        return n;
    }
    uint32_t reg(uint32_t o) { return GuestCall(0x00042ED0).args({o}).pops(0).result(Result::Eax).run().eax; }
    void release(uint32_t o) { GuestCall(0x000430A0).args({o}).pops(0).result(Result::None).run(); }
    struct Seen {
        float start_z, end_z, dir_x, dir_z;
        uint32_t group;
        float start_w;
        uint32_t ignore;
    };
    std::vector<Seen> queries;
    int tag = -1;
    std::unique_ptr<WorldObjects> objects_;
    std::unique_ptr<FakeFn> query_, named_;
    uint32_t leaf_ = 0, mid_ = 0, root_ = 0, world_ = 0;
};

TEST_F(WorldRecords, SetUpFreesEveryRecord) {
    EXPECT_EQ(rd32(W::kPool + W::kFreeHead), W::record(0));
    EXPECT_EQ(rd32(W::record(0) + R::kNext), W::record(1));
    EXPECT_EQ(rd32(W::record(999) + R::kNext), 0u);
    EXPECT_EQ(rd32(W::record(999) + R::kPrevious), W::record(998));
    EXPECT_EQ(rd32(W::record(500) + R::kArea), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(W::kPool + W::kUsedHead), 0u);
    EXPECT_EQ(rd32(W::kPool + W::kCount), 0u);
    EXPECT_EQ(rd32(W::kPool + W::kMode), 0u);
    EXPECT_EQ(rd32(ObjectListNodePool::kFree), ObjectListNodePool::kNodes);
}

TEST_F(WorldRecords, RegisterReleaseRegisterAgainReusesTheLastReleased) {
    const uint32_t a = objects_->object(1), b = objects_->object(5), c = objects_->object(7);
    wrf(a + game_object::kPosition + 8, 10.0f);
    objects_->accepts = {mid_, leaf_};
    EXPECT_EQ(reg(a), 0x00020000u);  // the query missed: the named area 2
    EXPECT_EQ(reg(b), 0x00020001u);
    EXPECT_EQ(rd32(a + game_object::kWorldRecord), 0x00020000u);
    EXPECT_EQ(reg(a), 0x00020000u);  // the same object: the same record, counted once
    EXPECT_EQ(rd32(W::kPool + W::kCount), 2u);
    // The vertical segment through the position: z + K1 down to z - K2, direction (L, 0, dz).
    EXPECT_EQ(queries[0].start_z, 11.5f);
    EXPECT_EQ(queries[0].end_z, -30.0f);
    EXPECT_EQ(queries[0].dir_x, 0.125f);
    EXPECT_EQ(queries[0].dir_z, -41.5f);
    EXPECT_EQ(queries[0].group, 0xFFFFFFFFu);
    EXPECT_EQ(queries[0].start_w, 1.0f);
    EXPECT_EQ(queries[0].ignore, 0u);
    // Placed at the leaf, counted in the two nodes above it.
    EXPECT_EQ(rd32(W::record(0) + R::kNode), leaf_);
    EXPECT_EQ(rd32(root_ + NO::kCommon), 1u);  // a once: registered again, it is re-placed from its leaf
    EXPECT_EQ(rd32(mid_ + NO::kCommon), 1u);
    EXPECT_EQ(rd32(mid_ + NO::kOther), 1u);
    wr32(leaf_ + NO::kCommon, 7);
    release(a);
    EXPECT_EQ(rd32(root_ + NO::kCommon), 0u);
    EXPECT_EQ(rd32(mid_ + NO::kCommon), 0u);
    EXPECT_EQ(rd32(mid_ + NO::kOther), 1u);
    EXPECT_EQ(rd32(leaf_ + NO::kCommon), 7u);  // its own node's counter stays
    EXPECT_EQ(rd32(leaf_ + NO::kCount), 1u);   // b still listed
    EXPECT_EQ(rd32(W::record(0) + R::kObject), 0u);
    EXPECT_EQ(rd32(W::record(0) + R::kArea), 0xFFFFFFFFu);
    EXPECT_EQ(reg(c), 0x00020000u);  // the record released last
    release(objects_->object(9));   // no record: nothing
    EXPECT_EQ(rd32(W::kPool + W::kCount), 2u);
}

TEST_F(WorldRecords, AreaFromTheObjectsByteOrTheMeshTag) {
    const uint32_t a = objects_->object(1);
    wr32(a + 0x128, 1);
    wr8(a + game_object::kArea, 0x2A);
    EXPECT_EQ(reg(a) >> 16, 0x2Au);
    EXPECT_TRUE(queries.empty());
    tag = 0x305;
    const uint32_t b = objects_->object(1);
    const uint32_t handle = reg(b);
    EXPECT_EQ(rd32(W::record(1) + R::kArea), 0xFFFFFF05u);
    EXPECT_EQ(handle, 0xFF050001u);
    EXPECT_EQ(rd8(b + 0x11A), 5u);
    EXPECT_EQ(rd8(b + 0x11B), 0xFFu);
    EXPECT_EQ(named_->calls.size(), 0u);
}

TEST_F(WorldRecords, ModeWordKeepsObjectsOffTheTree) {
    EXPECT_EQ(GuestCall(0x00042AD0).args({1}).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(GuestCall(0x00042AE0).pops(0).result(Result::Eax).run().eax, 1u);
    const uint32_t a = objects_->object(1);
    objects_->accepts = {mid_, leaf_};
    reg(a);
    EXPECT_EQ(rd32(W::record(0) + R::kNode), 0u);
    EXPECT_TRUE(objects_->boxes.empty());
    release(a);
    EXPECT_EQ(rd32(root_ + NO::kCommon), 0u);
    EXPECT_EQ(rd32(ObjectListNodePool::kInUse), 0u);
}

// The 1001st object at once is refused: handle 0xFFFFFFFF, one line,
// nothing written through the empty free list; its release does nothing.
TEST_F(WorldRecords, FullPoolRefusesTheRegistration) {
    GuestCall(0x00042AD0).args({1}).pops(0).result(Result::Eax).run();
    for (uint32_t i = 0; i < 1000; i++) ASSERT_EQ(reg(objects_->object(1)) & 0xFFFF, i);
    const uint32_t extra = objects_->object(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(reg(extra), 0xFFFFFFFFu);
    EXPECT_EQ(reg(objects_->object(1)), 0xFFFFFFFFu);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd32(extra + game_object::kWorldRecord), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(W::kPool + W::kCount), 1000u);
    const std::string line = "[WORLD] world record pool full: object";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
    release(extra);
    EXPECT_EQ(rd32(W::kPool + W::kCount), 1000u);
}

// The active-object list the passes ask for in mode 1 is always empty.
TEST_F(WorldRecords, ActiveObjectListIsAlwaysNone) {
    EXPECT_EQ(GuestCall(0x000D3BA0).eax(0x5555).pops(0).result(Result::Eax).run().eax, 0u);
}

class WorldRecordsDeathTest : public WorldBench {};
TEST_F(WorldRecordsDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x00042930, 0x00042935, 0x00042809, 0x00042E4F, 0x000430A5});
}

}  // namespace

// The world draw buckets: the reset, nodes filed in priority order with
// retired ones on the free list, the used keys in first-filled order, the
// lit chunks with up to three lights; the refusals (past 200 chunks, a key
// or texture outside the tables).
#include <gtest/gtest.h>

#include "guest/scene/world_buckets.h"
#include "support/unreached_entries.h"
#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using B = scene::WorldDrawBuckets;
using Node = scene::BucketDrawNode;
using C = WorldLitChunk;

// Plants the guest's key tables, files nodes through guest calls and walks the resulting lists to
// check their order. A second fixture, LitChunks, checks the fixed array of lit chunk records,
// with the set-up call of a record faked. In the bucket tests tables comes first, since the later
// calls work on the arrays and limits it plants, then reset, then file; bucket, free_list and used
// only read the outcome.
class DrawBuckets : public WorldBench {
protected:
    // Tables of n keys over a level of t textures.
    void tables(uint32_t n, uint32_t t) {
        used_ = heap(4 * n + 16);
        heads_ = heap(4 * n + 16);
        // Sixteen bytes of 0xAA follow the n words of each table, so that a write for key n or
        // just past it shows.
        vavodo_fill(heads_ + 4 * n, 0xAA, 16);
        vavodo_fill(used_ + 4 * n, 0xAA, 16);
        wr32(B::kUsedArray, used_);
        wr32(B::kHeads, heads_);
        wr32(B::kSpecial, n);
        const uint32_t r = heap(WorldRenderResources::kBytes);
        wr32(r + WorldRenderResources::kTextureCount, t);
        wr32(B::kGeometry, r);
    }
    void reset(uint32_t view = 0x00612300) { GuestCall(0x000470C0).args({view}).pops(0).result(Result::None).run(); }
    uint32_t node(int32_t texture, uint32_t key, uint16_t priority) {
        const uint32_t d = heap(Node::kBytes);
        wr32(d + Node::kTexture, static_cast<uint32_t>(texture));
        wr32(d + Node::kBucket, key);
        wr16(d + Node::kPriority, priority);
        wr32(d + Node::kNext, 0);
        return d;
    }
    void file(uint32_t d) { GuestCall(0x00047170).args({d}).pops(0).result(Result::None).run(); }
    // kNext links the free list as well, so a node can be on just one of the two at a time.
    std::vector<uint32_t> bucket(uint32_t key) const {
        std::vector<uint32_t> v;
        for (uint32_t d = rd32(heads_ + 4 * key); d != 0; d = rd32(d + Node::kNext)) v.push_back(d);
        return v;
    }
    std::vector<uint32_t> free_list() const {
        std::vector<uint32_t> v;
        for (uint32_t d = rd32(B::kAlphaHead); d != 0; d = rd32(d + Node::kNext)) v.push_back(d);
        return v;
    }
    std::vector<uint32_t> used() const {
        std::vector<uint32_t> v;
        for (uint32_t k = 0; k < rd32(B::kUsedCount); k++) v.push_back(rd32(used_ + 4 * k));
        return v;
    }
    uint32_t used_ = 0, heads_ = 0;
};

TEST_F(DrawBuckets, PriorityOrderWithANewNodeBeforeEqualOnes) {
    tables(6, 2);
    reset();
    const uint32_t first5 = node(0, 3, 5), second5 = node(1, 3, 5), p3 = node(0, 3, 3), p9 = node(0, 3, 9);
    for (uint32_t d : {first5, second5, p3, p9}) file(d);
    // Lower priorities come first. The two fives give second5, first5; then 3 goes to the front
    // and 9 to the end.
    EXPECT_EQ(bucket(3), (std::vector<uint32_t>{p3, second5, first5, p9}));
    EXPECT_EQ(used(), (std::vector<uint32_t>{3}));
}

TEST_F(DrawBuckets, KeysListedOnceInFirstFilledOrderAndTheResetEmptiesThem) {
    tables(8, 3);
    wr32(B::kUsedCount, 0);
    reset();
    // The second 5 and the second 2 find their buckets already filled, so they add no entry to the
    // used keys.
    for (uint32_t key : {5u, 2u, 5u, 7u, 2u}) file(node(0, key, 1));
    EXPECT_EQ(used(), (std::vector<uint32_t>{5, 2, 7}));
    // Values the reset has to replace, followed by a view other than the default, so the checks
    // below cannot pass on leftovers.
    wr32(C::kTaken, 9), wr8(B::kOpen, 0);
    reset(0x00654000);
    for (uint32_t key : {5u, 2u, 7u}) EXPECT_TRUE(bucket(key).empty()) << key;
    EXPECT_EQ(rd32(B::kUsedCount), 0u);
    EXPECT_EQ(rd32(B::kView), 0x00654000u);
    EXPECT_EQ(rd8(B::kOpen), 1u);
    EXPECT_EQ(rd32(C::kTaken), 0u);
    EXPECT_EQ(rd32(B::kAlphaHead), 0u);
}

// Retired nodes (a negative texture) and, refused, nodes with a key or a
// stage-0 texture outside the tables go to the free list; the last valid
// key and texture are filed.
TEST_F(DrawBuckets, RetiredAndOutOfRangeNodesGoToTheFreeList) {
    tables(6, 2);
    reset();
    // With six keys and two textures, key 5 and texture 1 are the last valid ones, key 6 and
    // texture 2 the first refused. 0xFFFFFFFF is -1 when read as signed, which an upper bound
    // alone would let through.
    const uint32_t retired = node(-1, 2, 1), last_key = node(1, 5, 1), key_n = node(0, 6, 1),
                   key_neg = node(0, 0xFFFFFFFF, 1), texture_t = node(2, 1, 1);
    testing::internal::CaptureStderr();
    for (uint32_t d : {retired, last_key, key_n, key_neg, texture_t}) file(d);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[WORLD] draw node with key 6 of 6"), std::string::npos) << log;
    // Each node is pushed on the front, so the list reads in reverse filing order.
    EXPECT_EQ(free_list(), (std::vector<uint32_t>{texture_t, key_neg, key_n, retired}));
    EXPECT_EQ(bucket(5), (std::vector<uint32_t>{last_key}));
    EXPECT_EQ(used(), (std::vector<uint32_t>{5}));
    // heads_ + 24 is where key 6 would have its head, the first of the four guard words.
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(heads_ + 24 + 4 * k), 0xAAAAAAAAu) << k;
}

class LitChunks : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        head_ = std::make_unique<FakeFn>(0x00022C80, 0);
        // Leaves a record with its first 0x24 bytes zero, apart from the words at 4 and 8, and
        // returns the address just past them.
        head_->body([](const FakeCall& c) {
            wr32(c.ecx, 0);
            wr32(c.ecx + 4, 0x001EE230);
            wr32(c.ecx + 8, 0x001EE258);
            for (uint32_t k = 0x0C; k < 0x24; k += 4) wr32(c.ecx + k, 0);
            g_eax = c.ecx + 36;
        });
    }
    // Built from the last light back, so the list runs in rising k; a node is a next pointer and a
    // light address. With n 0 the loop does not run and the result is 0, the empty list.
    uint32_t lights(uint32_t n) {
        uint32_t list = 0;
        for (uint32_t k = n; k-- > 0;) {
            const uint32_t node = heap(8);
            wr32(node, list);
            wr32(node + 4, 0x00620000 + 0x10 * k);
            list = node;
        }
        return list;
    }
    void take(uint32_t record, uint32_t list) {
        GuestCall(0x00047120).args({record, list}).pops(0).result(Result::None).run();
    }
    static uint32_t chunk(uint32_t i) { return C::kRecords + C::kBytes * i; }
    std::unique_ptr<FakeFn> head_;
};

TEST_F(LitChunks, FiveLightsGiveThreeAndAnEmptyListStillTakesARecord) {
    // Starting at 4 shows that the count of records taken is also the index of the next one.
    wr32(C::kTaken, 4);
    take(0x00633000, lights(5));
    EXPECT_EQ(rd32(chunk(4) + C::kCount), 3u);
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rd32(chunk(4) + C::kLights + 4 * k), 0x00620000 + 0x10 * k);
    EXPECT_EQ(rd32(chunk(4) + 0x18), 0u);
    EXPECT_EQ(rd32(chunk(4) + C::kRecord), 0x00633000u);
    EXPECT_EQ(head_->recorded()[0].ecx, chunk(4));
    take(0x00633100, 0);
    EXPECT_EQ(rd32(C::kTaken), 6u);
    EXPECT_EQ(rd32(chunk(5) + C::kCount), 0u);
    EXPECT_EQ(rd32(chunk(5) + C::kRecord), 0x00633100u);
}

// The array ends where the bucket globals begin: the 200th record is the
// last taken.
TEST_F(LitChunks, PastTwoHundredChunksNoneIsTaken) {
    const uint32_t used_array = 0x00645000;
    wr32(scene::WorldDrawBuckets::kUsedArray, used_array);
    // One short of the limit: the first take gets index 199 and the second is refused.
    wr32(C::kTaken, 199);
    take(0x00633000, lights(1));
    EXPECT_EQ(rd32(C::kTaken), 200u);
    EXPECT_EQ(rd32(chunk(199) + C::kRecord), 0x00633000u);
    testing::internal::CaptureStderr();
    take(0x00633100, lights(2));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[WORLD] more than 200 lit chunks in one pass"), std::string::npos) << log;
    EXPECT_EQ(rd32(C::kTaken), 200u);
    EXPECT_EQ(rd32(scene::WorldDrawBuckets::kUsedArray), used_array);
    // Just the first take reached the set-up call, so the refused one never began a record.
    EXPECT_EQ(head_->count(), 1u);
}

// The geometry draw's inner entry (entered only from the two scene-list
// entries, themselves unreached).
class DrawBucketsDeathTest : public WorldBench {};
TEST_F(DrawBucketsDeathTest, GeometryDrawInnerEntryIsUnreached) { expect_unreached({0x00047640}); }

}  // namespace

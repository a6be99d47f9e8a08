// The draw-tree walk on a planted three-node tree (a root and two children):
// view answers per node, items narrowed per subtree, geometry queued once a
// frame; the geometry set-up, the secondary insert and the load relocation.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using scene::BucketDrawNode;
using scene::DrawGeometryRecord;
using scene::DrawTreeNode;
using scene::SecondaryDrawList;
using scene::SecondaryDrawRecord;

namespace VAVODO_TEST_FILE {

// Area 1 rather than 0, so a walk that ignored its area argument and used the first table entry
// would miss the planted nodes and bits.
constexpr uint32_t kArea = 1;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Each tree node gets its own geometry record with one draw node, so an insert call tells which
// tree node it came from. The item list starts empty; tests fill it with plant_items().
class DrawTreeWalk : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        nodes = heap(3 * DrawTreeNode::kBytes + 80) + 80;  // node 0 is not the array's first byte of the heap block
        bits = heap(16);
        // Two parallel pointer tables indexed by area, so the words at +4 belong to area 1. Area 0
        // gets blocks of its own, which keeps an access through the wrong entry away from the
        // tested data.
        const uint32_t bases = heap(8), bit_tables = heap(8);
        wr32(bases, heap(4));  // area 0 elsewhere
        wr32(bases + 4, nodes);
        wr32(bit_tables, heap(4));
        wr32(bit_tables + 4, bits);
        wr32(scene::DrawTreeAreas::kNodeArrays, bases);
        wr32(scene::DrawTreeAreas::kQueuedBits, bit_tables);
        wr32(node(0) + DrawTreeNode::kChildren, node(1));
        wr32(node(0) + DrawTreeNode::kChildren + 4, node(2));
        wr32(node(0) + DrawTreeNode::kChildCount, 2);
        for (uint32_t i = 0; i < 3; i++) {
            records[i] = heap(DrawGeometryRecord::kNodes + BucketDrawNode::kBytes);
            wr32(records[i] + DrawGeometryRecord::kNodeCount, 1);
            wr32(node(i) + DrawTreeNode::kGeometry, records[i]);
        }
        view = heap(0x700);
        list = heap(8);
    }
    uint32_t node(uint32_t i) const { return nodes + DrawTreeNode::kBytes * i; }
    // n items, each on its own link, in the list's used chain.
    std::vector<uint32_t> plant_items(uint32_t n) {
        std::vector<uint32_t> items;
        // The list's first word is a head laid out like a link's next word, so the first item
        // needs no special case. Items keep planting order, item 0 at the head, and the last
        // link's next word stays zero to end the chain.
        uint32_t prev = list;
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t link = heap(8), item = heap(0x40);
            wr32(prev, link);
            wr32(link + 4, item);
            prev = link;
            items.push_back(item);
        }
        return items;
    }
    uint32_t walk(uint32_t flag) {
        // The callee pops the four stack words, 16 bytes. A flag of 0 walks the whole tree without
        // asking the view test.
        return GuestCall(0x000485D0).ecx(node(0)).args({kArea, view, list, flag}).pops(16).result(Result::Eax).run().eax;
    }
    uint32_t nodes = 0, bits = 0, view = 0, list = 0;
    uint32_t records[3] = {};
};

// The visibility answers per node; the fake checks the call site the
// versus mod recognises.
struct ViewAnswers {
    // The fake's body captures this, so the object must not be moved while the fake is installed.
    // at() throws for a node without a planted answer instead of quietly answering 0.
    explicit ViewAnswers(std::map<uint32_t, uint32_t> a) : answers(std::move(a)) {
        fake.body([this](const FakeCall& c) {
            EXPECT_EQ(c.ra, 0x000485FAu);
            EXPECT_EQ(c.arg(1), c.arg(0) + 0x10);
            wr32(c.arg(2), 0x1234);  // the clip value handed on to the set-up
            g_eax = answers.at(c.arg(0));
        });
    }
    std::map<uint32_t, uint32_t> answers;
    FakeFn fake{0x000F79C0, 12};
};

// Answer 0 drops a node with its subtree, 2 accepts the whole subtree without further tests, and 1
// accepts the node but tests each child. The children's answers contradict the root's in the first
// two cases, so a needless test of them would show as extra geometry in the first and missing
// geometry in the second.
TEST_F(DrawTreeWalk, NodesByViewAnswer) {
    struct Case {
        const char* name;
        uint32_t root, child1, child2;
        uint32_t eax;                      // 0 or kNone (what the last callee left)
        std::vector<uint32_t> tested;      // nodes the view test saw
        std::vector<uint32_t> queued;      // records set up
    } cases[] = {
        {"outside", 0, 1, 1, 0, {0}, {}},
        {"wholly inside", 2, 0, 0, kNone, {0}, {0, 1, 2}},
        {"partly inside", 1, 0, 2, kNone, {0, 1, 2}, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The walk sets a bit for every node it queues; left over from the second case, they would
        // make the third find its geometry already queued.
        wr8(bits, 0);
        ViewAnswers view_test({{node(0), c.root}, {node(1), c.child1}, {node(2), c.child2}});
        FakeFn insert(0x00047170, 0), take(0x00047120, 0);
        insert.args(1);
        plant_items(0);
        const uint32_t eax = walk(1);
        if (c.eax == 0) {
            EXPECT_EQ(eax, 0u);
        }
        std::vector<uint32_t> tested, queued;
        for (const FakeCall& call : view_test.fake.calls) {
            tested.push_back((call.arg(0) - nodes) / DrawTreeNode::kBytes);
            EXPECT_EQ(call.ecx, view + 0x18);
        }
        for (const FakeCall& call : insert.calls)
            for (uint32_t i = 0; i < 3; i++)
                if (call.arg(0) == DrawGeometryRecord::node(records[i], 0)) queued.push_back(i);
        EXPECT_EQ(tested, c.tested);
        EXPECT_EQ(queued, c.queued);
        uint8_t expected_bits = 0;
        // Bit i stands for node i: in the third case nodes 0 and 2 give 1 | 4 = 5.
        for (uint32_t i : c.queued) expected_bits |= static_cast<uint8_t>(1u << i);
        EXPECT_EQ(rd8(bits), expected_bits);
        EXPECT_EQ(take.count(), 0u);
    }
}

// A set bit skips the node's own geometry but not its children: the bits go from 1 to 1 | 2 | 4 =
// 7 with two inserts.
TEST_F(DrawTreeWalk, GeometryQueuedOncePerFrame) {
    wr8(bits, 1);  // the root's geometry is already queued
    FakeFn view_test(0x000F79C0, 12), insert(0x00047170, 0);
    insert.args(1);
    walk(0);
    EXPECT_EQ(view_test.count(), 0u);  // flag clear: nothing tested
    ASSERT_EQ(insert.count(), 2u);
    EXPECT_EQ(insert.calls[0].arg(0), DrawGeometryRecord::node(records[1], 0));
    EXPECT_EQ(insert.calls[1].arg(0), DrawGeometryRecord::node(records[2], 0));
    EXPECT_EQ(rd8(bits), 7);
}

// No item misses a node, so nothing is unlinked and each node's set-up gets the same unchanged
// head. Four items tested at three nodes make 12 touch calls.
TEST_F(DrawTreeWalk, ItemsTouchingEveryNodeGiveOneEntryPerNode) {
    plant_items(4);
    const uint32_t head = rd32(list);
    FakeFn touch(0x000DD740, 8), take(0x00047120, 0), insert(0x00047170, 0);
    touch.returns_eax(1);
    take.args(2);
    FakeFn unlink(0x00022A70, 4), relink(0x00022A50, 4);
    walk(0);
    ASSERT_EQ(take.count(), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(take.calls[i].arg(0), records[i]);
        EXPECT_EQ(take.calls[i].arg(1), head);
    }
    EXPECT_EQ(touch.count(), 12u);
    EXPECT_EQ(unlink.count(), 0u);
    EXPECT_EQ(relink.count(), 0u);
}

TEST_F(DrawTreeWalk, ItemsNotTouchingAreTakenOutAndPutBackInTakenOrder) {
    const std::vector<uint32_t> items = plant_items(3);
    FakeFn touch(0x000DD740, 8), take(0x00047120, 0), insert(0x00047170, 0);
    take.args(2);
    touch.body([&](const FakeCall& c) {  // the middle item touches only the root
        // The touch test receives the address 0x30 bytes into an item. Both children refuse item 1
        // as well, so their lists run empty and the root's take call stays the only one.
        vavodo_set_al(c.ecx == items[1] + 0x30 && c.arg(0) == node(0) ? 1 : 0);
    });
    // The real list routines: taken-out items leave the used chain.
    const uint32_t free_link = heap(8), spare = heap(8);
    wr32(list + 4, free_link);
    wr32(free_link, spare);
    walk(0);
    // Root: items 0 and 2 taken out, item 1 passed to the children alone,
    // whose set-up sees it as the used head; then put back at the head.
    ASSERT_EQ(take.count(), 1u);
    EXPECT_EQ(take.calls[0].arg(0), records[0]);
    std::vector<uint32_t> after;
    for (uint32_t link = rd32(list); link != 0; link = rd32(link)) after.push_back(rd32(link + 4));
    // Each item goes back at the head: item 0 in front of 1, then item 2 in front of both. A walk
    // therefore does not preserve the order of the used chain.
    EXPECT_EQ(after, (std::vector<uint32_t>{items[2], items[0], items[1]}));
}

// Every item misses the node, so each one has to be remembered for putting back, and the walk does
// that for at most 32. The 33rd is not even tested: it stays in the list and a message is logged.
TEST_F(DrawTreeWalk, ThirtyThreeItemsAtOneNode) {
    wr32(node(0) + DrawTreeNode::kChildCount, 0);
    const std::vector<uint32_t> items = plant_items(33);
    FakeFn touch(0x000DD740, 8), insert(0x00047170, 0), take(0x00047120, 0);
    FakeFn unlink(0x00022A70, 4), relink(0x00022A50, 4);  // the list itself stays as planted
    touch.returns_eax(0);
    testing::internal::CaptureStderr();
    walk(0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[DRAWTREE] more than 32 items at a node"), std::string::npos);
    EXPECT_EQ(touch.count(), 32u);
    ASSERT_EQ(relink.count(), 32u);
    for (uint32_t k = 0; k < 32; k++) {
        EXPECT_EQ(unlink.calls[k].arg(0), items[k]);
        EXPECT_EQ(relink.calls[k].arg(0), items[k]);
        EXPECT_EQ(relink.calls[k].ecx, list);
    }
}

// Calls the geometry set-up without the walk in front. open_secondary() has to run again for each
// case, because the used count and the bucket heads carry over from one call to the next.
class GeometrySetUp : public GuestCodeTest {
protected:
    // A record of two draw nodes, one water surface and `secondaries`
    // secondary records.
    uint32_t record(uint32_t secondaries, uint32_t bucket) {
        const uint32_t r = heap(DrawGeometryRecord::kNodes + 2 * BucketDrawNode::kBytes);
        wr32(r + DrawGeometryRecord::kNodeCount, 2);
        // A junk next pointer, so that the insert fake can tell whether the set-up cleared it
        // before queueing the node.
        for (uint32_t k = 0; k < 2; k++) wr32(DrawGeometryRecord::node(r, k) + BucketDrawNode::kNext, 0xBAD0BAD0);
        wr32(r + DrawGeometryRecord::kWaterCount, 1);
        wr32(r + DrawGeometryRecord::kWater, heap(116));
        wr32(r + DrawGeometryRecord::kSecondaryCount, secondaries);
        const uint32_t s = heap(SecondaryDrawRecord::kBytes * (secondaries + 1));
        wr32(r + DrawGeometryRecord::kSecondary, s);
        // The word at +8 is the record's bucket index. The word at +0, left zero here, becomes its
        // link to the next record in the bucket.
        for (uint32_t k = 0; k < secondaries; k++) wr32(s + SecondaryDrawRecord::kBytes * k + 8, bucket);
        return r;
    }
    void open_secondary(uint8_t enable) {
        wr8(SecondaryDrawList::kEnable, enable);
        // Eight words keep bucket indices -1 to 6 inside the block. Index -1 is the front word,
        // since heads + 4 * 0xFFFFFFFF wraps to heads - 4.
        const uint32_t heads = heap(4 * 8) + 4;  // one word in front, as the set-up allocates
        wr32(SecondaryDrawList::kHeads, heads);
        wr32(SecondaryDrawList::kUsedArray, heap(4 * 8));
        wr32(SecondaryDrawList::kUsedCount, 0);
    }
    uint32_t set_up(uint32_t r, uint32_t list) {
        return GuestCall(0x00048430).ecx(r).args({0x11, 0x22, 0, 0x33, list}).pops(20).result(Result::Eax).run().eax;
    }
};

// The enable byte governs the secondary records alone: the item entry, both draw nodes and the
// water are expected in all three cases.
TEST_F(GeometrySetUp, QueuesNodesWaterAndSecondaries) {
    struct Case {
        const char* name;
        uint8_t enable;
        uint32_t bucket;
    } cases[] = {{"enabled", 1, 3}, {"disabled", 0, 3}, {"bucket -1", 1, kNone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_secondary(c.enable);
        const uint32_t r = record(2, c.bucket), list = heap(8), link = heap(8);
        wr32(list, link);
        FakeFn take(0x00047120, 0), insert(0x00047170, 0), water(0x0004A420, 0);
        take.args(2);
        insert.args(1).body([](const FakeCall& call) { EXPECT_EQ(rd32(call.arg(0) + BucketDrawNode::kNext), 0u); });
        water.args(1);
        // This is not simply the number of draw nodes: the empty-list test below has two of them
        // as well, but no secondaries, and expects 0.
        EXPECT_EQ(set_up(r, list), 2u);
        ASSERT_EQ(take.count(), 1u);
        EXPECT_EQ(take.calls[0].arg(0), r);
        EXPECT_EQ(take.calls[0].arg(1), link);
        ASSERT_EQ(insert.count(), 2u);
        EXPECT_EQ(insert.calls[1].arg(0), DrawGeometryRecord::node(r, 1));
        ASSERT_EQ(water.count(), 1u);
        EXPECT_EQ(water.calls[0].arg(0), rd32(r + DrawGeometryRecord::kWater));
        const uint32_t s = rd32(r + DrawGeometryRecord::kSecondary);
        const uint32_t head = rd32(SecondaryDrawList::kHeads) + 4 * c.bucket;
        if (c.enable == 0) {
            EXPECT_EQ(rd32(head), 0u);
            EXPECT_EQ(rd32(SecondaryDrawList::kUsedCount), 0u);
            continue;
        }
        // Pushed at the head: the last inserted first; the bucket listed once.
        EXPECT_EQ(rd32(head), s + SecondaryDrawRecord::kBytes);
        EXPECT_EQ(rd32(s + SecondaryDrawRecord::kBytes), s);
        EXPECT_EQ(rd32(s), 0u);
        EXPECT_EQ(rd32(SecondaryDrawList::kUsedCount), 1u);
        EXPECT_EQ(rd32(rd32(SecondaryDrawList::kUsedArray)), c.bucket);
    }
}

TEST_F(GeometrySetUp, EmptyItemListTakesNoEntry) {
    open_secondary(1);
    const uint32_t r = record(0, 0), list = heap(8);
    FakeFn take(0x00047120, 0), insert(0x00047170, 0), water(0x0004A420, 0);
    EXPECT_EQ(set_up(r, list), 0u);
    EXPECT_EQ(take.count(), 0u);
}

TEST_F(GeometrySetUp, RelocationTalliesAndRegisters) {
    // Unrelocated pointers are offsets from the load base. Planting target - kBase and adding
    // kBase gives the target back modulo 2^32, wherever the heap lies.
    constexpr uint32_t kBase = 0x00100000;
    wr32(0x00408BE0, 0x5150);
    const uint32_t child = heap(DrawTreeNode::kBytes), root = heap(DrawTreeNode::kBytes);
    const uint32_t r = heap(DrawGeometryRecord::kNodes + 2 * BucketDrawNode::kBytes);
    wr32(r + DrawGeometryRecord::kNodeCount, 2);
    wr16(DrawGeometryRecord::node(r, 0) + BucketDrawNode::kTallied, 7);
    // The largest 16-bit value shows that the field is widened without sign: 7 + 0xFFFF is 65542,
    // where a signed read would give 6.
    wr16(DrawGeometryRecord::node(r, 1) + BucketDrawNode::kTallied, 0xFFFF);
    wr32(DrawGeometryRecord::node(r, 0) + BucketDrawNode::kIndexCount, 5);
    wr32(DrawGeometryRecord::node(r, 1) + BucketDrawNode::kIndexCount, 2);
    const uint32_t water = heap(2 * 116);
    wr32(r + DrawGeometryRecord::kWaterCount, 2);
    wr32(r + DrawGeometryRecord::kWater, water - kBase);
    wr32(r + DrawGeometryRecord::kSecondaryCount, 1);
    wr32(r + DrawGeometryRecord::kSecondary, 0x40);
    wr32(root + DrawTreeNode::kChildCount, 1);
    wr32(root + DrawTreeNode::kChildren, child - kBase);
    wr32(root + DrawTreeNode::kRelocated, 0x10);
    wr32(child + DrawTreeNode::kGeometry, r - kBase);
    FakeFn registration(0x000DFE60, 0);
    registration.args(2);
    GuestCall(0x00048560).ecx(root).args({0x77, kBase}).pops(8).result(Result::None).run();
    EXPECT_EQ(rd32(root + DrawTreeNode::kChildren), child);
    EXPECT_EQ(rd32(root + DrawTreeNode::kRelocated), kBase + 0x10);
    // A zero field means there is nothing to point at and must stay zero; adding the base would
    // turn it into a pointer to kBase.
    EXPECT_EQ(rd32(root + DrawTreeNode::kGeometry), 0u);
    EXPECT_EQ(rd32(child + DrawTreeNode::kGeometry), r);
    EXPECT_EQ(rd32(child + DrawTreeNode::kRelocated), 0u);
    EXPECT_EQ(rd32(r + DrawGeometryRecord::kTalliedNodes), 2u);
    EXPECT_EQ(rd32(r + DrawGeometryRecord::kTalliedTotal), 7u + 0xFFFF);
    // Each node adds its index count less 2: 5 indices give 3 and 2 give 0.
    EXPECT_EQ(rd32(r + DrawGeometryRecord::kTriangleTotal), 3u);
    EXPECT_EQ(rd32(r + DrawGeometryRecord::kWater), water);
    EXPECT_EQ(rd32(r + DrawGeometryRecord::kSecondary), kBase + 0x40);
    ASSERT_EQ(registration.count(), 2u);
    EXPECT_EQ(registration.calls[1].arg(0), 0x5150u);
    // Surfaces are 116 bytes apart, and what gets registered is the address 0x30 bytes into each.
    // The first argument is the word planted at 0x00408BE0.
    EXPECT_EQ(registration.calls[1].arg(1), water + 116 + 0x30);

    registration.returns_eax(0x600D);
    EXPECT_EQ(GuestCall(0x00049230).ecx(water).pops(0).result(Result::Eax).run().eax, 0x600Du);
    EXPECT_EQ(registration.calls.back().arg(1), water + 0x30);
}

// This address lies 0xAE bytes past the entry that DrawTreeWalk::walk() calls.
TEST_F(GeometrySetUp, EntriesInsideTheWalk) { expect_unreached({0x0004867E}); }

}  // namespace

// Objects on the collision tree: the list-node pool, a node's object list,
// the placement walk and its counters, the re-placement and the object
// update; the objects' box test and bounds scripted.
#include <gtest/gtest.h>

#include <set>

#include "guest/world/world_records.h"
#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using P = ObjectListNodePool;
using N = ObjectListNode;
using NO = NodeObjects;
using R = WorldRecord;

// The pool, the lists, the placement and the update run for real; only the objects' answers are
// scripted. `objects_->accepts` names the nodes whose box test succeeds, and `objects_->boxes`
// logs the nodes asked, in order, so a test can follow the path of a placement.
class ObjectPlacement : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        objects_ = std::make_unique<WorldObjects>([this](uint32_t n) { return heap(n); });
        reset();
        world_ = heap(World::kHeaderBytes);
        publish(world_);
    }
    void reset() { GuestCall(0x00045B90).pops(0).result(Result::None).run(); }
    uint32_t object(uint32_t type) { return objects_->object(type); }
    // A child of 0 is stored like any other and counted, which leaves an empty slot inside the
    // count.
    uint32_t node(const std::vector<uint32_t>& children = {}) {
        const uint32_t n = heap(CollisionNode::kBytes);
        for (size_t k = 0; k < children.size(); k++) wr32(n + 0x20 + 4 * static_cast<uint32_t>(k), children[k]);
        wr32(n + CollisionNode::kChildCount, static_cast<uint32_t>(children.size()));
        return n;
    }
    uint32_t append(uint32_t n, uint32_t o) {
        return GuestCall(0x000462E0).ecx(n).args({o}).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t remove(uint32_t n, uint32_t o) {
        return GuestCall(0x00046320).ecx(n).args({o}).pops(4).result(Result::Eax).run().eax;
    }
    // The list is followed forwards while each back link is checked against the node just left,
    // and the last pointer against the final node. Every call therefore checks the links in both
    // directions; an empty list must have a last pointer of 0.
    std::vector<uint32_t> listed(uint32_t n) {
        std::vector<uint32_t> objects;
        uint32_t previous = 0;
        for (uint32_t l = rd32(n + NO::kFirst); l; previous = l, l = rd32(l + N::kNext)) {
            EXPECT_EQ(rd32(l + N::kPrevious), previous);
            objects.push_back(rd32(l + N::kObject));
        }
        EXPECT_EQ(rd32(n + NO::kLast), previous);
        return objects;
    }
    // Record i of the pool holding object o.
    uint32_t record(uint32_t i, uint32_t o) {
        // Both directions are linked: the record names its object, and the object's handle carries
        // the index in its low 16 bits, so record 9 gives 0x00070009.
        const uint32_t r = WorldRecordPool::record(i);
        wr32(r + R::kObject, o);
        wr32(o + game_object::kWorldRecord, 0x00070000 | i);
        return r;
    }
    void place(uint32_t r, uint32_t from) { GuestCall(0x00042710).ecx(r).args({from}).pops(4).result(Result::None).run(); }
    // `flag` is the guest address of a byte that the update sets to 1, not a value.
    uint32_t update(uint32_t o, uint32_t flag) {
        return GuestCall(0x00042F40).args({o, flag, 0}).pops(0).result(Result::Eax).run().eax;
    }
    std::unique_ptr<WorldObjects> objects_;
    uint32_t world_ = 0;
};

TEST_F(ObjectPlacement, PoolHandsOutNodesInOrderAndTakesThemBack) {
    EXPECT_EQ(rd32(P::kFree), P::kNodes);
    // The pool holds 2000 nodes of 12 bytes, so index 1999 is the last one and ends the free
    // chain.
    EXPECT_EQ(rd32(P::kNodes + 12 * 1999 + N::kNext), 0u);
    EXPECT_EQ(rd32(P::kNodes + 12 * 1999 + N::kPrevious), P::kNodes + 12 * 1998);
    const uint32_t a = GuestCall(0x000426B0).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(a, P::kNodes);
    // A node handed out is cut from the chain on both sides: its next link is zeroed, and so is
    // the previous link of the new head.
    EXPECT_EQ(rd32(a + N::kNext), 0u);
    EXPECT_EQ(rd32(P::kFree), P::kNodes + 12);
    EXPECT_EQ(rd32(P::kNodes + 12 + N::kPrevious), 0u);
    EXPECT_EQ(rd32(P::kInUse), 1u);
    // A nonzero first word is planted so that the zero read after the return proves it was
    // cleared.
    wr32(a, 0x1234);
    GuestCall(0x000426E0).args({a}).pops(0).result(Result::None).run();
    // A returned node goes to the front of the free chain and would be the next one handed out.
    EXPECT_EQ(rd32(P::kFree), a);
    EXPECT_EQ(rd32(a + N::kNext), P::kNodes + 12);
    EXPECT_EQ(rd32(a), 0u);
    EXPECT_EQ(rd32(P::kInUse), 0u);
    // The second reset body is the same.
    GuestCall(0x000426B0).pops(0).result(Result::Eax).run();
    // One node was taken just before, so the reset has something to undo: the head moves back from
    // the second node to the first and the use count from 1 to 0.
    GuestCall(0x00042650).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(P::kFree), P::kNodes);
    EXPECT_EQ(rd32(P::kInUse), 0u);
}

TEST_F(ObjectPlacement, ListAppendsAtTheEndAndRemovesAnywhere) {
    const uint32_t n = node(), a = object(1), b = object(2), c = object(3);
    append(n, a), append(n, b), append(n, c);
    EXPECT_EQ(listed(n), (std::vector<uint32_t>{a, b, c}));
    EXPECT_EQ(rd32(n + NO::kCount), 3u);
    // `b` has neighbours on both sides, `c` is the tail and `a` ends up as the sole entry, so the
    // removals cover each way of relinking.
    EXPECT_NE(remove(n, b), 0u);
    EXPECT_EQ(listed(n), (std::vector<uint32_t>{a, c}));
    EXPECT_NE(remove(n, c), 0u);
    EXPECT_EQ(listed(n), (std::vector<uint32_t>{a}));
    EXPECT_EQ(remove(n, b), 0u);  // absent: the count still drops
    EXPECT_EQ(rd32(n + NO::kCount), 0u);
    EXPECT_NE(remove(n, a), 0u);
    EXPECT_EQ(rd32(n + NO::kFirst), 0u);
    EXPECT_EQ(rd32(n + NO::kLast), 0u);
    // Three nodes were taken and three given back, so the removal of the absent object returned
    // none.
    EXPECT_EQ(rd32(P::kInUse), 0u);
}

TEST_F(ObjectPlacement, PlacementGoesIntoTheFirstAcceptingChildAndCounts) {
    const uint32_t deep = node(), c0 = node({deep}), c1 = node(), root = node({c1, c0});
    // Types 1, 3 and 23 count as common, the other five as other. 0x10000001 lands in other
    // although its low bits equal type 1, so the whole word is compared.
    for (uint32_t type : {1u, 3u, 23u, 0u, 4u, 22u, 24u, 0x10000001u}) {
        const uint32_t o = object(type), r = record(5, o);
        objects_->accepts = {c0, c1, deep};
        objects_->boxes.clear();
        place(r, root);
        EXPECT_EQ(objects_->boxes, (std::vector<uint32_t>{c1})) << type;  // c1 first in slot order; childless, it keeps it
        EXPECT_EQ(rd32(r + R::kNode), c1);
        EXPECT_EQ(listed(c1).back(), o);
    }
    EXPECT_EQ(rd32(root + NO::kCommon), 3u);
    EXPECT_EQ(rd32(root + NO::kOther), 5u);
    // Only c0 objects_->accepts: down to `deep`, counted in root and c0.
    const uint32_t o = object(2), r = record(6, o);
    // c1 refuses, so the walk goes on to the next slot. The counters rise in the nodes passed
    // through: c0 goes from 0 to 1 and the root from 3 to 4, type 2 being common too.
    objects_->accepts = {c0, deep};
    place(r, root);
    EXPECT_EQ(rd32(r + R::kNode), deep);
    EXPECT_EQ(rd32(c0 + NO::kCommon), 1u);
    EXPECT_EQ(rd32(root + NO::kCommon), 4u);
    EXPECT_EQ(listed(deep), (std::vector<uint32_t>{o}));
}

TEST_F(ObjectPlacement, ExhaustedNodePoolLeavesTheObjectUnhung) {
    const uint32_t n = node();
    // A zero free head is how an exhausted pool looks.
    wr32(P::kFree, 0);
    const uint32_t o = object(1), r = record(2, o);
    // A stale value is planted so that the zero below proves the placement clears the record's
    // node when it cannot hang the object.
    wr32(r + R::kNode, 0x5555);
    testing::internal::CaptureStderr();
    place(r, n);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd32(r + R::kNode), 0u);
    EXPECT_EQ(rd32(n + NO::kCount), 0u);
    EXPECT_EQ(rd32(n + NO::kFirst), 0u);
    EXPECT_NE(log.find("[WORLD] object list nodes exhausted"), std::string::npos) << log;
}

// An empty child slot inside the count (the file allows it) is passed over.
TEST_F(ObjectPlacement, EmptyChildSlotIsPassedOver) {
    const uint32_t c = node(), root = node({0, c});
    const uint32_t o = object(1), r = record(3, o);
    objects_->accepts = {c};
    testing::internal::CaptureStderr();
    place(r, root);
    const std::string log = testing::internal::GetCapturedStderr();
    // Only `c` was asked: no box test is made for the empty slot.
    EXPECT_EQ(objects_->boxes, (std::vector<uint32_t>{c}));
    EXPECT_EQ(rd32(r + R::kNode), c);
    EXPECT_NE(log.find("empty child slot 0 passed over"), std::string::npos) << log;
}

class ObjectUpdate : public ObjectPlacement {
protected:
    void SetUp() override {
        ObjectPlacement::SetUp();
        // The object starts in the middle of a chain of three, so a placement from its own node
        // can be told from one that starts at the root.
        inner_ = node(), old_ = node({inner_}), root_ = node({old_});
        wr32(world_ + World::kTree, root_);
        o_ = object(1), r_ = record(9, o_);
        // The record's box equals the object's bounds, so by default nothing has moved. The
        // record's position is set to -1 instead, which makes any copy of the object's position
        // (5, 6, 7, 8) visible.
        for (uint32_t k = 0; k < 4; k++) {
            wrf(o_ + game_object::kPosition + 4 * k, 5.0f + k);
            wrf(o_ + 0x200 + WorldObject::kBoundsMin + 4 * k, 1.0f + k);
            wrf(o_ + 0x200 + WorldObject::kBoundsMax + 4 * k, 2.0f + k);
            wrf(r_ + R::kBoxMin + 4 * k, 1.0f + k);
            wrf(r_ + R::kBoxMax + 4 * k, 2.0f + k);
            wrf(r_ + R::kPosition + 4 * k, -1.0f);
        }
        // The object is hung by hand rather than by place(), so no box test is logged before the
        // test begins.
        append(old_, o_);
        wr32(r_ + R::kNode, old_);
        flag_ = heap(4);
    }
    uint32_t inner_ = 0, old_ = 0, root_ = 0, o_ = 0, r_ = 0, flag_ = 0;
};

TEST_F(ObjectUpdate, UnchangedBoxDoesNoTreeWork) {
    // The two zeros differ in their sign bit but are equal as floats; a comparison of the raw
    // words would see a move here.
    wrf(r_ + R::kBoxMin, -0.0f);  // compared as floats
    wrf(o_ + 0x200 + WorldObject::kBoundsMin, 0.0f);
    EXPECT_EQ(update(o_, flag_), 0x00070009u);
    // The flag is set even when the object has not moved.
    EXPECT_EQ(rd8(flag_), 1u);
    EXPECT_TRUE(objects_->boxes.empty());
    EXPECT_EQ(rdf(r_ + R::kPosition), -1.0f);
    EXPECT_EQ(objects_->bounds.calls.size(), 2u);
}

// Each of the six compared floats alone makes it a move.
TEST_F(ObjectUpdate, MovedObjectStillInItsNodeIsPlacedFromIt) {
    // These are the x, y and z of the record's two box corners; the fourth components, at 0x1C and
    // 0x2C, are not in the list.
    for (uint32_t field : {0x10u, 0x20u, 0x14u, 0x24u, 0x18u, 0x28u}) {
        wrf(r_ + field, rdf(r_ + field) + 0.5f);
        objects_->accepts = {old_, inner_};
        objects_->boxes.clear();
        update(o_, flag_);
        // Its current node is asked first and then that node's child; the root is not involved.
        EXPECT_EQ(objects_->boxes, (std::vector<uint32_t>{old_, inner_})) << field;
        EXPECT_EQ(rd32(r_ + R::kNode), inner_) << field;
        // The fourth component is copied as well: 5 + 3 = 8.
        EXPECT_EQ(rdf(r_ + R::kPosition + 12), 8.0f);
        // The update copies the object's bounds back into the record, which undoes the 0.5 added
        // above, so the next field starts from an unchanged box. Field 0x24, for example, is
        // compared with the object's 0x200 + 0x104.
        EXPECT_EQ(rdf(r_ + field), rdf(o_ + 0x200 + 0xF0 + field - 0x10)) << field;
        // Back into the old node for the next case.
        remove(inner_, o_);
        append(old_, o_);
        wr32(r_ + R::kNode, old_);
    }
    // Not accepted by its node any more: from the root.
    wrf(r_ + R::kBoxMin, 99.0f);
    objects_->accepts = {};
    objects_->boxes.clear();
    update(o_, flag_);
    // old_ is asked twice, first as the current node and then as the root's child. It refuses both
    // times, so the root keeps the object.
    EXPECT_EQ(objects_->boxes, (std::vector<uint32_t>{old_, old_}));
    EXPECT_EQ(rd32(r_ + R::kNode), root_);
}

TEST_F(ObjectUpdate, HandleWithoutARecordTouchesNoRecord) {
    record(999, o_);  // the last record: its zero box differs, so the object is placed
    // 999 is the last valid index and 1000 the first beyond the pool. For the two outside it the
    // update still returns the handle and sets the flag, but asks no node.
    for (uint32_t index : {999u, 1000u, 0xFFFFu}) {
        // The high half differs from what record() wrote, yet index 999 still finds its record:
        // the lookup goes by the low 16 bits.
        wr32(o_ + game_object::kWorldRecord, 0xFFFF0000u | index);
        wr8(flag_, 0);
        objects_->boxes.clear();
        EXPECT_EQ(update(o_, flag_), 0xFFFF0000u | index);
        EXPECT_EQ(rd8(flag_), 1u);
        EXPECT_EQ(objects_->boxes.empty(), index != 999u) << index;
    }
}

}  // namespace

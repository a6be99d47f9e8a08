// The world queries and the volume walk over faked walks of the collision
// tree and object lists: the resets, the routes by query mode, the
// found-list reset's arguments above the section number, the bracket's
// order, state word, return addresses and exception record, the object-list
// passes' tests, and the volume draws by kind.
#include <gtest/gtest.h>

#include <memory>

#include "guest/targeting/collision_query.h"
#include "guest/targeting/sweep_record.h"
#include "guest/world/world_records.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using Q = world::CollisionQuery;
using world::WorldObject;

namespace VAVODO_TEST_FILE {
using namespace collision_query;

// Both fixtures' tests plant 5 here. With the found-list reset faked the 5 stays, as
// AreaQueriesAreCounted checks; RealMarkers leaves that reset real and expects 0.
constexpr uint32_t kFoundCount = 0x003C3DA8;

// Puts a fake behind the calls the queries make, so a test sees only the query's own work: what it
// resets, whom it calls, in what order and with which words. A test sets mode_ and head_, calls
// run(), then reads the fakes' call logs, states_ and the guest memory at query_.
class WorldQueries : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        f_ = std::make_unique<Fakes>();
        block_ = heap(0x80);
        query_ = heap(0x80);
        // A non-zero filler, so a field expected to be 0 after a query must have been written by
        // it.
        for (uint32_t a = 0; a < 0x80; a += 4) wr32(query_ + a, 0x33333333);
        // The mode and list-head fakes read their members at call time, so a test may change mode_
        // or head_ between runs. The block fake is given its value once, so block_ has to be
        // allocated before this point.
        f_->mode_fn_.body([this](const FakeCall&) { g_eax = mode_; });
        f_->block_fn_.returns_eax(block_);
        f_->head_fn_.body([this](const FakeCall&) { g_eax = head_; });
        // fs:[0] points at the newest exception record and the state word lies 8 bytes into it.
        // Each of these fakes logs that word as it is called, so states_ holds one entry per call
        // in call order. The mode, block and list-head getters are not logged.
        for (FakeFn* f : {&f_->open_, &f_->mark_, &f_->close_, &f_->area_tree_, &f_->target_tree_, &f_->list_walk_,
                          &f_->found_reset_, &f_->found_, &f_->walk_a_, &f_->walk_b_, &f_->walk_c_})
            f->body([this](const FakeCall&) { states_.push_back(rd32(rd32(g_fs_base) + 8)); });
        // These fakes pop nothing, so their pop size does not tell how many stack words to keep;
        // the count is given here. The found-list reset keeps three, one more than its own two
        // arguments, to show what lies above them.
        f_->mark_.args(1);
        for (FakeFn* f : {&f_->walk_a_, &f_->walk_b_, &f_->walk_c_}) f->args(1);
        f_->found_reset_.args(3);
        wr32(kFoundCount, 5);
    }
    void run(uint32_t address) {
        GuestCall(address).args({query_}).pops(0).result(Result::None).run();
    }
    // The tests that loop over queries read calls[0] and states_[0], so both logs must be emptied
    // before each run. The volume tree's fake is not in this list; VolumeWalk clears it itself.
    void clear_calls() {
        for (FakeFn* f : {&f_->open_, &f_->mark_, &f_->close_, &f_->area_tree_, &f_->target_tree_, &f_->list_walk_,
                          &f_->found_reset_, &f_->found_, &f_->walk_a_, &f_->walk_b_, &f_->walk_c_, &f_->mode_fn_,
                          &f_->block_fn_, &f_->head_fn_})
            f->calls.clear();
        states_.clear();
    }
    // Merges the separate call logs into one sequence of fake addresses. A fake left out of this
    // list, as the volume tree's is, does not show in the order.
    std::vector<uint32_t> order() const {
        return call_order({&f_->open_, &f_->mark_, &f_->close_, &f_->area_tree_, &f_->target_tree_, &f_->list_walk_,
                           &f_->found_reset_, &f_->found_, &f_->walk_a_, &f_->walk_b_, &f_->walk_c_, &f_->mode_fn_,
                           &f_->block_fn_, &f_->head_fn_});
    }
    // A node list of objects with a fake vtable each.
    uint32_t object(uint32_t flags, uint32_t type, uint32_t group, uint32_t kind = 0) {
        // Each object gets a vtable of its own, so a test can plant slots through any one of them.
        // The order of creation is kept in objects_, which sets both the list order and the index
        // used to find an object's sweep record.
        const uint32_t o = heap(0x300), vt = heap(0x100);
        wr32(o, vt);
        wr32(o + game_object::kFlags, flags), wr32(o + game_object::kKindCode, type),
            wr32(o + WorldObject::kGroup, group);
        wr32(o + WorldObject::kShapeKind, kind);
        objects_.push_back(o);
        return o;
    }
    // Builds nodes of two words, the object and the next node. Going from the last object to the
    // first means the next node is already known, and the value returned is the head, the first
    // object made. With no objects it returns 0, the empty list.
    uint32_t list() {
        uint32_t next = 0;
        for (size_t i = objects_.size(); i-- > 0;) {
            const uint32_t n = heap(8);
            wr32(n, objects_[i]), wr32(n + 4, next);
            next = n;
        }
        return next;
    }

    // Made after the fixture clears the overrides.
    struct Fakes {
        // Each pair is a guest address and the bytes the callee pops: 8 for two stack words it
        // drops itself, 0 where the caller does the cleaning.
        FakeFn mode_fn_{0x00042AE0, 0}, block_fn_{0x00043B80, 0}, head_fn_{0x000D3BA0, 0};
        FakeFn open_{0x000E6080, 0}, mark_{0x000E60B0, 0}, close_{0x000E6AC0, 0};
        FakeFn area_tree_{0x000463A0, 8}, target_tree_{0x000464A0, 8}, list_walk_{0x00046270, 4};
        FakeFn found_reset_{0x00046010, 0}, found_{0x00046120, 4};
        FakeFn walk_a_{0x00046B80, 0}, walk_b_{0x00046CA0, 0}, walk_c_{0x00046D90, 0};
        FakeFn volume_tree_{0x00046570, 12};
    };
    std::unique_ptr<Fakes> f_;
    uint32_t mode_ = 0, block_ = 0, query_ = 0, head_ = 0;
    std::vector<uint32_t> states_, objects_;
};

// The count goes from 7 to 9 over two area queries, and the target query after them leaves it at
// 9.
TEST_F(WorldQueries, AreaQueriesAreCounted) {
    wr32(kAreaQueryCount, 7);
    run(0x00069920);
    run(0x00069920);
    EXPECT_EQ(rd32(kAreaQueryCount), 9u);
    EXPECT_EQ(rd32(kFoundCount), 5u);
    run(0x0006A160);
    EXPECT_EQ(rd32(kAreaQueryCount), 9u);
}

// Mode 0 walks the tree; 1 takes the object list for both; 2 the object
// list for the area query only. The resets hold, +0x70 for the target one.
TEST_F(WorldQueries, RoutesByQueryMode) {
    // A null walk marks the one case where none of the three walks may be called: the target query
    // in mode 1 runs its own object pass, which shows only as a call for the list head.
    const struct {
        uint32_t mode, address;
        const FakeFn* walk;
    } cases[] = {
        {0, 0x00069920, &f_->area_tree_},   {1, 0x00069920, &f_->list_walk_},   {2, 0x00069920, &f_->list_walk_},
        {0, 0x0006A160, &f_->target_tree_}, {1, 0x0006A160, nullptr},       {2, 0x0006A160, &f_->target_tree_},
    };
    for (const auto& c : cases) {
        mode_ = c.mode;
        // Bit 0 is set among other set bits, so the 0xF0F0F0F0 expected below proves that the
        // reset clears that bit alone and keeps the rest of the word.
        wr32(query_ + Q::kFlags, 0xF0F0F0F1);
        // Only the target query zeroes this field; after an area query the 0x77 must still be
        // there.
        wr32(query_ + kTargetResult, 0x77);
        for (FakeFn* f : {&f_->area_tree_, &f_->target_tree_, &f_->list_walk_}) f->calls.clear();
        f_->head_fn_.calls.clear();
        run(c.address);
        for (const FakeFn* f : {&f_->area_tree_, &f_->target_tree_, &f_->list_walk_})
            EXPECT_EQ(f->calls.size(), f == c.walk ? 1u : 0u) << c.mode << " " << c.address << " " << f->address();
        if (c.walk == &f_->area_tree_ || c.walk == &f_->target_tree_) {
            EXPECT_EQ(c.walk->calls[0].ecx, block_);
            EXPECT_EQ(c.walk->calls[0].arg(0), 1u);
            EXPECT_EQ(c.walk->calls[0].arg(1), query_);
        } else if (c.walk == &f_->list_walk_) {
            EXPECT_EQ(f_->list_walk_.calls[0].arg(0), query_);
        } else {
            EXPECT_EQ(f_->head_fn_.calls.size(), 1u);  // the pass: an empty list
        }
        EXPECT_EQ(rd32(query_ + Q::kFraction), Q::kNoFractionBits);
        EXPECT_EQ(rd32(query_ + Q::kTriangle), 0u);
        EXPECT_EQ(rd32(query_ + Q::kWord68), 0u);
        EXPECT_EQ(rd32(query_ + Q::kFlags), 0xF0F0F0F0u);
        EXPECT_EQ(rd32(query_ + kTargetResult), c.address == 0x0006A160 ? 0u : 0x77u);
    }
}

TEST_F(WorldQueries, FoundListQueries) {
    // The three queries share one shape and differ in the word handed to the reset, the last walk
    // called, and whether kFoundCleared is zeroed, which only the first does.
    const struct {
        uint32_t address, reset_word;
        const FakeFn* walk;
        bool clears;
    } cases[] = {{0x000699C0, 0, &f_->walk_a_, true}, {0x00069A30, 1, &f_->walk_b_, false}, {0x00069AA0, 2, &f_->walk_c_, false}};
    for (const auto& c : cases) {
        clear_calls();
        wr32(query_ + kFoundCleared, 0x55);
        run(c.address);
        EXPECT_EQ(rd32(query_ + kFoundCleared), c.clears ? 0u : 0x55u) << c.address;
        ASSERT_EQ(f_->found_reset_.calls.size(), 1u);
        EXPECT_EQ(f_->found_reset_.calls[0].arg(0), c.reset_word);
        EXPECT_EQ(f_->found_reset_.calls[0].arg(1), query_);
        // The reset takes two words. The third one read here is the section number pushed for the
        // mark call and still on the stack.
        EXPECT_EQ(f_->found_reset_.calls[0].arg(2), kMarkSection);  // the section number under them
        ASSERT_EQ(f_->found_.calls.size(), 1u);
        EXPECT_EQ(f_->found_.calls[0].ecx, block_);
        EXPECT_EQ(f_->found_.calls[0].arg(0), query_);
        // With esp = X on entry to the reset, its return leaves X + 4 and dropping three words
        // gives X + 16. Pushing the query and the return address for the next call brings it to X
        // + 8. Dropping the words at another moment would change this sum.
        EXPECT_EQ(f_->found_.calls[0].esp, f_->found_reset_.calls[0].esp + 8) << "the three words dropped together";
        ASSERT_EQ(c.walk->calls.size(), 1u);
        EXPECT_EQ(c.walk->calls[0].arg(0), query_);
        const std::vector<uint32_t> o = order();
        // Only the last five calls are compared here; the opening pair is checked in
        // BracketRoundEveryQuery.
        const std::vector<uint32_t> tail(o.end() - 5, o.end());
        EXPECT_EQ(tail, (std::vector<uint32_t>{0x00046010, 0x00043B80, 0x00046120, c.walk->address(), 0x000E6AC0}));
    }
}

// Two opening calls and one closing, the state word -1 round them and 0
// between, fs:[0] back, every return address inside the query and never
// the host-made calls' return address.
TEST_F(WorldQueries, BracketRoundEveryQuery) {
    for (uint32_t address : {0x00069920u, 0x0006A160u, 0x000699C0u, 0x00069A30u, 0x00069AA0u}) {
        clear_calls();
        // The head of the exception chain before the call; the query links its record in front of
        // it and must put this value back.
        const uint32_t head = rd32(g_fs_base);
        run(address);
        EXPECT_EQ(rd32(g_fs_base), head) << address;
        ASSERT_EQ(f_->open_.calls.size(), 1u);
        ASSERT_EQ(f_->mark_.calls.size(), 1u);
        ASSERT_EQ(f_->close_.calls.size(), 1u);
        EXPECT_EQ(f_->mark_.calls[0].arg(0), kMarkSection);
        const std::vector<uint32_t> o = order();
        EXPECT_EQ(o[0], 0x000E6080u) << address;
        EXPECT_EQ(o[1], 0x000E60B0u) << address;
        EXPECT_EQ(o.back(), 0x000E6AC0u) << address;
        // Four is the least a query can log: open, mark, one walk and close. The found-list
        // queries log six, with the reset, the found call and their walk in between.
        ASSERT_GE(states_.size(), 4u);
        EXPECT_EQ(states_[0], 0xFFFFFFFFu) << address;
        EXPECT_EQ(states_[1], 0xFFFFFFFFu) << address;
        // The loop skips the first two entries and the last, which belong to the open, mark and
        // close calls and must read -1.
        for (size_t i = 2; i + 1 < states_.size(); i++) EXPECT_EQ(states_[i], 0u) << address << " call " << i;
        EXPECT_EQ(states_.back(), 0xFFFFFFFFu) << address;
        for (const FakeFn* f : {&f_->open_, &f_->mark_, &f_->close_}) {
            const uint32_t ra = f->calls[0].ra;
            EXPECT_NE(ra, static_cast<uint32_t>(VAVODO_GCALL_RETURN)) << address;
            EXPECT_GT(ra, address) << address;
            EXPECT_LT(ra, address + 0x40) << address;
        }
        // The record: the previous head, the handler, then esi above it.
        const uint32_t record = f_->open_.calls[0].esp + 8;
        // On entry to the open call esp points at the return address, esp + 4 at the saved esi and
        // esp + 8 at the record, so the saved esi is the word just below the record.
        EXPECT_EQ(rd32(record), head) << address;
        EXPECT_EQ(rd32(record + 4), 0x00108138u) << address;
        EXPECT_EQ(rd32(record - 4), f_->open_.calls[0].esi) << address;  // the caller's esi saved
    }
}

// The real section markers and found-list reset under every query: the
// stack and registers come back as the calling form promises.
class RealMarkers : public GuestCodeTest {};

// Here the mark, close and found-list reset addresses have no fake, so their real code runs on the
// query's stack. Mode 0 sends the area and target queries to their tree walks, which are still
// faked.
TEST_F(RealMarkers, KeepTheStack) {
    const uint32_t block = heap(0x80), query = heap(0x80);
    FakeFn mode(0x00042AE0, 0), collision_block(0x00043B80, 0), open(0x000E6080, 0);
    FakeFn area(0x000463A0, 8), target(0x000464A0, 8), found(0x00046120, 4);
    FakeFn walk_a(0x00046B80, 0), walk_b(0x00046CA0, 0), walk_c(0x00046D90, 0);
    collision_block.returns_eax(block);
    mode.returns_eax(0);
    wr32(kFoundCount, 5);
    for (uint32_t address : {0x00069920u, 0x0006A160u, 0x000699C0u, 0x00069A30u, 0x00069AA0u}) {
        wr32(query + Q::kFlags, 1);
        GuestCall(address).args({query}).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(query + Q::kFlags) & Q::kHit, 0u) << address;
        EXPECT_EQ(rd32(query + Q::kFraction), Q::kNoFractionBits) << address;
    }
    EXPECT_EQ(rd32(kFoundCount), 0u);  // the found-list reset's
    // One area walk, one target walk and three found calls: each of the five queries got through
    // to its walk.
    EXPECT_EQ(area.calls.size() + target.calls.size() + found.calls.size(), 5u);
}

TEST_F(WorldQueries, ObjectListPassTestsEveryObject) {
    // The type mask has bits 5 and 8 set and the group mask 0x0C has bits 2 and 3. Groups 4 and 8
    // therefore share a bit with it, while group 3, bits 0 and 1, shares none.
    wr32(query_ + Q::kTypeMask, 1u << 5 | 1u << 8);
    wr32(query_ + Q::kGroupMask, 0x0C);
    // These two would pass the flag, type and group tests, so only the query's two exclusion
    // fields can keep them out.
    const uint32_t skip_a = object(0x5020, 5, 4), skip_b = object(0x5020, 5, 4);
    wr32(query_ + Q::kExcluded0, skip_a), wr32(query_ + Q::kExcluded1, skip_b);
    // Has every flag of 0x5020 and more besides: extra flags must not reject an object.
    const uint32_t first = object(0x7FFF, 5, 4);
    object(0x5000, 5, 4);           // a flag missing
    object(0x5020, 6, 4);           // type bit clear
    object(0x5020, 5, 3);           // no group bit shared
    // The type is taken modulo 32 when its mask bit is looked up: 40 - 32 = 8, which is set.
    const uint32_t wrapped = object(0x5020, 40, 8);  // type 40: bit 8
    FakeFn slot(0, 4);
    slot.body([this](const FakeCall&) { wr32(query_ + Q::kFlags, 1); });  // a hit does not stop the pass
    // One fake serves slot +0x80 of every vtable, so ecx in its log tells which object was asked.
    for (uint32_t o : objects_) FakeVtable(rd32(o)).slot(0x80, slot);
    head_ = list();
    mode_ = 1;
    run(0x0006A160);
    ASSERT_EQ(slot.calls.size(), 2u);
    EXPECT_EQ(slot.calls[0].ecx, first);
    EXPECT_EQ(slot.calls[1].ecx, wrapped);
    EXPECT_EQ(slot.calls[0].arg(0), query_);
    // The pass alone, with an empty list: eax 0.
    head_ = 0;
    EXPECT_EQ(GuestCall(0x00069B10).args({query_}).pops(0).result(Result::None).run().eax, 0u);
}

TEST_F(WorldQueries, FoundListEntryIsUnreached) {
    // This address lies 0x2E bytes into the query that starts at 0x000699C0.
    expect_unreached({0x000699EE});
}

// The volume walk: the tree walk with (1, mask, word) but in mode 1, where
// the object list is drawn by kind.
class VolumeWalk : public WorldQueries {
protected:
    // The base SetUp has to run first, since the draw fake and the records build on the guest
    // state it prepares.
    void SetUp() override {
        WorldQueries::SetUp();
        draw_ = std::make_unique<FakeFn>(0x000E47D0, 0);
        draw_->args(12);
        records_ = heap(sweep::kBytes * 8);
        // Each word holds its own index as a float, so a value that reaches the draw call tells
        // which offset it came from: the word at +0xE0 of record 0 is 56.0.
        for (uint32_t a = 0; a < sweep::kBytes * 8; a += 4) wrf(records_ + a, static_cast<float>(a / 4));
    }
    void walk(uint32_t mask, uint32_t word) {
        GuestCall(0x0006A130).args({mask, word}).pops(0).result(Result::None).run();
    }
    std::unique_ptr<FakeFn> draw_;
    uint32_t records_ = 0;
};

TEST_F(VolumeWalk, TreeWalkUnlessModeOne) {
    // Mode 7 stands for values with no case of their own: they take the tree walk as 0 and 2 do.
    for (uint32_t mode : {0u, 2u, 7u}) {
        mode_ = mode;
        f_->volume_tree_.calls.clear();
        walk(0xFFFFFFFF, 0x12345678);
        ASSERT_EQ(f_->volume_tree_.calls.size(), 1u) << mode;
        EXPECT_EQ(f_->volume_tree_.calls[0].ecx, block_);
        EXPECT_EQ(f_->volume_tree_.calls[0].arg(0), 1u);
        EXPECT_EQ(f_->volume_tree_.calls[0].arg(1), 0xFFFFFFFFu);
        EXPECT_EQ(f_->volume_tree_.calls[0].arg(2), 0x12345678u);
    }
    mode_ = 1;
    f_->volume_tree_.calls.clear();
    walk(0xFFFFFFFF, 1);
    EXPECT_TRUE(f_->volume_tree_.calls.empty());
    EXPECT_TRUE(draw_->calls.empty());
    // The list-head log is not cleared in this test, so a count of one also shows that the three
    // tree walks before never asked for the list.
    EXPECT_EQ(f_->head_fn_.calls.size(), 1u);
}

TEST_F(VolumeWalk, ObjectListDrawsByKind) {
    object(0x5020, 1, 0, 0);  // a sphere
    const uint32_t cylinder = object(0x5020, 2, 0, 1);
    object(0x5020, 3, 0, 2);  // a box
    // Type 33 wraps to bit 1, which the mask has, so this object passes the tests and is asked for
    // its record; its kind 3 matches none of the drawn shapes.
    const uint32_t other = object(0x5020, 33, 0, 3);
    object(0x5020, 4, 0, 0);  // type bit clear
    object(0x1020, 1, 0, 0);  // a flag missing
    FakeFn slot(0, 0);
    // Answers the record with the same index as the object in ecx, so object 2's values come from
    // record 2.
    slot.body([this](const FakeCall& c) {
        for (size_t i = 0; i < objects_.size(); i++)
            if (objects_[i] == c.ecx) g_eax = records_ + sweep::kBytes * static_cast<uint32_t>(i);
    });
    for (uint32_t o : objects_) FakeVtable(rd32(o)).slot(0x88, slot);
    // These go into the object itself, not its record: the cylinder's first four draw words are
    // read from there.
    for (uint32_t k = 0; k < 4; k++) wrf(cylinder + 0xF0 + 4 * k, 100.0f + k);
    head_ = list();
    mode_ = 1;
    walk(1u << 1 | 1u << 2 | 1u << 3, 0xDEAD);
    ASSERT_EQ(slot.calls.size(), 4u);
    EXPECT_EQ(slot.calls[3].ecx, other);  // asked, not drawn
    // One call for the sphere, one for the cylinder and twelve for the box's edges. They come in
    // list order, so the box's calls start at index 2.
    ASSERT_EQ(draw_->calls.size(), 1u + 1u + 12u);
    // Reads raw bits, because the draw call's floats are logged as plain stack words.
    auto r = [&](uint32_t object_index, uint32_t offset) { return rd32(records_ + sweep::kBytes * object_index + offset); };
    const FakeCall& s = draw_->calls[0];
    EXPECT_EQ(s.args[0], r(0, 0xE0));
    EXPECT_EQ(s.args[3], r(0, 0xEC));
    EXPECT_EQ(s.args[4], 5u);
    EXPECT_EQ(s.args[5], 5u);
    EXPECT_EQ(s.args[6], r(0, 0x128));
    const FakeCall& cyl = draw_->calls[1];
    EXPECT_EQ(cyl.args[0], rd32(cylinder + 0xF0));
    EXPECT_EQ(cyl.args[3], rd32(cylinder + 0xFC));
    EXPECT_EQ(cyl.args[4], r(1, 0x128));
    float height;
    const uint32_t h = cyl.args[5];
    std::memcpy(&height, &h, 4);
    // The words at +0xB8 and +0x68 are 0x50 bytes, or 20 words, apart, so the height must come out
    // as 20.0.
    EXPECT_EQ(height, rdf(records_ + sweep::kBytes + 0xB8) - rdf(records_ + sweep::kBytes + 0x68));
    EXPECT_EQ(cyl.args[6], 8u);
    // Corner pairs in the order drawn: round corners 0 to 3, round 4 to 7, then the four edges
    // joining the two faces. The numbers of each pair differ in a single bit.
    const uint8_t edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (uint32_t e = 0; e < 12; e++) {
        const FakeCall& c = draw_->calls[2 + e];
        // Corners are 16 bytes apart from +0x60. The first word of the start corner and the last
        // word of the end corner are checked: edge 1 runs from corner 1 to 3, so the words at
        // +0x70 and +0x9C.
        EXPECT_EQ(c.args[0], r(2, 0x60 + 16 * edges[e][0])) << e;
        EXPECT_EQ(c.args[7], r(2, 0x6C + 16 * edges[e][1])) << e;
        EXPECT_EQ(c.args[8], 0x3F800000u);
        EXPECT_EQ(c.args[10], 0u);
        EXPECT_EQ(c.args[11], 0x3F800000u);
    }
}

}  // namespace

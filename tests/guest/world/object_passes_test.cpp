// The object passes: the filter, the segment walk's type-17 rule, the
// first-hit walk's stop rules, the mode word's switch to the (empty)
// active passes, the tree walk's descent gates and force, the tree sweep,
// and the flag test; the mesh tests, the bounds test, the shape test and
// the object methods faked.
#include <gtest/gtest.h>

#include <set>

#include "guest/world/collision_query.h"
#include "guest/world/world_records.h"
#include "support/unreached_entries.h"
#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using Q = CollisionQuery;
using F = CollisionFoundList;

// Everything the walks call out to is replaced by a recorder: three object methods behind a fake
// vtable, a shape test, three mesh tests and a bounds test. A test builds nodes with node(),
// either publishes them with found() for walk() or links them as children for tree(), runs the
// real code on the one query q_, and then reads the recorded vectors.
class ObjectPasses : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        // The number recorded in `kinds` follows the vtable slot: 0x78 records 0, 0x7C records 1
        // and 0x80 records 2, while the shape test records 3. It tells which path tested an
        // object.
        for (uint32_t k = 0; k < 3; k++) {
            methods_[k] = std::make_unique<FakeFn>(0x00160900 + 16 * k, 4);
            // k is captured by value because the body runs long after this loop has ended.
            methods_[k]->body([this, k](const FakeCall& c) { called(k, c); });
        }
        shape_ = std::make_unique<FakeFn>(0x000DE900, 4);
        shape_->body([this](const FakeCall& c) { called(3, c); });
        vtable_ = heap(0x100);
        FakeVtable(vtable_).slot(0x78, *methods_[0]).slot(0x7C, *methods_[1]).slot(0x80, *methods_[2]);
        // The three mesh entries share one recorder, so mesh_calls shows how many ran and on what,
        // not which entry was used.
        for (uint32_t address : {0x000458D0u, 0x000459A0u, 0x00045A80u}) {
            meshes_.push_back(std::make_unique<FakeFn>(address, 8));
            meshes_.back()->body([this](const FakeCall& c) {
                mesh_calls.push_back(c.ecx);
                // The hit is reported by setting a bit in the query, not by a return value; the OR
                // keeps the other flag bits.
                if (triangle_hit) wr32(c.arg(1) + Q::kFlags, rd32(c.arg(1) + Q::kFlags) | Q::kHit);
            });
        }
        bounds_ = std::make_unique<FakeFn>(0x00045EC0, 12);
        // A node counts as crossed only if the test put it in `crossed`, so the empty default
        // means no node is crossed.
        bounds_->body([this](const FakeCall& c) { g_eax = crossed.count(c.ecx) ? 1 : 0; });
        // This refills the list-node pool and must come before any node(), whose appends take
        // their list nodes from it. The next call sets the mode word to 0.
        GuestCall(0x00045B90).pops(0).result(Result::None).run();
        GuestCall(0x00042AD0).args({0}).pops(0).result(Result::Eax).run();
        q_ = heap(Q::kBytes);
        wr32(q_ + Q::kTypeMask, 0xFFFFFFFF);
        // The default group 1 overlaps 0x0F; a group of 0x10 does not and is filtered out.
        wr32(q_ + Q::kGroupMask, 0x0F);
    }
    void called(uint32_t kind, const FakeCall& c) {
        EXPECT_EQ(c.arg(0), q_);
        tested.push_back(c.ecx);
        kinds.push_back(kind);
        if (records_hit.count(c.ecx)) wr32(q_ + Q::kFlags, rd32(q_ + Q::kFlags) | Q::kHit);
    }
    // The defaults pass the filter: 0x5020 is 0x4000, 0x1000 and 0x20 together, and the filter
    // test drops these bits one at a time.
    uint32_t object(uint32_t type, uint32_t flags = 0x5020, uint32_t group = 1) {
        const uint32_t o = heap(0x300);
        wr32(o, vtable_);
        wr32(o + game_object::kKindCode, type);
        wr32(o + game_object::kFlags, flags);
        wr32(o + WorldObject::kGroup, group);
        return o;
    }
    // A gathered node: a leaf list with one mesh entry, and its objects.
    uint32_t node(const std::vector<uint32_t>& objects, const std::vector<uint32_t>& children = {}) {
        // Each node gets exactly one mesh entry, so the size of mesh_calls equals the number of
        // nodes whose meshes were tested.
        const uint32_t n = heap(CollisionNode::kBytes), l = heap(8), e = heap(8);
        wr32(l, 1), wr32(l + 4, e), wr32(e, 0x55), wr32(e + 4, heap(8));
        wr32(n + CollisionNode::kLeafList, l);
        // Objects are hung by the real append, which keeps the order of the vector; the expected
        // order in `tested` relies on that.
        for (uint32_t o : objects) GuestCall(0x000462E0).ecx(n).args({o}).pops(4).result(Result::Eax).run();
        for (size_t k = 0; k < children.size(); k++) wr32(n + 0x20 + 4 * static_cast<uint32_t>(k), children[k]);
        wr32(n + CollisionNode::kChildCount, static_cast<uint32_t>(children.size()));
        return n;
    }
    void found(const std::vector<uint32_t>& nodes) {
        wr32(F::kCount, static_cast<uint32_t>(nodes.size()));
        for (size_t k = 0; k < nodes.size(); k++) wr32(F::kEntries + 4 * static_cast<uint32_t>(k), nodes[k]);
    }
    void walk(uint32_t address) { GuestCall(address).args({q_}).pops(0).result(Result::None).run(); }
    void tree(uint32_t address, uint32_t root, uint32_t force) {
        GuestCall(address).ecx(root).args({force, q_}).pops(8).result(Result::None).run();
    }
    // The flags word is zeroed too, or a hit from one walk would still be set in the next. The
    // masks, exclusions, `records_hit`, `crossed` and `triangle_hit` survive and must be changed
    // by the test itself.
    void clear() {
        tested.clear(), kinds.clear(), mesh_calls.clear();
        wr32(q_ + Q::kFlags, 0);
    }
    std::vector<uint32_t> tested, kinds, mesh_calls;
    std::set<uint32_t> records_hit, crossed;
    bool triangle_hit = false;
    std::unique_ptr<FakeFn> methods_[3], shape_, bounds_;
    std::vector<std::unique_ptr<FakeFn>> meshes_;
    uint32_t vtable_ = 0, q_ = 0;
};

TEST_F(ObjectPasses, FilterOfTheSegmentWalk) {
    // Each object except `pass` and `wrapped` breaks exactly one condition. `wrapped` shows that
    // the type is taken modulo 32 for the mask: 35 - 32 = 3, the one bit set below.
    const uint32_t pass = object(3), ex0 = object(3), ex1 = object(3), no20 = object(3, 0x5000), no1000 = object(3, 0x4020),
                   no4000 = object(3, 0x1020), type = object(4), group = object(3, 0x5020, 0x10), wrapped = object(35);
    wr32(q_ + Q::kExcluded0, ex0), wr32(q_ + Q::kExcluded1, ex1);
    wr32(q_ + Q::kTypeMask, 1u << 3);
    found({node({pass, ex0, ex1, no20}), node({no1000, no4000, type, group, wrapped})});
    walk(0x00046B80);
    EXPECT_EQ(tested, (std::vector<uint32_t>{pass, wrapped}));
    EXPECT_EQ(kinds, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(mesh_calls.size(), 2u);
}

TEST_F(ObjectPasses, SegmentWalkWithAType17SecondExclusionNeedsFlag40) {
    const uint32_t plain = object(3), marked = object(3, 0x5060);
    // 0x5060 is the default 0x5020 plus 0x40, so `marked` differs from `plain` in that bit alone.
    // The later run with type 16 shows that the rule hangs on the type, not on the slot being
    // filled.
    wr32(q_ + Q::kExcluded1, object(17));
    found({node({plain, marked})});
    walk(0x00046B80);
    EXPECT_EQ(tested, (std::vector<uint32_t>{marked}));
    clear();
    wr32(q_ + Q::kExcluded1, object(16));
    walk(0x00046B80);
    EXPECT_EQ(tested, (std::vector<uint32_t>{plain, marked}));
}

TEST_F(ObjectPasses, SweepWalkUsesTheShapeTestOnEveryObject) {
    const uint32_t a = object(1), b = object(2);
    // The hit on `a` must not end the sweep: `b`, in the next node, is still tested.
    records_hit = {a};
    found({node({a}), node({b})});
    walk(0x00046CA0);
    EXPECT_EQ(tested, (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(kinds, (std::vector<uint32_t>{3, 3}));
    EXPECT_EQ(mesh_calls.size(), 2u);
}

TEST_F(ObjectPasses, FirstHitWalkStopRules) {
    const uint32_t a = object(1), b = object(1), c = object(1);
    // An object hit stops the walk.
    records_hit = {a};
    found({node({a, b}), node({c})});
    walk(0x00046D90);
    EXPECT_EQ(tested, (std::vector<uint32_t>{a}));
    // A triangle hit: the phase stops after that mesh; one object method still runs.
    clear(), records_hit.clear(), triangle_hit = true;
    // The hit bit is already set when the object phase begins, yet `a` is tested: the walk looks
    // at the bit after a method call, so it stops before `b`.
    walk(0x00046D90);
    EXPECT_EQ(mesh_calls.size(), 1u);
    EXPECT_EQ(tested, (std::vector<uint32_t>{a}));
    // ... and none when the first found node holds no qualifying object.
    clear();
    // An object without flags fails the filter. `triangle_hit` is still on, so the walk ends after
    // this node and never reaches `c`.
    found({node({object(1, 0)}), node({c})});
    walk(0x00046D90);
    EXPECT_TRUE(tested.empty());
}

TEST_F(ObjectPasses, ModeWordOneRunsTheTrianglePhaseThenTheEmptyActivePass) {
    GuestCall(0x00042AD0).args({1}).pops(0).result(Result::Eax).run();
    found({node({object(1)})});
    for (uint32_t walk_address : {0x00046B80u, 0x00046CA0u, 0x00046D90u}) {
        clear();
        walk(walk_address);
        EXPECT_EQ(mesh_calls.size(), 1u) << walk_address;
        EXPECT_TRUE(tested.empty()) << walk_address;
    }
    // Calling the passes directly, with a qualifying object still in the found list, shows that
    // they test nothing themselves.
    for (uint32_t pass : {0x00046190u, 0x00046200u, 0x00046270u})
        GuestCall(pass).args({q_}).pops(4).result(Result::None).run();
    EXPECT_TRUE(tested.empty());
}

// A mask of only bit 4 never descends; the root's objects are tested when forced.
TEST_F(ObjectPasses, TreeWalkDescentGatesAndForce) {
    const uint32_t deep = object(4), top = object(4);
    const uint32_t child = node({deep}), root = node({top}, {child});
    // node() hangs objects without the placement walk that keeps these counters, so they are set
    // by hand. With both nonzero, the mask alone decides the descent.
    wr32(root + NodeObjects::kCommon, 1), wr32(root + NodeObjects::kOther, 1);
    crossed = {root, child};
    wr32(q_ + Q::kTypeMask, 1u << 4);
    tree(0x000463A0, root, 1);
    EXPECT_EQ(tested, (std::vector<uint32_t>{top}));
    EXPECT_EQ(kinds, (std::vector<uint32_t>{1}));
    // Type 1 in the mask: descends through +0x58; a hit stops everything.
    clear();
    wr32(q_ + Q::kTypeMask, (1u << 4) | (1u << 1));
    // Even without force the root's own object is tested, and before the child's.
    tree(0x000463A0, root, 0);
    EXPECT_EQ(tested, (std::vector<uint32_t>{top, deep}));
    clear();
    records_hit = {top};
    tree(0x000463A0, root, 0);
    EXPECT_EQ(tested, (std::vector<uint32_t>{top}));
    // Not crossed: only a forced node's own objects, no descent.
    clear();
    records_hit.clear();
    // The child is crossed but its parent is not, so `deep` stays out of reach.
    crossed = {child};
    tree(0x000463A0, root, 1);
    EXPECT_EQ(tested, (std::vector<uint32_t>{top}));
    // The low byte of 0x100 is zero. `tested` is not cleared first, so reading the whole word as
    // force would list `top` twice.
    tree(0x000463A0, root, 0x100);  // force is a byte
    EXPECT_EQ(tested, (std::vector<uint32_t>{top}));
}

TEST_F(ObjectPasses, TreeSweepTestsEveryObjectUnlessTheModeWordIsSet) {
    const uint32_t a = object(4), b = object(4), c = object(4);
    const uint32_t child = node({b, c}), root = node({a}, {child});
    wr32(root + NodeObjects::kOther, 2);
    crossed = {root, child};
    // Unlike the tree walk, the sweep goes on after a hit: `c` is tested although `a` and `b` both
    // hit.
    records_hit = {a, b};
    tree(0x000464A0, root, 0);
    EXPECT_EQ(tested, (std::vector<uint32_t>{a, b, c}));
    EXPECT_EQ(kinds, (std::vector<uint32_t>{2, 2, 2}));
    clear();
    // The child still holds `b` and `c` and is crossed; the zero counter alone keeps the sweep
    // from entering it.
    wr32(root + NodeObjects::kOther, 0);
    tree(0x000464A0, root, 0);
    EXPECT_EQ(tested, (std::vector<uint32_t>{a}));
    clear();
    GuestCall(0x00042AD0).args({2}).pops(0).result(Result::Eax).run();
    // The counter is restored so that only the mode word can explain the empty result.
    wr32(root + NodeObjects::kOther, 2);
    tree(0x000464A0, root, 1);
    EXPECT_TRUE(tested.empty());
}

TEST_F(ObjectPasses, FlagTestNeedsEachOf0x5040) {
    // The last three values each lack one needed bit: 0x5000 lacks 0x40, 0x4040 lacks 0x1000 and
    // 0x1040 lacks 0x4000.
    for (uint32_t flags : {0x5040u, 0xFFFFFFFFu, 0x5000u, 0x4040u, 0x1040u}) {
        const uint32_t o = object(1, flags);
        const uint32_t al = GuestCall(0x00045B20).ecx(o).pops(0).result(Result::Al).run().eax & 0xFF;
        EXPECT_EQ(al, (flags & 0x5040) == 0x5040 ? 1u : 0u) << std::hex << flags;
    }
}

class ObjectPassesDeathTest : public WorldBench {};
TEST_F(ObjectPassesDeathTest, InnerEntriesAreUnreached) { expect_unreached({0x0004646D}); }

}  // namespace

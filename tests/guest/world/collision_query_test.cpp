// The collision query: the reset, the gather into the found list (its
// order, the re-read child count, the full list), the nearest passes and
// their recording rule, the first-hit mesh test and the whole queries; the
// bounds and triangle tests faked.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "guest/world/collision_query.h"
#include "support/unreached_entries.h"
#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using Q = CollisionQuery;
using F = CollisionFoundList;

// Fixture for the gather and the passes below it. Trees, meshes and query records are built in
// guest memory, and the bounds test is faked, so a test decides which nodes count as crossed
// through `crossed` or `all_crossed` instead of by geometry. The fakes append each call to
// `visited`, `bounds_args` and `tested`, which is how the order of the walk is checked.
class CollisionQueries : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        bounds_ = std::make_unique<FakeFn>(0x00045EC0, 12);
        bounds_->body([this](const FakeCall& c) {
            visited.push_back(c.ecx);
            bounds_args.push_back(c.args);
            // The answer is in the low bit with junk above it, so a caller that tested the whole
            // of eax would take every node as crossed.
            g_eax = 0xABCD0000u | (all_crossed || crossed.count(c.ecx) ? 1u : 0u);
            // Runs while the gather is still inside its loop over the parent's children, so a test
            // can change the tree in mid-walk.
            if (during_bounds) during_bounds(c.ecx);
        });
    }
    // A node with its leaf list of (tag, mesh) entries (no list when `leaf` is false).
    uint32_t node(bool leaf, const std::vector<std::pair<uint32_t, uint32_t>>& entries = {}) {
        const uint32_t n = heap(CollisionNode::kBytes);
        if (leaf) {
            // The spare 8 bytes keep the allocation from being empty when there are no entries. A
            // leaf list with a count of 0 still makes its node a leaf: the gather tests expect
            // such nodes in the found list.
            const uint32_t l = heap(CollisionLeafList::kBytes), e = heap(8 * static_cast<uint32_t>(entries.size()) + 8);
            wr32(l, static_cast<uint32_t>(entries.size()));
            wr32(l + 4, e);
            for (size_t k = 0; k < entries.size(); k++) {
                wr32(e + 8 * static_cast<uint32_t>(k), entries[k].first);
                wr32(e + 8 * static_cast<uint32_t>(k) + 4, entries[k].second);
            }
            wr32(n + CollisionNode::kLeafList, l);
        }
        return n;
    }
    // Fills the child slots in order and sets the count to match. A 0 in `c` leaves an empty slot
    // that is still counted. Nothing here limits the number of children; the tests use at most
    // eight.
    void children(uint32_t n, const std::vector<uint32_t>& c) {
        for (size_t k = 0; k < c.size(); k++) wr32(n + CollisionNode::kChildren + 4 * static_cast<uint32_t>(k), c[k]);
        wr32(n + CollisionNode::kChildCount, static_cast<uint32_t>(c.size()));
    }
    // A mesh of triangles with these category bytes; its triangles' addresses.
    uint32_t mesh(const std::vector<uint8_t>& categories, std::vector<uint32_t>* tris = nullptr) {
        const uint32_t m = heap(8), t = heap(CollisionTriangle::kBytes * static_cast<uint32_t>(categories.size()) + 16);
        wr32(m, static_cast<uint32_t>(categories.size()));
        wr32(m + 4, t);
        for (size_t k = 0; k < categories.size(); k++) {
            const uint32_t tri = t + CollisionTriangle::kBytes * static_cast<uint32_t>(k);
            wr8(tri + CollisionTriangle::kCategory, categories[k]);
            // Appends without clearing, so several meshes built with the same vector give one list
            // in building order, to be compared directly with `tested`.
            if (tris) tris->push_back(tri);
        }
        return m;
    }
    uint32_t query(float radius = 0.75f) {
        const uint32_t q = heap(Q::kBytes);
        // The fill must come before the other writes. Any field not set below keeps 0xC5 bytes, so
        // a test can tell that a routine left it alone.
        vavodo_fill(q, 0xC5, Q::kBytes);
        // Three vectors of four floats, 1 to 12, at offsets 0, 0x10 and 0x20.
        for (uint32_t k = 0; k < 12; k++) wrf(q + 4 * k, 1.0f + k);
        wrf(q + Q::kRadius, radius);
        // Deliberately not the square of the default radius (0.75 squared is 0.5625), so a routine
        // that worked the square out itself would pass a different value from one that reads this
        // field.
        wrf(q + Q::kRadius2, 2.25f);
        wr32(q + Q::kIgnoreMask, 0xFFFFFF00);  // only the low byte is the mask
        // Bit 0, the hit bit, starts clear and bits 4 to 31 set, so the tests see both the hit
        // being recorded and the upper bits surviving.
        wr32(q + Q::kFlags, 0xFFFFFFF0);
        return q;
    }
    // The root goes in ecx and the query on the stack. The gather appends to the found list, so
    // callers set the count first.
    void gather(uint32_t root, uint32_t q) {
        GuestCall(0x00046120).ecx(root).args({q}).pops(4).result(Result::None).run();
    }
    std::vector<uint32_t> found() const {
        std::vector<uint32_t> list;
        for (uint32_t k = 0; k < rd32(F::kCount); k++) list.push_back(rd32(F::kEntries + 4 * k));
        return list;
    }
    // Writes the found list directly, so a nearest pass can be run without a gather or any bounds
    // test.
    void set_found(const std::vector<uint32_t>& nodes) {
        wr32(F::kCount, static_cast<uint32_t>(nodes.size()));
        for (size_t k = 0; k < nodes.size(); k++) wr32(F::kEntries + 4 * static_cast<uint32_t>(k), nodes[k]);
    }
    // A triangle test fake: per triangle its hit fraction (absent: no hit);
    // the normal written is the triangle's address in every lane.
    std::unique_ptr<FakeFn> triangle_test(uint32_t address, uint32_t pops, uint32_t fraction_arg, uint32_t normal_arg) {
        auto f = std::make_unique<FakeFn>(address, pops);
        f->body([this, fraction_arg, normal_arg](const FakeCall& c) {
            tested.push_back(c.ecx);
            // Written on a miss as well, and different for each triangle, so a normal taken from
            // the wrong call shows up in the query record.
            for (uint32_t o = 0; o < 16; o += 4) wr32(c.arg(normal_arg) + o, c.ecx + o);
            const auto hit = hits.find(c.ecx);
            if (hit != hits.end() && fraction_arg != ~0u) wrf(c.arg(fraction_arg), hit->second);
            // Junk above the low byte again: a miss is 0x12345600, which is not zero as a whole
            // word.
            g_eax = 0x12345600u | (hit != hits.end() ? 1u : 0u);
        });
        return f;
    }
    std::set<uint32_t> crossed;
    bool all_crossed = false;
    std::function<void(uint32_t)> during_bounds;
    std::vector<uint32_t> visited, tested;
    std::vector<std::vector<uint32_t>> bounds_args;
    std::map<uint32_t, float> hits;
    std::unique_ptr<FakeFn> bounds_;
};

TEST_F(CollisionQueries, ResetClearsTheResultsAndTheFoundList) {
    const uint32_t q = query();
    wr32(F::kCount, 7);
    const uint32_t eax = GuestCall(0x00046010).args({2, q}).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(eax, q);
    // The bit pattern of 10000000.0f, the starting fraction; the next line checks the same value
    // as a float.
    EXPECT_EQ(rd32(q + Q::kFraction), 0x4B189680u);
    EXPECT_EQ(rdf(q + Q::kFraction), 10000000.0f);
    EXPECT_EQ(rd32(q + Q::kTriangle), 0u);
    EXPECT_EQ(rd32(q + Q::kWord68), 0u);
    EXPECT_EQ(rd32(q + Q::kFlags), 0xFFFFFFF0u);
    wr32(q + Q::kFlags, 0xFFFFFFFF);
    GuestCall(0x00046010).args({0, q}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd32(q + Q::kFlags), 0xFFFFFFFEu);  // bits 1..31 kept
    EXPECT_EQ(rd32(F::kCount), 0u);
    // The tag keeps its filler, so after a reset it means nothing until a hit is recorded.
    EXPECT_EQ(rd32(q + Q::kTag), 0xC5C5C5C5u);
    for (uint32_t k = 0; k < 12; k++) EXPECT_EQ(rdf(q + 4 * k), 1.0f + k);
    EXPECT_EQ(rdf(q + Q::kRadius), 0.75f);
}

// Root without a leaf list: children 1 (leaf, with a leaf child 3), an
// empty slot, 2 (leaf, not crossed, its leaf child 4 never visited).
TEST_F(CollisionQueries, GatherIsPreOrderAndSkipsWhatIsNotCrossed) {
    const uint32_t root = node(false), n1 = node(true), n2 = node(true), n3 = node(true), n4 = node(true);
    children(root, {n1, 0, n2});
    children(n1, {n3});
    children(n2, {n4});
    // n4 is marked as crossed so that only its parent n2 failing the test can keep it out of the
    // walk.
    crossed = {root, n1, n3, n4};
    const uint32_t q = query();
    wr32(F::kCount, 0);
    gather(root, q);
    EXPECT_EQ(found(), (std::vector<uint32_t>{n1, n3}));
    // n3 comes before n2 because a child's subtree is finished before its next sibling. The root
    // is tested but not listed, having no leaf list, and the empty slot causes no call.
    EXPECT_EQ(visited, (std::vector<uint32_t>{root, n1, n3, n2}));
    // The two ends of the segment are passed by address and the radius by value.
    EXPECT_EQ(bounds_args[0], (std::vector<uint32_t>{q, q + 0x10, vavodo_bits(0.75f)}));
    // Root not crossed: nothing.
    crossed = {};
    visited.clear();
    wr32(F::kCount, 0);
    gather(root, q);
    EXPECT_TRUE(found().empty());
    EXPECT_EQ(visited, (std::vector<uint32_t>{root}));
}

TEST_F(CollisionQueries, ChildCountIsReadAgainAfterEveryChild) {
    const uint32_t root = node(true), a = node(true), b = node(true), c = node(true);
    children(root, {a, b, c});
    all_crossed = true;
    during_bounds = [&](uint32_t n) {
        // The count drops from 3 to 2 while child 0 is being tested. Child 1 is still below 2 and
        // is visited, child 2 is not; a loop that had kept the count of 3 would list c as well.
        if (n == a) wr32(root + CollisionNode::kChildCount, 2);
    };
    wr32(F::kCount, 0);
    gather(root, query());
    EXPECT_EQ(found(), (std::vector<uint32_t>{root, a, b}));
}

// 2050 qualifying leaf nodes, eight children each: the first 2048 in
// gathering order are kept, the globals after the list untouched, one line.
TEST_F(CollisionQueries, FullFoundListKeepsTheFirst2048) {
    std::vector<uint32_t> nodes = {node(true)};
    std::vector<std::vector<uint32_t>> kids(1);
    // Children are handed out level by level: node 0 gets 1 to 8, node 1 gets 9 to 16, and so on.
    // Building order therefore differs from gathering order, which begins 0, 1, 9.
    for (size_t parent = 0; nodes.size() < 2050; parent++) {
        for (int k = 0; k < 8 && nodes.size() < 2050; k++) {
            nodes.push_back(node(true));
            kids.emplace_back();
            kids[parent].push_back(nodes.back());
        }
    }
    std::map<uint32_t, size_t> index;
    for (size_t k = 0; k < nodes.size(); k++) index[nodes[k]] = k;
    for (size_t k = 0; k < nodes.size(); k++) children(nodes[k], kids[k]);
    std::vector<uint32_t> pre_order;
    // Works out the expected order independently of the guest code: each node, then its children's
    // subtrees from left to right.
    std::function<void(size_t)> walk = [&](size_t k) {
        pre_order.push_back(nodes[k]);
        for (uint32_t c : kids[k]) walk(index[c]);
    };
    walk(0);
    all_crossed = true;
    wr32(F::kCount, 0);
    // Marker values in the two words that an unchecked write of entries 2049 and 2050 would reach.
    wr32(0x003C5DAC, 0x5AFE5AFE);
    wr32(0x003C5DB0, 0x5AFE5AFF);
    testing::internal::CaptureStderr();
    gather(nodes[0], query());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd32(F::kCount), 2048u);
    const std::vector<uint32_t> kept = found();
    // Compares only as many entries as were kept, so the two nodes dropped at the end of
    // `pre_order` don't matter.
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), pre_order.begin()));
    EXPECT_EQ(rd32(0x003C5DAC), 0x5AFE5AFEu);
    EXPECT_EQ(rd32(0x003C5DB0), 0x5AFE5AFFu);
    EXPECT_EQ(visited.size(), 2050u);  // the walk goes on
    const std::string line = "[WORLD] collision found list full (2048)";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // Searching again from just past the first match shows that two dropped nodes still give a
    // single line.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
    // The last entry that fits.
    wr32(F::kCount, 2047);
    const uint32_t lone = node(true);
    gather(lone, query());
    EXPECT_EQ(rd32(F::kCount), 2048u);
    EXPECT_EQ(rd32(F::kEntries + 4 * 2047), lone);
}

// Two nodes, three meshes: hits at 0.5 (first), 0.25 (twice: the first of
// them stays), 0.75 later.
TEST_F(CollisionQueries, NearestSegmentPassKeepsTheEarliestFirstAmongEquals) {
    auto segment = triangle_test(0x0003FD30, 16, 2, 3);
    std::vector<uint32_t> t;
    const uint32_t m0 = mesh({0, 0}, &t), m1 = mesh({0}, &t), m2 = mesh({0, 0}, &t);
    // t[0] is recorded at 0.5 and replaced by t[1] at 0.25. t[2] misses, t[3] only equals 0.25 and
    // t[4] is later, so t[1] stays, with the tag 0x111 of its mesh's entry.
    hits = {{t[0], 0.5f}, {t[1], 0.25f}, {t[3], 0.25f}, {t[4], 0.75f}};
    const uint32_t q = query();
    GuestCall(0x00046010).args({0, q}).pops(0).result(Result::Eax).run();
    set_found({node(true, {{0x111, m0}, {0x222, m1}}), node(true, {{0x333, m2}})});
    GuestCall(0x00046040).args({q}).pops(0).result(Result::None).run();
    // All five triangles are tested, in node, entry and triangle order: a hit does not end a
    // nearest pass.
    EXPECT_EQ(tested, t);
    EXPECT_EQ(rdf(q + Q::kFraction), 0.25f);
    EXPECT_EQ(rd32(q + Q::kTriangle), t[1]);
    EXPECT_EQ(rd32(q + Q::kTag), 0x111u);
    for (uint32_t o = 0; o < 16; o += 4) EXPECT_EQ(rd32(q + Q::kNormal + o), t[1] + o);
    EXPECT_EQ(rd32(q + Q::kFlags), 0xFFFFFFF1u);
    const FakeCall& c = segment->calls[0];
    EXPECT_EQ(c.arg(0), q);
    EXPECT_EQ(c.arg(1), q + 0x20);
}

// A first hit is recorded whatever the fraction; later ones only when
// strictly earlier (a NaN fraction never replaces).
TEST_F(CollisionQueries, FirstHitIsRecordedWhateverTheFraction) {
    auto segment = triangle_test(0x0003FD30, 16, 2, 3);
    std::vector<uint32_t> t;
    const uint32_t m = mesh({0, 0}, &t);
    // 20000000 is beyond the reset value of 10000000, so comparing fractions alone would lose this
    // hit; the clear hit bit is what lets it in. The NaN then fails the strictly-earlier
    // comparison.
    hits = {{t[0], 20000000.0f}, {t[1], std::numeric_limits<float>::quiet_NaN()}};
    const uint32_t q = query();
    GuestCall(0x00046010).args({0, q}).pops(0).result(Result::Eax).run();
    GuestCall(0x000458D0).ecx(m).args({0x77, q}).pops(8).result(Result::None).run();
    EXPECT_EQ(rdf(q + Q::kFraction), 20000000.0f);
    EXPECT_EQ(rd32(q + Q::kTriangle), t[0]);
    EXPECT_EQ(rd32(q + Q::kTag), 0x77u);
}

// Each bit of the ignore mask alone skips the triangles of that category,
// even the only one crossed.
TEST_F(CollisionQueries, IgnoreMaskSkipsEachCategoryBit) {
    auto segment = triangle_test(0x0003FD30, 16, 2, 3);
    for (uint32_t bit = 0; bit < 8; bit++) {
        std::vector<uint32_t> t;
        // The second triangle has the neighbouring bit, wrapping from 0x80 to 0x01, and must still
        // be tested. This shows that the mask picks out single bits.
        const uint32_t m = mesh({static_cast<uint8_t>(1u << bit), static_cast<uint8_t>(1u << ((bit + 1) % 8))}, &t);
        hits = {{t[0], 0.5f}};
        // `tested` belongs to the fixture and would otherwise carry over from the previous bit.
        tested.clear();
        const uint32_t q = query();
        wr8(q + Q::kIgnoreMask, static_cast<uint8_t>(1u << bit));
        GuestCall(0x00046010).args({0, q}).pops(0).result(Result::Eax).run();
        GuestCall(0x000458D0).ecx(m).args({0x77, q}).pops(8).result(Result::None).run();
        EXPECT_EQ(tested, (std::vector<uint32_t>{t[1]})) << bit;
        EXPECT_EQ(rd32(q + Q::kFlags) & 1, 0u) << bit;
        EXPECT_EQ(rdf(q + Q::kFraction), 10000000.0f) << bit;
    }
}

TEST_F(CollisionQueries, SweptPassPassesTheRadiusByValue) {
    auto sphere = triangle_test(0x00041450, 20, 3, 4);
    std::vector<uint32_t> t;
    const uint32_t m = mesh({0, 0}, &t);
    // Only the second triangle hits, so the miss before it must leave the record alone.
    hits = {{t[1], 0.125f}};
    const uint32_t q = query(1.5f);
    GuestCall(0x00046010).args({1, q}).pops(0).result(Result::Eax).run();
    set_found({node(true, {{0x444, m}})});
    GuestCall(0x000460B0).args({q}).pops(0).result(Result::None).run();
    ASSERT_EQ(sphere->calls.size(), 2u);
    const FakeCall& c = sphere->calls[0];
    EXPECT_EQ(c.arg(0), q);
    // The radius arrives as the float's own bits, not as an address into the query.
    EXPECT_EQ(c.arg(1), vavodo_bits(1.5f));
    EXPECT_EQ(c.arg(2), q + 0x20);
    EXPECT_EQ(rdf(q + Q::kFraction), 0.125f);
    EXPECT_EQ(rd32(q + Q::kTriangle), t[1]);
    EXPECT_EQ(rd32(q + Q::kTag), 0x444u);
}

// A leaf entry without a mesh (the file allows it) is skipped, one line.
TEST_F(CollisionQueries, LeafEntryWithoutAMeshIsSkipped) {
    auto segment = triangle_test(0x0003FD30, 16, 2, 3);
    std::vector<uint32_t> t;
    const uint32_t m = mesh({0}, &t);
    const uint32_t q = query();
    // The entry without a mesh comes first, so `tested` matching `t` shows that the pass goes on
    // to the next entry.
    set_found({node(true, {{0x1, 0}, {0x2, m}})});
    testing::internal::CaptureStderr();
    GuestCall(0x00046040).args({q}).pops(0).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tested, t);
    EXPECT_NE(log.find("[WORLD] collision leaf entry without a mesh skipped"), std::string::npos) << log;
}

TEST_F(CollisionQueries, FirstHitMeshTestStopsAtTheFirstHit) {
    auto resting = triangle_test(0x00041BD0, 20, ~0u, 4);
    std::vector<uint32_t> t;
    const uint32_t m = mesh({0, 0, 0}, &t);
    // Only the presence of a triangle matters here, as this fake writes no fraction. t[2] would
    // hit too, so it is missing from `tested` only because the loop stopped at t[1].
    hits = {{t[1], 0}, {t[2], 0}};
    const uint32_t q = query();
    wr32(q + Q::kFlags, 0x10);
    GuestCall(0x00045A80).ecx(m).args({0x99, q}).pops(8).result(Result::None).run();
    EXPECT_EQ(tested, (std::vector<uint32_t>{t[0], t[1]}));
    // The triangle test gave no fraction, so this zero was written by the mesh test itself over
    // the filler.
    EXPECT_EQ(rdf(q + Q::kFraction), 0.0f);
    EXPECT_EQ(rd32(q + Q::kTriangle), t[1]);
    EXPECT_EQ(rd32(q + Q::kTag), 0x99u);
    EXPECT_EQ(rd32(q + Q::kFlags), 0x11u);
    for (uint32_t o = 0; o < 16; o += 4) EXPECT_EQ(rd32(q + Q::kNormal + o), t[1] + o);
    const FakeCall& c = resting->calls[0];
    // The squared radius is passed as stored in the query. The last argument, where the normal is
    // written, is compared with itself, so its address is left open.
    EXPECT_EQ(c.args, (std::vector<uint32_t>{q, q + 0x10, vavodo_bits(2.25f), q + 0x20, c.arg(4)}));
}

// Adds a published world whose tree is a single leaf node with one triangle, so the whole queries
// can find their own root and run reset, gather and nearest pass in one call.
class WholeQueries : public CollisionQueries {
protected:
    void SetUp() override {
        CollisionQueries::SetUp();
        world_ = heap(World::kHeaderBytes);
        root_ = node(true, {{0x5150, mesh({0}, &t_)}});
        wr32(world_ + World::kTree, root_);
        publish(world_);
    }
    uint32_t world_ = 0, root_ = 0;
    std::vector<uint32_t> t_;
};

TEST_F(WholeQueries, SegmentQueryUsesRadiusZeroAndTheSegmentTest) {
    auto segment = triangle_test(0x0003FD30, 16, 2, 3);
    hits = {{t_[0], 0.625f}};
    crossed = {root_};
    const uint32_t q = query(3.0f);
    // A stale count that the query has to clear; otherwise the root would be added after 99 old
    // entries.
    wr32(F::kCount, 99);
    GuestCall(0x00044760).args({q}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(q + Q::kRadius), 0.0f);
    // The radius was already zero when the gather ran, not just afterwards: 0.0f has all bits
    // clear.
    EXPECT_EQ(bounds_args[0][2], 0u);
    EXPECT_EQ(found(), (std::vector<uint32_t>{root_}));
    EXPECT_EQ(rdf(q + Q::kFraction), 0.625f);
    EXPECT_EQ(rd32(q + Q::kTag), 0x5150u);
    EXPECT_EQ(rd32(q + Q::kFlags), 0xFFFFFFF1u);
}

TEST_F(WholeQueries, SweptQueryKeepsTheRadius) {
    auto sphere = triangle_test(0x00041450, 20, 3, 4);
    hits = {{t_[0], 0.375f}};
    crossed = {root_};
    const uint32_t q = query(3.0f);
    GuestCall(0x000447A0).args({q}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(q + Q::kRadius), 3.0f);
    EXPECT_EQ(bounds_args[0][2], vavodo_bits(3.0f));
    EXPECT_EQ(rdf(q + Q::kFraction), 0.375f);
}

TEST_F(WholeQueries, RootNotCrossedOrNoTreeFindsNothing) {
    auto segment = triangle_test(0x0003FD30, 16, 2, 3);
    const uint32_t q = query();
    // `crossed` is empty, so the root fails its bounds test and the record keeps its reset values.
    GuestCall(0x00044760).args({q}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(F::kCount), 0u);
    EXPECT_EQ(rdf(q + Q::kFraction), 10000000.0f);
    EXPECT_EQ(rd32(q + Q::kFlags) & 1, 0u);
    EXPECT_TRUE(tested.empty());
    // With no tree the query must not reach the bounds test at all, which is why `visited` is
    // cleared before the second call.
    wr32(world_ + World::kTree, 0);
    visited.clear();
    testing::internal::CaptureStderr();
    GuestCall(0x000447A0).args({q}).pops(0).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(visited.empty());
    EXPECT_NE(log.find("[WORLD] collision query without a collision tree"), std::string::npos) << log;
}

// The entries inside the triangle tests, the nearest point, the blend
// coordinates, the resting test and the gather.
class TriangleTestsDeathTest : public WorldBench {};
// The DeathTest ending of the suite name makes googletest run it ahead of the ordinary suites.
TEST_F(TriangleTestsDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x00040000, 0x00040032, 0x00040036, 0x00040038, 0x0004010D, 0x00040264, 0x00040268,
                      0x0004026C, 0x00040270, 0x00040278, 0x00040310, 0x00040330, 0x00040334, 0x00040337,
                      0x00040350, 0x0004035C, 0x00040360, 0x0004036C, 0x00040374, 0x000404A7, 0x00040670,
                      0x000408F7, 0x000409BF, 0x00040A33, 0x00040A68, 0x00040A6D, 0x00040A88, 0x00040A8C,
                      0x00040A90, 0x00040A9C, 0x00040AA4, 0x00040AAC, 0x00041D78, 0x00040D4A, 0x0004613F});
}

}  // namespace

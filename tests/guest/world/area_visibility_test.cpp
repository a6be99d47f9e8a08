// The frame's area bookkeeping: node bits set and tested (each bit alone, a
// node below the tree base), the bit sets cleared, the visible list kept
// distinct, one area drawn through its tree, and the seen stamps with their
// expiry; the light-list fill and the tree draw faked.
#include <gtest/gtest.h>

#include <cmath>

#include "support/unreached_entries.h"
#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kLimit = 0x00171074;
const float kPlantedLimit = 2.5f;

class AreaVisibility : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        ImagePlanter().f32(kLimit, kPlantedLimit);
    }
    // Bit sets of the given byte lengths, each padded with sentinel bytes
    // 0xAA on both sides; the tree bases 0x00500000 + 0x10000 i.
    void bit_sets(const std::vector<uint32_t>& lengths) {
        const uint32_t n = static_cast<uint32_t>(lengths.size());
        const uint32_t lens = heap(4 * n), sets = heap(4 * n), trees = heap(4 * n);
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t s = heap(lengths[i] + 8);
            vavodo_fill(s, 0xAA, lengths[i] + 8);
            vavodo_fill(s + 4, 0x55, lengths[i]);
            wr32(lens + 4 * i, lengths[i]);
            wr32(sets + 4 * i, s + 4);
            wr32(trees + 4 * i, tree(i));
            set_.push_back(s + 4);
        }
        const uint32_t b = WorldGlobals::kBitSets;
        wr32(b + AreaBitSets::kCount, n);
        wr32(b + AreaBitSets::kLengths, lens);
        wr32(b + AreaBitSets::kSets, sets);
        wr32(b + AreaBitSets::kTrees, trees);
    }
    static uint32_t tree(uint32_t i) { return 0x00500000 + 0x10000 * i; }
    void set_bit(uint32_t i, uint32_t p) { GuestCall(0x000446A0).args({i, p}).pops(0).result(Result::None).run(); }
    uint32_t test_bit(uint32_t i, uint32_t p) {
        return GuestCall(0x00044700).args({i, p}).pops(0).result(Result::Eax).run().eax;
    }
    void clear_sets() { GuestCall(0x000442C0).ecx(WorldGlobals::kBitSets).pops(0).result(Result::None).run(); }

    void visible(const std::vector<uint32_t>& areas, uint32_t room = 0) {
        const uint32_t l = heap(4 * (room ? room : 8) + 4);
        for (size_t k = 0; k < areas.size(); k++) wr32(l + 4 * static_cast<uint32_t>(k), areas[k]);
        wr32(WorldGlobals::kVisibleList, l);
        wr32(WorldGlobals::kVisibleCount, static_cast<uint32_t>(areas.size()));
    }
    std::vector<uint32_t> visible_now() const {
        std::vector<uint32_t> v;
        for (uint32_t k = 0; k < rd32(WorldGlobals::kVisibleCount); k++)
            v.push_back(rd32(rd32(WorldGlobals::kVisibleList) + 4 * k));
        return v;
    }
    void append(uint32_t v) {
        GuestCall(0x000441E0).ecx(WorldGlobals::kVisibleList).args({v}).pops(4).result(Result::None).run();
    }

    // The seen table of n entries (times 0, flags 0) followed by sentinel words.
    uint32_t seen_table(uint32_t n) {
        const uint32_t e = heap(8 * n + 16);
        vavodo_fill(e + 8 * n, 0xAA, 16);
        wr32(WorldGlobals::kSeenTable + AreaSeenTable::kCount, n);
        wr32(WorldGlobals::kSeenTable + AreaSeenTable::kEntries, e);
        return e;
    }
    // A world of the given portals (side 0, side 1) and an area of index
    // self listing the given portal indices.
    uint32_t world_with(const std::vector<std::pair<int32_t, int32_t>>& portals) {
        const uint32_t w = heap(World::kHeaderBytes);
        const uint32_t p = heap(WorldPortal::kBytes * static_cast<uint32_t>(portals.size()) + 4);
        for (size_t k = 0; k < portals.size(); k++) {
            wr32(p + WorldPortal::kBytes * k + WorldPortal::kSide0, static_cast<uint32_t>(portals[k].first));
            wr32(p + WorldPortal::kBytes * k + WorldPortal::kSide1, static_cast<uint32_t>(portals[k].second));
        }
        wr32(w + World::kPortalCount, static_cast<uint32_t>(portals.size()));
        wr32(w + World::kPortals, p);
        return w;
    }
    uint32_t area(int32_t self, const std::vector<int32_t>& portals, uint32_t root = 0) {
        const uint32_t a = heap(WorldArea::kBytes), l = heap(4 * static_cast<uint32_t>(portals.size()) + 4);
        for (size_t k = 0; k < portals.size(); k++) wr32(l + 4 * static_cast<uint32_t>(k), static_cast<uint32_t>(portals[k]));
        wr32(a + WorldArea::kIndex, static_cast<uint32_t>(self));
        wr32(a + WorldArea::kPortalCount, static_cast<uint32_t>(portals.size()));
        wr32(a + WorldArea::kPortalList, l);
        wr32(a + WorldArea::kDrawTree, root);
        return a;
    }
    void stamp(uint32_t a, uint32_t w) {
        GuestCall(0x00044350).ecx(WorldGlobals::kSeenTable).args({a, w}).pops(8).result(Result::None).run();
    }
    static float time_of(uint32_t e, uint32_t j) { return rdf(e + 8 * j); }
    static uint32_t seen(uint32_t e, uint32_t j) { return rd8(e + 8 * j + 4); }

    std::vector<uint32_t> set_;
};

TEST_F(AreaVisibility, EachNodeBitAloneAndTheNinthNode) {
    bit_sets({4, 2});
    for (uint32_t k = 0; k < 8; k++) {
        wr8(set_[1], 0);
        set_bit(1, tree(1) + 80 * k + 79);  // inside node k
        EXPECT_EQ(rd8(set_[1]), 1u << k) << k;
        EXPECT_EQ(rd8(set_[1] + 1), 0x55u) << k;
        for (uint32_t j = 0; j < 8; j++) EXPECT_EQ(test_bit(1, tree(1) + 80 * j), j == k ? 1u : 0u) << k << " " << j;
    }
    wr8(set_[0] + 1, 0);
    set_bit(0, tree(0) + 80 * 9);
    EXPECT_EQ(rd8(set_[0] + 1), 0x02u);
    EXPECT_EQ(rd8(set_[0]), 0x55u);
    EXPECT_EQ(test_bit(0, tree(0) + 80 * 9), 1u);
    EXPECT_EQ(test_bit(0, tree(0) + 80 * 8), 0u);
}

// Below the base the division truncates: node -8 is bit 0 of byte -1, the
// guest's own reach; node -1 has a negative bit position, which the shift
// takes modulo 32, so nothing of the byte is set or seen.
TEST_F(AreaVisibility, NodeBelowTheBaseGivesANegativeByteOffset) {
    bit_sets({2});
    wr8(set_[0] - 1, 0);
    set_bit(0, tree(0) - 80 * 8);
    EXPECT_EQ(rd8(set_[0] - 1), 0x01u);
    EXPECT_EQ(test_bit(0, tree(0) - 80 * 8), 1u);
    wr8(set_[0], 0);
    set_bit(0, tree(0) - 80);
    EXPECT_EQ(rd8(set_[0]), 0u);
    EXPECT_EQ(rd8(set_[0] - 1), 0x01u);
    wr8(set_[0], 0xFF);
    EXPECT_EQ(test_bit(0, tree(0) - 80), 0u);
}

TEST_F(AreaVisibility, ClearTouchesOnlyEachSetsBytes) {
    bit_sets({3, 1, 0});
    clear_sets();
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rd8(set_[0] + k), 0u);
    EXPECT_EQ(rd8(set_[1]), 0u);
    EXPECT_EQ(rd8(set_[0] + 3), 0xAAu);
    EXPECT_EQ(rd8(set_[0] - 1), 0xAAu);
    EXPECT_EQ(rd8(set_[1] + 1), 0xAAu);
    EXPECT_EQ(rd8(set_[2]), 0xAAu);
}

TEST_F(AreaVisibility, AppendKeepsEachAreaOnceInFirstAddedOrder) {
    visible({});
    for (uint32_t v : {3u, 1u, 3u, 0u, 1u}) append(v);
    EXPECT_EQ(visible_now(), (std::vector<uint32_t>{3, 1, 0}));
}

// An area without a tree (0, or the filler word the level load also takes
// for none) is not drawn but still listed.
TEST_F(AreaVisibility, DrawOneAreaThroughItsTreeAndNoteIt) {
    FakeFn fill(0x00022BD0, 0), draw(0x000485D0, 16);
    fill.args(1);
    visible({});
    struct Case {
        uint32_t root;
        uint32_t index;
        bool drawn;
    };
    const Case cases[] = {
        {0x00612340u, 4, true}, {0u, 2, false}, {World::kNoDrawTree, 7, false}, {0xBBBBBBBCu, 5, true}};
    uint32_t fills = 0, draws = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        const uint32_t a = area(static_cast<int32_t>(c.index), {}, c.root), view = 0x00654320;
        GuestCall(0x00044A70).ecx(a).args({view}).pops(4).result(Result::None).run();
        ASSERT_EQ(fill.count(), ++fills);
        const uint32_t record = fill.recorded().back().arg(0);
        if (c.drawn) draws++;
        ASSERT_EQ(draw.count(), draws);
        if (c.drawn) {
            const FakeCall d = draw.recorded().back();
            EXPECT_EQ(d.ecx, c.root);
            EXPECT_EQ(d.arg(0), c.index);
            EXPECT_EQ(d.arg(1), view);
            EXPECT_EQ(d.arg(2), record);
            EXPECT_EQ(d.arg(3), 1u);
        }
    }
    EXPECT_EQ(visible_now(), (std::vector<uint32_t>{4, 2, 7, 5}));
}

TEST_F(AreaVisibility, NeighboursFromBothSidesAndTheVisibleAreasAreStamped) {
    const uint32_t e = seen_table(6);
    // Portals: (2, -1), (0, 2) leading back to A = 2, (3, 5), and one not listed (4, 1).
    const uint32_t w = world_with({{2, -1}, {0, 2}, {3, 5}, {4, 1}});
    const uint32_t a = area(2, {0, 1, 2});
    visible({1});
    stamp(a, w);
    const float now = WorldPlanted::kGameTime;
    for (uint32_t j : {0u, 1u, 3u, 5u}) {
        EXPECT_EQ(seen(e, j), 1u) << j;
        EXPECT_EQ(time_of(e, j), now) << j;
    }
    for (uint32_t j : {2u, 4u}) {
        EXPECT_EQ(seen(e, j), 0u) << j;
        EXPECT_EQ(time_of(e, j), 0.0f) << j;
    }
}

// Age equal to the limit is kept, just above it expires; a stamp of this
// call is never expired; a flag already 0 is left with its time.
TEST_F(AreaVisibility, StampsOlderThanTheLimitExpire) {
    const uint32_t e = seen_table(4);
    const float now = WorldPlanted::kGameTime, at_limit = now - kPlantedLimit;
    ASSERT_EQ(now - at_limit, kPlantedLimit);
    const float older = std::nextafter(at_limit, 0.0f);
    wrf(e + 0, at_limit), wr8(e + 4, 1);
    wrf(e + 8, older), wr8(e + 12, 1);
    wrf(e + 16, -100.0f), wr8(e + 20, 1);  // visible this frame
    wrf(e + 24, -100.0f), wr8(e + 28, 0);
    visible({2});
    stamp(area(0, {}), world_with({}));
    EXPECT_EQ(seen(e, 0), 1u);
    EXPECT_EQ(seen(e, 1), 0u);
    EXPECT_EQ(time_of(e, 1), older);
    EXPECT_EQ(seen(e, 2), 1u);
    EXPECT_EQ(time_of(e, 2), now);
    EXPECT_EQ(seen(e, 3), 0u);
    EXPECT_EQ(time_of(e, 3), -100.0f);
}

// The guest copied the visible areas into a 64-entry list on its frame:
// 70 visible areas are all stamped and nothing outside the table written;
// indices outside the table (visible list, portal sides, portal numbers)
// are skipped.
TEST_F(AreaVisibility, SeventyVisibleAreasAndIndicesOutsideTheTable) {
    const uint32_t e = seen_table(70);
    std::vector<uint32_t> all;
    for (uint32_t j = 0; j < 70; j++) all.push_back(69 - j);
    all.push_back(70);
    all.push_back(0x7FFFFFFF);
    visible(all, 80);
    const uint32_t w = world_with({{70, 71}, {1, 2}});
    const uint32_t a = area(0, {0, 2, -1, 1});
    const uint32_t mark = g_esp;
    stamp(a, w);
    EXPECT_EQ(g_esp, mark);
    for (uint32_t j = 0; j < 70; j++) {
        EXPECT_EQ(seen(e, j), 1u) << j;
    }
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(e + 8 * 70 + 4 * k), 0xAAAAAAAAu) << k;
}

class AreaVisibilityDeathTest : public WorldBench {};
TEST_F(AreaVisibilityDeathTest, InnerEntryIsUnreached) { expect_unreached({0x000446E4}); }

}  // namespace

// The schedule: the control and bulk lists and the periodic tree with its
// bus-time sums, the HCCA's leaf entries and the paths that lead through
// every node's endpoints.
#include <gtest/gtest.h>

#include <vector>

#include "support/guest_call.h"
#include "hcd_test_controller.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Distance between an endpoint's guest address and the address the controller follows; schedule
// links exist in both forms.
const uint32_t kPhysicalOffset = 0x00100000;

// The periodic schedule is a binary tree of 64 nodes of 16 bytes: node n has children 2n and 2n +
// 1, and the leaves are 32 to 63. Node 0 lies past node 1 and ends each path. A node holds its own
// bus time, the dearest sum below it and the sum above it, then its first and last endpoint at +8
// and +12. Tests place and remove endpoints, then compare these sums and the links.
class HcdSchedule : public HcdRecordTest {
protected:
    uint32_t node(uint32_t n) const { return record_ + 0x0C + 16 * n; }
    uint16_t own(uint32_t n) const { return rd16(node(n) + 2); }
    uint16_t below(uint32_t n) const { return rd16(node(n) + 4); }
    uint16_t above(uint32_t n) const { return rd16(node(n) + 6); }
    // The schedule reads the interval at +19 and the bus time at +34; the node chosen by a
    // placement comes back at +18.
    uint32_t endpoint(uint8_t type, uint8_t interval = 0, uint16_t time = 0) {
        const uint32_t e = heap(48);
        wr8(e + 17, type);
        wr8(e + 19, interval);
        wr16(e + 34, time);
        wr32(e + 20, e - kPhysicalOffset);
        return e;
    }
    static uint32_t phys(uint32_t e) { return e - kPhysicalOffset; }
    uint32_t place(uint32_t e) {
        return GuestCall(0x0016E7DA).ecx(record_).edx(e).pops(0).result(Result::Eax).run().eax;
    }
    void remove(uint32_t e) { GuestCall(0x0016E9B6).ecx(record_).edx(e).pops(0).result(Result::None).run(); }
    // The table entry is the leaf's index with its five bits reversed: leaf 33 has index 1 (00001)
    // and uses entry 16 (10000). Neighbouring leaves are thus 16 frames apart, which gives their
    // parent an even period of 16.
    uint32_t leaf_entry(uint32_t leaf) const {
        const uint32_t n = leaf - 32;
        uint32_t r = 0;
        for (int i = 0; i < 5; i++) r |= ((n >> i) & 1) << (4 - i);
        return rd32(hcca_ + 4 * r);
    }
};

TEST_F(HcdSchedule, BitReversal) {
    // Bits above the given width are ignored: 0xFFFFFFE1 in five bits is 00001, which gives 16. A
    // width of 0 gives 0.
    struct Case {
        uint32_t bits, value, reversed;
    } cases[] = {{5, 1, 16}, {5, 3, 24}, {5, 0, 0}, {0, 7, 0}, {3, 6, 3}, {5, 0xFFFFFFE1, 16}, {32, 1, 0x80000000}};
    for (const Case& c : cases)
        EXPECT_EQ(GuestCall(0x0016E74D).ecx(c.bits).edx(c.value).pops(0).result(Result::Eax).run().eax, c.reversed)
            << c.bits << " " << c.value;
}

TEST_F(HcdSchedule, ControlAndBulkListsNewestFirst) {
    const uint32_t c1 = endpoint(0), c2 = endpoint(0), b1 = endpoint(2), b2 = endpoint(2);
    for (uint32_t e : {c1, b1, c2, b2}) GuestCall(0x0016E6C0).ecx(record_).edx(e).pops(0).run();
    EXPECT_EQ(rd32(record_ + 0x40C), c2);
    // Each link is stored twice, as a guest address at +24 for the driver and as a controller
    // address at +12.
    EXPECT_EQ(rd32(c2 + 24), c1);
    EXPECT_EQ(rd32(c2 + 12), phys(c1));
    EXPECT_EQ(rd32(c1 + 12), 0u);
    EXPECT_EQ(rd32(regs_ + 0x20), phys(c2));
    EXPECT_EQ(rd32(record_ + 0x410), b2);
    EXPECT_EQ(rd32(b2 + 12), phys(b1));
    EXPECT_EQ(rd32(regs_ + 0x28), phys(b2));

    // Unlinking the head moves the register on; a middle one is bridged and
    // keeps its own link.
    const uint32_t b3 = endpoint(3);  // any type but control is a bulk-list type here
    GuestCall(0x0016E6C0).ecx(record_).edx(b3).pops(0).run();
    GuestCall(0x0016E6FD).ecx(record_).edx(b2).pops(0).run();
    EXPECT_EQ(rd32(b3 + 24), b1);
    EXPECT_EQ(rd32(b3 + 12), phys(b1));
    // The removed endpoint keeps its link so that a controller still standing on it can walk on to
    // the rest of the list.
    EXPECT_EQ(rd32(b2 + 12), phys(b1)) << "kept";
    GuestCall(0x0016E6FD).ecx(record_).edx(b3).pops(0).run();
    EXPECT_EQ(rd32(record_ + 0x410), b1);
    EXPECT_EQ(rd32(regs_ + 0x28), phys(b1));
    GuestCall(0x0016E6FD).ecx(record_).edx(c2).pops(0).run();
    EXPECT_EQ(rd32(record_ + 0x40C), c1);
    EXPECT_EQ(rd32(regs_ + 0x20), phys(c1));
    // One that is not on the list changes nothing.
    GuestCall(0x0016E6FD).ecx(record_).edx(c2).pops(0).run();
    EXPECT_EQ(rd32(record_ + 0x40C), c1);
}

// The period is the largest power of two not above the interval, held between 1 and 32: 10 gives
// 8, 31 gives 16, 255 gives 32 and 0 gives 1. In an empty tree the first node of that level wins,
// and its number equals the period.
TEST_F(HcdSchedule, IntervalChoosesThePeriod) {
    struct Case {
        uint8_t interval;
        uint32_t node;
    } cases[] = {{10, 8}, {1, 1}, {255, 32}, {0, 1}, {32, 32}, {31, 16}, {2, 2}, {3, 2}};
    for (const Case& c : cases) {
        // Running SetUp again gives each case a new record, so earlier placements don't sway the
        // choice.
        SetUp();
        const uint32_t e = endpoint(3, c.interval, 196);
        EXPECT_EQ(place(e), 0u);
        EXPECT_EQ(rd8(e + 18), c.node) << "interval " << int(c.interval);
    }
}

TEST_F(HcdSchedule, CheapestNodeTiesToTheLowestAndSumsFollow) {
    const uint32_t a = endpoint(3, 8, 196), b = endpoint(3, 8, 196), c = endpoint(3, 8, 100);
    EXPECT_EQ(place(a), 0u);
    EXPECT_EQ(rd8(a + 18), 8);
    EXPECT_EQ(own(8), 196);
    // Nodes 4, 2 and 1 are the ancestors of node 8, and each one sees the new time below it.
    for (uint32_t n : {4u, 2u, 1u}) EXPECT_EQ(below(n), 196) << n;
    EXPECT_EQ(below(0), 196);
    // These are the nodes under node 8 that are checked; node 18 belongs to node 9 and must stay
    // at 0.
    for (uint32_t n : {16u, 17u, 32u, 33u, 34u, 35u}) EXPECT_EQ(above(n), 196) << n;
    EXPECT_EQ(above(18), 0);
    EXPECT_EQ(place(b), 0u);
    EXPECT_EQ(rd8(b + 18), 9) << "node 8 now costs more";
    // The sum below a node is the larger of its two sides, not their total, because a frame
    // follows only one path: two children of 196 still give 196.
    EXPECT_EQ(below(4), 196) << "two equal children";
    // Node 10 is the cheapest now (0); an endpoint placed there too.
    EXPECT_EQ(place(c), 0u);
    EXPECT_EQ(rd8(c + 18), 10);
    // Node 1 sees 196 on the path through node 8 or 9 and 100 through node 10, and keeps the
    // larger.
    EXPECT_EQ(below(1), 196);

    remove(a);
    EXPECT_EQ(own(8), 0);
    EXPECT_EQ(above(32), 0);
    EXPECT_EQ(below(4), 196) << "node 9 still carries one";
    remove(b);
    EXPECT_EQ(below(4), 0);
    EXPECT_EQ(below(2), 100) << "node 10 lies below node 5 and node 2";
    EXPECT_EQ(below(1), 100);
    EXPECT_EQ(below(0), 100);
    remove(c);
    EXPECT_EQ(below(1), 0);
    EXPECT_EQ(below(0), 0);
}

TEST_F(HcdSchedule, LeavesAreEnteredFromTheirReversedTableEntry) {
    struct Case {
        uint32_t leaf, entry;
    } cases[] = {{33, 16}, {35, 24}, {32, 0}, {63, 31}};
    for (const Case& c : cases) {
        SetUp();
        // Raising the sum above the other leaves makes the wanted leaf the cheapest without
        // placing real endpoints. The table therefore holds just the one endpoint under test.
        for (uint32_t n = 32; n < 64; n++)
            if (n != c.leaf) wr16(node(n) + 6, 50);  // every other leaf dearer
        const uint32_t e = endpoint(3, 32, 10);
        EXPECT_EQ(place(e), 0u);
        EXPECT_EQ(rd8(e + 18), c.leaf);
        EXPECT_EQ(rd32(hcca_ + 4 * c.entry), phys(e)) << c.leaf;
        for (uint32_t i = 0; i < 32; i++)
            if (i != c.entry) { ASSERT_EQ(rd32(hcca_ + 4 * i), 0u) << i; }
    }
}

TEST_F(HcdSchedule, IsochronousEndpointSitsOnNodeZeroBelowEveryPath) {
    // A period of 1 puts the endpoint on node 1, which each of the 32 paths crosses, so all table
    // entries lead to it.
    const uint32_t top = endpoint(3, 1, 100);
    EXPECT_EQ(place(top), 0u);
    EXPECT_EQ(rd8(top + 18), 1);
    for (uint32_t leaf = 32; leaf < 64; leaf++) ASSERT_EQ(leaf_entry(leaf), phys(top)) << leaf;
    EXPECT_EQ(rd32(top + 12), 0u);
    // Its interval is also 1, so it is the type that sends it to node 0 rather than node 1.
    const uint32_t iso = endpoint(1, 1, 681);
    EXPECT_EQ(place(iso), 0u);
    EXPECT_EQ(rd8(iso + 18), 0);
    EXPECT_EQ(own(0), 681);
    // Node 1 has only node 0 above it and sees 681; the nodes further down also pass node 1's 100,
    // which makes 781.
    for (uint32_t n = 1; n < 64; n++) ASSERT_EQ(above(n), n == 1 ? 681 : 681 + 100) << n;
    EXPECT_EQ(rd32(top + 12), phys(iso)) << "node 1's last endpoint leads to node 0";
    EXPECT_EQ(rd32(iso + 12), 0u);
    // An interrupt endpoint placed later on a leaf leads to node 1.
    const uint32_t leaf = endpoint(3, 32, 10);
    EXPECT_EQ(place(leaf), 0u);
    EXPECT_EQ(rd32(leaf + 12), phys(top));
}

TEST_F(HcdSchedule, SecondEndpointOfANodeGoesInFrontAndPathsFollow) {
    const uint32_t first = endpoint(3, 16, 10);
    place(first);
    const uint32_t n = rd8(first + 18);
    ASSERT_EQ(n, 16u);
    wr16(node(17) + 6, 500);  // keep the next one on node 16
    // The other nodes of this level are made dearer, so the second endpoint has to share node 16
    // although that node already carries 10.
    for (uint32_t m = 16; m < 32; m++)
        if (m != 16) wr16(node(m) + 6, 500);
    const uint32_t second = endpoint(3, 16, 10);
    place(second);
    ASSERT_EQ(rd8(second + 18), 16);
    EXPECT_EQ(rd32(node(16) + 8), second);
    EXPECT_EQ(rd32(node(16) + 12), first);
    EXPECT_EQ(rd32(second + 24), first);
    EXPECT_EQ(rd32(second + 12), phys(first));
    // Leaves 32 and 33 are the children of node 16. They hold no endpoints, so their entries must
    // lead straight to the node's new first endpoint.
    EXPECT_EQ(leaf_entry(32), phys(second));
    EXPECT_EQ(leaf_entry(33), phys(second));
    EXPECT_EQ(leaf_entry(34), 0u) << "a leaf below node 17";

    // Removing the first in the list points the paths at the one left.
    remove(second);
    EXPECT_EQ(rd32(node(16) + 8), first);
    EXPECT_EQ(leaf_entry(32), phys(first));
    // Removing a leaf's only endpoint points its entry back up.
    const uint32_t above_one = endpoint(3, 1, 10);
    place(above_one);
    // A later placement higher up must also relink the endpoints already below it: the last one on
    // node 16 now leads to node 1.
    EXPECT_EQ(rd32(first + 12), phys(above_one));
    remove(first);
    // With node 16 empty, the entry skips it and goes to the next occupied node on the path, node
    // 1.
    EXPECT_EQ(leaf_entry(32), phys(above_one));
    EXPECT_EQ(rd32(node(16) + 8), 0u);
    EXPECT_EQ(rd32(node(16) + 12), 0u);
    remove(above_one);
    EXPECT_EQ(leaf_entry(32), 0u);
}

TEST_F(HcdSchedule, RemovingTheLastOfTwoBridgesThePredecessor) {
    // Node 1 holds b and then a, and a leads on to iso on node 0. Removing a must pass its
    // outgoing link to b and make b the node's last endpoint.
    const uint32_t a = endpoint(3, 1, 10), b = endpoint(3, 1, 10), iso = endpoint(1, 1, 5);
    place(iso);
    place(a);
    place(b);  // b in front of a on node 1
    EXPECT_EQ(rd32(a + 12), phys(iso));
    remove(a);
    EXPECT_EQ(rd32(node(1) + 12), b);
    EXPECT_EQ(rd32(b + 24), 0u);
    EXPECT_EQ(rd32(b + 12), phys(iso));
}

// With a limit of 300 and 200 in use on each path, 101 more gives 301 and is refused both on node
// 1 and on node 0, while 100 gives exactly 300 and fits.
TEST_F(HcdSchedule, OverTheLimitChangesNothing) {
    wr16(record_ + 0x414, 300);
    const uint32_t a = endpoint(3, 1, 200);
    EXPECT_EQ(place(a), 0u);
    // Whole copies of the record and the HCCA are compared, so a half-done placement shows
    // wherever it wrote.
    std::vector<uint8_t> before(0x4E0), hcca_before(256);
    vavodo_copy_out(before.data(), record_, 0x4E0);
    vavodo_copy_out(hcca_before.data(), hcca_, 256);
    const uint32_t b = endpoint(3, 1, 101), iso = endpoint(1, 1, 101);
    // The marker proves that a refused placement does not store a node number either.
    wr8(b + 18, 0x77);
    EXPECT_EQ(place(b), 0x80000800u);
    EXPECT_EQ(place(iso), 0x80000800u);
    std::vector<uint8_t> after(0x4E0), hcca_after(256);
    vavodo_copy_out(after.data(), record_, 0x4E0);
    vavodo_copy_out(hcca_after.data(), hcca_, 256);
    EXPECT_EQ(before, after);
    EXPECT_EQ(hcca_before, hcca_after);
    EXPECT_EQ(rd8(b + 18), 0x77);
    const uint32_t fits = endpoint(3, 1, 100);
    EXPECT_EQ(place(fits), 0u) << "exactly at the limit";
}

}  // namespace

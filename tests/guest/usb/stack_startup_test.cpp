// The stack's start-up: table lookups, merging resource needs, the totals,
// the descriptor pool, the enumerator's node pool and the whole sequence,
// including the two allocations failing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Follows the start-up from resource needs to a running stack. Drivers merge their needs into a
// 180-byte configuration record, totals turn the merged ranks into counts, and the pool builder
// and the enumerator allocate from those counts. The earlier tests call one stage at a time on
// records made by the real constructor, and the last fixture runs them in sequence with the
// bring-up faked. Order matters throughout: merging must precede the totals, and the descriptor
// pool must exist before the enumerator is set up.
class StackStartup : public UsbTest {
protected:
    // Running the real constructor gives zeroed profiles and stores the entry count at +152 and
    // the table address at +156. The merge and totals tests need that clean start.
    uint32_t config(uint32_t entries = 0, uint32_t table = 0) {
        const uint32_t record = heap(180);
        GuestCall(0x0016B074).ecx(record).args({entries, table}).pops(8).result(Result::Eax).run();
        return record;
    }
    // UsbResourceNeeds: profile, devices, +2, rank needs +0 +1 +2, +7, rank need +5, +9.
    uint32_t needs(uint8_t profile, uint8_t devices, uint8_t top, uint8_t n0, uint8_t n1, uint8_t n2, uint8_t q7,
                   uint8_t n5, uint8_t q9) {
        const uint32_t d = heap(16);
        // Byte +6 belongs to none of the parameters, so it gets a value that would stand out in a
        // result.
        const uint8_t bytes[10] = {profile, devices, top, n0, n1, n2, 0xEE, q7, n5, q9};
        for (uint32_t i = 0; i < 10; i++) wr8(d + i, bytes[i]);
        return d;
    }
    void merge(uint32_t record, uint32_t d) {
        GuestCall(0x00168C33).ecx(record).args({d}).pops(4).result(Result::None).run();
    }
    // The four ranks of one field of one profile, and the spill byte.
    std::vector<int> ranks(uint32_t record, int profile, uint32_t field) {
        std::vector<int> v;
        // A profile takes 50 bytes: a 3-byte head, then ranks of 10 bytes each. Field 1 of rank 0
        // in profile 1 is thus at 50 + 3 + 1 = 54. The fifth value read is the spill position
        // behind the four ranks.
        for (uint32_t r = 0; r < 5; r++) v.push_back(rd8(record + 50 * profile + 3 + 10 * r + field));
        return v;
    }
    void totals(uint32_t record) { GuestCall(0x00168E35).ecx(record).pops(0).result(Result::None).run(); }
};

TEST_F(StackStartup, TableLookups) {
    const uint32_t typeA = 0x00300100, typeB = 0x00300200, table = heap(24);
    wr32(table + 0, typeA), wr32(table + 4, 3);
    wr32(table + 8, typeB), wr32(table + 12, 2);
    wr32(table + 16, typeA), wr32(table + 20, 9);  // a later entry of the same type is not reached
    // The table is the same in the first two records and the entry count differs: with a count of
    // 1, typeB in the second entry is out of reach. The third record has a count but a null table,
    // which must read as no entries.
    const uint32_t with = config(3, table), two = config(1, table), without = config(3, 0);
    struct Case {
        uint32_t record, type, count;
    } cases[] = {{with, typeA, 3}, {with, typeB, 2}, {with, 0x00300300, 0}, {two, typeB, 0}, {without, typeA, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GuestCall(0x00168BF0).ecx(c.record).args({c.type}).pops(4).result(Result::Eax).run().eax, c.count);
    EXPECT_EQ(GuestCall(0x00168C27).ecx(with).pops(0).result(Result::Eax).run().eax, 0u);
    // This routine answers 1 when the record has no table.
    EXPECT_EQ(GuestCall(0x00168C27).ecx(without).pops(0).result(Result::Eax).run().eax, 1u);
}

TEST_F(StackStartup, MergeRanksLargestFirstWithEqualValuesInFront) {
    const uint32_t record = config();
    merge(record, needs(0, 1, 1, 5, 0, 0, 0, 0, 0));
    // Two devices insert 7 twice, at ranks 0 and 1, and the 5 moves down to rank 2.
    merge(record, needs(0, 2, 3, 7, 0, 0, 0, 0, 0));
    EXPECT_EQ(ranks(record, 0, 0), (std::vector<int>{7, 7, 5, 0, 0}));
    merge(record, needs(0, 2, 2, 5, 0, 0, 0, 0, 0));
    EXPECT_EQ(ranks(record, 0, 0), (std::vector<int>{7, 7, 5, 5, 5})) << "the older 5 drops into the spill";
    // Each copy goes one rank below the last: the first 6 lands at rank 2 and the second at rank
    // 3, pushing the 5s down. The third would start past rank 3 and is dropped, so the spill still
    // holds 5.
    merge(record, needs(0, 3, 0, 6, 0, 0, 0, 0, 0));
    EXPECT_EQ(ranks(record, 0, 0), (std::vector<int>{7, 7, 6, 6, 5})) << "copies stop past rank 3";
    EXPECT_EQ(rd8(record + 2), 3) << "the profile keeps the largest +2";
}

TEST_F(StackStartup, MergeFillsEachRankFieldAndTheQuotaMaxima) {
    const uint32_t record = config();
    const uint32_t d = needs(1, 1, 4, 11, 12, 13, 14, 15, 16);
    merge(record, d);
    EXPECT_EQ(ranks(record, 1, 0)[0], 11);
    EXPECT_EQ(ranks(record, 1, 1)[0], 12);
    EXPECT_EQ(ranks(record, 1, 2)[0], 13);
    EXPECT_EQ(ranks(record, 1, 5)[0], 15);
    EXPECT_EQ(ranks(record, 1, 3)[0], 0) << "bytes +3 and +4 of a rank are not used";
    EXPECT_EQ(ranks(record, 1, 4)[0], 0);
    EXPECT_EQ(rd8(record + 52), 4);
    EXPECT_EQ(rd8(record + 176), 11);
    EXPECT_EQ(rd8(record + 177), 14);
    EXPECT_EQ(rd8(record + 178), 16);
    // The maxima at +176 to +178 belong to the record and not to a profile. Smaller needs for
    // profile 0 therefore leave the values set through profile 1.
    merge(record, needs(0, 1, 0, 2, 0, 0, 3, 0, 1));
    EXPECT_EQ(rd8(record + 176), 11) << "quota maxima only grow";
    EXPECT_EQ(rd8(record + 177), 14);
    EXPECT_EQ(rd8(record + 178), 16);
}

TEST_F(StackStartup, ProfileTwoForSixDevicesSplitsIntoProfileOne) {
    const uint32_t record = config();
    // With six devices, two go to profile 1 and two to profile 2. With four, as below, all stay in
    // profile 2. In both cases profile 1 still takes the +2 value.
    const uint32_t d = needs(2, 6, 3, 9, 1, 1, 0, 0, 0);
    merge(record, d);
    EXPECT_EQ(ranks(record, 1, 0), (std::vector<int>{9, 9, 0, 0, 0}));
    EXPECT_EQ(ranks(record, 2, 0), (std::vector<int>{9, 9, 0, 0, 0}));
    EXPECT_EQ(rd8(record + 52), 3) << "profile 1's +2 raised first";
    EXPECT_EQ(rd8(record + 102), 3);
    // The split changes the caller's descriptor on the way, so its profile and device count must
    // be put back.
    EXPECT_EQ(rd8(d), 2) << "the descriptor restored";
    EXPECT_EQ(rd8(d + 1), 6);

    const uint32_t four = config();
    merge(four, needs(2, 4, 1, 8, 0, 0, 0, 0, 0));
    EXPECT_EQ(ranks(four, 1, 0), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(ranks(four, 2, 0), (std::vector<int>{8, 8, 8, 8, 0}));
    EXPECT_EQ(rd8(four + 52), 1);
}

TEST_F(StackStartup, NeedsOfAnUnknownProfileAreNotMerged) {
    const uint32_t record = config();
    merge(record, needs(3, 1, 9, 9, 9, 9, 9, 9, 9));
    for (uint32_t i = 0; i < 152; i++) ASSERT_EQ(rd8(record + i), 0) << i;
    // Bytes 152 to 159 are skipped because they hold the constructor's arguments, not merge
    // results.
    for (uint32_t i = 160; i < 180; i++) ASSERT_EQ(rd8(record + i), 0) << i;
}

TEST_F(StackStartup, TotalsWithNothingMerged) {
    struct Case {
        uint8_t flag;
        uint32_t nodes, endpoints, descriptors;
    } cases[] = {{0, 19, 11, 34}, {0x40, 51, 27, 66}};
    for (const Case& c : cases) {
        wr8(kLargeConfiguration, c.flag);
        const uint32_t record = config();
        totals(record);
        EXPECT_EQ(rd8(record + 160), c.nodes);
        EXPECT_EQ(rd8(record + 161), 0);
        EXPECT_EQ(rd32(record + 164), c.endpoints);
        EXPECT_EQ(rd32(record + 168), 0u);
        EXPECT_EQ(rd32(record + 172), c.descriptors);
        EXPECT_EQ(rd8(record + 176), 13);
    }
}

TEST_F(StackStartup, TotalsFromMergedNeeds) {
    const uint32_t record = config();
    merge(record, needs(0, 2, 2, 3, 4, 1, 6, 2, 8));   // two pads
    merge(record, needs(1, 1, 5, 20, 2, 2, 0, 0, 0));  // one hub
    // Values already in the record count as well: 4 competes in the maximum for +161, and the
    // block count is added to, not replaced.
    wr8(record + 161, 4);
    wr32(record + 168, 1);
    totals(record);
    // nodes 16 + 4 x (2 + 5 + 0) + 3 + max(4, 2, 0, 5)
    EXPECT_EQ(rd8(record + 160), 16 + 28 + 3 + 5);
    EXPECT_EQ(rd8(record + 161), 5);
    EXPECT_EQ(rd32(record + 168), 1u + 2 + 2) << "blocks grow by the +5 sum";
    // Sums over the ranks, two pads and one hub: s0 = 26, s1 = 10, s2 = 4. That gives 10 + 32 + 4
    // + 5 = 51 endpoints and 20 + 6 + 51 + 18 = 95 descriptors.
    const uint32_t s0 = 3 + 3 + 20, s1 = 4 + 4 + 2, s2 = 1 + 1 + 2;
    const uint32_t e = s1 + (s0 + 5 + 1) + s2 + 5;
    EXPECT_EQ(rd32(record + 164), e);
    EXPECT_EQ(rd8(record + 176), 20);
    EXPECT_EQ(rd32(record + 172), 20 + 6 + e + 2 * (s2 + 5));
}

TEST_F(StackStartup, NodeCountWrapsAsAByte) {
    const uint32_t record = config();
    for (int i = 0; i < 3; i++) merge(record, needs(uint8_t(i), 1, 30, 0, 0, 0, 0, 0, 0));
    totals(record);
    // 16 + 360 + 3 + 30 is 409, stored in one byte as 153.
    EXPECT_EQ(rd8(record + 160), (16 + 4 * 90 + 3 + 30) & 0xFF);
}

// The pool of a record's counts, built through the thunk.
struct Counts {
    // Laid out in guest memory as the same fields lie from +164 on in the configuration record:
    // three dwords, then the quota bytes for control and bulk and the ring length.
    uint32_t endpoints, blocks, descriptors;
    uint8_t control, bulk, ring;
};

class DescriptorPool : public UsbTest {
protected:
    uint32_t counts(const Counts& c) {
        const uint32_t at = heap(16);
        wr32(at, c.endpoints), wr32(at + 4, c.blocks), wr32(at + 8, c.descriptors);
        wr8(at + 12, c.control), wr8(at + 13, c.bulk), wr8(at + 14, c.ring);
        return at;
    }
    void build(uint32_t at) { GuestCall(0x00169025).args({at}).pops(4).result(Result::None).run(); }
};

TEST_F(DescriptorPool, SizeRoundsToPagesWithRoomForTheHcca) {
    // Endpoint records take 48 bytes, descriptors 32, and the HCCA 256 on top. A block is ring x
    // 64 + 48 bytes, so ring 8 gives 560 and ring 16 gives 1072.
    struct Case {
        Counts c;
        uint32_t size;
    } cases[] = {
        {{11, 0, 34, 13, 0, 0}, 4096},     // 1616 bytes
        {{0, 0, 120, 13, 0, 0}, 8192},     // 3840 bytes: no room for the HCCA in one page
        {{11, 2, 34, 13, 0, 8}, 4096},     // 2 blocks of 560 bytes: 2736
        {{1, 4, 0, 13, 0, 16}, 8192},      // the endpoints raised to the blocks: 4 x 1072 + 192
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.c.endpoints << " " << k.c.blocks << " " << k.c.descriptors);
        auto memory = contiguous(8192);
        build(counts(k.c));
        ASSERT_EQ(memory->allocate.calls.size(), 1u);
        EXPECT_EQ(memory->allocate.calls[0].arg(0), k.size);
        ASSERT_EQ(memory->lock.calls.size(), 1u);
        EXPECT_EQ(memory->lock.calls[0].args, (std::vector<uint32_t>{memory->block, k.size, 0}));
        EXPECT_EQ(memory->physical.calls[0].arg(0), memory->block);
    }
}

TEST_F(DescriptorPool, RecordsAreCarvedInOrderAndTheSurplusGoesToTheQuotas) {
    // The second argument is the distance between virtual and physical addresses, which the
    // builder must store and subtract for each descriptor.
    auto memory = contiguous(4096, 0x00700000);
    const uint32_t at = counts({11, 0, 34, 13, 0, 0});
    build(at);
    const uint32_t base = memory->block;
    EXPECT_EQ(rd32(kPoolOffset), 0x00700000u);
    EXPECT_EQ(rd32(kPoolBase), base);
    for (uint32_t i = 0; i < 256; i++) ASSERT_EQ(rd8(base + i), 0) << "the HCCA cleared, " << i;
    // Endpoint records from base + 256, the last placed heading the list.
    uint32_t endpoints = 0;
    // The free list is linked through +24 with the last record placed at its head, so the walk
    // runs downward from record 10 to record 0.
    for (uint32_t e = rd32(kFreeEndpoints); e != 0; e = rd32(e + 24)) {
        EXPECT_EQ(e, base + 256 + 48 * (10 - endpoints));
        endpoints++;
    }
    EXPECT_EQ(endpoints, 11u);
    // Descriptors fill the rest of the page: (4096 - 256 - 528) / 32.
    const uint32_t first = base + 256 + 528;
    EXPECT_EQ(rd32(kFirstDescriptor), first);
    // 4096 - 256 - 528 leaves 3312 bytes, room for 103 whole descriptors with 16 bytes over. The
    // last one is therefore number 102.
    EXPECT_EQ(rd32(kLastDescriptor), first + 32 * 102);
    uint32_t n = 0;
    for (uint32_t d = rd32(kFreeDescriptors); d != 0; d = rd32(d + 20), n++) {
        ASSERT_EQ(d, first + 32 * (102 - n));
        ASSERT_EQ(rd32(d + 16), d - 0x00700000) << "its physical address";
        ASSERT_EQ(rd32(d + 8), 0xFFFFFFFFu);
        ASSERT_EQ(rd8(d + 31), 0xFF);
    }
    EXPECT_EQ(n, 103u);
    // The builder writes the placed count back over the 34 asked for, so the caller's record is
    // changed.
    EXPECT_EQ(rd32(at + 8), 103u) << "the count placed";
    // 103 placed less 34 asked leaves 69 over. With no bulk quota they all go to control.
    EXPECT_EQ(rd16(kControlQuota), 13 + 69);
    EXPECT_EQ(rd16(kControlAvailable), 13 + 69);
    EXPECT_EQ(rd16(kBulkQuota), 0);
    EXPECT_EQ(rd16(kBulkAvailable), 0);
    EXPECT_EQ(rd32(0x8D90D8), 0u);
    EXPECT_EQ(rd32(0x8D90DC), 1000u);
}

TEST_F(DescriptorPool, SurplusSplitsBetweenBulkAndControlAsABytes) {
    struct Case {
        uint32_t descriptors;
        uint8_t bulk;
        uint16_t control_quota, bulk_quota;
    } cases[] = {
        {34, 4, 13 + 35, 4 + 34},  // 69: 34 to bulk, 35 to control
        {34, 0, 13 + 69, 0},
        {103, 4, 13, 4},           // no surplus
        {0, 1, 13 + 52, 1 + 51},   // 103 as a byte, split 51 / 52
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.descriptors << " " << int(c.bulk));
        auto memory = contiguous(4096);
        const uint32_t at = counts({11, 0, c.descriptors, 13, c.bulk, 0});
        wr32(at + 8, c.descriptors);
        build(at);
        EXPECT_EQ(rd16(kControlQuota), c.control_quota);
        EXPECT_EQ(rd16(kBulkQuota), c.bulk_quota);
        EXPECT_EQ(rd16(kBulkAvailable), c.bulk_quota);
    }
}

TEST_F(DescriptorPool, IsochronousBlocksCarryTheirEndpointRecords) {
    auto memory = contiguous(4096);
    // Each block is 176 bytes with its endpoint record at +128, behind the ring. Two of the three
    // endpoints thus live inside blocks, at 128 and 304 from the start.
    const uint32_t at = counts({3, 2, 10, 13, 0, 2});  // blocks of 2 x 64 + 48
    build(at);
    const uint32_t base = memory->block + 256;
    EXPECT_EQ(rd32(kIsoRingLength), 2u);
    EXPECT_EQ(rd32(kFreeIsoBlocks), base + 176);
    EXPECT_EQ(rd32(base + 176), base);
    EXPECT_EQ(rd32(base), 0u);
    std::vector<uint32_t> endpoints;
    for (uint32_t e = rd32(kFreeEndpoints); e != 0; e = rd32(e + 24)) endpoints.push_back(e);
    // The third endpoint follows both blocks at 2 x 176 = 352 and heads the list as the last
    // placed. Descriptors start behind it at 352 + 48 = 400.
    EXPECT_EQ(endpoints, (std::vector<uint32_t>{base + 352, base + 176 + 128, base + 128}));
    EXPECT_EQ(rd32(kFirstDescriptor), base + 400);
}

TEST_F(DescriptorPool, NoContiguousMemoryLeavesNoPool) {
    SlotFake allocate(kMmAllocateContiguousMemory, 4), lock(kMmLockUnlockBufferPages, 12);
    allocate.returns_eax(0);
    build(counts({11, 0, 34, 13, 0, 0}));
    // A failed allocation must return before anything is locked or any list is filled.
    EXPECT_EQ(lock.calls.size(), 0u);
    EXPECT_EQ(rd32(kPoolBase), 0u);
    EXPECT_EQ(rd32(kFreeDescriptors), 0u);
    EXPECT_EQ(rd16(kControlAvailable), 0);
}

class Enumerator : public UsbTest {};

TEST_F(Enumerator, NodesAreConstructedThroughTheIteratorAndLinked) {
    auto allocations = pool();
    SlotFake dpc(kKeInitializeDpc, 12), timer(kKeInitializeTimerEx, 8);
    dpc.args(3);
    timer.args(2);
    // The fill makes every zero checked below a value the set-up has to write itself.
    vavodo_fill(kEnumerator, 0xEE, 0xE4);
    // Values wider than a byte: 0x105 counts as 5 and 0x203 as 3, both for the allocation and for
    // the stored fields.
    GuestCall(0x00168F86).ecx(kEnumerator).args({0x105, 0x203}).pops(8).result(Result::None).run();
    ASSERT_EQ(allocations->allocate.calls.size(), 1u);
    EXPECT_EQ(allocations->allocate.calls[0].arg(0), 32u * 5) << "the count is a byte";
    const uint32_t nodes = allocations->handed[0];
    EXPECT_EQ(rd32(kEnumerator + 0xE0), nodes);
    EXPECT_EQ(rd8(kEnumerator + 0x7A), 5);
    EXPECT_EQ(rd8(kEnumerator + 0x7B), 3);
    EXPECT_EQ(rd8(kEnumerator + 0x79), 0);
    EXPECT_EQ(rd8(kEnumerator + 0x00), 0);
    EXPECT_EQ(rd32(kEnumerator + 0x7C), 0u);
    EXPECT_EQ(rd32(kEnumerator + 0x80), 0u);
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(rd8(nodes + 32 * i), 0xFF);
        // Byte +1 links the free nodes by index and 0x80 ends the list, so node 4 of five closes
        // it.
        EXPECT_EQ(rd8(nodes + 32 * i + 1), i < 4 ? i + 1 : 0x80);
        EXPECT_EQ(rd8(nodes + 32 * i + 2), 0x80);
        EXPECT_EQ(rd8(nodes + 32 * i + 3), 0x80);
    }
    EXPECT_EQ(rd8(nodes + 32 * 5), 0) << "nothing past the pool";
    ASSERT_EQ(dpc.calls.size(), 1u);
    EXPECT_EQ(dpc.calls[0].args, (std::vector<uint32_t>{kEnumerator + 0x34, 0x0016CA86, kEnumerator}));
    ASSERT_EQ(timer.calls.size(), 1u);
    EXPECT_EQ(timer.calls[0].args, (std::vector<uint32_t>{kEnumerator + 0x50, 0}));
}

TEST_F(Enumerator, ConstructorRunsOncePerNodeThroughTheArrayRoutine) {
    auto allocations = pool();
    SlotFake dpc(kKeInitializeDpc, 12), timer(kKeInitializeTimerEx, 8);
    FakeFn iterator(0x000174A0, 16);
    iterator.args(4);
    GuestCall(0x00168F86).ecx(kEnumerator).args({3, 0}).pops(8).result(Result::None).run();
    ASSERT_EQ(iterator.calls.size(), 1u);
    // The iterator gets the array, the element size, the count and the constructor's address. With
    // it faked no node is constructed.
    EXPECT_EQ(iterator.calls[0].args, (std::vector<uint32_t>{allocations->handed[0], 32, 3, 0x0016BD3E}));
}

TEST_F(Enumerator, FailedNodeAllocationLeavesNoNodes) {
    // The flag makes the first allocation fail.
    auto allocations = pool({true});
    SlotFake dpc(kKeInitializeDpc, 12), timer(kKeInitializeTimerEx, 8);
    FakeFn iterator(0x000174A0, 16);
    GuestCall(0x00168F86).ecx(kEnumerator).args({19, 0}).pops(8).result(Result::None).run();
    EXPECT_EQ(iterator.calls.size(), 0u);
    // The constructor must not run over a null array. The node count is kept at 19 even though
    // there are no nodes.
    EXPECT_EQ(rd32(kEnumerator + 0xE0), 0u);
    EXPECT_EQ(rd8(kEnumerator + 0x7A), 19);
    EXPECT_EQ(dpc.calls.size(), 1u) << "the DPC and timer are set up all the same";
}

TEST_F(Enumerator, TakeANodeFromThePool) {
    const uint32_t nodes = heap(96);
    wr32(kEnumerator + 0xE0, nodes);
    for (uint32_t i = 0; i < 3; i++) {
        vavodo_fill(nodes + 32 * i, 0x11, 32);
        wr8(nodes + 32 * i + 1, i < 2 ? uint8_t(i + 1) : 0x80);
    }
    // The free list starts at node 1, so node 0 counts as taken already. Taking node 1 moves the
    // head to its link, 2.
    wr8(kEnumerator + 0x79, 1);
    GuestCallResult r = GuestCall(0x0016B0CE).ecx(kEnumerator).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, nodes + 32);
    EXPECT_EQ(rd8(kEnumerator + 0x79), 2);
    EXPECT_EQ(rd8(nodes + 32), 0x11) << "the kind is the caller's";
    // The node leaves the free list with its links cut. Were the old link kept, the new owner's
    // tree would lead into free nodes.
    EXPECT_EQ(rd8(nodes + 33), 0x80);
    EXPECT_EQ(rd8(nodes + 34), 0x80);
    EXPECT_EQ(rd8(nodes + 35), 0x80);
    EXPECT_EQ(rd8(nodes + 39), 0xFF);
    EXPECT_EQ(rd32(nodes + 60), 0u);
    EXPECT_EQ(rd32(nodes + 56), 0x11111111u) << "+24 is left";
    EXPECT_EQ(GuestCall(0x0016B0CE).ecx(kEnumerator).pops(0).result(Result::Eax).run().eax, nodes + 64);
    EXPECT_EQ(rd8(kEnumerator + 0x79), 0x80);
    // An empty pool returns null and leaves the head at 0x80, so asking again is harmless.
    EXPECT_EQ(GuestCall(0x0016B0CE).ecx(kEnumerator).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd8(kEnumerator + 0x79), 0x80);
}

TEST_F(Enumerator, CompletionCallRunsTheRoutineWithItsContext) {
    FakeFn routine(0x0016FF40, 8);
    routine.args(2).returns_eax(0x77);
    const uint32_t request = heap(48);
    wr32(request + 8, 0x0016FF40);
    wr32(request + 12, 0xC0FFEE);
    GuestCallResult r = GuestCall(0x0016B11E).args({request}).pops(4).result(Result::Eax).run();
    ASSERT_EQ(routine.calls.size(), 1u);
    EXPECT_EQ(routine.calls[0].args, (std::vector<uint32_t>{request, 0xC0FFEE}));
    EXPECT_EQ(r.eax, 0x77u);
    // Without a routine the request is left alone, and the count below stays at one.
    wr32(request + 8, 0);
    GuestCall(0x0016B11E).args({request}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(routine.calls.size(), 1u);
}

// The whole start-up with the class drivers, the enumerator's kernel calls
// and the bring-up faked. Guest page 0 traps, so a store through a missing
// record faults.
class StartupSequence : public UsbTest {
protected:
    void run(uint32_t entries = 0, uint32_t table = 0, uint32_t entry = 0x00168AE9) {
        GuestCall(entry).args({entries, table}).pops(8).result(Result::None).run();
    }
};

// The sequence itself and the library's start-up entry that jumps to it.
TEST_F(StartupSequence, DriversSizeTheStackThenPoolEnumeratorAndBringUp) {
    for (uint32_t entry : {0x00168AE9u, 0x0016989Au}) {
        SCOPED_TRACE(entry);
        auto allocations = pool();
        auto memory = contiguous(8192);
        SlotFake dpc(kKeInitializeDpc, 12), timer(kKeInitializeTimerEx, 8);
        FakeFn bring_up(0x00169031, 0), first(0x0016FF10, 4), second(0x0016FF20, 4);
        std::vector<std::string> order;
        // This stands in for a driver's start-up routine, which gets the configuration record as
        // its argument and merges its needs while the sequence is running.
        first.args(1).body([&](const FakeCall& c) {
            order.push_back("first");
            // A pad driver: needs merged through the real merge.
            const uint32_t d = 0x00300400;
            const uint8_t bytes[10] = {0, 2, 1, 3, 2, 1, 0, 0, 0, 0};
            for (uint32_t i = 0; i < 10; i++) wr8(d + i, bytes[i]);
            // The merge takes the record in ecx, so the register must be set before the direct
            // call.
            g_ecx = c.arg(0);
            vavodo_call_args(sub_00168C33, 0x0016FF11, {d});
        });
        second.args(1).body([&](const FakeCall&) { order.push_back("second"); });
        bring_up.body([&](const FakeCall&) {
            order.push_back("bring-up");
            // Checked inside the call, because the count has to be zero before the bring-up
            // starts, not merely at the end. It is set to 7 beforehand to show the clearing.
            EXPECT_EQ(rd8(kControllerCount), 0);
        });
        wr8(kControllerCount, 7);
        const uint32_t driver1 = 0x00300500, driver2 = 0x00300600;
        wr32(driver1 + 4, 0x0016FF10);
        wr32(driver2 + 4, 0x0016FF20);
        // Slot 1 stays empty between the two drivers and has to be skipped.
        wr32(kClassDrivers + 0, driver2);  // table order, not record order
        wr32(kClassDrivers + 8, driver1);
        const uint32_t table = heap(8);
        run(1, table, entry);

        EXPECT_EQ(order, (std::vector<std::string>{"second", "first", "bring-up"}));
        ASSERT_EQ(allocations->allocate.calls.size(), 2u);
        EXPECT_EQ(allocations->allocate.calls[0].arg(0), 180u);
        const uint32_t record = allocations->handed[0];
        EXPECT_EQ(first.calls[0].arg(0), record);
        // The record has been given back by now, but the release is faked, so its contents can
        // still be read.
        EXPECT_EQ(rd32(record + 152), 1u);
        EXPECT_EQ(rd32(record + 156), table);
        // Nodes 16 + 4 + 3 + 1; endpoints 2 + 12 + 1 + 5 with 3 x 2 + 5 + 1 = 12.
        EXPECT_EQ(rd8(record + 160), 24);
        // The node count from the totals sizes the second allocation: 24 nodes of 32 bytes, 768 in
        // all.
        EXPECT_EQ(allocations->allocate.calls[1].arg(0), 32u * 24);
        EXPECT_EQ(rd8(kEnumerator + 0x7A), 24);
        EXPECT_EQ(rd8(kEnumerator + 0x7B), 1);
        EXPECT_EQ(rd32(kPoolBase), memory->block);
        ASSERT_EQ(allocations->release.calls.size(), 1u);
        EXPECT_EQ(allocations->release.calls[0].arg(0), record);
    }
}

TEST_F(StartupSequence, AFailedAllocationEndsTheStartUpWithoutAStack) {
    struct Case {
        const char* name;
        bool record_fails, pool_fails;
    } cases[] = {{"configuration record", true, false}, {"descriptor pool", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Known values in all three places, so that a start-up that stops early can be seen to
        // have left the enumerator and the controller count untouched.
        wr32(kPoolBase, 0);
        wr8(kControllerCount, 7);
        vavodo_fill(kEnumerator, 0xEE, 0xE4);
        auto allocations = pool({c.record_fails});
        auto memory = contiguous(4096);
        if (c.pool_fails) memory->allocate.returns_eax(0);
        SlotFake dpc(kKeInitializeDpc, 12), timer(kKeInitializeTimerEx, 8);
        FakeFn bring_up(0x00169031, 0), start(0x0016FF10, 4);
        wr32(0x00300500 + 4, 0x0016FF10);
        wr32(kClassDrivers, 0x00300500);
        run();
        EXPECT_EQ(bring_up.calls.size(), 0u);
        EXPECT_EQ(dpc.calls.size(), 0u) << "no enumerator";
        EXPECT_EQ(rd32(kEnumerator + 0xE0), 0xEEEEEEEEu);
        EXPECT_EQ(rd32(kPoolBase), 0u);
        EXPECT_EQ(rd8(kControllerCount), 7);
        // The two failures stop at different points. Without a record no driver can be asked for
        // its needs and there is nothing to free. Without a descriptor pool the drivers have
        // already run, and the record must be released on the way out.
        EXPECT_EQ(start.calls.size(), c.record_fails ? 0u : 1u);
        EXPECT_EQ(allocations->release.calls.size(), c.record_fails ? 0u : 1u) << "the record is freed";
    }
}

}  // namespace

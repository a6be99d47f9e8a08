// Physical runs of buffers, the signal processors' page-entry tables and
// the program descrambler.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Physical addresses through a scripted page map: each page's physical base
// plus the offset in the page (pages not in the map: va + 0x40000000).
class PhysicalPages {
public:
    // The body looks the page up at each call, so a test may fill the map after construction. It
    // holds a pointer to this object, which therefore has to stay where it was built.
    PhysicalPages() {
        fake.body([this](const FakeCall& c) {
            const uint32_t va = c.arg(0);
            const auto page = pages.find(va & ~0xFFFu);
            // Unmapped 0x02000123 gives 0x42000000 | 0x123 = 0x42000123. The OR works as an
            // addition because planted bases have their low 12 bits clear.
            g_eax = (page == pages.end() ? (va & ~0xFFFu) + 0x40000000 : page->second) | (va & 0xFFF);
        });
    }
    // Declared before the fake, so it is destroyed after it and the body cannot run on a dead map.
    std::map<uint32_t, uint32_t> pages;
    SlotFake fake{kSlotPhysicalAddress, 4};
};

class PhysicalRuns : public DSoundTest {};

TEST_F(PhysicalRuns, RunGrowsWhilePagesFollowEachOther) {
    // A run is counted from va to the end of the last page taken. Pages are added while the run is
    // shorter than the length and the next physical page follows on. From 0x02000010 with length
    // 0x1000 the first page gives 0xFF0, too little, and the second brings 0x1FF0, where it stops.
    // In the gap case 0x800 + 0x1000 = 0x1800, since 0x00600000 does not follow 0x00501000.
    const struct {
        const char* name;
        uint32_t va, length;
        std::vector<uint32_t> physical;  // of the pages from va's page on
        uint32_t run;
    } cases[] = {
        {"within the first page", 0x02000100, 0x80, {0x00500000, 0x00700000}, 0xF00},
        {"three following pages", 0x02000000, 0x3000, {0x00500000, 0x00501000, 0x00502000, 0x00503000}, 0x3000},
        {"stops at the first gap", 0x02000800, 0x4000, {0x00500000, 0x00501000, 0x00600000, 0x00601000}, 0x1800},
        {"stops once past the length", 0x02000010, 0x1000, {0x00500000, 0x00501000, 0x00502000}, 0x1FF0},
        {"a length the first page covers exactly", 0x02000100, 0xF00, {0x00500000, 0x00501000}, 0xF00},
        {"one byte more takes the next page", 0x02000100, 0xF01, {0x00500000, 0x00501000}, 0x1F00},
        {"the last byte of a page", 0x02000FFF, 1, {0x00500000, 0x00501000}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicalPages physical;
        // Keys are page starts, so va is rounded down first; otherwise the fake would miss the
        // entry and fall back to its default address.
        for (size_t i = 0; i < c.physical.size(); i++)
            physical.pages[(c.va & ~0xFFFu) + 0x1000 * static_cast<uint32_t>(i)] = c.physical[i];
        const uint32_t out = heap(8);
        // The address comes back in eax; the two outputs receive the offset within the first page
        // and the run length.
        const GuestCallResult r =
            GuestCall(0x001321AE).args({c.va, c.length, out, out + 4}).pops(16).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.physical[0] | (c.va & 0xFFF));
        EXPECT_EQ(rd32(out), c.va & 0xFFF);
        EXPECT_EQ(rd32(out + 4), c.run);
        EXPECT_EQ(physical.fake.calls[0].ra, 0x001321AFu);
    }
    // Without the two outputs only the address is asked for.
    PhysicalPages physical;
    // The length 0x5000 spans several pages, so a single lookup shows that the walk over the
    // following pages is skipped when both outputs are null.
    EXPECT_EQ(GuestCall(0x001321AE).args({0x02000123, 0x5000, 0, 0}).pops(16).result(Result::Eax).run().eax, 0x42000123u);
    EXPECT_EQ(physical.fake.calls.size(), 1u);
}

TEST_F(PhysicalRuns, ChunksEndAtPageEnds) {
    // The chunk is the smaller of what remains and the distance to the page end. For va 0x02000FF0
    // that distance is 0x10, so 0x0F stays 0x0F while 0x11 is cut to 0x10.
    const struct {
        uint32_t va, remaining, chunk;
    } cases[] = {
        {0x02000FF0, 0x100, 0x10},   // 16 bytes before a page end
        {0x02000000, 0x3000, 0x1000},
        {0x02000400, 0x80, 0x80},    // the rest lies within the page
        {0x02000000, 0, 0},
        {0x02000FF0, 0x0F, 0x0F},    // one byte short of the page end
        {0x02000FF0, 0x10, 0x10},    // ends at the page end exactly
        {0x02000FF0, 0x11, 0x10},    // one byte past it
        {0x02000FFF, 0x100, 1},      // the page's last byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.va << " " << c.remaining);
        PhysicalPages physical;
        const uint32_t at = heap(12);
        wr32(at, c.va);
        wr32(at + 4, c.remaining);
        // A value no case expects, so that the zero-length case proves its zero chunk was really
        // written.
        wr32(at + 8, 0xEEEEEEEE);
        // All three arguments are pointers. The first two are read and then advanced, so repeated
        // calls would walk a buffer page by page.
        const GuestCallResult r = GuestCall(0x00132225).args({at, at + 4, at + 8}).pops(12).result(Result::Eax).run();
        // The address belongs to va as it was before the advance, and it is returned even when
        // nothing remains.
        EXPECT_EQ(r.eax, c.va + 0x40000000);
        EXPECT_EQ(rd32(at), c.va + c.chunk);
        EXPECT_EQ(rd32(at + 4), c.remaining - c.chunk);
        EXPECT_EQ(rd32(at + 8), c.chunk);
        // The chunk output is optional.
        GuestCall(0x00132225).args({at, at + 4, 0}).pops(12).result(Result::Eax).run();
    }
}

// A scratch map over planted memory blocks: the area (block 12 or 14) and
// the table (block 13 or 15), with the physical pages of PhysicalPages.
class DspScratchMap : public DSoundTest {
protected:
    // Below the test heap, which starts at 0x02000000.
    static const uint32_t kAreaVa = 0x01800000, kTableVa = 0x01900000, kTablePa = 0x00ABC000;

    // Each block record is 16 bytes: virtual address, physical address, size. The area's physical
    // address is left out because the map asks for it page by page; the table's is needed, as it
    // goes straight into a register. Kind 1 uses blocks 12 and 13, the other kind 14 and 15.
    void plant_blocks(uint32_t kind, uint32_t area_size, uint32_t table_size) {
        const uint32_t area = kMemoryBlocks + 16 * (kind == 1 ? 12 : 14);
        const uint32_t table = kMemoryBlocks + 16 * (kind == 1 ? 13 : 15);
        wr32(area, kAreaVa);
        wr32(area + 8, area_size);
        wr32(table, kTableVa);
        wr32(table + 4, kTablePa);
        wr32(table + 8, table_size);
        // The pattern marks table entries that the code under test leaves alone.
        vavodo_fill(kTableVa, 0xEE, table_size);
    }
    // Has to run before fill and grow, which pass map_ as their object. The constructor is
    // expected to return that same address.
    uint32_t construct(uint32_t kind) {
        map_ = heap(40);
        // Garbage beforehand shows which fields the constructor itself sets.
        vavodo_fill(map_, 0xCC, 40);
        EXPECT_EQ(GuestCall(0x00130E16).ecx(map_).args({kind}).pops(4).result(Result::Eax).run().eax, map_);
        return map_;
    }
    // Takes the number of entries to keep free at the end of the table. It reads the block
    // records, so plant_blocks comes first.
    void fill(uint32_t reserved) { GuestCall(0x00130E5E).ecx(map_).args({reserved}).pops(4).run(); }
    // Returns 0 on success or kStatusNoMemory.
    uint32_t grow(uint32_t bytes) {
        return GuestCall(0x00130F8B).ecx(map_).args({bytes}).pops(4).result(Result::Eax).run().eax;
    }
    // An entry takes 8 bytes; its first dword is the physical page address.
    static uint32_t entry(uint32_t i) { return rd32(kTableVa + 8 * i); }

    void SetUp() override {
        DSoundTest::SetUp();
        physical_ = std::make_unique<PhysicalPages>();
    }
    void TearDown() override {
        // Released in the reverse of the set-up order, while the fixture beneath still stands.
        physical_.reset();
        DSoundTest::TearDown();
    }

    uint32_t map_ = 0;
    std::unique_ptr<PhysicalPages> physical_;  // on the bound slot, so after set-up
    ApuRecorder apu_;
};

TEST_F(DspScratchMap, ConstructorClearsItsFields) {
    construct(1);
    const struct {
        // Offset 0x08 holds the kind. Offset 0x04, the count of free reserved entries, keeps its
        // garbage after construction, so it must not be read before fill has set it.
        uint32_t offset, value;
    } fields[] = {{0x00, 0}, {0x08, 1}, {0x14, 0}, {0x18, 0}, {0x1C, 0}, {0x20, 0}, {0x04, 0xCCCCCCCC}};
    for (const auto& f : fields) EXPECT_EQ(rd32(map_ + f.offset), f.value) << f.offset;
}

TEST_F(DspScratchMap, FillMapsTheAreaPagesAndProgramsTheKindsRegisters) {
    // Kind 0 has 0x98 / 8 = 19 entries for 0x13000 / 0x1000 = 19 pages. Kind 1 has 0x80 / 8 = 16
    // entries, 12 of them reserved, which leaves 4 for its 4 pages. Each kind writes its table
    // address and its entry count to its own pair of registers.
    const struct {
        const char* name;
        uint32_t kind, area_size, table_size, reserved;
        uint32_t filled;
        std::vector<std::pair<uint32_t, uint32_t>> writes;
    } cases[] = {
        {"kind 0, nothing reserved", 0, 0x13000, 0x98, 0, 19, {{0xFE802048, kTablePa}, {0xFE8020DC, 19}}},
        {"kind 1 counts the valid entries", 1, 0x4000, 0x80, 12, 4, {{0xFE802040, kTablePa}, {0xFE8020D4, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder's log carries over from one case to the next, so it is emptied first.
        apu_.log.clear();
        plant_blocks(c.kind, c.area_size, c.table_size);
        construct(c.kind);
        fill(c.reserved);
        EXPECT_EQ(rd32(map_ + 0x00), c.table_size >> 3);
        EXPECT_EQ(rd32(map_ + 0x04), c.reserved);
        // The map keeps pointers to the block records themselves, not copies of the addresses in
        // them.
        EXPECT_EQ(rd32(map_ + 0x0C), kMemoryBlocks + 16 * (c.kind == 1 ? 13 : 15));
        EXPECT_EQ(rd32(map_ + 0x10), kMemoryBlocks + 16 * (c.kind == 1 ? 12 : 14));
        for (uint32_t i = 0; i < c.filled; i++) {
            EXPECT_EQ(entry(i), kAreaVa + 0x1000 * i + 0x40000000) << i;
            EXPECT_EQ(rd32(kTableVa + 8 * i + 4), 0u) << i;
        }
        if (c.reserved) { EXPECT_EQ(entry(c.filled), 0xEEEEEEEEu); }  // the reserved entries stay
        EXPECT_EQ(apu_.writes(), c.writes);
    }
}

TEST_F(DspScratchMap, PageMappingsTakeConsecutiveReservedEntries) {
    plant_blocks(1, 0x2000, 0x40);  // 8 entries, 6 reserved
    construct(1);
    fill(6);
    const uint32_t pages = heap(16 * 3), offset = heap(4);
    // Page descriptors are 16 bytes apart with the physical address at offset 4, the same layout
    // as a block record.
    for (uint32_t k = 0; k < 3; k++) wr32(pages + 16 * k + 4, 0x00700000 + 0x1000 * k);
    apu_.log.clear();
    // The first free entry is the total less the reserved ones left: 8 - 6 = 2. Two pages fill
    // entries 2 and 3, and the next call starts at 8 - 4 = 4. The output is that index times 4096,
    // the place where the pages appear to the processor.
    GuestCall(0x00130F11).ecx(map_).args({pages, 2, offset}).pops(12).run();
    EXPECT_EQ(rd32(offset), 2u * 4096);
    GuestCall(0x00130F11).ecx(map_).args({pages + 32, 1, offset}).pops(12).run();
    EXPECT_EQ(rd32(offset), 4u * 4096);
    EXPECT_EQ(entry(2), 0x00700000u);
    EXPECT_EQ(entry(3), 0x00701000u);
    EXPECT_EQ(entry(4), 0x00702000u);
    // Unlike grow, a page mapping uses its entries up: 6 - 3 = 3 remain.
    EXPECT_EQ(rd32(map_ + 0x04), 3u);
    // Each mapping writes the new count of valid entries, so the processor's limit follows the
    // table.
    const std::vector<std::pair<uint32_t, uint32_t>> writes = {{0xFE8020D4, 4}, {0xFE8020D4, 5}};
    EXPECT_EQ(apu_.writes(), writes);
}

TEST_F(DspScratchMap, CopyMovesDwordsThenTheTail) {
    plant_blocks(1, 0x1000, 0x40);
    construct(1);
    fill(7);
    const uint32_t source = heap(16);
    for (uint32_t i = 0; i < 16; i++) wr8(source + i, static_cast<uint8_t>(0x10 + i));
    vavodo_fill(kAreaVa, 0xAA, 32);
    // The destination is a byte offset into the area, and the result is the byte count. Seven
    // bytes make one dword and a tail of three.
    EXPECT_EQ(GuestCall(0x00130F63).ecx(map_).args({4, source, 7}).pops(12).result(Result::Eax).run().eax, 7u);
    EXPECT_EQ(rd32(kAreaVa), 0xAAAAAAAAu);
    EXPECT_EQ(rd32(kAreaVa + 4), 0x13121110u);
    // The top byte is still the fill, so the tail did not write a whole dword.
    EXPECT_EQ(rd32(kAreaVa + 8), 0xAA161514u);
}

// Grow with the allocator and the page lock faked; the map has 8 entries,
// 2 valid and 6 reserved.
class DspScratchGrow : public DspScratchMap {
protected:
    void SetUp() override {
        DspScratchMap::SetUp();
        // An area of two pages and a table of 0x40 / 8 = 8 entries: entries 0 and 1 map the area,
        // and entries 2 to 7 stay reserved.
        plant_blocks(1, 0x2000, 0x40);
        construct(1);
        fill(6);
        // Drops the register writes made by fill, so that the tests see those of grow alone.
        apu_.log.clear();
        fakes_ = std::make_unique<Fakes>();
    }
    void TearDown() override {
        // The fakes go before the base fixture tears down the machine they are bound to.
        fakes_.reset();
        DspScratchMap::TearDown();
    }
    // Made after the fixture's set-up, which starts the guest machine afresh.
    struct Fakes {
        FakeFn allocate{0x0012BA7C, 12}, free{0x0012BAC3, 4};
        SlotFake lock{kSlotLockPages, 12};
    };
    std::unique_ptr<Fakes> fakes_;
    // The accessors reach through fakes_, so they are valid from the end of set-up until
    // tear-down.
    FakeFn& allocate() { return fakes_->allocate; }
    FakeFn& freed() { return fakes_->free; }
    SlotFake& lock() { return fakes_->lock; }
};

TEST_F(DspScratchGrow, NewPagesTakeTheEntriesAboveTheValidOnesAndReplaceTheOld) {
    allocate().returns_eax(0x02400000);
    EXPECT_EQ(grow(0x3000), 0u);
    ASSERT_EQ(allocate().calls.size(), 1u);
    EXPECT_EQ(allocate().calls[0].args, (std::vector<uint32_t>{kTagData, 0x3000, 1}));
    // The new block is not in the page map, so its pages get the default physical address,
    // 0x40000000 above the virtual one.
    for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(entry(2 + j), 0x42400000u + 0x1000 * j) << j;
    EXPECT_EQ(rd32(map_ + 0x14), 0x02400000u);
    EXPECT_EQ(rd32(map_ + 0x1C), 0x3000u);
    // Grow does not use up reserved entries. The count stays at 6, so a later grow starts at entry
    // 2 again and overwrites the old pages' entries.
    EXPECT_EQ(rd32(map_ + 0x04), 6u);
    // Two area pages and three new ones make 5 valid entries.
    EXPECT_EQ(apu_.writes(), (std::vector<std::pair<uint32_t, uint32_t>>{{0xFE8020D4, 5}}));
    ASSERT_EQ(lock().calls.size(), 1u);
    // The last argument is 0 to lock and 1 to unlock.
    EXPECT_EQ(lock().calls[0].args, (std::vector<uint32_t>{0x02400000, 0x3000, 0}));
    EXPECT_TRUE(freed().calls.empty());

    // A larger grow replaces it: the old pages are unlocked and freed.
    allocate().returns_eax(0x02500000);
    EXPECT_EQ(grow(0x4000), 0u);
    EXPECT_EQ(entry(2), 0x42500000u);
    // The unlock of the old pages is the last of the three calls, so the new memory is locked
    // before the old is given up.
    ASSERT_EQ(lock().calls.size(), 3u);
    EXPECT_EQ(lock().calls[2].args, (std::vector<uint32_t>{0x02400000, 0x3000, 1}));
    ASSERT_EQ(freed().calls.size(), 1u);
    EXPECT_EQ(freed().calls[0].arg(0), 0x02400000u);

    // Free gives the memory back once.
    GuestCall(0x00130E30).ecx(map_).run();
    // The cleared pointer is what makes the second free below do nothing.
    EXPECT_EQ(rd32(map_ + 0x14), 0u);
    ASSERT_EQ(freed().calls.size(), 2u);
    EXPECT_EQ(freed().calls[1].arg(0), 0x02500000u);
    GuestCall(0x00130E30).ecx(map_).run();
    EXPECT_EQ(freed().calls.size(), 2u);
}

TEST_F(DspScratchGrow, GrowsOnlyPastItsSizeAndWithinTheReservedEntries) {
    allocate().returns_eax(0x02400000);
    ASSERT_EQ(grow(0x2000), 0u);
    apu_.log.clear();
    EXPECT_EQ(grow(0x2000), 0u);  // already that large
    EXPECT_EQ(grow(0x1000), 0u);
    // The refusal comes before the allocator is asked: the call count stays at 1, and neither the
    // registers nor the size change.
    EXPECT_EQ(grow(0x7000), kStatusNoMemory);  // one page more than the six reserved entries
    EXPECT_EQ(allocate().calls.size(), 1u);
    EXPECT_TRUE(apu_.log.empty());
    EXPECT_EQ(rd32(map_ + 0x1C), 0x2000u);
    // One byte more than there is: a new allocation, still two pages.
    allocate().returns_eax(0x02500000);
    EXPECT_EQ(grow(0x2001), 0u);
    ASSERT_EQ(allocate().calls.size(), 2u);
    EXPECT_EQ(rd32(map_ + 0x1C), 0x2001u);
    EXPECT_EQ(apu_.writes(), (std::vector<std::pair<uint32_t, uint32_t>>{{0xFE8020D4, 4}}));
    // All six reserved entries: taken.
    apu_.log.clear();
    allocate().returns_eax(0x02600000);
    EXPECT_EQ(grow(0x6000), 0u);
    EXPECT_EQ(allocate().calls.size(), 3u);
    // 2 + 6 = 8, the whole table in use.
    EXPECT_EQ(apu_.writes(), (std::vector<std::pair<uint32_t, uint32_t>>{{0xFE8020D4, 8}}));
}

TEST_F(DspScratchGrow, AFailedAllocationKeepsTheOldMemoryAndFailsAgainNextTime) {
    allocate().returns_eax(0x02400000);
    ASSERT_EQ(grow(0x1000), 0u);
    allocate().returns_eax(0);
    EXPECT_EQ(grow(0x3000), kStatusNoMemory);
    // The size field must change only after a successful allocation. Had the first failure stored
    // 0x3000, this call would return 0 with just one page behind it.
    EXPECT_EQ(grow(0x3000), kStatusNoMemory);  // not "already large enough"
    // One success and two failures: the second attempt asked the allocator again.
    EXPECT_EQ(allocate().calls.size(), 3u);
    EXPECT_EQ(rd32(map_ + 0x14), 0x02400000u);
    EXPECT_EQ(rd32(map_ + 0x1C), 0x1000u);
    EXPECT_EQ(entry(2), 0x42400000u);
    EXPECT_TRUE(freed().calls.empty());
    // A free still gives back the memory that is there.
    GuestCall(0x00130E30).ecx(map_).run();
    ASSERT_EQ(freed().calls.size(), 1u);
    EXPECT_EQ(freed().calls[0].arg(0), 0x02400000u);
}

// The descrambler: the register at 0x134828 and the block transform.
class DspDescrambler : public DSoundTest {
protected:
    static const uint32_t kState = 0x00134828;
    // The register is 64 bits wide, low dword first.
    static uint64_t state() { return uint64_t{rd32(kState + 4)} << 32 | rd32(kState); }
    // A non-zero seed replaces the register before the shift; a zero seed steps it from where it
    // stands. The low n bytes of the result go to out.
    static void step(uint32_t low, uint32_t high, uint32_t out = 0, uint32_t n = 0) {
        GuestCall(0x00131063).args({low, high, out, n}).pops(16).run();
    }
    // The base key the start-up leaves.
    uint64_t base_key() {
        // The start-up hands out the key and leaves the same value in the register, so either may
        // be read afterwards.
        const uint32_t k = heap(8);
        GuestCall(0x001310DC).args({k}).pops(4).run();
        EXPECT_EQ(uint64_t{rd32(k + 4)} << 32 | rd32(k), state());
        return state();
    }
    // With header set, the block key is worked out from the first 8 source bytes and written to
    // key; without it, key is an input.
    static uint32_t descramble(uint32_t key, uint32_t source, uint32_t n, uint32_t destination, uint32_t header) {
        return GuestCall(0x00131109).args({key, source, n, destination, header}).pops(20).result(Result::Eax).run().eax;
    }
};

TEST_F(DspDescrambler, StepShiftsRightAndCopiesTheNewState) {
    step(0x89ABCDEF, 0x01234567);
    const uint64_t seeded = state();
    // The top bit is the one shifted in, so it is masked off and only the other 63 are compared.
    EXPECT_EQ(seeded & ~(1ull << 63), 0x0123456789ABCDEFull >> 1);
    // A zero seed continues from the state; a non-zero one starts afresh.
    step(0, 0);
    EXPECT_EQ(state() & ~(1ull << 63), seeded >> 1);
    step(0x89ABCDEF, 0x01234567);
    EXPECT_EQ(state(), seeded);
    const uint32_t out = heap(8);
    vavodo_fill(out, 0xEE, 8);
    // Three bytes are asked for, so the fourth keeps its fill.
    step(0, 0, out, 3);
    EXPECT_EQ(rd32(out) & 0xFFFFFF, static_cast<uint32_t>(state()) & 0xFFFFFF);
    EXPECT_EQ(rd8(out + 3), 0xEE);
}

TEST_F(DspDescrambler, StartUpIsTheSameEveryTime) {
    const uint64_t first = base_key();
    // Disturbs the register, to show that the start-up does not depend on what was there before.
    step(0x11111111, 0x22222222);
    EXPECT_EQ(base_key(), first);
}

TEST_F(DspDescrambler, HeaderFormYieldsTheBlockKeyAndNoBytesForAnEmptyBlock) {
    const uint32_t source = heap(8), key = heap(8), out = heap(8);
    for (uint32_t j = 0; j < 8; j++) wr8(source + j, static_cast<uint8_t>(0x30 + 7 * j));
    vavodo_fill(out, 0xEE, 8);
    const uint64_t k = base_key();
    // All 8 source bytes are header, so no data is left to write to the destination.
    EXPECT_EQ(descramble(key, source, 8, out, 1), 0u);
    // Byte j of the block key is source byte j XOR byte j of the base key, counted from the lowest
    // byte.
    for (uint32_t j = 0; j < 8; j++) EXPECT_EQ(rd8(key + j), static_cast<uint8_t>((0x30 + 7 * j) ^ (k >> (8 * j)))) << j;
    EXPECT_EQ(rd32(out), 0xEEEEEEEEu);
}

TEST_F(DspDescrambler, WithoutHeaderOrKeyNothingIsWrittenButTheRegisterStarted) {
    const uint32_t source = heap(16), out = heap(16);
    vavodo_fill(out, 0xEE, 16);
    const uint64_t k = base_key();
    step(0x11111111, 0x22222222);
    EXPECT_EQ(descramble(0, source, 16, out, 0), 0xFFFFFFFFu);
    // The register was moved away just before the call, so finding the base key here shows that
    // the restart comes before the refusal.
    EXPECT_EQ(state(), k);
    for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(rd32(out + i), 0xEEEEEEEEu);
}

TEST_F(DspDescrambler, TransformFollowsTheKeystreamAndWorksInPlace) {
    // 37 is no multiple of 8, so the key bytes wrap four times and end part way through a fifth
    // round.
    const uint32_t n = 37, key = heap(8), source = heap(n), apart = heap(n);
    for (uint32_t j = 0; j < 8; j++) wr8(key + j, static_cast<uint8_t>(0x91 + 13 * j));
    for (uint32_t i = 0; i < n; i++) wr8(source + i, static_cast<uint8_t>(i * 29 + 5));
    std::vector<uint8_t> plain(n);
    for (uint32_t i = 0; i < n; i++) plain[i] = rd8(source + i);
    const uint64_t k = base_key();
    ASSERT_EQ(descramble(key, source, n, apart, 0), 0u);
    // The same bytes worked out from the register itself: seeded with the
    // base key, one step per byte.
    step(static_cast<uint32_t>(k), static_cast<uint32_t>(k >> 32));
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t kb = static_cast<uint8_t>(k >> (8 * (i % 8)));
        // The product and difference are worked out as int and cut to a byte, so they wrap modulo
        // 256: 5 - 2 * 0x91 = -285 becomes 0xE3.
        const uint8_t t = static_cast<uint8_t>(plain[i] - kb * rd8(key + i % 8));
        // Seeding has already shifted once and this shifts again before the read, so byte 0 uses
        // the register after two shifts.
        step(0, 0);
        EXPECT_EQ(rd8(apart + i), static_cast<uint8_t>(static_cast<uint8_t>(state()) ^ kb ^ t)) << i;
    }
    // Runs last because it overwrites the source. The loop above left the register elsewhere, so
    // equal output also shows that each call restarts it.
    ASSERT_EQ(descramble(key, source, n, source, 0), 0u);
    for (uint32_t i = 0; i < n; i++) EXPECT_EQ(rd8(source + i), rd8(apart + i)) << i;
}

}  // namespace

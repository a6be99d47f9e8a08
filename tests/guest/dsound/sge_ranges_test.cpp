// Scatter-gather entry ranges: mapping buffers onto runs of entries (page
// counts, sharing, best fit), the entries written through the front end, and
// unmapping with merging and unlocking.
#include <cstdint>
#include <memory>
#include <vector>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

const uint32_t kEntries = 16;
const uint32_t kBuffer = 0x02600000;  // page-aligned guest memory to map

// An allocator of 16 entries set up by the real routines; page locking and
// physical addresses recorded by the kernel slots (physical = the address
// with bit 28 set), the front end recorded.
class SgeRanges : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        apu_.rising_free_space = true;
        allocate_ = std::make_unique<FakeFn>(0x0012BB42, 12);
        const uint32_t records = heap(20 * (kEntries + 1));
        allocate_->returns_eax(records);
        lock_ = std::make_unique<SlotFake>(kSlotLockPages, 12);
        lock_->returns_eax(0);
        physical_ = std::make_unique<SlotFake>(kSlotPhysicalAddress, 4);
        physical_->body([](const FakeCall& c) { g_eax = c.arg(0) | 0x10000000; });
        allocator_ = heap(0x20);
        GuestCall(0x001307B2).ecx(allocator_).result(Result::Eax).run();
        GuestCall(0x001307F4).ecx(allocator_).args({kEntries}).pops(4).result(Result::Eax).run();
        apu_.log.clear();
    }
    void TearDown() override {
        allocate_.reset();
        lock_.reset();
        physical_.reset();
        DSoundTest::TearDown();
    }
    uint32_t map(uint32_t address, uint32_t size) {
        return GuestCall(0x00130C16).ecx(allocator_).args({address, size}).pops(8).result(Result::Eax).run().eax;
    }
    void unmap(uint32_t range) { GuestCall(0x00130DB5).ecx(allocator_).args({range}).pops(4).run(); }

    struct Range {
        uint32_t first, count, users;
        bool operator==(const Range& o) const { return first == o.first && count == o.count && users == o.users; }
    };
    std::vector<Range> ranges() const {
        std::vector<Range> out;
        const uint32_t head = allocator_ + 4;
        for (uint32_t r = rd32(head); r != head && out.size() < 32; r = rd32(r))
            out.push_back({rd16(r + 8), rd16(r + 10), rd32(r + 12)});
        return out;
    }
    size_t spares() const {
        size_t n = 0;
        const uint32_t head = allocator_ + 12;
        for (uint32_t r = rd32(head); r != head && n < 64; r = rd32(r)) n++;
        return n;
    }
    uint32_t free_count() const { return rd32(kRangeCount); }
    uint32_t largest() const { return rd32(allocator_ + 0x18); }

    uint32_t allocator_ = 0;
    std::unique_ptr<FakeFn> allocate_;
    std::unique_ptr<SlotFake> lock_, physical_;
    ApuRecorder apu_;
};

TEST_F(SgeRanges, AMappingTakesOneEntryPerPageItTouches) {
    const struct {
        uint32_t address, size, entries;
    } cases[] = {
        {kBuffer + 0xFFF, 1, 1}, {kBuffer + 0xFFF, 2, 2}, {kBuffer, 4096, 1},
        {kBuffer, 4097, 2},      {kBuffer + 0x800, 0x2000, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.size);
        apu_.log.clear();
        apu_.free_space_reads = 0;
        lock_->calls.clear();
        const uint32_t range = map(c.address, c.size);
        ASSERT_NE(range, 0u);
        EXPECT_EQ(ranges().front(), (Range{0, c.entries, 1}));
        EXPECT_EQ(rd32(range + 16), kBuffer);
        EXPECT_EQ(free_count(), kEntries - c.entries);
        EXPECT_EQ(rd16(largest() + 8), c.entries);  // the rest, after the run
        ASSERT_EQ(lock_->calls.size(), 1u);
        EXPECT_EQ(lock_->calls[0].args, (std::vector<uint32_t>{kBuffer, c.entries << 12, 0}));
        Writes expected;
        for (uint32_t i = 0; i < c.entries; i++) {
            expected.emplace_back(0xFE820804, i);
            expected.emplace_back(0xFE820808, (kBuffer + 4096 * i) | 0x10000000);
        }
        EXPECT_EQ(apu_.writes(), expected);
        // Each pair waits for 8 raw bytes of room inside its own guard.
        EXPECT_EQ(apu_.log.at(2).value, 8u);
        for (size_t k = 1; k < apu_.log.size(); k++) {
            EXPECT_EQ(apu_.log[k].irql, 2);
            if (apu_.log[k].write && apu_.log[k].address == 0xFE820804) {
                EXPECT_FALSE(apu_.log[k - 1].write);
            }
        }
        EXPECT_EQ(irql(), 0);
        unmap(range);
        EXPECT_EQ(ranges(), (std::vector<Range>{{0, kEntries, 0}}));
    }
}

TEST_F(SgeRanges, TheSamePagesShareARangeAndAreUnlockedAfterTheLastUser) {
    const uint32_t a = map(kBuffer + 0x10, 0x1800);
    const uint32_t b = map(kBuffer + 0x200, 0x1000);  // same page address, same two pages
    EXPECT_EQ(a, b);
    EXPECT_EQ(rd32(a + 12), 2u);
    EXPECT_EQ(lock_->calls.size(), 1u);
    EXPECT_EQ(apu_.writes().size(), 4u);
    const uint32_t c = map(kBuffer, 0x1000);  // same address, another count
    EXPECT_NE(c, a);
    EXPECT_EQ(rd16(c + 8), 2);
    EXPECT_EQ(ranges(), (std::vector<Range>{{0, 2, 2}, {2, 1, 1}, {3, 13, 0}}));

    lock_->calls.clear();
    unmap(a);
    EXPECT_TRUE(lock_->calls.empty());
    unmap(b);
    ASSERT_EQ(lock_->calls.size(), 1u);
    EXPECT_EQ(lock_->calls[0].args, (std::vector<uint32_t>{kBuffer, 0x2000, 1}));
    // The last range merges with the free run after it; only its own page
    // is unlocked.
    unmap(c);
    ASSERT_EQ(lock_->calls.size(), 2u);
    EXPECT_EQ(lock_->calls[1].args, (std::vector<uint32_t>{kBuffer, 0x1000, 1}));
    EXPECT_EQ(ranges(), (std::vector<Range>{{0, kEntries, 0}}));
    EXPECT_EQ(largest(), rd32(allocator_ + 4));
    EXPECT_EQ(free_count(), kEntries);
    EXPECT_EQ(spares(), kEntries);
}

TEST_F(SgeRanges, BestFitTakesTheSmallestFreeRunAndTheLowerIndexOfEquals) {
    // Runs 0-1, 2-4, 5-6, 7-9, 10-15; free 2-4 and 7-9 (three each).
    const uint32_t pages[] = {2, 3, 2, 3, 6};
    uint32_t r[5];
    for (uint32_t k = 0; k < 5; k++) r[k] = map(kBuffer + 0x10000 * k, pages[k] << 12);
    EXPECT_EQ(largest(), 0u);
    unmap(r[1]);
    unmap(r[3]);
    EXPECT_EQ(largest(), r[1]);
    EXPECT_EQ(free_count(), 6u);
    const uint32_t two = map(kBuffer + 0x100000, 0x2000);
    EXPECT_EQ(rd16(two + 8), 2);  // split from the first of the two equal runs
    EXPECT_EQ(ranges(), (std::vector<Range>{{0, 2, 1}, {2, 2, 1}, {4, 1, 0}, {5, 2, 1}, {7, 3, 0}, {10, 6, 1}}));
    EXPECT_EQ(largest(), r[3]);
    const uint32_t one = map(kBuffer + 0x200000, 0x1000);
    EXPECT_EQ(rd16(one + 8), 4);  // the one-entry hole fits best
    EXPECT_EQ(map(kBuffer + 0x300000, 0x4000), 0u);  // four: no run left that long
    EXPECT_EQ(free_count(), 3u);

    // Freeing everything leaves one free run with the largest pointer on it.
    for (uint32_t range : {r[0], r[2], r[4], two, one}) unmap(range);
    EXPECT_EQ(ranges(), (std::vector<Range>{{0, kEntries, 0}}));
    EXPECT_EQ(largest(), rd32(allocator_ + 4));
    EXPECT_EQ(spares(), kEntries);
}

TEST_F(SgeRanges, AllEntriesMapAndOneMoreLocksAndWritesNothing) {
    // Every entry: the largest mapping there is.
    const uint32_t all = map(kBuffer, kEntries << 12);
    ASSERT_NE(all, 0u);
    EXPECT_EQ(ranges(), (std::vector<Range>{{0, kEntries, 1}}));
    EXPECT_EQ(free_count(), 0u);
    EXPECT_EQ(largest(), 0u);
    unmap(all);
    lock_->calls.clear();
    apu_.log.clear();
    // One entry more.
    EXPECT_EQ(map(kBuffer, (kEntries + 1) << 12), 0u);
    EXPECT_TRUE(lock_->calls.empty());
    EXPECT_TRUE(apu_.writes().empty());
    EXPECT_EQ(ranges(), (std::vector<Range>{{0, kEntries, 0}}));
    EXPECT_EQ(irql(), 0);
}

TEST_F(SgeRanges, DeletingDestructorFreesTheRecordsAndTheObject) {
    FakeFn free_block(0x0012BBAA, 4);
    const uint32_t records = rd32(allocator_ + 0x14);
    EXPECT_EQ(GuestCall(0x00130BFB).ecx(allocator_).args({1}).pops(4).result(Result::Eax).run().eax, allocator_);
    ASSERT_EQ(free_block.calls.size(), 2u);
    EXPECT_EQ(free_block.calls[0].arg(0), records);
    EXPECT_EQ(free_block.calls[1].arg(0), allocator_);
    EXPECT_EQ(free_count(), 0u);
    EXPECT_EQ(GuestCall(0x00130BFB).ecx(allocator_).args({0}).pops(4).result(Result::Eax).run().eax, allocator_);
    EXPECT_EQ(free_block.calls.size(), 2u);
}

}  // namespace

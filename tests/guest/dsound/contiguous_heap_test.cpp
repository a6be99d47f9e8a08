// The sound heap: regions, best-fit allocation with splitting, freeing with
// merging of blocks whose addresses touch, the counters and the heap's
// references, and a randomised run against a reference model.
#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "dsound_fixture.h"
#include "runtime/vavodo.h"
#include "support/alloc_stress.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// One heap block as the tests compare it. The address is that of its 16-byte header, not of the
// bytes handed out, and the size counts the header too.
struct Block {
    uint32_t address, size;
    bool free;
    bool operator==(const Block&) const = default;
};

// Drives the guest heap object through its routines and reads its state straight from guest
// memory. The 28-byte object holds its table at 0, references at 4, the region list head at 8, the
// block list head at 0x10 and the largest free block at 0x18.
class ContiguousHeap : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        // The heap's references go through its virtual table (image data).
        wr32(kVtHeap + 4, 0x00128BD3);
        wr32(kVtHeap + 8, 0x00128BE0);
        new_heap();
    }

    // Constructs a heap in fresh memory and makes it current. A test may call it again to start
    // from empty lists; the earlier heap is left undestroyed.
    void new_heap() {
        heap_ = heap(28);
        const GuestCallResult r = GuestCall(0x001309F5).ecx(heap_).result(Result::Eax).run();
        EXPECT_EQ(r.eax, heap_);
    }

    // Returns 1 when the region is taken and 0 when it is refused. The first `used` bytes are
    // skipped, and the 12-byte region header goes right after them.
    uint32_t add_region(uint32_t base, uint32_t size, uint32_t used) {
        return GuestCall(0x00130A7B).ecx(heap_).args({base, size, used}).pops(12).result(Result::Eax).run().eax;
    }
    // Returns the address just past the block's 16-byte header, or 0 when no free block is large
    // enough.
    uint32_t allocate(uint32_t bytes) {
        return GuestCall(0x00130AFF).ecx(heap_).args({bytes}).pops(4).result(Result::Eax).run().eax;
    }
    void release(uint32_t address) { GuestCall(0x00130D1C).ecx(heap_).args({address}).pops(4).run(); }

    // A region whose one block has `block_size` bytes; returns the block.
    uint32_t region_with_block(uint32_t block_size) {
        // The region takes 44 bytes beyond the block (32 used, 12 of header), so 64 leaves 20
        // bytes outside it. The block must have at least 81 bytes or the region is refused.
        const uint32_t base = heap(block_size + 64);
        EXPECT_EQ(add_region(base, block_size + 12 + 32, 32), 1u);
        return base + 32 + 12;
    }

    // Walks the circular list from the head inside the heap object until it comes back there. The
    // length cap ends the walk if broken links never return to the head.
    std::vector<Block> blocks() const {
        std::vector<Block> list;
        for (uint32_t b = rd32(heap_ + 0x10); b != heap_ + 0x10 && list.size() < 100000; b = rd32(b)) {
            list.push_back({b, rd32(b + 8), rd32(b + 12) == 0});
            EXPECT_TRUE(rd32(b + 12) == 0 || rd32(b + 12) == kTagSlop) << std::hex << b;
        }
        return list;
    }
    // Header address of the largest free block, 0 when every block is in use.
    uint32_t largest() const { return rd32(heap_ + 0x18); }

    uint32_t heap_ = 0;
};

TEST_F(ContiguousHeap, ConstructorRegistersTheHeap) {
    EXPECT_EQ(rd32(heap_), kVtHeap);
    EXPECT_EQ(rd32(heap_ + 4), 1u);
    EXPECT_EQ(rd32(kSoundHeap), heap_);
    EXPECT_EQ(rd32(heap_ + 8), heap_ + 8);
    // The back link of an empty list points at its own head; the forward link is covered by the
    // walk below, which must stop at once.
    EXPECT_EQ(rd32(heap_ + 0x14), heap_ + 0x10);
    EXPECT_TRUE(blocks().empty());
}

TEST_F(ContiguousHeap, RegionsNeedMoreThan92UsableBytes) {
    // Usable is size less used, and the block gets that less the 12-byte region header: 133 - 40 =
    // 93 gives 81. In the last row an unsigned 40 - 100 would wrap to a huge value, so it has to
    // be refused explicitly.
    const struct {
        uint32_t size, used, added, block;
    } cases[] = {
        {92 + 40, 40, 0, 0},
        {93 + 40, 40, 1, 81},
        {4096, 0, 1, 4084},
        {40, 100, 0, 0},  // more used than the size: nothing usable
    };
    uint32_t total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const uint32_t base = heap(4096);
        EXPECT_EQ(add_region(base, c.size, c.used), c.added);
        if (!c.added) continue;
        // The total counts whole regions, used part included: 133 after the second row, 4229 after
        // the third.
        total += c.size;
        EXPECT_EQ(rd32(kHeapTotal), total);
        const uint32_t header = base + c.used;
        // The header remembers the original base because its own address is shifted by the used
        // bytes, and destruction must hand back the base.
        EXPECT_EQ(rd32(header + 8), base);
        EXPECT_EQ(rd32(heap_ + 8 + 4), header);  // appended to the regions
        const std::vector<Block> list = blocks();
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front(), (Block{header + 12, c.block, true}));  // at the front
    }
}

// New regions put their block at the front, so the list reads 120, 160, 120, 200. Both 120s are
// the tightest fit for 96 bytes, and the one met first wins.
TEST_F(ContiguousHeap, BestFitTakesTheFirstOfEqualBlocks) {
    region_with_block(200);
    region_with_block(120);
    const uint32_t middle = region_with_block(160);
    const uint32_t first_of_equals = region_with_block(120);  // front of the list
    const uint32_t address = allocate(80);                    // needs 96
    EXPECT_EQ(address, first_of_equals + 16);
    EXPECT_EQ(rd32(first_of_equals + 8), 120u);  // 24 left over: not split
    EXPECT_EQ(rd32(first_of_equals + 12), kTagSlop);
    // The counter takes the whole block, including the 24 bytes the request did not need.
    EXPECT_EQ(rd32(kHeapInUse), 120u);
    EXPECT_EQ(allocate(130), middle + 16);  // needs 153 & ~7 = 152
    EXPECT_EQ(allocate(500), 0u);
}

TEST_F(ContiguousHeap, SplitsOnlyWhenMoreThan80BytesAreLeft) {
    // 16 bytes of header plus rounding up to a multiple of 8: 123 & ~7 = 120.
    const uint32_t need = (100 + 23) & ~7u;
    // The limit is strict: a block of 200 would leave exactly 80 and is handed out whole, while
    // 208 leaves 88 and is split.
    const struct {
        uint32_t block, chosen, remainder;
    } cases[] = {{need + 80, need + 80, 0}, {need + 88, need, 88}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        // Without a new heap, the previous row's blocks would still be listed and could change
        // both the choice and the block counts.
        new_heap();
        const uint32_t block = region_with_block(c.block);
        EXPECT_EQ(allocate(100), block + 16);
        const std::vector<Block> list = blocks();
        EXPECT_EQ(list.front(), (Block{block, c.chosen, false}));
        if (c.remainder) {
            ASSERT_EQ(list.size(), 2u);
            // The remainder follows its block in the list as well as in memory; merging on release
            // depends on that order.
            EXPECT_EQ(list[1], (Block{block + need, c.remainder, true}));
            EXPECT_EQ(largest(), block + need);
        } else {
            EXPECT_EQ(list.size(), 1u);
            EXPECT_EQ(largest(), 0u);
        }
    }
}

TEST_F(ContiguousHeap, ZeroBytesTakeAHeaderOnlyBlock) {
    const uint32_t block = region_with_block(1000);
    // 23 & ~7 = 16, so the block is only its header, and the address returned is where the next
    // block begins.
    EXPECT_EQ(allocate(0), block + 16);
    EXPECT_EQ(rd32(block + 8), 16u);
    // A request within 23 bytes of 4 GB does not wrap into a small block.
    EXPECT_EQ(allocate(0xFFFFFFF0), 0u);
}

TEST_F(ContiguousHeap, FreeingTheMiddleOfThreeLeavesOneBlock) {
    const uint32_t block = region_with_block(1000);
    // Each takes 120 bytes, leaving a free block of 640 as the fourth.
    const uint32_t a = allocate(100), b = allocate(100), c = allocate(100);
    ASSERT_EQ(blocks().size(), 4u);
    EXPECT_EQ(rd32(heap_ + 4), 4u);  // one reference per block in use
    release(a);
    release(c);  // merges with the rest of the region
    EXPECT_EQ(blocks().size(), 3u);
    // Here the freed block has free neighbours on both sides, 120 before and 760 after, and must
    // join them in one release.
    release(b);
    const std::vector<Block> list = blocks();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (Block{block, 1000, true}));
    EXPECT_EQ(largest(), block);
    EXPECT_EQ(rd32(kHeapInUse), 0u);
    EXPECT_EQ(rd32(heap_ + 4), 1u);
}

TEST_F(ContiguousHeap, BlocksOfDifferentRegionsStayApart) {
    // Two regions side by side in memory: their blocks are list neighbours
    // but a region header lies between them.
    const uint32_t base = heap(1024);
    // The upper region goes in first, so the lower one lands in front of it and list order matches
    // address order. The lower block ends at base + 512, the next starts at base + 524.
    ASSERT_EQ(add_region(base + 512, 512, 0), 1u);
    ASSERT_EQ(add_region(base, 512, 0), 1u);
    // Each request needs 416 of a 500-byte block and splits off 84. That tail is too small for the
    // second request, which has to come from the other region.
    const uint32_t first = allocate(400), second = allocate(400);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    release(first);
    release(second);
    const std::vector<Block> list = blocks();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].free && list[1].free);
    EXPECT_EQ(list[0].size + list[1].size, 2 * (512u - 12));
}

TEST_F(ContiguousHeap, DestructionGivesTheRegionsBack) {
    FakeFn free_region(0x0012BB2A, 4);
    const uint32_t first = heap(256), second = heap(256);
    add_region(first, 256, 0);
    add_region(second, 256, 16);
    // Leaves a block in use, so destruction has to clear a counter that is not zero and return a
    // region that still has a live allocation.
    allocate(10);
    GuestCall(0x00130A1A).ecx(heap_).run();
    ASSERT_EQ(free_region.calls.size(), 2u);
    EXPECT_EQ(free_region.calls[0].arg(0), first);
    EXPECT_EQ(free_region.calls[1].arg(0), second);
    EXPECT_EQ(rd32(kSoundHeap), 0u);
    EXPECT_EQ(rd32(kHeapTotal), 0u);
    EXPECT_EQ(rd32(kHeapInUse), 0u);
    EXPECT_EQ(rd32(heap_), kVtBase);
    EXPECT_EQ(rd32(heap_ + 8), heap_ + 8);
    EXPECT_EQ(irql(), 0);

    // This entry returns the object and frees its memory only when the flag is 1. Calls accumulate
    // in the fake, so the count equals the flag only because 0 is tried first.
    FakeFn free_block(0x0012BBAA, 4);
    for (uint32_t flags : {0u, 1u}) {
        const GuestCallResult r =
            GuestCall(0x00130D01).ecx(heap_).args({flags}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, heap_);
        EXPECT_EQ(free_block.calls.size(), flags);
    }
}

// The reference: the heap's rules on a plain list, in the heap's list order.
class HeapModel {
public:
    // Starts from a single block, so the model covers one region and has no region headers to step
    // over.
    explicit HeapModel(Block first) : list_{first} {}

    // Mirrors the guest's sizing and choice. It has no wrap check, so callers keep the request
    // well below 4 GB; the random test asks for less than 1200 bytes.
    uint32_t allocate(uint32_t bytes) {
        const uint32_t need = (bytes + 23) & ~7u;
        // The list size stands for "nothing found yet". The strict comparison below keeps the
        // earlier of two equal blocks.
        size_t chosen = list_.size();
        for (size_t i = 0; i < list_.size(); i++)
            if (list_[i].free && list_[i].size >= need && (chosen == list_.size() || list_[i].size < list_[chosen].size))
                chosen = i;
        if (chosen == list_.size()) return 0;
        Block& b = list_[chosen];
        if (need + 80 < b.size) {
            const Block rest{b.address + need, b.size - need, true};
            b.size = need;
            list_.insert(list_.begin() + static_cast<long>(chosen) + 1, rest);
        }
        // Indexed again instead of using b, because the insert may have moved the vector's storage
        // and left the reference dangling.
        list_[chosen].free = false;
        return list_[chosen].address + 16;
    }

    // The address must belong to a block in the list, since the search has no end test. With free
    // neighbours already merged before the call, each loop below joins at most one block.
    void release(uint32_t address) {
        size_t i = 0;
        while (list_[i].address != address - 16) i++;
        list_[i].free = true;
        while (i + 1 < list_.size() && list_[i + 1].free && list_[i + 1].address == list_[i].address + list_[i].size) {
            list_[i].size += list_[i + 1].size;
            list_.erase(list_.begin() + static_cast<long>(i) + 1);
        }
        // The earlier block absorbs this one and keeps its address, so the index steps back to
        // stay on the merged block.
        while (i > 0 && list_[i - 1].free && list_[i - 1].address + list_[i - 1].size == list_[i].address) {
            list_[i - 1].size += list_[i].size;
            list_.erase(list_.begin() + static_cast<long>(i));
            i--;
        }
    }

    const std::vector<Block>& blocks() const { return list_; }

private:
    std::vector<Block> list_;
};

TEST_F(ContiguousHeap, RandomAllocationsAndFreesMatchTheModel) {
    const uint32_t usable = 32768;
    const uint32_t block = region_with_block(usable);
    HeapModel model({block, usable, true});
    // The fixed seed makes a failing step repeatable.
    std::mt19937 rng(4242);
    std::vector<uint32_t> live;
    for (int step = 0; step < 1500; step++) {
        SCOPED_TRACE(step);
        // About two steps in five free something, so allocations outpace frees until the 32768
        // bytes run short and refusals are compared as well.
        if (!live.empty() && rng() % 5 < 2) {
            // Picking any live block, not the newest, frees blocks with every mix of free and used
            // neighbours.
            const size_t k = rng() % live.size();
            release(live[k]);
            model.release(live[k]);
            live.erase(live.begin() + static_cast<long>(k));
        } else {
            const uint32_t bytes = rng() % 1200;
            const uint32_t address = allocate(bytes);
            ASSERT_EQ(address, model.allocate(bytes)) << bytes;
            if (address) live.push_back(address);
        }
        const std::vector<Block> list = blocks();
        ASSERT_EQ(list, model.blocks());
        uint32_t in_use = 0, next = block;
        for (size_t i = 0; i < list.size(); i++) {
            ASSERT_EQ(list[i].address, next);  // address-ordered, no gap or overlap
            next += list[i].size;
            if (!list[i].free) in_use += list[i].size;
            if (i > 0) {
                ASSERT_FALSE(list[i].free && list[i - 1].free);  // fully merged
            }
        }
        // Together with the address check in the loop, this shows that the blocks cover the region
        // exactly, with no bytes lost at its end.
        ASSERT_EQ(next, block + usable);
        ASSERT_EQ(rd32(kHeapInUse), in_use);
        ASSERT_EQ(rd32(heap_ + 4), 1 + live.size());
    }
}

// Guest threads of their own (stack and TIB each) allocate and free at once;
// every heap operation raises through the kernel's IRQL and CPU lock.
TEST_F(ContiguousHeap, ThreadsShareTheHeapThroughTheIrqlGuard) {
    const uint32_t usable = 1u << 20;
    const uint32_t block = region_with_block(usable);
    const uint32_t heap_object = heap_;
    std::atomic<uint32_t> threads{0};
    // Gives each host thread its own guest stack and TIB on first use: index 1 gets 0x01170000 and
    // 0x6100. Both callbacks call it first, since either may be the first to run on a thread.
    auto enter_guest_thread = [&threads] {
        thread_local bool ready = false;
        if (ready) return;
        const uint32_t index = threads.fetch_add(1);
        g_esp = 0x01180000 - 0x10000 * index;
        g_fs_base = 0x6000 + 0x100 * index;
        ready = true;
    };
    AllocStress stress;
    stress.alloc = [&](std::mt19937& rng, uint32_t* tagged) {
        enter_guest_thread();
        const uint32_t bytes = 4 + rng() % 600;
        *tagged = bytes;
        // Set before every call: the routine takes the heap object in ecx, a register that calls
        // need not preserve.
        g_ecx = heap_object;
        vavodo_call_args(sub_00130AFF, 0x00054321, {bytes});
        return g_eax;
    };
    stress.free = [&](uint32_t address) {
        enter_guest_thread();
        g_ecx = heap_object;
        vavodo_call_args(sub_00130D1C, 0x00054322, {address});
        return true;
    };
    const std::vector<std::string> failures = run_alloc_stress(stress, 6, 800, 31u);
    for (const std::string& f : failures) ADD_FAILURE() << f;
    // Once all threads are done, one free block of full size shows that every split was merged
    // again. A lost update to the counters would leave the in-use bytes or the references off
    // their starting values.
    const std::vector<Block> list = blocks();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (Block{block, usable, true}));
    EXPECT_EQ(rd32(kHeapInUse), 0u);
    EXPECT_EQ(rd32(heap_ + 4), 1u);
}

}  // namespace

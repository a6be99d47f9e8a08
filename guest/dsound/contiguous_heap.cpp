// The sound heap: the spare tails of the audio processor's page blocks,
// given to one ContiguousHeap as regions and handed out best-fit in blocks
// with a 16-byte header marked "slop" while in use. Freeing merges blocks
// whose addresses touch. Every list and counter change runs under the IRQL
// guard; every block in use holds a reference on the heap.
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// ContiguousHeap: +0 vtable, +4 references, +8 region list, +0x10 block
// list, +0x18 the largest free block. HeapBlock: +0 link, +8 size with the
// header, +0xC marker (0 free, "slop" in use).
const uint32_t kRegions = 0x08, kBlocks = 0x10, kLargest = 0x18;
const uint32_t kSize = 8, kMarker = 12, kHeader = 16;

uint32_t size_of(uint32_t block) { return rd32(block + kSize); }
bool is_free(uint32_t block) { return rd32(block + kMarker) == 0; }

void add_to(uint32_t counter_pointer, uint32_t delta) {
    const uint32_t counter = rd32(counter_pointer);
    wr32(counter, rd32(counter) + delta);
}

using Guard = IrqlGuard;

Guard raise(uint32_t return_address) { return raise_irql(return_address); }
void lower(const Guard& g, uint32_t return_address) { lower_irql(g, return_address); }

// The free block with the largest size, the first of equals; 0 when none.
uint32_t largest_free(uint32_t heap) {
    uint32_t best = 0;
    for (uint32_t b = rd32(heap + kBlocks); b != heap + kBlocks; b = rd32(b))
        if (is_free(b) && (best == 0 || size_of(b) > size_of(best))) best = b;
    return best;
}

void note_if_largest(uint32_t heap, uint32_t block) {
    const uint32_t largest = rd32(heap + kLargest);
    if (largest == 0 || size_of(largest) < size_of(block)) wr32(heap + kLargest, block);
}

}  // namespace

// Initialise a free block (block, size, node) and link it after node.
void sub_0013078B() {
    const uint32_t block = vavodo_arg(0), size = vavodo_arg(1), node = vavodo_arg(2);
    wr32(block + kSize, size);
    wr32(block + kMarker, 0);
    const uint32_t next = rd32(node);
    wr32(block, next);
    wr32(block + 4, node);
    wr32(next + 4, block);
    wr32(node, block);
    g_eax = block;
    vavodo_ret(12);
}

// Absorb block b into block a (a, b): sizes added, b's header unlinked.
void sub_00130BE0() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1);
    wr32(a + kSize, size_of(a) + size_of(b));
    const uint32_t forward = rd32(b), backward = rd32(b + 4);
    wr32(forward + 4, backward);
    wr32(backward, forward);
    wr32(b, b);
    wr32(b + 4, b);
    g_eax = a;
    vavodo_ret(8);
}

// Constructor; ecx = zeroed memory for the heap.
void sub_001309F5() {
    const uint32_t heap = g_ecx;
    wr32(heap + 4, 1);
    wr32(heap, kVtHeap);
    wr32(kSoundHeap, heap);
    wr32(heap + kRegions, heap + kRegions);
    wr32(heap + kRegions + 4, heap + kRegions);
    wr32(heap + kBlocks, heap + kBlocks);
    wr32(heap + kBlocks + 4, heap + kBlocks);
    g_eax = heap;
    vavodo_ret();
}

// Add a region (base, size, used); eax = 1 added, 0 when 92 bytes or fewer
// would be usable (a used part beyond the size counts as nothing usable).
void sub_00130A7B() {
    const uint32_t heap = g_ecx, base = vavodo_arg(0), size = vavodo_arg(1), used = vavodo_arg(2);
    const Guard guard = raise(0x00130A7C);
    uint32_t added = 0;
    const int32_t usable = static_cast<int32_t>(size - used);
    if (usable > 92) {
        const uint32_t region = base + used;
        wr32(region + 8, base);
        const uint32_t head = heap + kRegions, last = rd32(head + 4);
        wr32(region, head);
        wr32(region + 4, last);
        wr32(last, region);
        wr32(head + 4, region);
        const uint32_t block = region + 12;
        vavodo_call_args(sub_0013078B, 0x00130A7D, {block, static_cast<uint32_t>(usable) - 12, heap + kBlocks});
        note_if_largest(heap, block);
        add_to(kHeapTotalPtr, size);
        added = 1;
    }
    lower(guard, 0x00130A7E);
    g_eax = added;
    vavodo_ret(12);
}

// Allocate (bytes): best fit, the first of equals; split only when more
// than 80 bytes would be left over. eax = the usable memory, or 0.
void sub_00130AFF() {
    const uint32_t heap = g_ecx, bytes = vavodo_arg(0);
    const Guard guard = raise(0x00130B00);
    uint32_t result = 0;
    // A request within 23 bytes of 4 GB would wrap to a tiny block.
    const uint32_t need = (bytes + 23) & ~7u;
    const uint32_t largest = rd32(heap + kLargest);
    if (bytes <= 0xFFFFFFFFu - 23 && largest != 0 && size_of(largest) >= need) {
        uint32_t chosen = 0;
        for (uint32_t b = rd32(heap + kBlocks); b != heap + kBlocks; b = rd32(b))
            if (is_free(b) && size_of(b) >= need && (chosen == 0 || size_of(b) < size_of(chosen))) chosen = b;
        if (chosen) {
            const uint32_t size = size_of(chosen);
            if (need + 80 < size) {
                vavodo_call_args(sub_0013078B, 0x00130B01, {chosen + need, size - need, chosen});
                wr32(chosen + kSize, need);
            }
            wr32(chosen + kMarker, kTagSlop);
            if (chosen == rd32(heap + kLargest)) wr32(heap + kLargest, largest_free(heap));
            add_to(kHeapInUsePtr, size_of(chosen));
            vavodo_push32(heap);
            vavodo_vcall(heap, 4, 0x00130B02);
            result = chosen + kHeader;
        }
    }
    lower(guard, 0x00130B03);
    g_eax = result;
    vavodo_ret(4);
}

// Free (address): the block merges with free neighbours whose addresses
// touch it, first those after it, then those before.
void sub_00130D1C() {
    const uint32_t heap = g_ecx, address = vavodo_arg(0);
    const Guard guard = raise(0x00130D1D);
    uint32_t block = address - kHeader;
    add_to(kHeapInUsePtr, 0u - size_of(block));
    wr32(block + kMarker, 0);
    const uint32_t head = heap + kBlocks;
    for (uint32_t next = rd32(block); next != head && is_free(next) && next == block + size_of(block);
         next = rd32(block))
        vavodo_call_args(sub_00130BE0, 0x00130D1E, {block, next});
    for (uint32_t prev = rd32(block + 4); prev != head && is_free(prev) && prev + size_of(prev) == block;
         prev = rd32(block + 4)) {
        vavodo_call_args(sub_00130BE0, 0x00130D1F, {prev, block});
        block = prev;
    }
    note_if_largest(heap, block);
    vavodo_push32(heap);
    vavodo_vcall(heap, 8, 0x00130D20);
    lower(guard, 0x00130D21);
    vavodo_ret(4);
}

// Destructor body; ecx = heap: every region's base back to the kernel and
// both counters zeroed.
void sub_00130A1A() {
    const uint32_t heap = g_ecx;
    wr32(heap, kVtHeap);
    const Guard guard = raise(0x00130A1B);
    wr32(kSoundHeap, 0);
    const uint32_t head = heap + kRegions;
    for (uint32_t region = rd32(head); region != head; region = rd32(head)) {
        const uint32_t forward = rd32(region), backward = rd32(region + 4);
        wr32(forward + 4, backward);
        wr32(backward, forward);
        wr32(region, region);
        wr32(region + 4, region);
        if (const uint32_t base = rd32(region + 8)) vavodo_call_args(sub_0012BB2A, 0x00130A1C, {base});
    }
    wr32(rd32(kHeapTotalPtr), 0);
    wr32(rd32(kHeapInUsePtr), 0);
    lower(guard, 0x00130A1D);
    wr32(heap, kVtBase);
    vavodo_ret();
}

// Deleting destructor; ecx = heap, (flags): bit 0 frees its memory.
void sub_00130D01() {
    const uint32_t heap = g_ecx, flags = vavodo_arg(0);
    g_ecx = heap;
    vavodo_call(sub_00130A1A, 0x00130D02);
    if (flags & 1) vavodo_call_args(sub_0012BBAA, 0x00130D03, {heap});
    g_eax = heap;
    vavodo_ret(4);
}

// Static initialisers: the heap's two counters.
void sub_00130E00() {
    wr32(kHeapTotalPtr, kHeapTotal);
    vavodo_ret();
}

void sub_00130E0B() {
    wr32(kHeapInUsePtr, kHeapInUse);
    vavodo_ret();
}

// The library's memory: the general allocator (the sound heap first, kernel
// pool memory marked "pool" otherwise), its free by the tag in front of the
// block, and the counted pool and contiguous allocations underneath.
#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

void count(uint32_t counter_pointer, uint32_t delta) {
    const uint32_t counter = rd32(counter_pointer);
    wr32(counter, rd32(counter) + delta);
}

uint32_t kernel(uint32_t slot, uint32_t return_address, std::initializer_list<uint32_t> args) {
    return vavodo_kernel_call(slot, return_address, args);
}

}  // namespace

// Allocate (tag, bytes, zero): a heap block (zeroed over the request) or a
// pool block with "pool" in front; 0 when neither has room.
void sub_0012BB42() {
    const uint32_t tag = vavodo_arg(0), bytes = vavodo_arg(1), zero = vavodo_arg(2);
    if (const uint32_t heap = rd32(kSoundHeap)) {
        g_ecx = heap;
        vavodo_call_args(sub_00130AFF, 0x0012BB43, {bytes});
        if (const uint32_t block = g_eax) {
            if (zero) vavodo_fill(block, 0, bytes);
            g_eax = block;
            vavodo_ret(12);
            return;
        }
    }
    // bytes + 4 must not wrap to a block smaller than the request.
    uint32_t block = 0;
    if (bytes <= 0xFFFFFFFBu) {
        vavodo_call_args(sub_0012BA7C, 0x0012BB44, {tag, bytes + 4, zero});
        block = g_eax;
    }
    g_eax = block;
    if (block) {
        wr32(block, kTagPool);
        g_eax = block + 4;
    }
    vavodo_ret(12);
}

// Free (block) by its tag: "slop" back to the heap (when there is one),
// "pool" to the kernel pool; anything else stays allocated.
void sub_0012BBAA() {
    const uint32_t block = vavodo_arg(0);
    const uint32_t tag = rd32(block - 4);
    if (tag == kTagSlop) {
        if (const uint32_t heap = rd32(kSoundHeap)) {
            g_ecx = heap;
            vavodo_call_args(sub_00130D1C, 0x0012BBAB, {block});
        }
    } else if (tag == kTagPool) {
        vavodo_call_args(sub_0012BAC3, 0x0012BBAC, {block - 4});
    }
    vavodo_ret(4);
}

// Pool allocation (tag, bytes, zero), counted by the kernel's block size;
// zeroing covers the whole reported block.
void sub_0012BA7C() {
    const uint32_t tag = vavodo_arg(0), bytes = vavodo_arg(1), zero = vavodo_arg(2);
    const uint32_t block = kernel(kSlotPoolAlloc, 0x0012BA7D, {bytes, tag});
    if (block) {
        const uint32_t size = kernel(kSlotPoolSize, 0x0012BA7E, {block});
        count(kPoolCounterPtr, size);
        if (zero) vavodo_fill(block, 0, size);
    }
    g_eax = block;
    vavodo_ret(12);
}

// Pool free (block): uncounted, then the kernel's free pops this routine's
// own argument (a tail jump).
void sub_0012BAC3() {
    const uint32_t block = vavodo_arg(0);
    const uint32_t size = kernel(kSlotPoolSize, 0x0012BAC4, {block});
    count(kPoolCounterPtr, 0u - size);
    vavodo_ijump(rd32(kSlotPoolFree));
}

// Contiguous allocation (bytes, alignment, protection, zero), counted.
void sub_0012BADB() {
    const uint32_t bytes = vavodo_arg(0), alignment = vavodo_arg(1), protection = vavodo_arg(2),
                   zero = vavodo_arg(3);
    const uint32_t block = kernel(kSlotContigAlloc, 0x0012BADC, {bytes, 0, 0xFFFFFFFF, alignment, protection});
    if (block) {
        const uint32_t size = kernel(kSlotContigSize, 0x0012BADD, {block});
        count(kContigCounterPtr, size);
        if (zero) vavodo_fill(block, 0, size);
    }
    g_eax = block;
    vavodo_ret(16);
}

// Contiguous free (block), uncounted.
void sub_0012BB2A() {
    const uint32_t block = vavodo_arg(0);
    const uint32_t size = kernel(kSlotContigSize, 0x0012BB2B, {block});
    count(kContigCounterPtr, 0u - size);
    kernel(kSlotContigFree, 0x0012BB2C, {block});
    vavodo_ret(4);
}

// Static initialisers: the counters the two pairs keep.
void sub_0012BD47() {
    wr32(kPoolCounterPtr, kPoolCounter);
    vavodo_ret();
}

void sub_0012BD52() {
    wr32(kContigCounterPtr, kContigCounter);
    vavodo_ret();
}

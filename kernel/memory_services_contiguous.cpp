// Contiguous memory: blocks of the window at 0x80000000, whose guest address
// minus 0x80000000 is the console's physical address.
#include <cstdio>

#include "kernel/bridge.h"
#include "kernel/kernel_binding.h"
#include "kernel/memory_services.h"
#include "kernel/memory_services_access.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_heap.h"

#define ARROW "\xE2\x86\x92"

static bool window_address(uint32_t va) {
    return va >= XBOX_CONTIG_VA && va - XBOX_CONTIG_VA < XBOX_CONTIG_BYTES;
}

static bool contig_log() {
    return mk_getenv("VAVODO_CONTIGLOG") != nullptr;
}

static uint32_t used_kb() {
    uint32_t used = xbox_ContiguousAllocatedBytes(), idle = xbox_ContiguousFreeBytes();
    return (used > idle ? used - idle : 0) / 1024;
}

// (size)
void bridge_MmAllocateContiguousMemory() {
    uint32_t size = bridge_arg(0);
    uint32_t va = xbox_ContiguousAlloc(size, 4096);
    if (contig_log())
        fprintf(stderr, "  [CONTIGLOG] alloc %u at %08X from %08X (used %u KB)\n", size, va, g_xbox_kernel_caller,
                used_kb());
    if (kmem_log_on(2))
        fprintf(stderr, "  [KERNEL] MmAllocateContiguousMemory: size=%u " ARROW " Xbox VA 0x%08X\n", size, va);
    fflush(stderr);
    g_eax = va;
}

// A fixed physical range: the block sits at its window address, recorded in
// the allocator so that nothing else is handed out over it.
static uint32_t alloc_pinned(uint32_t size, uint32_t lowest) {
    uint32_t va = XBOX_CONTIG_VA + lowest;
    bool inside = lowest < XBOX_CONTIG_BYTES && uint64_t{lowest} + size <= XBOX_CONTIG_BYTES;
    if (!inside || !xbox_ContiguousReserveRange(va, size)) {
        if (kmem_log_on(2))
            fprintf(stderr, "  [KERNEL] MmAllocateContiguousMemoryEx: size=%u pinned phys 0x%08X REFUSED\n", size,
                    lowest);
        return 0;
    }
    vavodo_fill(va, 0, size);
    if (kmem_log_on(2))
        fprintf(stderr, "  [KERNEL] MmAllocateContiguousMemoryEx: size=%u pinned phys 0x%08X -> Xbox VA 0x%08X (zeroed)\n",
                size, lowest, va);
    return va;
}

// (size, lowest physical, highest physical, alignment, protection); the
// protection is ignored.
void bridge_MmAllocateContiguousMemoryEx() {
    uint32_t size = bridge_arg(0), lowest = bridge_arg(1), highest = bridge_arg(2), align = bridge_arg(3);
    uint32_t va;
    // The caller pins the block when the range leaves no room to move it.
    if (lowest >= 1 && lowest <= highest && uint64_t{highest} - lowest < uint64_t{size} + 4096) {
        va = alloc_pinned(size, lowest);
    } else {
        if (align < 4096) align = 4096;
        va = xbox_ContiguousAlloc(size, align);
        if (kmem_log_on(2))
            fprintf(stderr, "  [KERNEL] MmAllocateContiguousMemoryEx: size=%u align=%u " ARROW " Xbox VA 0x%08X\n",
                    size, align, va);
    }
    if (contig_log())
        fprintf(stderr, "  [CONTIGLOG] allocEx %u at %08X from %08X (used %u KB)\n", size, va, g_xbox_kernel_caller,
                used_kb());
    fflush(stderr);
    g_eax = va;
}

// (address): a block of the window goes back to it; anything else is a heap
// block.
void bridge_MmFreeContiguousMemory() {
    uint32_t va = bridge_arg(0);
    bool window = window_address(va);
    if (window)
        xbox_ContiguousFree(va);
    else
        xbox_HeapFree(va);
    if (contig_log()) {
        fprintf(stderr, "  [CONTIGLOG] free %08X from %08X%s\n", va, g_xbox_kernel_caller,
                window ? "" : " (not the window's)");
        fflush(stderr);
    }
    g_eax = 0;
}

// (address, size, persist flag)
void bridge_MmPersistContiguousMemory() {
    g_eax = 0;
}

// (size, guest pointer to a count of extra bytes): the graphics instance
// memory at the top of the window.
void bridge_MmClaimGpuInstanceMemory() {
    uint32_t size = bridge_arg(0), extra_ptr = bridge_arg(1);
    if (extra_ptr) kmem_put32(extra_ptr, 0);
    g_eax = size == 0xFFFFFFFFu ? 0x83FE0000u : 0x84000000u - size;
}

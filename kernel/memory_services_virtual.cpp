// Virtual memory: reservations and commits from the guest heap (or the
// reservation area above RAM), and a fixed description of regions.
#include <atomic>
#include <cstdio>

#include "kernel/bridge.h"
#include "kernel/memory_services.h"
#include "kernel/memory_services_access.h"
#include "runtime/address_space.h"
#include "runtime/dispatch.h"
#include "runtime/guest_heap.h"

#define ARROW "\xE2\x86\x92"

static const uint32_t kMemCommit = 0x1000, kMemReserve = 0x2000, kMemRelease = 0x8000;
static std::atomic<int> s_alias_warnings;

// Reads a word the game points at; a zero pointer reads 0.
static bool read_in(uint32_t pointer, uint32_t* value) {
    *value = 0;
    if (!pointer) return true;
    if (!kmem_readable(pointer, 4)) return false;
    *value = rd32(pointer);
    return true;
}

// A reservation the heap cannot back in full: the area above RAM, else as
// much as the heap can give.
static uint32_t reserve_fallback(uint32_t* size) {
    uint32_t requested = *size;
    uint32_t va = xbox_ReserveAlloc(requested, 4096);
    if (va) {
        fprintf(stderr, "  [KERNEL] NtAllocateVirtualMemory: reserve of %u granted at 0x%08X above RAM\n", requested,
                va);
        return va;
    }
    if (requested <= 0x10000) return 0;
    uint32_t from, attempt = requested;
    do {
        from = attempt;
        attempt = from / 2;
        va = xbox_HeapAlloc(attempt, 4096);
    } while (!va && from >= 0x20002);
    if (!va) return 0;
    fprintf(stderr, "  [KERNEL] NtAllocateVirtualMemory: reserve of %u clamped to %u (heap cannot back the full range)\n",
            requested, attempt);
    *size = attempt;
    return va;
}

// (base pointer, zero bits, size pointer, allocation type, protection)
void bridge_NtAllocateVirtualMemory() {
    uint32_t base_ptr = bridge_arg(0), size_ptr = bridge_arg(2), type = bridge_arg(3), protection = bridge_arg(4);
    uint32_t base, size;
    if (!read_in(base_ptr, &base) || !read_in(size_ptr, &size)) {
        g_eax = XSTATUS_ACCESS_VIOLATION;
        return;
    }
    if (kmem_log_on(1))
        fprintf(stderr, "  [KERNEL] NtAllocateVirtualMemory: base=0x%08X size=%u type=0x%X prot=0x%X\n", base, size,
                type, protection);
    fflush(stderr);
    if (size == 0) {
        g_eax = XSTATUS_INVALID_PAGE_PROTECTION;
        return;
    }
    uint64_t mapped = xbox_GetMappedSize();
    if (mapped && base >= mapped && s_alias_warnings.fetch_add(1, std::memory_order_relaxed) < 8) {
        fprintf(stderr, "  [KERNEL] WARNING: allocation at 0x%08X is above %u MB mapped; it aliases 0x%08X\n", base,
                static_cast<uint32_t>(mapped >> 20), static_cast<uint32_t>(base % mapped));
        fflush(stderr);
    }
    if (base != 0 && !(type & kMemReserve)) {
        // A commit of a region the game already holds.
        if (kmem_log_on(1)) {
            fprintf(stderr, "  [KERNEL] " ARROW " MEM_COMMIT on existing region 0x%08X, no-op\n", base);
            fflush(stderr);
        }
        g_eax = XSTATUS_SUCCESS;
        return;
    }
    // The requested base is not honoured.
    uint32_t va = xbox_HeapAlloc(size, 4096);
    if (!va && (type & (kMemCommit | kMemReserve)) == kMemReserve) va = reserve_fallback(&size);
    fflush(stderr);
    if (!va) {
        g_eax = XSTATUS_NO_MEMORY;
        return;
    }
    if (base_ptr) kmem_put32(base_ptr, va);
    if (size_ptr) kmem_put32(size_ptr, size);
    g_eax = XSTATUS_SUCCESS;
}

// (base pointer, size pointer, free type)
void bridge_NtFreeVirtualMemory() {
    uint32_t base_ptr = bridge_arg(0), size_ptr = bridge_arg(1), type = bridge_arg(2);
    uint32_t base = 0;
    if (base_ptr && !read_in(base_ptr, &base)) {
        g_eax = XSTATUS_ACCESS_VIOLATION;
        return;
    }
    if (base == 0) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    if (type & kMemRelease) {
        xbox_HeapFree(base);
        if (size_ptr) kmem_put32(size_ptr, 0);
        kmem_put32(base_ptr, 0);
    }
    g_eax = XSTATUS_SUCCESS;
}

// (address, record pointer): a 28-byte description of the region.
void bridge_NtQueryVirtualMemory() {
    uint32_t address = bridge_arg(0), record = bridge_arg(1);
    if (!record) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    if (!kmem_writable(record, 28)) {
        g_eax = XSTATUS_ACCESS_VIOLATION;
        return;
    }
    uint32_t page = address & ~0xFFFu;
    uint32_t region, state, allocation_protect = 4, type = 0x20000;
    if (address > 0x3FFFFFF || page < g_xbox_code_lo) {
        region = 4096;
        state = 0x10000;  // free
        allocation_protect = 0;
        type = 0;
    } else {
        region = 0x4000000 - page;
        state = 0x1000;  // committed
    }
    const uint32_t words[7] = {page, page, allocation_protect, region, state, 4, type};
    for (int i = 0; i < 7; i++) wr32(record + 4 * i, words[i]);
    if (kmem_log_on(1)) {
        fprintf(stderr, "  [KERNEL] NtQueryVirtualMemory: base=0x%08X -> state=0x%X size=%u\n", page, state, region);
        fflush(stderr);
    }
    g_eax = XSTATUS_SUCCESS;
}

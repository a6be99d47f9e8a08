/*
 * Walks the protection record of the 4 KB guest pages a range touches, so that a kernel service
 * can refuse a bad game pointer instead of faulting on it.
 */
#include "kernel/memory_services_access.h"

#include "kernel/kernel_binding.h"
#include "runtime/guest_memory.h"
#include "runtime/protection_shadow.h"

static bool pages_allow(uint32_t address, uint64_t length, bool write) {
    if (address == 0) return false;
    // Four bytes at 0xFFFFFFFE end at 0x100000002 and are refused; a range ending exactly at
    // 0x100000000 passes.
    uint64_t end = uint64_t{address} + (length ? length : 1);
    if (end > (uint64_t{1} << 32)) return false;
    // The 64-bit counter lets the loop end after page 0xFFFFF000; in 32 bits it would wrap to 0.
    for (uint64_t page = address & ~uint64_t{0xFFF}; page < end; page += 0x1000) {
        int prot = xbox_query_protect(static_cast<uint32_t>(page));
        if (prot == XBOX_PROT_UNMAPPED || prot == PLAT_PROT_NONE) return false;
        if (write && prot != PLAT_PROT_RW) return false;
    }
    return true;
}

bool kmem_readable(uint32_t address, uint64_t length) {
    return pages_allow(address, length, false);
}

bool kmem_writable(uint32_t address, uint64_t length) {
    return pages_allow(address, length, true);
}

bool kmem_put32(uint32_t address, uint32_t value) {
    if (!kmem_writable(address, 4)) return false;
    wr32(address, value);
    return true;
}

bool kmem_log_on(int share) {
    uint64_t calls = __atomic_load_n(&g_kernel_call_count, __ATOMIC_RELAXED);
    return calls <= static_cast<uint64_t>(kernel_log_budget() / (share > 0 ? share : 1));
}

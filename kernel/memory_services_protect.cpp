// Page protection: queried and changed through the protection record of the
// guest window, never beyond it.
#include "kernel/bridge.h"
#include "kernel/memory_services.h"
#include "kernel/memory_services_access.h"
#include "runtime/protection_shadow.h"

static const uint64_t kWindow = uint64_t{1} << 32;

int xbox_host_protection(uint32_t protection, bool strict) {
    uint32_t base = protection & 0xFF;
    bool single = base && !(base & (base - 1)) && base <= 0x40;
    // Guard, no-cache and write-combine may ride on a base value.
    if (strict && (!single || (protection & ~uint32_t{0x7FF}))) return -1;
    if (!single) return PLAT_PROT_RW;
    // A caching attribute (no-cache 0x200, write-combine 0x400) on an
    // accessible page is a request for graphics memory, which stays
    // writable: the game asks for 0x402 on texture and model data and then
    // registers the resource headers that lie inside the range.
    if (!strict && base != 0x01 && (protection & 0x600)) return PLAT_PROT_RW;
    switch (base) {
    case 0x01:
        return PLAT_PROT_NONE;
    case 0x02:
    case 0x10:  // guest code never runs from guest memory: execute-only reads
    case 0x20:
        return PLAT_PROT_READ;
    default:  // 0x04, 0x08 (write-copy), 0x40
        return PLAT_PROT_RW;
    }
}

uint32_t xbox_console_protection(int host_protection) {
    switch (host_protection) {
    case PLAT_PROT_READ:
        return 0x02;
    case PLAT_PROT_RW:
        return 0x04;
    default:  // no access, or a page the host cannot describe
        return 0x01;
    }
}

uint32_t xbox_MmQueryAddressProtect(uint32_t address) {
    if (address == 0) return 0;
    return xbox_console_protection(xbox_query_protect(address));
}

// Changes [address, address + size) clamped to the guest window; size 0 is
// the page holding the address. The record refuses ranges with pages that
// are not mapped, so nothing outside guest memory can ever change.
static int protect_clamped(uint32_t address, uint64_t size, int host) {
    uint64_t end = uint64_t{address} + (size ? size : 1);
    if (end > kWindow) end = kWindow;
    return xbox_protect_range(address, end - address, static_cast<plat_prot>(host));
}

int xbox_MmSetAddressProtect(uint32_t address, uint32_t size, uint32_t protection) {
    return protect_clamped(address, size, xbox_host_protection(protection, false));
}

void bridge_MmQueryAddressProtect() {
    g_eax = xbox_MmQueryAddressProtect(bridge_arg(0));
}

void bridge_MmSetAddressProtect() {
    xbox_MmSetAddressProtect(bridge_arg(0), bridge_arg(1), bridge_arg(2));
    g_eax = 0;
}

// (base pointer, size pointer, new protection, old protection pointer)
void bridge_NtProtectVirtualMemory() {
    uint32_t base_ptr = bridge_arg(0), size_ptr = bridge_arg(1), protection = bridge_arg(2), old_ptr = bridge_arg(3);
    if (!kmem_readable(base_ptr, 4) || !kmem_readable(size_ptr, 4)) {
        g_eax = XSTATUS_ACCESS_VIOLATION;
        return;
    }
    uint32_t base = rd32(base_ptr), size = rd32(size_ptr);
    int host = xbox_host_protection(protection, true);
    uint32_t old = xbox_MmQueryAddressProtect(base);
    if (base == 0 || host < 0 || !protect_clamped(base, size, host)) {
        g_eax = XSTATUS_ACCESS_VIOLATION;
        return;
    }
    if (old_ptr) kmem_put32(old_ptr, old);
    g_eax = XSTATUS_SUCCESS;
}

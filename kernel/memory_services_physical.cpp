// Physical addresses: the contiguous window maps one to one onto the
// console's physical memory; any other address the game asks about is handed
// back unchanged and its page remembered, so the DMA readers know to read it
// as a guest address.
#include "kernel/bridge.h"
#include "kernel/memory_services.h"

std::atomic<uint32_t> g_id_phys[XBOX_ID_PHYS_ENTRIES];

static uint32_t home_entry(uint32_t page) {
    return static_cast<uint32_t>((uint64_t{page} + 1) * 2481 % XBOX_ID_PHYS_ENTRIES);
}

static void identity_note(uint32_t page) {
    uint32_t want = page + 1;
    uint32_t slot = home_entry(page);
    for (uint32_t examined = 0; examined < XBOX_ID_PHYS_ENTRIES; examined++) {
        uint32_t seen = g_id_phys[slot].load(std::memory_order_acquire);
        if (seen == 0 && g_id_phys[slot].compare_exchange_strong(seen, want, std::memory_order_acq_rel)) return;
        // Lost the race for an empty entry: `seen` now holds the winner's page.
        if (seen == want) return;
        slot = (slot + 1) % XBOX_ID_PHYS_ENTRIES;
    }
    // Full: the page reads as a window address in the DMA readers.
}

int xbox_PhysIsIdentity(uint32_t address) {
    uint32_t want = (address >> 12) + 1;
    uint32_t slot = home_entry(address >> 12);
    for (uint32_t examined = 0; examined < XBOX_ID_PHYS_ENTRIES; examined++) {
        uint32_t seen = g_id_phys[slot].load(std::memory_order_acquire);
        if (seen == want) return 1;
        if (seen == 0) return 0;
        slot = (slot + 1) % XBOX_ID_PHYS_ENTRIES;
    }
    return 0;
}

uint32_t xbox_MmGetPhysicalAddress(uint32_t address) {
    if (address >= 0x80000000u && address <= 0x87FFFFFFu) return address & 0x7FFFFFFFu;
    identity_note(address >> 12);
    return address;
}

void bridge_MmGetPhysicalAddress() {
    g_eax = xbox_MmGetPhysicalAddress(bridge_arg(0));
}

void xbox_MmLockUnlockBufferPages(uint32_t, uint32_t, uint32_t) {}

void xbox_MmLockUnlockPhysicalPage(uint32_t, uint32_t) {}

// (base address, size, unlock flag)
void bridge_MmLockUnlockBufferPages() {
    xbox_MmLockUnlockBufferPages(bridge_arg(0), bridge_arg(1), bridge_arg(2));
    g_eax = 0;
}

// (physical address, unlock flag)
void bridge_MmLockUnlockPhysicalPage() {
    xbox_MmLockUnlockPhysicalPage(bridge_arg(0), bridge_arg(1));
    g_eax = 0;
}

void bridge_MmIsAddressValid() {
    g_eax = 1;
}

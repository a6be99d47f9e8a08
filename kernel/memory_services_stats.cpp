// Memory statistics and the saved-data address the display services keep
// for the game across a reboot.
#include "kernel/bridge.h"
#include "kernel/memory_services.h"
#include "kernel/memory_services_access.h"
#include "platform/host_machine.h"

uint32_t g_av_saved_data_address;

uint32_t xbox_MmQueryStatistics(uint8_t* record) {
    if (!record) return XSTATUS_INVALID_PARAMETER;
    uint64_t free_bytes;
    if (!plat_available_physical_memory(&free_bytes)) return XSTATUS_UNSUCCESSFUL;
    uint64_t pages = free_bytes / 4096;
    // The console has 16384 pages; a host with more free than that reports half.
    const uint32_t words[9] = {36, 16384, pages <= 16384 ? static_cast<uint32_t>(pages) : 8192u, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 9; i++)
        for (int b = 0; b < 4; b++) record[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    return XSTATUS_SUCCESS;
}

// (record pointer)
void bridge_MmQueryStatistics() {
    uint32_t record = bridge_arg(0);
    if (record && !kmem_writable(record, 36)) {
        g_eax = XSTATUS_ACCESS_VIOLATION;
        return;
    }
    g_eax = xbox_MmQueryStatistics(record ? vavodo_host(record) : nullptr);
}

uint32_t xbox_AvGetSavedDataAddress() {
    return g_av_saved_data_address;
}

void xbox_AvSetSavedDataAddress(uint32_t address) {
    g_av_saved_data_address = address;
}

void bridge_AvGetSavedDataAddress() {
    g_eax = xbox_AvGetSavedDataAddress();
}

// (address)
void bridge_AvSetSavedDataAddress() {
    xbox_AvSetSavedDataAddress(bridge_arg(0));
    g_eax = 0;
}

void xbox_memory_services_reset() {
    for (auto& entry : g_id_phys) entry.store(0);
    g_av_saved_data_address = 0;
}

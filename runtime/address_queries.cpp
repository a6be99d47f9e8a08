// What other parts ask of the layout once it stands.
#include <cstdio>

#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/protection_shadow.h"

static uint64_t s_reserve_next;  // 0: start at the RAM size

// xbox_ReserveAlloc sees the new size at once, but the mapping reads it only in
// xbox_MemoryLayoutInit.
void xbox_SetTotalRam(uint64_t bytes) {
    g_xbox_total_ram = bytes;
}

void xbox_SetMapSize(uint64_t bytes) {
    g_xbox_map_size = bytes;
}

uintptr_t xbox_GetMemoryOffset() {
    return g_memory_offset;
}

uintptr_t xbox_GetMemoryBase() {
    return reinterpret_cast<uintptr_t>(g_memory_base);
}

uint64_t xbox_GetMappedSize() {
    return g_memory_size;
}

uint64_t xbox_GetMemorySize() {
    return g_memory_size;
}

void* xbox_GetMappingHandle() {
    return g_mapping_handle;
}

// Covers RAM only, without its first 64 KB; the windows above it are left to xbox_IsMappedWord.
int xbox_IsXboxAddress(uint32_t address) {
    return g_memory_base && address >= 0x10000 && address < g_memory_size;
}

static int within(uint64_t a, uint64_t lo, uint64_t last, const void* present) {
    return present && a >= lo && a <= last;
}

// A word needs four bytes, so each range ends at the last address where one fits, such as
// 0x83FFFFFC for a window ending at 0x83FFFFFF. The protection of the first and the last byte is
// asked for because an unaligned word can cross into another page.
int xbox_IsMappedWord(uint32_t address) {
    uint64_t a = address;
    int inside =
        (g_memory_base && a >= 0x10000 && a + 4 <= g_memory_size) ||
        within(a, 0x80000000u, 0x83FFFFFCu, g_contig_memory) || within(a, 0x84000000u, 0x87FFFFFCu, g_contig_high) ||
        within(a, 0xFD000000u, 0xFDFFFFFCu, g_nv2a_memory) || within(a, 0xFE800000u, 0xFEFFFFFCu, g_mcpx_memory) ||
        within(a, 0xFF000000u, 0xFF0FFFFCu, g_flash_memory);
    if (!inside) return 0;
    // Trapped pages (page 0, the audio registers) fault on any read.
    int first = xbox_query_protect(address), last = xbox_query_protect(address + 3);
    return first != XBOX_PROT_UNMAPPED && first != PLAT_PROT_NONE && last != XBOX_PROT_UNMAPPED &&
           last != PLAT_PROT_NONE;
}

// Hands out addresses between the RAM size and the end of the mapping, a range that exists only
// when the map size is the larger. Blocks are not freed singly; xbox_reserve_reset starts over. 0
// means no room.
uint32_t xbox_ReserveAlloc(uint32_t size, uint32_t align) {
    if (!size || g_xbox_total_ram >= g_memory_size) return 0;
    uint64_t a = align ? align : 4096;
    uint64_t cursor = s_reserve_next ? s_reserve_next : g_xbox_total_ram;
    // Rounds up by division, so align need not be a power of two: 0x04000100 with 4096 gives
    // 0x04001000.
    uint64_t result = (cursor + a - 1) / a * a;
    if (result + size > g_memory_size) return 0;
    s_reserve_next = result + size;
    return static_cast<uint32_t>(result);
}

void xbox_reserve_reset() {
    s_reserve_next = 0;
}

void xbox_ProtectMirrorsForDebug() {
    int made = 0;
    for (uint32_t i = 0; i < XBOX_MIRROR_COUNT; i++) {
        // Slot i belongs to mirror i + 1 and is null where that mirror was skipped.
        if (!g_mirror_views[i]) continue;
        uint64_t guest = (i + 1) * g_memory_size;
        if (xbox_protect_range(static_cast<uint32_t>(guest), g_memory_size, PLAT_PROT_READ)) made++;
    }
    fprintf(stderr, "  Mirrors: %d/%d made read-only (debug)\n", made, static_cast<int>(XBOX_MIRROR_COUNT));
}

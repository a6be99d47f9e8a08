#include "runtime/dispatch.h"

#include <cstdio>

#include "runtime/lookup_tables.h"
#include "runtime/placeholders.h"

const vavodo_entry* g_vavodo_table;
size_t g_vavodo_table_count;
vavodo_fn* g_flat_table;

static const uint64_t kFlatBytes = uint64_t{VAVODO_FLAT_COUNT} * sizeof(vavodo_fn);

void vavodo_set_table(const vavodo_entry* entries, size_t count) {
    vavodo_dispatch_shutdown();
    g_vavodo_table = entries;
    g_vavodo_table_count = count;
}

int vavodo_table_is_valid(const vavodo_entry* entries, size_t count) {
    for (size_t i = 1; i < count; i++) {
        if (entries[i - 1].address >= entries[i].address) {
            fprintf(stderr, "vavodo: dispatch table out of order or duplicated at 0x%08X, 0x%08X\n",
                    entries[i - 1].address, entries[i].address);
            return 0;
        }
    }
    return 1;
}

int vavodo_dispatch_init() {
    if (g_flat_table) return 1;
    void* p = lookup_table_alloc(kFlatBytes);
    if (!p) return 0;
    vavodo_fn* flat = static_cast<vavodo_fn*>(p);
    for (size_t i = 0; i < g_vavodo_table_count; i++) {
        uint32_t index = g_vavodo_table[i].address - VAVODO_FLAT_BASE;
        if (index < VAVODO_FLAT_COUNT) flat[index] = g_vavodo_table[i].fn;
    }
    g_flat_table = flat;
    return 1;
}

void vavodo_dispatch_shutdown() {
    if (!g_flat_table) return;
    vavodo_fn* flat = g_flat_table;
    g_flat_table = nullptr;
    lookup_table_free(flat, kFlatBytes);
}

vavodo_fn vavodo_lookup(uint32_t address) {
    if (g_flat_table) {
        uint32_t index = address - VAVODO_FLAT_BASE;
        return index <= VAVODO_FLAT_COUNT - 1 ? g_flat_table[index] : nullptr;
    }
    size_t lo = 0, hi = g_vavodo_table_count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (g_vavodo_table[mid].address < address)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < g_vavodo_table_count && g_vavodo_table[lo].address == address) return g_vavodo_table[lo].fn;
    return nullptr;
}

vavodo_fn vavodo_lookup_manual(uint32_t address) {
    mk_calltrace(address);
    return marrowgate_lookup_manual(address);
}

size_t vavodo_get_count() {
    return g_vavodo_table_count;
}

size_t vavodo_call_all() {
    for (size_t i = 0; i < g_vavodo_table_count; i++) g_vavodo_table[i].fn();
    return g_vavodo_table_count;
}

uint64_t vavodo_dispatch_flat_bytes() {
    return g_flat_table ? kFlatBytes : 0;
}

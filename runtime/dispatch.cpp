/*
 * Turns guest addresses into host functions. Binding either table drops the flat tables, and
 * vavodo_dispatch_init builds them again, one slot per guest address, so both bindings come first.
 * g_flat_table holds the table's entries overlaid with the manual ones, while g_flat_lookup
 * answers for the table alone and shares the same memory when no manual entry differs. Until they
 * are built, table lookups fall back to a binary search.
 */
#include "runtime/dispatch.h"

#include <cstdio>

#include "runtime/call_trace_hook.h"
#include "runtime/hook_word.h"
#include "runtime/lookup_tables.h"

const vavodo_entry* g_vavodo_table;
size_t g_vavodo_table_count;
const vavodo_entry* g_vavodo_manual;
size_t g_vavodo_manual_count;
vavodo_fn* g_flat_table;
vavodo_flat_lookup g_flat_lookup;

static const uint64_t kFlatBytes = uint64_t{VAVODO_FLAT_COUNT} * sizeof(vavodo_fn);

void vavodo_set_table(const vavodo_entry* entries, size_t count) {
    vavodo_dispatch_shutdown();
    g_vavodo_table = entries;
    g_vavodo_table_count = count;
}

void vavodo_set_manual(const vavodo_entry* entries, size_t count) {
    vavodo_dispatch_shutdown();
    g_vavodo_manual = entries;
    g_vavodo_manual_count = count;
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

// Narrows to the first entry not below the address, then tests it for equality, so an empty table
// or a gap gives null. With entries 0x10, 0x20, 0x30 and address 0x25, lo and hi meet at 2, and
// 0x30 does not match.
vavodo_fn vavodo_table_find(const vavodo_entry* entries, size_t count, uint32_t address) {
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (entries[mid].address < address)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < count && entries[lo].address == address ? entries[lo].fn : nullptr;
}

// A zeroed flat table holding the bound table's entries, or null.
static vavodo_fn* table_slots() {
    auto* flat = static_cast<vavodo_fn*>(lookup_table_alloc(kFlatBytes));
    if (!flat) return nullptr;
    for (size_t i = 0; i < g_vavodo_table_count; i++) {
        // An address below the base wraps to a large index, so one test rejects both ends:
        // 0x00011FFF gives 0xFFFFFFFF.
        uint32_t index = g_vavodo_table[i].address - VAVODO_FLAT_BASE;
        if (index < VAVODO_FLAT_COUNT) flat[index] = g_vavodo_table[i].fn;
    }
    return flat;
}

// Whether a manual entry would change a slot of the table's.
static bool manual_changes_a_slot(const vavodo_fn* flat) {
    for (size_t i = 0; i < g_vavodo_manual_count; i++) {
        uint32_t index = g_vavodo_manual[i].address - VAVODO_FLAT_BASE;
        // A manual entry where the table has none also counts, since that slot is null.
        if (index < VAVODO_FLAT_COUNT && flat[index] != g_vavodo_manual[i].fn) return true;
    }
    return false;
}

int vavodo_dispatch_init() {
    if (g_flat_table) return 1;
    vavodo_fn* flat = table_slots();
    if (!flat) return 0;
    vavodo_fn* lookup = flat;
    if (manual_changes_a_slot(flat)) {
        // The table's own entries need a second copy before the manual ones overwrite flat.
        lookup = table_slots();
        if (!lookup) {
            lookup_table_free(flat, kFlatBytes);
            return 0;
        }
        for (size_t i = 0; i < g_vavodo_manual_count; i++) {
            uint32_t index = g_vavodo_manual[i].address - VAVODO_FLAT_BASE;
            if (index < VAVODO_FLAT_COUNT) flat[index] = g_vavodo_manual[i].fn;
        }
    }
    g_flat_table = flat;
    g_flat_lookup = {lookup, VAVODO_FLAT_COUNT};
    return 1;
}

void vavodo_dispatch_shutdown() {
    if (!g_flat_table) return;
    vavodo_fn* flat = g_flat_table;
    vavodo_fn* lookup = g_flat_lookup.slots;
    // The count drops to 0 before the slots are freed, which sends vavodo_lookup back to the
    // search.
    g_flat_lookup = {};
    g_flat_table = nullptr;
    // Both pointers name one allocation when no manual entry differed, and it must be freed once.
    if (lookup != flat) lookup_table_free(lookup, kFlatBytes);
    lookup_table_free(flat, kFlatBytes);
}

vavodo_fn vavodo_lookup_slow(uint32_t address) {
    uint32_t index = address - VAVODO_FLAT_BASE;
    if (g_flat_table && index > VAVODO_FLAT_COUNT - 1) return nullptr;
    return vavodo_table_find(g_vavodo_table, g_vavodo_table_count, address);
}

void (*vavodo_calltrace_hook)(uint32_t address);

vavodo_fn vavodo_lookup_manual(uint32_t address) {
    // The hook runs before the search, so misses are noted too.
    if (auto trace = vavodo_hook_get(vavodo_calltrace_hook)) trace(address);
    return vavodo_table_find(g_vavodo_manual, g_vavodo_manual_count, address);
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

// Binding the thunk table in guest memory, once at start-up.
#include "kernel/kernel_binding.h"

#include <cstdio>

#include "kernel/bridge_table.h"
#include "kernel/kernel_data.h"
#include "runtime/address_space.h"
#include "runtime/guest_memory.h"
#include "runtime/protection_shadow.h"

// Turns the game's import table into addresses the guest can use: a word with its top bit set
// names a kernel ordinal and is overwritten with the address of a kernel variable or with a
// synthetic address for a function. The arrays here run in parallel, indexed by slot, and keep
// each import's ordinal, bridge and argument bytes. The table's place, and a remap if one is
// wanted, must be set before xbox_kernel_bridge_init, which opens the table for writing, binds it
// and the words just below it, and restores the protection.
uint32_t g_slot_ordinals[KERNEL_SLOT_COUNT];
vavodo_fn g_slot_bridges[KERNEL_SLOT_COUNT];
uint32_t g_slot_arg_bytes[KERNEL_SLOT_COUNT];
uint8_t g_slot_arg_unknown[KERNEL_SLOT_COUNT];

uint32_t g_thunk_table_base;
uint32_t g_thunk_table_count;

const uint16_t* g_ordinal_remap;
uint32_t g_ordinal_remap_count;

// A base of 0 changes nothing, and a count of 0 takes the new base but keeps the earlier count.
void xbox_kernel_set_thunk_address(uint32_t base, uint32_t count) {
    if (!base) return;
    g_thunk_table_base = base;
    if (count > KERNEL_SLOT_COUNT) {
        fprintf(stderr, "  Kernel thunk bridge: XBE declares %u thunk slots, clamping to %d\n", count,
                static_cast<int>(KERNEL_SLOT_COUNT));
        // The slot arrays have KERNEL_SLOT_COUNT entries, and binding indexes them by table
        // position.
        count = KERNEL_SLOT_COUNT;
    }
    if (count) g_thunk_table_count = count;
}

void xbox_kernel_get_thunk_address(uint32_t* base, uint32_t* count) {
    if (base) *base = g_thunk_table_base;
    if (count) *count = g_thunk_table_count;
}

void xbox_kernel_set_ordinal_remap(const uint16_t* table, uint32_t count) {
    // Only the pointer is kept, so the table must stay valid until binding is done.
    g_ordinal_remap = table;
    g_ordinal_remap_count = table ? count : 0;
}

// Makes a guest range writable for the binding; returns the protection to
// put back (XBOX_PROT_UNMAPPED: nothing to restore).
static int open_for_writing(uint32_t address, uint32_t bytes) {
    // Only the first address is queried, and its protection is later put back on the whole range,
    // so the range must share one protection.
    int old = xbox_query_protect(address);
    if (old == XBOX_PROT_UNMAPPED || old == PLAT_PROT_RW) return XBOX_PROT_UNMAPPED;
    if (!xbox_protect_range(address, bytes, PLAT_PROT_RW)) return XBOX_PROT_UNMAPPED;
    return old;
}

static void restore_protection(uint32_t address, uint32_t bytes, int old) {
    if (old != XBOX_PROT_UNMAPPED) xbox_protect_range(address, bytes, static_cast<plat_prot>(old));
}

struct bind_counts {
    int resolved, bridged, stubs;
};

// Fills slot `slot` for a function import and returns its synthetic address.
static uint32_t bind_function(uint32_t slot, uint32_t ordinal, bind_counts* counts) {
    vavodo_fn bridge = bridge_for_ordinal(ordinal);
    int bytes = stdcall_args_for_ordinal(ordinal);
    g_slot_ordinals[slot] = ordinal;
    g_slot_bridges[slot] = bridge;
    // A negative size means the argument bytes are not known; the flag keeps that apart from a
    // function that takes none, as both store 0 bytes.
    g_slot_arg_unknown[slot] = bytes < 0;
    g_slot_arg_bytes[slot] = bytes < 0 ? 0 : static_cast<uint32_t>(bytes);
    // Each slot has its own 4-byte step: slot 5 gives KERNEL_THUNK_VA + 20. An ordinal without a
    // bridge gets its address too, and is reported.
    uint32_t va = KERNEL_THUNK_VA + 4u * slot;
    counts->resolved++;
    const kernel_export* e = kernel_export_for(ordinal);
    if (e && e->bridge) {
        counts->bridged++;
    } else {
        counts->stubs++;
        fprintf(stderr, "  [KERNEL] unbridged function thunk: ordinal %lu (slot %u, VA 0x%08X)\n",
                static_cast<unsigned long>(ordinal), slot, va);
    }
    return va;
}

static uint32_t remapped(uint32_t ordinal) {
    // A 0 entry, or an ordinal past the end of the remap, keeps its number.
    if (g_ordinal_remap && ordinal < g_ordinal_remap_count && g_ordinal_remap[ordinal])
        return g_ordinal_remap[ordinal];
    return ordinal;
}

// Words just below the table that import further ordinals. Only a word whose
// low 31 bits name a known ordinal counts: the words there are often plain
// data (a float such as -1.0f has its top bit set too).
static void bind_extra_imports(uint32_t base, uint32_t count, bind_counts* counts) {
    for (uint32_t k = 1; k <= 16; k++) {
        // Stops before the address would fall below XBOX_HEADER_VA, and keeps the subtraction from
        // wrapping.
        if (base < 4u * k + XBOX_HEADER_VA) break;
        uint32_t at = base - 4u * k;
        if (!xbox_IsMappedWord(at)) break;
        uint32_t word = rd32(at);
        uint32_t ordinal = word & 0x7FFFFFFFu;
        // A word that is no import is skipped without ending the scan. Ordinals here are used as
        // they stand, not passed through remapped().
        if (!(word & 0x80000000u) || !kernel_export_for(ordinal)) continue;
        // Extra imports take slots beyond the table's own: with count = 100 the word just below
        // the table gets slot 101, the next one down 102.
        uint32_t slot = count + k;
        if (slot >= KERNEL_SLOT_COUNT) break;
        uint32_t data = kernel_data_address(ordinal);
        int old = open_for_writing(at, 4);
        if (data) {
            g_slot_ordinals[slot] = ordinal;
            counts->resolved++;
            counts->bridged++;
            wr32(at, data);
        } else {
            wr32(at, bind_function(slot, ordinal, counts));
        }
        restore_protection(at, 4, old);
        fprintf(stderr, "  [KERNEL] extra thunk at 0x%08X: ordinal %u (slot %d)\n", at, ordinal, static_cast<int>(slot));
    }
}

void xbox_kernel_bridge_init() {
    uint32_t base = g_thunk_table_base;
    uint32_t count = base ? g_thunk_table_count : 0;
    fprintf(stderr, "  Kernel thunk bridge: resolving %d entries at 0x%08X\n", static_cast<int>(count), base);
    // Opened once for the whole table; with no entries there is nothing to open or restore.
    int old = count ? open_for_writing(base, 4u * count) : XBOX_PROT_UNMAPPED;
    kernel_data_init();

    bind_counts counts = {0, 0, 0};
    for (uint32_t i = 0; i < count; i++) {
        uint32_t at = base + 4u * i;
        uint32_t word = rd32(at);
        // Words without the import bit stay as they are, and the loop goes on to the full count.
        if (!(word & 0x80000000u)) continue;
        uint32_t ordinal = remapped(word & 0x7FFFFFFFu);
        g_slot_ordinals[i] = ordinal;
        // Variables are tried first, since the guest reads them through this word and needs the
        // address of the data, not of a function slot.
        if (uint32_t data = kernel_data_address(ordinal)) {
            counts.resolved++;
            counts.bridged++;
            wr32(at, data);
            continue;
        }
        wr32(at, bind_function(i, ordinal, &counts));
    }
    if (count) bind_extra_imports(base, count, &counts);
    restore_protection(base, 4u * count, old);

    // Extra imports are in the resolved count but not in the total, so 100 bound entries and 2
    // extras print as 102/100.
    fprintf(stderr, "  Kernel thunk bridge: %d/%d resolved (%d bridged, %d stub)\n", counts.resolved,
            static_cast<int>(count), counts.bridged, counts.stubs);
    uint32_t last = KERNEL_THUNK_VA + 4u * static_cast<uint32_t>(counts.resolved) - 4u;
    fprintf(stderr, "  Synthetic VA range: 0x%08X-0x%08X\n", KERNEL_THUNK_VA, last);
    fflush(stderr);
}

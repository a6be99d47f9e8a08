// Call tracing and call counting for translated code built with
// instrumentation: a budgeted line per entry and exit, or a profile of the
// hottest functions.
#include <cstdio>
#include <cstdlib>

#include "runtime/env.h"
#include "runtime/guest_call.h"

namespace {

// Must stay a power of two: count_call wraps its probe with & (kProfileSlots - 1).
enum { kProfileSlots = 8192 };

struct profile_slot {
    uint32_t address;
    // Zero marks a free slot, so no address value has to be reserved for that purpose.
    uint64_t count;
};

int s_mode = -1;  // -1 undecided, 0 trace, 1 profile
long long s_budget;
// Divides s_total in count_call, so decide_mode sets it to at least 2 before it selects profile
// mode.
uint64_t s_period;
uint64_t s_total;
int s_entered;
int s_table_full;
profile_slot s_slots[kProfileSlots];
const char* s_names[kProfileSlots];

void decide_mode() {
    if (s_mode >= 0) return;
    const char* profile = mk_getenv("VAVODO_TRACE_PROFILE");
    if (profile) {
        unsigned long long p = strtoull(profile, nullptr, 0);
        // Text that does not parse gives 0 and falls back to 20000000, as 1 does; "5000" gives a
        // report every 5000 calls. Base 0 also accepts a 0x prefix.
        s_period = p >= 2 ? p : 20000000ull;
        atexit(prof_report);
        s_mode = 1;
        return;
    }
    const char* budget = mk_getenv("VAVODO_TRACE_BUDGET");
    // Text that is no number gives 0, which silences the trace.
    s_budget = budget ? atoll(budget) : 400000;
    if (s_budget < 1) s_budget = 0;
    s_mode = 0;
}

bool spend_line() {
    if (s_budget <= 0) return false;
    s_budget--;
    return true;
}

void count_call(const char* name, uint32_t address) {
    // The report comes before this call enters the table: with a period of 2, the second call
    // prints counts that include only the first.
    if (++s_total % s_period == 0) prof_report();
    // The product is cut to 16 bits and then masked to the table size: address 0x10 gives 105232,
    // cut to 39696, slot 6928.
    uint16_t h = static_cast<uint16_t>(address * 6577u);
    for (unsigned i = 0; i < kProfileSlots; i++) {
        profile_slot& slot = s_slots[(h + i) & (kProfileSlots - 1)];
        if (slot.count && slot.address == address) {
            slot.count++;
            return;
        }
        // Slots are never freed, so the first free one on the probe path proves that the address
        // is not in the table.
        if (!slot.count) {
            slot.address = address;
            slot.count = 1;
            // Only the pointer is kept, so the name must stay valid until the report at exit.
            s_names[&slot - s_slots] = name;
            s_entered++;
            return;
        }
    }
    s_table_full = 1;
}

void print_words(uint32_t address, int count) {
    for (int i = 0; i < count; i++) fprintf(stderr, " %08X", rd32(address + 4u * static_cast<uint32_t>(i)));
    fprintf(stderr, "\n");
}

}  // namespace

void vavodo_trace_enter(const char* name, uint32_t address) {
    decide_mode();
    if (s_mode == 1) {
        count_call(name, address);
        return;
    }
    // One unit pays for the whole entry, including its argument and dereference lines.
    if (!spend_line()) return;
    fprintf(stderr, "[TRACE] -> %s (0x%08X)  from=%08X esp=%08X eax=%08X ecx=%08X esi=%08X edi=%08X ebx=%08X\n", name,
            address, rd32(g_esp), g_esp, g_eax, g_ecx, g_esi, g_edi, g_ebx);
    if (const char* args = mk_getenv("VAVODO_TRACE_ARGS")) {
        int n = atoi(args);
        if (n < 1 || n > 32) n = 8;
        fprintf(stderr, "         args:");
        // Counting starts at 1 because the word at esp is the return address, already printed as
        // "from".
        for (int i = 1; i <= n; i++) fprintf(stderr, " %d=%08X", i, rd32(g_esp + 4u * static_cast<uint32_t>(i)));
        fprintf(stderr, "\n");
        if (mk_getenv("VAVODO_TRACE_DEREF")) {
            for (int i = 1; i <= n; i++) {
                uint32_t a = rd32(g_esp + 4u * static_cast<uint32_t>(i));
                // Prints memory only for values that look like addresses, from 64 KB up to just
                // below 64 MB; small integers and flags are skipped.
                if (a < 0x10000 || a > 0x3FFFFFF) continue;
                fprintf(stderr, "         arg%d -> [%08X]:", i, a);
                print_words(a, 12);
            }
            if (g_eax >= 0x10001 && g_eax <= 0x3FFFFFF) {
                fprintf(stderr, "         [eax=%08X]:", g_eax);
                print_words(g_eax, 24);
            }
        }
    }
}

void vavodo_trace_exit(const char* name, uint32_t address) {
    decide_mode();
    if (s_mode == 1 || !spend_line()) return;
    fprintf(stderr, "[TRACE] <- %s (0x%08X)  esp=%08X eax=%08X ecx=%08X esi=%08X edi=%08X ebx=%08X\n", name, address,
            g_esp, g_eax, g_ecx, g_esi, g_edi, g_ebx);
}

void vavodo_trace_esp(const char* name, const char* place) {
    decide_mode();
    if (s_mode == 1 || !spend_line()) return;
    fprintf(stderr, "[ESP] %s @%s  esp=%08X esi=%08X edi=%08X\n", name, place, g_esp, g_esi, g_edi);
}

// Finds the largest unlisted count afresh for each of at most 40 lines; on a tie the lower slot
// wins. Counts are not reset, so each periodic report covers the run so far.
void prof_report() {
    if (s_entered == 0) return;
    fprintf(stderr, "\n[PROFILE] %d functions entered%s, hottest first:\n", s_entered,
            s_table_full ? " (table full, some dropped)" : "");
    static bool listed[kProfileSlots];
    // The array is static and the report can run many times, so the marks of the previous report
    // must go first.
    for (bool& l : listed) l = false;
    for (int line = 0; line < 40; line++) {
        int best = -1;
        for (int i = 0; i < kProfileSlots; i++)
            if (s_slots[i].count && !listed[i] && (best < 0 || s_slots[i].count > s_slots[best].count)) best = i;
        if (best < 0) break;
        listed[best] = true;
        fprintf(stderr, "  %14llu  %s (0x%08X)\n", static_cast<unsigned long long>(s_slots[best].count),
                s_names[best] ? s_names[best] : "?", s_slots[best].address);
    }
    fflush(stderr);
}

#include "runtime/checked_calls.h"

#include <cstdio>

#include "runtime/abi_table.h"

int g_vavodo_checked;
void (*g_vavodo_abi_report)(const char* line);

// Small fixed tables: tests install a handful of overrides, and the pair
// record is a diagnostic that stops growing when full.
enum { kOverrides = 256, kReported = 256, kPairs = 16384 };

struct override_slot {
    uint32_t address;
    vavodo_fn fn;
};
static override_slot s_overrides[kOverrides];
static int s_override_count;
static uint32_t s_reported[kReported];
static int s_reported_count;
static vavodo_call_pair s_pairs[kPairs];
static size_t s_pair_count;

int vavodo_test_override_set(uint32_t address, vavodo_fn fn) {
    for (int i = 0; i < s_override_count; i++) {
        if (s_overrides[i].address == address) {
            s_overrides[i].fn = fn;
            return 1;
        }
    }
    if (s_override_count == kOverrides) return 0;
    s_overrides[s_override_count++] = {address, fn};
    return 1;
}

vavodo_fn vavodo_test_override(uint32_t address) {
    for (int i = 0; i < s_override_count; i++)
        if (s_overrides[i].address == address) return s_overrides[i].fn;
    return nullptr;
}

void vavodo_test_overrides_clear() {
    s_override_count = 0;
}

void vavodo_abi_reports_clear() {
    s_reported_count = 0;
}

size_t vavodo_call_pairs(const vavodo_call_pair** pairs) {
    *pairs = s_pairs;
    return s_pair_count;
}

void vavodo_call_pairs_clear() {
    s_pair_count = 0;
}

static void record_pair(uint32_t return_address, uint32_t callee) {
    for (size_t i = s_pair_count; i-- > 0;)
        if (s_pairs[i].return_address == return_address && s_pairs[i].callee == callee) return;
    if (s_pair_count < kPairs) s_pairs[s_pair_count++] = {return_address, callee};
}

static void report(uint32_t address, const char* line) {
    for (int i = 0; i < s_reported_count; i++)
        if (s_reported[i] == address) return;
    if (s_reported_count < kReported) s_reported[s_reported_count++] = address;
    if (g_vavodo_abi_report) {
        g_vavodo_abi_report(line);
    } else {
        fprintf(stderr, "%s\n", line);
        fflush(stderr);
    }
}

void vavodo_checked_run(vavodo_fn fn, uint32_t address) {
    const vavodo_abi_row* row = address ? vavodo_abi_find(address) : vavodo_abi_find_fn(fn);
    if (row) address = row->address;
    if (address) {
        if (vavodo_fn o = vavodo_test_override(address)) fn = o;
    }
    uint32_t esp_at_return = g_esp;
    uint32_t top = g_fp_top & 7;
    if (address) record_pair(rd32(esp_at_return), address);
    fn();
    if (!row || row->pops < 0) return;
    char line[128];
    int removed = static_cast<int>(g_esp - esp_at_return);
    if (removed != 4 + row->pops) {
        snprintf(line, sizeof line, "[ABI] sub_%08X removed %d bytes, its row says %d", address, removed - 4,
                 row->pops);
        report(address, line);
        return;
    }
    int pushed = static_cast<int>((top - g_fp_top) & 7);
    int expected = row->result == VAVODO_RESULT_X87 ? 1 : row->result == VAVODO_RESULT_X87_POP ? 7 : 0;
    if (pushed != expected) {
        snprintf(line, sizeof line, "[ABI] sub_%08X pushed %d x87 values, its row says %d", address,
                 pushed == 7 ? -1 : pushed, expected == 7 ? -1 : expected);
        report(address, line);
    }
}

/*
 * Runs guest calls with their stack effects checked. vavodo_checked_run finds the callee's
 * manifest row, lets a test override stand in for the function, records the caller and callee,
 * runs the call, and then compares the guest stack pointer and the x87 top with the row. A
 * mismatch goes to report, which stays silent for an address it already remembers. The pair record
 * and the reported addresses share one lock, while the overrides sit in a plain array that is
 * scanned from the start.
 */
#include "runtime/checked_calls.h"

#include <cstdio>
#include <mutex>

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
// Guest threads make checked calls too: the records are shared, so they are
// kept under one lock. The pair record is found through an open-addressed
// index (twice its capacity) rather than a scan, as a long test makes
// millions of calls.
static std::mutex s_record_lock;
enum { kPairIndex = 2 * kPairs };
static uint32_t s_pair_index[kPairIndex];  // position + 1 in s_pairs; 0 = empty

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

void vavodo_test_overrides_remove(vavodo_fn fn) {
    int kept = 0;
    for (int i = 0; i < s_override_count; i++)
        if (s_overrides[i].fn != fn) s_overrides[kept++] = s_overrides[i];
    s_override_count = kept;
}

void vavodo_abi_reports_clear() {
    std::lock_guard<std::mutex> lock(s_record_lock);
    s_reported_count = 0;
}

size_t vavodo_call_pairs(const vavodo_call_pair** pairs) {
    // The caller gets a pointer to the live array, not a copy, so later calls can still add pairs
    // behind the returned count or set body_ran.
    std::lock_guard<std::mutex> lock(s_record_lock);
    *pairs = s_pairs;
    return s_pair_count;
}

void vavodo_call_pairs_clear() {
    std::lock_guard<std::mutex> lock(s_record_lock);
    s_pair_count = 0;
    // The index has to go with the count: a slot left behind could still match its old pair, which
    // would then never be listed again.
    for (uint32_t& slot : s_pair_index) slot = 0;
}

// `body_ran` tells a call that ran the callee's own function from one a test
// override answered, for the report of routines no test ran.
static void record_pair(uint32_t return_address, uint32_t callee, bool body_ran = true) {
    std::lock_guard<std::mutex> lock(s_record_lock);
    uint32_t h = (return_address * 0x9E3779B1u) ^ (callee * 0x85EBCA77u);
    // The index has 32768 slots for at most 16384 pairs, so a probe meets an empty slot before it
    // wraps round. Slots are never emptied singly, so the first empty one proves the pair is new.
    for (uint32_t probe = 0; probe < kPairIndex; probe++) {
        uint32_t& slot = s_pair_index[(h + probe) % kPairIndex];
        if (slot == 0) {
            if (s_pair_count == kPairs) return;
            s_pairs[s_pair_count++] = {return_address, callee, body_ran ? 1u : 0u};
            slot = static_cast<uint32_t>(s_pair_count);
            return;
        }
        vavodo_call_pair& known = s_pairs[slot - 1];
        if (known.return_address == return_address && known.callee == callee) {
            if (body_ran) known.body_ran = 1;
            return;
        }
    }
}

void vavodo_call_pair_note(uint32_t return_address, uint32_t callee, int body_ran) {
    record_pair(return_address, callee, body_ran != 0);
}

static void report(uint32_t address, const char* line) {
    // The lock is still held while the hook runs, so a hook must not call the functions here that
    // take it, such as vavodo_call_pairs.
    std::lock_guard<std::mutex> lock(s_record_lock);
    for (int i = 0; i < s_reported_count; i++)
        if (s_reported[i] == address) return;
    if (s_reported_count < kReported) s_reported[s_reported_count++] = address;
    if (void (*hook)(const char*) = __atomic_load_n(&g_vavodo_abi_report, __ATOMIC_ACQUIRE)) {
        hook(line);
    } else {
        fprintf(stderr, "%s\n", line);
        fflush(stderr);
    }
}

void vavodo_unresolved_report(const char* line) {
    if (void (*hook)(const char*) = __atomic_load_n(&g_vavodo_abi_report, __ATOMIC_ACQUIRE)) hook(line);
}

void vavodo_checked_run(vavodo_fn fn, uint32_t address) {
    // When only the host function is known, the row supplies the guest address, which the
    // overrides, pairs and reports are keyed by.
    const vavodo_abi_row* row = address ? vavodo_abi_find(address) : vavodo_abi_find_fn(fn);
    if (row) address = row->address;
    vavodo_fn overridden = address ? vavodo_test_override(address) : nullptr;
    if (overridden) fn = overridden;
    uint32_t esp_at_return = g_esp;
    uint32_t top = g_fp_top & 7;
    // Must come before the call, since the callee pops the return address that esp_at_return
    // points at.
    if (address) record_pair(rd32(esp_at_return), address, overridden == nullptr);
    fn();
    if (!row || row->pops < 0) return;
    char line[128];
    int removed = static_cast<int>(g_esp - esp_at_return);
    // The return address accounts for 4 bytes: a callee whose row says 8 must raise g_esp by 12.
    if (removed != 4 + row->pops) {
        snprintf(line, sizeof line, "[ABI] sub_%08X removed %d bytes, its row says %d", address, removed - 4,
                 row->pops);
        report(address, line);
        return;
    }
    // A push lowers the top modulo 8: going from 0 to 7 gives (0 - 7) & 7 = 1. A pop from 7 to 0
    // gives 7, which the report shows as -1.
    int pushed = static_cast<int>((top - g_fp_top) & 7);
    int expected = row->result == VAVODO_RESULT_X87 ? 1 : row->result == VAVODO_RESULT_X87_POP ? 7 : 0;
    if (pushed != expected) {
        snprintf(line, sizeof line, "[ABI] sub_%08X pushed %d x87 values, its row says %d", address,
                 pushed == 7 ? -1 : pushed, expected == 7 ? -1 : expected);
        report(address, line);
    }
}

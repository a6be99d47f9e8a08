// The guest handle table. Lookups are one atomic load; registrations are
// serialised so that the search for an existing slot and the claim of an
// empty one never interleave; a close empties a slot by an exchange.
#include "kernel/handles.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "kernel/bridge.h"

// Maps 32-bit guest handles to 64-bit host handles through an array of atomics indexed by slot.
// handle_insert fills a slot under the lock, handle_to_host reads it without one, and handle_take
// empties it. The table holds values only: taking a handle out closes nothing, so the caller must
// close what it gets back.
static std::atomic<uint64_t> s_handle_table[GUEST_HANDLE_TABLE_SLOTS];
static std::mutex s_insert_lock;
static uint32_t s_high_slot;  // highest slot ever occupied (insert lock)

uint32_t g_async_handles[64];
uint32_t g_movie_handle;

static bool in_table_range(uint32_t guest) {
    return (guest & 0xFF000000u) == GUEST_HANDLE_BASE;
}

host_handle handle_to_host(uint32_t guest) {
    if (!in_table_range(guest)) return guest;
    uint32_t slot = guest & 0x00FFFFFFu;
    // Slot 0 is never handed out, so 0x48000000 itself names nothing, while 0x48000005 reads slot
    // 5.
    if (slot == 0 || slot >= GUEST_HANDLE_TABLE_SLOTS) return 0;
    return s_handle_table[slot].load(std::memory_order_acquire);
}

uint32_t handle_insert(host_handle host) {
    if (host == 0 || host == ~host_handle{0}) return 0;
    std::lock_guard<std::mutex> lock(s_insert_lock);
    // Searching for the host handle first gives repeated inserts the same guest value. s_high_slot
    // bounds the search; closes do not lower it, so it still covers every occupied slot.
    for (uint32_t slot = 1; slot <= s_high_slot; slot++)
        if (s_handle_table[slot].load(std::memory_order_relaxed) == host) return GUEST_HANDLE_BASE | slot;
    for (uint32_t slot = 1; slot < GUEST_HANDLE_TABLE_SLOTS; slot++) {
        if (s_handle_table[slot].load(std::memory_order_relaxed) != 0) continue;
        s_handle_table[slot].store(host, std::memory_order_release);
        if (slot > s_high_slot) s_high_slot = slot;
        return GUEST_HANDLE_BASE | slot;
    }
    fprintf(stderr, "  [BRIDGE] handle table full\n");
    fflush(stderr);
    return 0;
}

host_handle handle_take(uint32_t guest) {
    if (!in_table_range(guest)) return 0;
    uint32_t slot = guest & 0x00FFFFFFu;
    if (slot == 0 || slot >= GUEST_HANDLE_TABLE_SLOTS) return 0;
    // The exchange lets only one of two racing closes receive the host handle; the other gets 0.
    return s_handle_table[slot].exchange(0, std::memory_order_acq_rel);
}

uint32_t handle_reference(uint32_t guest, int kind, host_object** out) {
    // A guest value outside the table range arrives here with an upper half of zero, which the
    // host table rejects as generation 0. On success the caller owes a host_object_release.
    host_object* o = host_object_reference(handle_to_host(guest), kind);
    *out = o;
    return o ? XSTATUS_SUCCESS : XSTATUS_INVALID_HANDLE;
}

uint32_t xbox_bridge_handles_used() {
    uint32_t used = 0;
    for (uint32_t slot = 1; slot < GUEST_HANDLE_TABLE_SLOTS; slot++)
        if (s_handle_table[slot].load(std::memory_order_relaxed)) used++;
    return used;
}

void handle_table_reset_for_tests() {
    std::lock_guard<std::mutex> lock(s_insert_lock);
    for (auto& slot : s_handle_table) slot.store(0, std::memory_order_relaxed);
    s_high_slot = 0;
    for (uint32_t& h : g_async_handles) h = 0;
    g_movie_handle = 0;
}

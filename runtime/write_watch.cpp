/*
 * Traps writes to one guest word by making its host page read-only and single-stepping the
 * instructions that fault there. The setting is parsed into a pointer chain; a chain without
 * dereferences is armed at once, a longer one is polled from a resolver thread until it leads to a
 * mapped word. The handler then alternates between two faults, the write and the step after it,
 * and reports a changed value with the guest stack. The trap range and the armed page are
 * published atomically, because handler, resolver and arming code can run on different threads.
 */
#include "runtime/write_watch.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/protection_shadow.h"
#include "runtime/runtime_threads.h"

uint32_t g_watch_derefs;
uint32_t g_watch_root;
uint32_t g_watch_off;
uint32_t g_watch_va;
uint32_t g_watch_last;
uint8_t* g_watch_page;
plat_fault_registration* g_watch_veh;

// 15000 tries with 20 ms between them give the chain about five minutes to resolve.
static const int kResolveTries = 15000;
static const int kResolvePauseMs = 20;

static std::atomic<uint8_t*> s_trap_lo;  // the protected host range (page widened to host pages)
static uint64_t s_trap_size;
static runtime_thread s_resolver;
static std::atomic<int> s_resolver_stop;

// Brackets are counted, not matched: "[[0x1234]]+0x10" gives derefs 2, root 0x1234 and offset
// 0x10, and a missing "]" changes nothing. Text without a number gives root 0.
const char* guest_chain_parse(const char* text, guest_chain* out) {
    *out = guest_chain{};
    const char* p = text;
    while (*p == ' ') p++;
    while (*p == '[') {
        out->derefs++;
        p++;
    }
    char* end = nullptr;
    out->root = static_cast<uint32_t>(strtoul(p, &end, 0));
    p = end;
    while (*p == ']' || *p == ' ') p++;
    if (*p == '+') {
        out->offset = static_cast<uint32_t>(strtoul(p + 1, &end, 0));
        p = end;
    }
    return p;
}

int guest_chain_resolve(const guest_chain& chain, uint32_t* address) {
    uint32_t a = chain.root;
    for (uint32_t k = 0; k < chain.derefs; k++) {
        // A guest pointer may not be set up yet when the resolver polls, so the mapped test comes
        // before each read.
        if (!xbox_IsMappedWord(a)) {
            *address = a + chain.offset;
            return 0;
        }
        a = rd32(a);
        if (!a) {
            *address = chain.offset;
            return 0;
        }
    }
    *address = a + chain.offset;
    return 1;
}

void trap_page_bounds(uint32_t address, uint8_t** lo, uint64_t* size) {
    uint64_t unit = plat_page_size();
    if (unit < 0x1000) unit = 0x1000;
    // With 64 KB host pages, 0x00123456 gives a start of 0x00120000; with 4 KB pages, 0x00123000.
    uint64_t start = address / unit * unit;
    *lo = vavodo_host(static_cast<uint32_t>(start));
    *size = unit;
}

// The guest call stack of the writing thread: code addresses among the
// first 256 stack words, optionally the raw words.
static void print_watch_stack() {
    uint32_t esp = g_esp;
    int shown = 0;
    for (uint32_t i = 0; i < 256 && shown < 12; i++) {
        uint32_t at = esp + 4 * i;
        if (!xbox_IsMappedWord(at)) break;
        uint32_t w = rd32(at);
        // A word in the code range may be a return address or a leftover value, so the list only
        // suggests the call chain. It ends after 12 hits.
        if (w >= g_xbox_code_lo && w < g_xbox_code_hi) {
            fprintf(stderr, "         [esp+%-4u] %08X\n", 4 * i, w);
            shown++;
        }
    }
    if (!mk_getenv("VAVODO_WATCH_RAW")) return;
    for (uint32_t i = 0; i < 24; i++) {
        uint32_t at = esp + 4 * i;
        if (!xbox_IsMappedWord(at)) break;
        fprintf(stderr, "         raw[esp+%-4u] %08X\n", 4 * i, rd32(at));
    }
}

int watch_veh(plat_fault* f) {
    // A step this thread started is finished even when the watch went away
    // meanwhile: the trap flag must not outlive it.
    uint8_t* lo = s_trap_lo.load(std::memory_order_acquire);
    if (f->kind == PLAT_FAULT_SINGLE_STEP && s_watch_stepping) {
        s_watch_stepping = 0;
        f->eflags &= ~PLAT_EFLAGS_TF;
        // With the watch gone, the page is left as it is; protecting it again would leave it
        // read-only with no watch to complete its writes.
        if (!lo) return PLAT_FAULT_CONTINUE_EXECUTION;
        uint32_t now = rd32(g_watch_va);
        // A write elsewhere on the page, or one storing the same value, also gets here and is not
        // reported.
        if (now != g_watch_last) {
            fprintf(stderr, "[WATCH] [%08X] %08X -> %08X  (esp=%08X)\n", g_watch_va, g_watch_last, now, g_esp);
            g_watch_last = now;
            if (g_esp) print_watch_stack();
            fflush(stderr);
        }
        plat_protect(lo, s_trap_size, PLAT_PROT_READ);
        return PLAT_FAULT_CONTINUE_EXECUTION;
    }
    if (lo && f->kind == PLAT_FAULT_ACCESS && f->is_write && f->fault_address >= reinterpret_cast<uint64_t>(lo) &&
        f->fault_address - reinterpret_cast<uint64_t>(lo) < s_trap_size) {
        // If the page cannot be opened, running the instruction again would only fault again, so
        // the fault goes on to the next handler.
        if (!plat_protect(lo, s_trap_size, PLAT_PROT_RW)) return PLAT_FAULT_CONTINUE_SEARCH;
        s_watch_stepping = 1;
        f->eflags |= PLAT_EFLAGS_TF;
        return PLAT_FAULT_CONTINUE_EXECUTION;
    }
    return PLAT_FAULT_CONTINUE_SEARCH;
}

// Takes the trap off the watched page (the handler stays registered).
static void release_page() {
    if (!s_trap_lo.load()) return;
    s_trap_lo.store(nullptr, std::memory_order_release);
    // If the page is no longer recorded as read-only, its protection was set anew since the watch
    // was armed, and it is left alone.
    if (xbox_query_protect(g_watch_va) == PLAT_PROT_READ)
        xbox_protect_range(g_watch_va & ~0xFFFu, 0x1000, PLAT_PROT_RW);
    __atomic_store_n(&g_watch_page, nullptr, __ATOMIC_RELEASE);
}

int watch_arm(uint32_t address) {
    if (!xbox_IsMappedWord(address)) {
        fprintf(stderr, "  WATCH: 0x%08X is not in a mapped window; not armed\n", address);
        return 0;
    }
    // One watch at a time: a new one moves it, and the old page must not
    // stay read-only with nobody to complete its writes.
    release_page();
    // The address, last value and trap range are set before the page turns read-only, because the
    // first write may fault at once and the handler reads them all.
    g_watch_va = address;
    g_watch_last = rd32(address);
    uint8_t* lo;
    trap_page_bounds(address, &lo, &s_trap_size);
    s_trap_lo.store(lo, std::memory_order_release);
    if (!g_watch_veh) g_watch_veh = plat_fault_add_first(watch_veh);
    if (!g_watch_veh || !xbox_protect_range(address & ~0xFFFu, 0x1000, PLAT_PROT_READ)) {
        plat_fault_remove(g_watch_veh);
        g_watch_veh = nullptr;
        s_trap_lo.store(nullptr, std::memory_order_release);
        fprintf(stderr, "  WATCH: cannot trap 0x%08X; not armed\n", address);
        return 0;
    }
    fprintf(stderr, "  WATCH: writes to the page of 0x%08X are trapped (current %08X)\n", address, g_watch_last);
    // Published last: it tells the resolver and the world that the watch stands.
    __atomic_store_n(&g_watch_page, vavodo_host(address & ~0xFFFu), __ATOMIC_RELEASE);
    return 1;
}

void watch_resolver() {
    guest_chain chain{g_watch_derefs, g_watch_root, g_watch_off};
    for (int attempt = 0; attempt < kResolveTries; attempt++) {
        if (s_resolver_stop.load() || g_watch_page) return;
        uint32_t address;
        // Testing the mapping here keeps watch_arm from logging a refusal on each try.
        if (guest_chain_resolve(chain, &address) && xbox_IsMappedWord(address) && watch_arm(address)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kResolvePauseMs));
    }
    fprintf(stderr, "  WATCH: %u-deep chain from 0x%08X never resolved\n", g_watch_derefs, g_watch_root);
}

void xbox_WatchInit() {
    const char* text = mk_getenv("VAVODO_WATCH");
    if (!text || !*text || !g_memory_base || g_watch_page || runtime_thread_running(s_resolver)) return;
    guest_chain chain;
    guest_chain_parse(text, &chain);
    g_watch_derefs = chain.derefs;
    g_watch_root = chain.root;
    g_watch_off = chain.offset;
    if (!chain.derefs) {
        watch_arm(chain.root + chain.offset);
        return;
    }
    fprintf(stderr, "  WATCH: resolving %u-deep chain from 0x%08X +0x%X\n", chain.derefs, chain.root, chain.offset);
    s_resolver_stop.store(0);
    runtime_thread_start(
        s_resolver, "write-watch resolver", [](void*) { watch_resolver(); }, nullptr,
        [](void*) { s_resolver_stop.store(1); });
}

void watch_disarm() {
    // The resolver goes first, since it could otherwise arm a new watch behind release_page; the
    // address is cleared last, since release_page reads it.
    runtime_thread_stop(s_resolver);
    release_page();
    if (g_watch_veh) {
        plat_fault_remove(g_watch_veh);
        g_watch_veh = nullptr;
    }
    g_watch_derefs = g_watch_root = g_watch_off = 0;
    g_watch_va = g_watch_last = 0;
}

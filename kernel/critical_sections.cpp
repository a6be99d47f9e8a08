// Guest critical sections on host recursive locks, with the diagnostics the
// hang reports rely on: who holds a lock, where it was taken, which locks are
// hot, and what a waiting thread is waiting for.
#include "kernel/critical_sections.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/guest_priority.h"
#include "kernel/host_lock.h"
#include "kernel/kernel_binding.h"
#include "platform/hostsync.h"
#include "runtime/address_space.h"
#include "runtime/env.h"

// Raised before the lock is won, so a thread still waiting is already counted; a try counts only
// when it succeeds.
std::atomic<long> g_cs_enters;
std::atomic<long> g_cs_leaves;
std::atomic<long> g_cs_contention_reports;
std::atomic<long> g_cs_foreign_leaves;

namespace {

// One guest section. Storing key claims the slot (0 means free), and it stays claimed until the
// test reset, so the pointer can be cached and used without the table lock. site is written just
// after the lock is taken and is not cleared on leave, so it has meaning only while the lock has
// an owner.
struct cs_record {
    std::atomic<uintptr_t> key{0};
    host_cs lock;
    std::atomic<uint32_t> site{0};  // guest call site of the holder
    std::atomic<int32_t> waiters{0};
};

cs_record g_cs_table[CS_TABLE_SLOTS];
std::shared_mutex g_cs_table_lock;
std::atomic<bool> g_cs_table_full;
std::atomic<uint32_t> s_generation{1};  // bumped by the test reset; stale caches miss

// -1 is undecided, 0 gives each section its own lock, 1 sends them all to g_cs_single.
std::atomic<int> g_cs_single_mode{-1};
host_cs* g_cs_single;

uint32_t g_crt_lock_table;
uint32_t g_crt_lock_count;

// A hit needs both key and generation to match. Fresh entries have generation 0 while s_generation
// starts at 1, so a zeroed entry does not pass for a cached one.
struct cache_entry {
    uintptr_t key;
    cs_record* record;
    uint32_t generation;
};
thread_local cache_entry t_cs_cache[32];

// Hot-lock sampling.
thread_local long t_enters_mine;
std::atomic<long> s_enters_total;
struct hot_sample {
    uint32_t site, lock, tid, count;
};
std::mutex s_hot_lock;
hot_sample s_hot[16];

std::atomic<int> s_foreign_reported;

int s_trace_read;  // 0 unread, 1 read
bool s_trace_on, s_trace_all;
uint32_t s_watch;

void xbox_cs_single_init() {
    static host_cs* const single = new host_cs;  // lives for the process
    g_cs_single = single;
}

bool single_mode() {
    int mode = g_cs_single_mode.load(std::memory_order_acquire);
    if (mode >= 0) return mode == 1;
    const char* v = mk_getenv("VAVODO_CS_MODE");
    int want = v && strcmp(v, "single") == 0 ? 1 : 0;
    if (want) xbox_cs_single_init();  // before the mode is published
    int expected = -1;
    // The exchange lets one thread publish the mode, so the notice is printed once; a thread that
    // loses the race reads the winner's choice below.
    if (g_cs_single_mode.compare_exchange_strong(expected, want) && want) {
        fprintf(stderr, "  [CS] VAVODO_CS_MODE=single: every guest lock shares one recursive lock\n");
        fflush(stderr);
    }
    return g_cs_single_mode.load() == 1;
}

uint32_t guest_of(uintptr_t host) {
    return static_cast<uint32_t>(host - g_xbox_mem_offset);
}

// Looks in the thread's cache, then in the table under the shared lock, and last claims a slot
// under the exclusive lock. Collisions probe linearly and wrap: a second key whose home is slot
// 4095 goes to slot 0 if that is free. Null means that all 4096 slots hold other keys.
cs_record* find_record(uintptr_t key) {
    uint32_t generation = s_generation.load(std::memory_order_relaxed);
    cache_entry& c = t_cs_cache[(key / 8) % 32];
    if (c.key == key && c.generation == generation) return c.record;
    uint32_t home = static_cast<uint32_t>((key / 16) % CS_TABLE_SLOTS);
    {
        std::shared_lock<std::shared_mutex> lock(g_cs_table_lock);
        for (uint32_t n = 0; n < CS_TABLE_SLOTS; n++) {
            cs_record& r = g_cs_table[(home + n) % CS_TABLE_SLOTS];
            uintptr_t k = r.key.load(std::memory_order_acquire);
            if (k == key) {
                c = {key, &r, generation};
                return &r;
            }
            // Slots are filled in probe order and are not freed one by one, so a free slot proves
            // that the key lies nowhere further on.
            if (k == 0) break;
        }
    }
    // Another thread may have added the key between the two locks, so the search starts again at
    // the home slot; without it one section could end up with two locks. This path does not fill
    // the cache, which the next lookup does.
    std::unique_lock<std::shared_mutex> lock(g_cs_table_lock);
    for (uint32_t n = 0; n < CS_TABLE_SLOTS; n++) {
        cs_record& r = g_cs_table[(home + n) % CS_TABLE_SLOTS];
        uintptr_t k = r.key.load(std::memory_order_relaxed);
        if (k == key) return &r;
        if (k == 0) {
            r.key.store(key, std::memory_order_release);
            return &r;
        }
    }
    if (!g_cs_table_full.exchange(true))
        xbox_log(XBOX_LOG_ERROR, "RTL", "critical-section table full at %d entries; further locks are unprotected",
                 static_cast<int>(CS_TABLE_SLOTS));
    return nullptr;
}

// The guest code addresses among the first `words` words of the calling
// thread's guest stack, at most `lines` of them.
void print_guest_stack(int words, int lines, const char* format) {
    if (!g_esp || g_xbox_code_hi == 0) return;
    int printed = 0;
    for (int i = 0; i < words && printed < lines; i++) {
        uint32_t a = g_esp + 4u * static_cast<uint32_t>(i);
        // The scan climbs the stack and can pass its end, so it stops at the first unmapped word,
        // before rd32 touches it.
        if (!xbox_IsMappedWord(a)) break;
        uint32_t v = rd32(a);
        // Any value inside the code range is printed, so stale or chance words can appear among
        // the real return addresses.
        if (v >= g_xbox_code_lo && v < g_xbox_code_hi) {
            fprintf(stderr, format, v);
            printed++;
        }
    }
}

// Entries are 8 bytes apart with the section's guest address in the first word, so entry 3 is read
// at table + 24. Without a table the answer is -1.
int crt_index(uint32_t guest) {
    if (!g_crt_lock_table) return -1;
    for (uint32_t i = 0; i < g_crt_lock_count; i++)
        if (rd32(g_crt_lock_table + 8 * i) == guest) return static_cast<int>(i);
    return -1;
}

void crt_lock_trace(const char* word, uintptr_t host) {
    if (!__atomic_load_n(&s_trace_read, __ATOMIC_ACQUIRE)) {
        const char* v = mk_getenv("VAVODO_CS_TRACE_CRT");
        s_trace_on = v != nullptr;
        s_trace_all = v && strcmp(v, "all") == 0;
        const char* w = mk_getenv("VAVODO_CS_WATCH");
        s_watch = w ? static_cast<uint32_t>(strtoul(w, nullptr, 0)) : 0;
        // Stored last and with release order, so a thread that reads 1 here also sees the switches
        // set above.
        __atomic_store_n(&s_trace_read, 1, __ATOMIC_RELEASE);
    }
    // The watch depends on this switch too: VAVODO_CS_WATCH prints nothing unless
    // VAVODO_CS_TRACE_CRT is set.
    if (!s_trace_on) return;
    uint32_t guest = guest_of(host);
    int index = crt_index(guest);
    unsigned long tid = plat_thread_id();
    if (s_watch && s_watch == guest) {
        fprintf(stderr, "  [CSWATCH] t%-6lu %s 0x%08X\n", tid, word, guest);
        print_guest_stack(255, 8, "  [CS]     guest 0x%08X\n");
    }
    if (s_trace_all)
        fprintf(stderr, "  [CSTRACE] t%-6lu %-4s 0x%08X idx %d\n", tid, word, guest, index);
    else if (index >= 0)
        fprintf(stderr, "  [CSTRACE] t%-6lu %-4s lock %d\n", tid, word, index);
    fflush(stderr);
}

void hot_sample_enter(uint32_t guest) {
    // One enter in 1024 per thread is sampled, which keeps the shared counter and mutex off the
    // common path.
    if (++t_enters_mine % 1024 != 0) return;
    long total = s_enters_total.fetch_add(1024, std::memory_order_relaxed) + 1024;
    uint32_t site = g_xbox_kernel_caller, tid = plat_thread_id();
    std::lock_guard<std::mutex> lock(s_hot_lock);
    hot_sample* slot = nullptr;
    for (hot_sample& s : s_hot)
        if (s.count && s.site == site && s.lock == guest) {
            slot = &s;
            break;
        }
    if (!slot)
        for (hot_sample& s : s_hot)
            if (s.count == 0) {
                slot = &s;
                break;
            }
    // Once all 16 slots belong to other site and lock pairs, the sample is dropped, though the
    // total still includes it. tid is the latest thread sampled for the pair.
    if (slot) {
        slot->site = site;
        slot->lock = guest;
        slot->tid = tid;
        slot->count++;
    }
    // The total moves in steps of 1024 and 19999744 is 1024 * 19531, so it lands exactly on each
    // multiple and one thread prints the report. A round 20000000 is no multiple of 1024 and would
    // match only once in 80 million enters.
    if (total % 19999744 != 0) return;
    fprintf(stderr, "  [CSHOT] %ld enters; samples (site lock tid n):", total);
    for (const hot_sample& s : s_hot)
        if (s.count) fprintf(stderr, " %08X/%08X/%lu/%u", s.site, s.lock, static_cast<unsigned long>(s.tid), s.count);
    fprintf(stderr, "\n");
    print_guest_stack(255, 12, "  [CS]     guest 0x%08X\n");
    fflush(stderr);
}

// Refuses a leave by a thread that does not hold the section.
void foreign_leave(uint32_t guest, uint32_t holder) {
    g_cs_foreign_leaves.fetch_add(1, std::memory_order_relaxed);
    if (s_foreign_reported.fetch_add(1, std::memory_order_relaxed) < 16) {
        fprintf(stderr, "  [CS] thread %lu left guest lock 0x%08X that it does not hold (holder %lu); ignored\n",
                static_cast<unsigned long>(plat_thread_id()), guest, static_cast<unsigned long>(holder));
        fflush(stderr);
    }
}

}  // namespace

host_cs* xbox_cs_shadow(uintptr_t host) {
    if (single_mode()) return host ? g_cs_single : nullptr;
    if (!host) return nullptr;
    cs_record* r = find_record(host);
    return r ? &r->lock : nullptr;
}

// Only makes sure that a record exists. The lock itself is not reset, so initialising a held
// section again leaves its owner and depth as they were.
void xbox_RtlInitializeCriticalSection(uintptr_t host) {
    xbox_cs_shadow(host);
}

// The try comes first and covers both a free lock and re-entry by the owner; only a lock held by
// another thread leads to the report and the blocking wait. A section with no lock behind it
// returns at once, uncounted, and the guest carries on.
void xbox_RtlEnterCriticalSection(uintptr_t host) {
    if (!host) return;
    bool single = single_mode();
    cs_record* r = single ? nullptr : find_record(host);
    host_cs* cs = single ? g_cs_single : (r ? &r->lock : nullptr);
    if (!cs) return;
    uint32_t guest = guest_of(host);
    hot_sample_enter(guest);
    g_cs_enters.fetch_add(1, std::memory_order_relaxed);
    crt_lock_trace("take", host);
    if (cs->try_lock()) {
        if (r) r->site.store(g_xbox_kernel_caller, std::memory_order_relaxed);
        return;
    }
    unsigned long me = plat_thread_id();
    // The holder is read before the wait is counted: whoever watches the count
    // may release the lock at once, and the report names the thread that held it.
    uint32_t holder = cs->owner();
    long n = g_cs_contention_reports.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n <= 16) {
        fprintf(stderr, "  [CS] thread %lu waiting on guest lock 0x%08X (held by thread %lu)\n", me, guest,
                static_cast<unsigned long>(holder));
        int index = crt_index(guest);
        if (index >= 0) fprintf(stderr, "  [CS]   that is CRT lock %d\n", index);
        // site and depth are read without holding the lock, so they may already belong to a later
        // holder than the one named.
        if (r && holder)
            fprintf(stderr, "  [CS]   holder thread %lu took it at guest 0x%08X (depth %ld)\n",
                    static_cast<unsigned long>(holder), r->site.load(std::memory_order_relaxed),
                    static_cast<long>(cs->depth()));
        long enters = g_cs_enters.load(std::memory_order_relaxed), leaves = g_cs_leaves.load(std::memory_order_relaxed);
        fprintf(stderr, "  [CS] enters=%ld leaves=%ld (outstanding %ld)\n", enters, leaves, enters - leaves);
        print_guest_stack(255, 10, "  [CS]     guest 0x%08X\n");
        fflush(stderr);
    }
    // Must rise before the wait starts, because the leaving thread reads it to decide whether to
    // yield.
    if (r) r->waiters.fetch_add(1, std::memory_order_relaxed);
    {
        // The holder may be waiting for the processor this thread has.
        gp_blocking blocking;
        cs->lock();
    }
    if (r) {
        r->waiters.fetch_sub(1, std::memory_order_relaxed);
        r->site.store(g_xbox_kernel_caller, std::memory_order_relaxed);
    }
    // Tests the shared count and not this thread's n, so once a seventeenth wait has begun,
    // earlier reported waits also finish without this line.
    if (g_cs_contention_reports.load(std::memory_order_relaxed) < 17) {
        fprintf(stderr, "  [CS] thread %lu acquired 0x%08X\n", me, guest);
        fflush(stderr);
    }
}

void xbox_RtlLeaveCriticalSection(uintptr_t host) {
    if (!host) return;
    bool single = single_mode();
    cs_record* r = single ? nullptr : find_record(host);
    host_cs* cs = single ? g_cs_single : (r ? &r->lock : nullptr);
    if (!cs) return;
    // Counted before the unlock is tried, so refused leaves are included and the outstanding
    // figure in the contention report drops by one for each.
    g_cs_leaves.fetch_add(1, std::memory_order_relaxed);
    crt_lock_trace("drop", host);
    // Read before the unlock, since a refused leave must report who held the lock at that moment.
    uint32_t holder = cs->owner();
    if (!cs->unlock()) {
        foreign_leave(guest_of(host), holder);
        return;
    }
    // Let a waiter in before this thread takes the lock again.
    if (r && cs->owner() != plat_thread_id() && r->waiters.load(std::memory_order_relaxed) > 0) hs_yield();
}

// Never waits. A failed try leaves the counters, the trace and the recorded site untouched.
int xbox_RtlTryEnterCriticalSection(uintptr_t host) {
    if (!host) return 0;
    bool single = single_mode();
    cs_record* r = single ? nullptr : find_record(host);
    host_cs* cs = single ? g_cs_single : (r ? &r->lock : nullptr);
    if (!cs || !cs->try_lock()) return 0;
    g_cs_enters.fetch_add(1, std::memory_order_relaxed);
    crt_lock_trace("take", host);
    if (r) r->site.store(g_xbox_kernel_caller, std::memory_order_relaxed);
    return 1;
}

void xbox_SetCrtLockTable(uint32_t table, uint32_t count) {
    g_crt_lock_table = table;
    g_crt_lock_count = count;
}

// Clears keys but not the host locks, which stay in their slots for whichever section claims them
// next; one still held would carry its owner over to an unrelated section.
void critical_sections_reset_for_tests() {
    {
        std::unique_lock<std::shared_mutex> lock(g_cs_table_lock);
        for (cs_record& r : g_cs_table) {
            r.key.store(0, std::memory_order_relaxed);
            r.site = 0;
            r.waiters = 0;
        }
    }
    // Other threads' caches cannot be reached from here, so a new generation makes their entries
    // miss.
    s_generation.fetch_add(1);
    g_cs_table_full = false;
    g_cs_single_mode = -1;
    g_cs_enters = 0;
    g_cs_leaves = 0;
    g_cs_contention_reports = 0;
    g_cs_foreign_leaves = 0;
    s_foreign_reported = 0;
    __atomic_store_n(&s_trace_read, 0, __ATOMIC_RELEASE);
    g_crt_lock_table = 0;
    g_crt_lock_count = 0;
}

// --- bridges ------------------------------------------------------------------------

static uintptr_t host_of(uint32_t guest) {
    // Guest 0 must stay 0: adding the offset would turn it into a non-null key that passes the
    // null checks.
    return guest ? g_xbox_mem_offset + guest : 0;
}

// RtlInitializeCriticalSection(CriticalSection)
void bridge_RtlInitializeCriticalSection() {
    xbox_RtlInitializeCriticalSection(host_of(bridge_arg(0)));
    g_eax = 0;
}

// RtlEnterCriticalSection(CriticalSection)
void bridge_RtlEnterCriticalSection() {
    xbox_RtlEnterCriticalSection(host_of(bridge_arg(0)));
    g_eax = 0;
}

// Takes the lock exactly as the plain enter does and keeps no record of a critical region, so the
// matching leave has only the lock to undo.
void bridge_RtlEnterCriticalSectionAndRegion() {
    xbox_RtlEnterCriticalSection(host_of(bridge_arg(0)));
    g_eax = 0;
}

// RtlLeaveCriticalSection(CriticalSection)
void bridge_RtlLeaveCriticalSection() {
    xbox_RtlLeaveCriticalSection(host_of(bridge_arg(0)));
    g_eax = 0;
}

void bridge_RtlLeaveCriticalSectionAndRegion() {
    xbox_RtlLeaveCriticalSection(host_of(bridge_arg(0)));
    g_eax = 0;
}

// RtlTryEnterCriticalSection(CriticalSection)
void bridge_RtlTryEnterCriticalSection() {
    g_eax = static_cast<uint32_t>(xbox_RtlTryEnterCriticalSection(host_of(bridge_arg(0))));
}

// Per-thread IRQL, the CPU lock and their diagnostics.
#include "kernel/irql.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/critical_sections.h"
#include "kernel/host_lock.h"
#include "kernel/kernel_binding.h"
#include "kernel/timer_thread.h"
#include "platform/hostsync.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/env.h"

// Raising or lowering a guest thread's level first records the change in a per-thread history.
// irql_track then takes or gives back the CPU lock if the change crosses DISPATCH_LEVEL, and last
// the level is stored and copied to guest memory. Level, hold count and history belong to the
// thread; the lock, its mode, the raised count and the holder slots are shared between threads. A
// raise can end without the lock, after a long wait or with the lock switched off, so
// g_cpu_lock_held, not the level, tells whether there is a hold to release.
thread_local constinit uint8_t g_current_irql;
thread_local constinit int32_t g_cpu_lock_held;
thread_local constinit void* g_kernel_host_ra;

namespace {

struct irql_change {
    uint32_t tick;
    uint8_t from, to;
    void* host_ra;
    uint32_t guest[3];
};
// A ring of the thread's last 24 changes. s_ih_n keeps counting and s_ih_n % 24 picks the slot, so
// the 25th change (s_ih_n = 24) overwrites slot 0.
thread_local constinit irql_change s_ih[24] = {};
thread_local constinit uint32_t s_ih_n;

// -1 until lock_mode() has read the setting, then 1 for on and 0 for off.
std::atomic<int> g_cpu_lock_mode{-1};

// Threads now at DISPATCH_LEVEL or above, counted whether or not they obtained the lock.
std::atomic<int32_t> g_irql_raised_count;
// Crossings of DISPATCH_LEVEL in both directions: one raise and its lowering add 2.
std::atomic<uint32_t> s_transitions;

struct holder {
    std::atomic<uint32_t> tid;
    std::atomic<void*> ra;
};
// A tid of 0 marks a free slot. The slots serve only the dump: a ninth raised thread finds none
// free and is counted in the depth but not listed.
holder s_holders[8];

std::atomic<int32_t> s_timeouts;
std::atomic<bool> s_timeout_reported, s_off_reported, s_dpc_reported;
std::atomic<int> s_refused_lowerings;
std::atomic<int> s_trace_lines;
std::atomic<int> s_trace_on{-1};

// Made by the first thread to take it (the guarded static's own
// synchronisation: after a reset, the game and timer threads may both be
// first) and kept for the process.
host_cs& cpu_lock() {
    static host_cs* const lock = new host_cs;
    return *lock;
}

int lock_mode() {
    int mode = g_cpu_lock_mode.load(std::memory_order_acquire);
    if (mode >= 0) return mode;
    const char* v = mk_getenv("VAVODO_CPU_LOCK");
    // Only a value that begins with '0' turns the lock off; unset or empty leaves it on.
    int want = v && v[0] == '0' ? 0 : 1;
    int expected = -1;
    // Succeeds only while the mode is still -1, so threads that decide at the same time agree on
    // one answer, and a switch-off stored meanwhile is not undone. The reload below returns
    // whichever value won.
    g_cpu_lock_mode.compare_exchange_strong(expected, want);
    return g_cpu_lock_mode.load(std::memory_order_acquire);
}

// The first three guest code addresses on the guest stack.
void guest_sites(uint32_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    // The scan covers 95 words, 380 bytes, which can cross at most one 4 KB page boundary, so
    // testing the first and the last word is enough.
    if (!g_esp || !xbox_IsMappedWord(g_esp) || !xbox_IsMappedWord(g_esp + 94 * 4)) return;
    int n = 0;
    for (uint32_t i = 0; i < 95 && n < 3; i++) {
        uint32_t v = rd32(g_esp + 4 * i);
        // The test is by range alone, so a stale return address or plain data that falls inside it
        // is recorded as well.
        if (v >= 0x11000u && v <= 0x177FFFu) out[n++] = v;
    }
}

// Callers run this before they judge the change, so a refused lowering also stands in the history.
void record_change(uint8_t from, uint8_t to) {
    irql_change& c = s_ih[s_ih_n % 24];
    c.tick = static_cast<uint32_t>(mk_tick_ms());
    c.from = from;
    c.to = to;
    c.host_ra = g_kernel_host_ra;
    guest_sites(c.guest);
    s_ih_n++;
}

void mirror() {
    // Guest code can read its level straight from this byte, so each store to g_current_irql is
    // followed by a call here. Without an fs base there is nothing to write to.
    if (g_fs_base) wr8(g_fs_base + 0x24, g_current_irql);
}

void trace(uint8_t from, uint8_t to, int32_t depth) {
    int on = s_trace_on.load(std::memory_order_relaxed);
    if (on < 0) {
        on = mk_getenv("VAVODO_IRQL_TRACE") ? 1 : 0;
        s_trace_on.store(on, std::memory_order_relaxed);
    }
    if (!on || s_trace_lines.fetch_add(1, std::memory_order_relaxed) >= 20) return;
    fprintf(stderr, "  [IRQL] tid %lu %s %d->%d depth=%ld\n", static_cast<unsigned long>(plat_thread_id()),
            to >= IRQL_DISPATCH ? "raise" : "lower", from, to, static_cast<long>(depth));
    fflush(stderr);
}

// The lock rule: only a change across DISPATCH_LEVEL does anything.
void irql_track(uint8_t from, uint8_t to, void* host_ra) {
    bool was_raised = from >= IRQL_DISPATCH, raised = to >= IRQL_DISPATCH;
    // 0 to 2 takes one hold, 2 to 5 takes no second one, and 5 to 0 gives the one back, so raises
    // need not be matched one for one by lowerings.
    if (was_raised == raised) return;
    uint32_t me = plat_thread_id();
    int32_t depth;
    if (raised) {
        xbox_CpuLock();
        // Counted after the wait for the lock, so a thread still waiting to rise does not show as
        // raised.
        depth = g_irql_raised_count.fetch_add(1) + 1;
        s_transitions.fetch_add(1, std::memory_order_relaxed);
        for (holder& h : s_holders) {
            uint32_t expected = 0;
            // The compare-exchange claims a free slot for one thread even when two arrive
            // together.
            if (h.tid.compare_exchange_strong(expected, me)) {
                h.ra.store(host_ra, std::memory_order_relaxed);
                break;
            }
        }
    } else {
        // The raise may have gone ahead without the lock; then there is no hold to give back, yet
        // the count and the slot must still be undone.
        if (g_cpu_lock_held > 0) xbox_CpuUnlock();
        depth = g_irql_raised_count.fetch_sub(1) - 1;
        s_transitions.fetch_add(1, std::memory_order_relaxed);
        for (holder& h : s_holders) {
            uint32_t expected = me;
            if (h.tid.compare_exchange_strong(expected, 0)) break;
        }
    }
    trace(from, to, depth);
}

}  // namespace

void xbox_CpuLock() {
    if (lock_mode() == 0) return;
    uint64_t start = mk_tick_ms();
    // Polls with try_lock so that the wait can end after 2000 ms or when another thread switches
    // the lock off. The first 50 failures sleep 0 ms, later ones 1 ms. Both of those exits leave
    // g_cpu_lock_held unchanged.
    for (int failures = 0;; failures++) {
        if (cpu_lock().try_lock()) {
            g_cpu_lock_held++;
            return;
        }
        if (mk_tick_ms() - start >= 2000) break;
        if (g_cpu_lock_mode.load(std::memory_order_acquire) == 0) return;  // switched off meanwhile
        hs_sleep(failures < 50 ? 0 : 1, false);
    }
    int32_t n = s_timeouts.fetch_add(1) + 1;
    if (!s_timeout_reported.exchange(true)) {
        fprintf(stderr,
                "  [CPU] dispatch lock held for over 2 s by another thread; going ahead without it (timer thread "
                "phase %d)\n",
                g_timer_phase);
        xbox_IrqlDumpHolders();
        xbox_KernelCallsDump();
        fflush(stderr);
    }
    // The count is shared by the threads, so the third timed-out wait in the process switches the
    // lock off, whichever threads waited.
    if (n > 2) {
        g_cpu_lock_mode.store(0, std::memory_order_release);
        if (!s_off_reported.exchange(true)) {
            fprintf(stderr,
                    "  [CPU] dispatch lock switched off after %d timed-out waits: guest threads and interrupt "
                    "code now run without the single-processor rule\n",
                    n);
            fflush(stderr);
            xbox_log(XBOX_LOG_ERROR, "HAL", "CPU lock switched off after %d timed-out waits", n);
        }
    }
}

void xbox_CpuUnlock() {
    // The mode is not consulted: a hold taken before the lock was switched off must still be
    // released. A call without a hold does nothing.
    if (g_cpu_lock_held <= 0) return;
    g_cpu_lock_held--;
    cpu_lock().unlock();
}

void xbox_CpuLockYield() {
    // Copied first because xbox_CpuUnlock lowers g_cpu_lock_held. Taking the holds again can time
    // out, so the caller may come back with fewer than n.
    int32_t n = g_cpu_lock_held;
    for (int32_t i = 0; i < n; i++) xbox_CpuUnlock();
    hs_yield();
    for (int32_t i = 0; i < n; i++) xbox_CpuLock();
}

uint8_t xbox_KfRaiseIrql(uint8_t new_irql) {
    uint8_t old = g_current_irql;
    record_change(old, new_irql);
    if (new_irql < old)
        xbox_log(XBOX_LOG_WARN, "HAL", "KfRaiseIrql: attempt to lower IRQL from %d to %d (use KfLowerIrql)", old,
                 new_irql);
    // The return address is taken here, not inside irql_track, where it would only name this
    // function.
    irql_track(old, new_irql, __builtin_return_address(0));
    g_current_irql = new_irql;
    mirror();
    return old;
}

void xbox_KfLowerIrql(uint8_t new_irql) {
    uint8_t current = g_current_irql;
    record_change(current, new_irql);
    if (new_irql > current) {
        if (s_refused_lowerings.fetch_add(1, std::memory_order_relaxed) < 20) {
            fprintf(stderr, "  [IRQLBUG] tid %lu KfLowerIrql(%d) while at %d (guest call site %08X) -- ignored\n",
                    static_cast<unsigned long>(plat_thread_id()), new_irql, current, g_xbox_kernel_caller);
            uint32_t now = static_cast<uint32_t>(mk_tick_ms());
            // With s_ih_n = 30 this starts at 6 and prints changes 6 to 29, oldest first; the last
            // one is the refused change itself.
            uint32_t first = s_ih_n > 24 ? s_ih_n - 24 : 0;
            for (uint32_t n = first; n < s_ih_n; n++) {
                const irql_change& c = s_ih[n % 24];
                fprintf(stderr, "  [IRQLHIST]   -%4lu ms %d -> %d guest stack %08X %08X %08X\n",
                        static_cast<unsigned long>(now - c.tick), c.from, c.to, c.guest[0], c.guest[1], c.guest[2]);
            }
            fflush(stderr);
        }
        xbox_log(XBOX_LOG_WARN, "HAL", "KfLowerIrql: attempt to raise IRQL from %d to %d (use KfRaiseIrql)", current,
                 new_irql);
        // Leaves before irql_track, so level, lock, raised count and guest byte stay as they were.
        return;
    }
    irql_track(current, new_irql, __builtin_return_address(0));
    g_current_irql = new_irql;
    mirror();
}

uint8_t xbox_KeRaiseIrqlToDpcLevel() {
    uint8_t old = g_current_irql;
    record_change(old, IRQL_DISPATCH);
    irql_track(old, IRQL_DISPATCH, __builtin_return_address(0));
    g_current_irql = IRQL_DISPATCH;
    mirror();
    return old;
}

int xbox_DpcLockGuestCs(uint32_t guest_address, int limit_ms) {
    uintptr_t host = guest_address ? g_xbox_mem_offset + guest_address : 0;
    if (xbox_RtlTryEnterCriticalSection(host)) return 1;
    uint64_t start = mk_tick_ms();
    for (;;) {
        // The section's owner may itself be waiting for the CPU lock, so keeping it here could
        // stop the owner from ever leaving the section.
        xbox_CpuLockYield();
        if (xbox_RtlTryEnterCriticalSection(host)) return 1;
        // Tested after a yield and a try, so a limit of 0 or below still gives two tries in all.
        // The yield may wait for the CPU lock, so the call can outlast limit_ms.
        if (mk_tick_ms() - start >= static_cast<uint64_t>(limit_ms < 0 ? 0 : limit_ms)) break;
    }
    if (!s_dpc_reported.exchange(true)) {
        fprintf(stderr, "  [DPC] went ahead without guest lock 0x%08X (held over %d ms)\n", guest_address, limit_ms);
        fflush(stderr);
    }
    return 0;
}

int xbox_IrqlBlocksInterrupts() {
    return g_irql_raised_count.load() != 0;
}

int32_t xbox_IrqlRaisedCount() {
    return g_irql_raised_count.load();
}

uint32_t xbox_IrqlTransitions() {
    return s_transitions.load();
}

int32_t xbox_CpuLockTimeouts() {
    return s_timeouts.load();
}

int xbox_CpuLockIsOff() {
    return g_cpu_lock_mode.load() == 0;
}

// Reads only atomics and takes no lock, since xbox_CpuLock calls it while another thread holds the
// lock.
void xbox_IrqlDumpHolders() {
    fprintf(stderr, "  [IRQLHOLD] depth=%d transitions=%d, raised threads:\n", g_irql_raised_count.load(),
            static_cast<int>(s_transitions.load()));
    for (const holder& h : s_holders) {
        uint32_t tid = h.tid.load();
        if (tid) fprintf(stderr, "  [IRQLHOLD]   tid %lu raised from host %p\n", static_cast<unsigned long>(tid), h.ra.load());
    }
    int32_t timeouts = s_timeouts.load();
    if (timeouts || g_cpu_lock_mode.load() == 0)
        fprintf(stderr, "  [IRQLHOLD] cpu lock %s, %d timed-out waits\n", g_cpu_lock_mode.load() == 0 ? "OFF" : "on",
                static_cast<int>(timeouts));
    fflush(stderr);
}

void irql_reset_for_tests() {
    while (g_cpu_lock_held > 0) xbox_CpuUnlock();
    g_current_irql = 0;
    // The old entries stay in the ring but are out of reach, as the history dump reads only below
    // s_ih_n.
    s_ih_n = 0;
    g_cpu_lock_mode = -1;
    g_irql_raised_count = 0;
    s_transitions = 0;
    for (holder& h : s_holders) {
        h.tid = 0;
        h.ra = nullptr;
    }
    s_timeouts = 0;
    s_timeout_reported = false;
    s_off_reported = false;
    s_dpc_reported = false;
    s_refused_lowerings = 0;
    s_trace_lines = 0;
    s_trace_on = -1;
}

// --- bridges (the argument comes in guest cl) -----------------------------------------

void bridge_KfRaiseIrql() {
    // Must be set before the call, because record_change copies it into the history entry.
    g_kernel_host_ra = __builtin_return_address(0);
    g_eax = xbox_KfRaiseIrql(static_cast<uint8_t>(g_ecx));
}

void bridge_KfLowerIrql() {
    g_kernel_host_ra = __builtin_return_address(0);
    // The cast keeps only cl: an ecx of 0x12345602 asks for level 2.
    xbox_KfLowerIrql(static_cast<uint8_t>(g_ecx));
    g_eax = 0;
}

void bridge_KeRaiseIrqlToDpcLevel() {
    g_kernel_host_ra = __builtin_return_address(0);
    g_eax = xbox_KeRaiseIrqlToDpcLevel();
}

// The tracked IRQL is not reported.
void bridge_KeGetCurrentIrql() {
    g_eax = 0;
}

void bridge_KeRaiseIrqlToSynchLevel() {
    g_eax = 0;
}

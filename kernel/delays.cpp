// KeDelayExecutionThread: the frame clock's hook, per-call-site statistics
// and the sleep itself. Zero-length delays (a yield inside a polling loop)
// turn into 0.25 ms sleeps after 200 in a row, so that a polling loop
// neither burns a processor nor stalls the game.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "gpu/nv2a_exec.h"
#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/guest_priority.h"
#include "kernel/kernel_binding.h"
#include "kernel/time_services.h"
#include "kernel/waits.h"
#include "platform/hostsync.h"
#include "platform/system.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"

// Null means that no hook is set, and xbox_KeDelayExecutionThread tests for that before it calls
// one.
xbox_delay_hook_fn xbox_guest_delay_hook;
void (*xbox_pb_wake_if_pending_hook)();
uint64_t (*xbox_cpustat_pb_ns_source)();

void time_clocks_reset_for_tests();
void precise_sleep_reset_for_tests();

namespace {

thread_local xbox_delay_thread_stats t_stats;
// kdelay_inner's per-thread state: consecutive zero-length delays and the
// counter time of the last one.
thread_local uint32_t t_run;
thread_local uint64_t t_last;

// Running average of how long a 0.25 ms sleep really takes, in microseconds. It is updated only
// after such a sleep, so once it reaches 900 the polling loops yield instead and the value stays
// put until the test reset.
std::atomic<int> s_coarse_avg_us{300};
std::atomic<bool> s_period_set;

// Delay statistics per call site.
struct delay_site {
    // Up to three likely code addresses from the guest stack; together they are the key of the
    // entry.
    uint32_t a, b, c;
    uint32_t calls, zero_calls;
    int64_t asked_100ns;
    int64_t spent_us;
};
std::mutex s_dn_cs;
bool s_dn_init;
// Open hash table guarded by s_dn_cs; a slot with calls 0 is free.
delay_site s_dn[64];

std::atomic<uint32_t> s_trace_count;

// VAVODO_DELAY_STATS records.
struct stats_record {
    uint32_t site;
    int64_t interval;
    uint32_t count;
};
std::mutex s_stats_lock;
stats_record s_stats[64];
uint32_t s_stats_calls;

// CPUSTAT baselines (the frame thread only).
struct cpustat_state {
    bool started;
    uint64_t last_s;
    uint32_t frames;
    uint64_t cpu_ns, in_delay_ns, pb_ns;
};
cpustat_state s_cpustat;
uint64_t s_cpu_in_delays_ns;

// A range test only: a data word on the stack that happens to lie in the range passes too.
bool is_site_word(uint32_t v, uint32_t hi) {
    return v >= 0x11000u && v <= hi;
}

// Up to `want` words of the guest stack, within the first `words` words, that
// lie from 0x11000 to `hi`.
int stack_sites(uint32_t* out, int want, int words, uint32_t hi) {
    int n = 0;
    if (!g_esp) return 0;
    // Skips words out of range and stops at the first unmapped address. Entries of out beyond the
    // returned count are left alone, so a caller that uses them must set them first.
    for (int i = 0; i < words && n < want; i++) {
        uint32_t a = g_esp + 4u * static_cast<uint32_t>(i);
        if (!xbox_IsMappedWord(a)) break;
        uint32_t v = rd32(a);
        if (is_site_word(v, hi)) out[n++] = v;
    }
    return n;
}

// Runs twice for one delay: before it with add_calls set, to count the call, and after it without,
// to add the time spent. The lock is not held during the sleep itself.
void record_site(const uint32_t site[3], int64_t interval, int64_t spent_us, bool add_calls) {
    std::lock_guard<std::mutex> lock(s_dn_cs);
    s_dn_init = true;
    uint32_t home = ((site[0] * 49u) ^ (site[1] * 55u) ^ site[2]) % 64u;
    for (uint32_t n = 0; n < 64; n++) {
        // Tries the slots from home on, wrapping at 64. Slots are freed only all together, so a
        // free slot proves that the site is not in the table. With 64 other sites in it, the call
        // goes unrecorded.
        delay_site& d = s_dn[(home + n) % 64];
        bool mine = d.calls != 0 && d.a == site[0] && d.b == site[1] && d.c == site[2];
        if (!mine && d.calls != 0) continue;
        if (!mine) {
            if (!add_calls) return;  // the report cleared it meanwhile
            d = {site[0], site[1], site[2], 0, 0, 0, 0};
        }
        if (add_calls) {
            d.calls++;
            if (interval == 0) d.zero_calls++;
            // Negative intervals are relative, in 100 ns units: -10000 adds 10000, or 1 ms. The
            // negation is done unsigned, since negating the smallest int64 would overflow.
            if (interval < 0) d.asked_100ns += static_cast<int64_t>(0 - static_cast<uint64_t>(interval));
        }
        d.spent_us += spent_us;
        return;
    }
}

void delay_trace(uint32_t alertable, int64_t interval) {
    static int s_on = -1;
    if (s_on < 0) s_on = mk_getenv("VAVODO_DELAY_TRACE") ? 1 : 0;
    if (!s_on) return;
    uint32_t n = s_trace_count.fetch_add(1, std::memory_order_relaxed);
    // Prints the calls numbered 0 to 58, then 2000, 4000 and so on.
    if (n >= 59 && n % 2000 != 0) return;
    fprintf(stderr, "  [DELAY] tid %lu alertable %d interval %lld stack:", static_cast<unsigned long>(plat_thread_id()),
            static_cast<int>(alertable), static_cast<long long>(interval));
    uint32_t words[12];
    int k = stack_sites(words, 12, 256, 0x16FFFFu);
    for (int i = 0; i < k; i++) fprintf(stderr, " %06X", words[i]);
    fprintf(stderr, "\n");
    fflush(stderr);
}

// MK_CPUSTAT, read once; only the frame thread asks.
bool cpustat_on() {
    static int s_on = -1;
    if (s_on < 0) s_on = mk_getenv("MK_CPUSTAT") ? 1 : 0;
    return s_on != 0;
}

void cpustat(uint64_t cpu_in_delay_ns) {
    if (!cpustat_on()) return;
    // Added even when the call returns early below, so that the next report can take out all
    // processor time used inside delays.
    s_cpu_in_delays_ns += cpu_in_delay_ns;
    uint64_t now_s = mk_tick_ms() / 1000u;
    uint32_t frames = __atomic_load_n(&g_nv2a_flips, __ATOMIC_RELAXED);
    uint64_t cpu = xbox_thread_cpu_ns();
    uint64_t pb = xbox_cpustat_pb_ns_source ? xbox_cpustat_pb_ns_source() : 0;
    if (!s_cpustat.started) {
        s_cpustat = {true, now_s, frames, cpu, s_cpu_in_delays_ns, pb};
        return;
    }
    // Waits for more than 4 whole seconds, so from second 10 until 15, and for a new frame,
    // without which n would be 0 in the divisions.
    if (now_s - s_cpustat.last_s <= 4 || frames == s_cpustat.frames) return;
    uint32_t n = frames - s_cpustat.frames;
    // For example, 900 ms of processor time with 60 ms of it inside delays leaves 840 ms, which
    // over 300 frames prints as 2.800.
    double outside_ms = static_cast<double>((cpu - s_cpustat.cpu_ns) - (s_cpu_in_delays_ns - s_cpustat.in_delay_ns)) / 1e6;
    double pb_ms = static_cast<double>(pb - s_cpustat.pb_ns) / 1e6;
    fprintf(stderr,
            "  [CPUSTAT] game thread: %.3f ms a frame of processor time outside sleeps (%.3f of it running GPU "
            "commands), %u frames\n",
            outside_ms / n, pb_ms / n, n);
    fflush(stderr);
    s_cpustat = {true, now_s, frames, cpu, s_cpu_in_delays_ns, pb};
}

void delay_stats_switch(int64_t interval) {
    static int s_on = -1;
    if (s_on < 0) s_on = vavodo_cgetenv("VAVODO_DELAY_STATS") ? 1 : 0;
    if (!s_on) return;
    uint32_t site = g_xbox_kernel_caller;
    std::lock_guard<std::mutex> lock(s_stats_lock);
    uint32_t n = ++s_stats_calls;
    stats_record* slot = nullptr;
    for (stats_record& r : s_stats)
        if (r.count && r.site == site && r.interval == interval) {
            slot = &r;
            break;
        }
    // A new pair of call site and interval takes the first free record; when all 64 are in use it
    // is left out, though n still counts the call.
    if (!slot)
        for (stats_record& r : s_stats)
            if (r.count == 0) {
                slot = &r;
                break;
            }
    if (slot) {
        slot->site = site;
        slot->interval = interval;
        slot->count++;
    }
    if (n == 1000000 || n == 1000001 || n == 3000000) {
        fprintf(stderr, "  [DELAY] stack:");
        for (uint32_t i = 0; i < 64 && g_esp; i++) {
            uint32_t a = g_esp + 4 * i;
            if (!xbox_IsMappedWord(a)) break;
            uint32_t v = rd32(a);
            if (v >= 0x12000u && v <= 0x16FFFFu) fprintf(stderr, " +%u:%08X", 4 * i, v);
        }
        fprintf(stderr, "\n");
        fflush(stderr);
    }
    // These totals run from the start and are not cleared after printing.
    if (n % 200000 == 0) {
        fprintf(stderr, "  [DELAY] %u calls:", n);
        for (const stats_record& r : s_stats)
            if (r.count)
                fprintf(stderr, " %08X/%lld x%u", r.site, static_cast<long long>(r.interval), r.count);
        fprintf(stderr, "\n");
        fflush(stderr);
    }
}

}  // namespace

// The reference is to the calling thread's own counters, so another thread sees different ones.
const xbox_delay_thread_stats& xbox_delay_thread_stats_now() {
    return t_stats;
}

// A negative interval is a relative sleep, a positive one an absolute time and zero a yield. The
// caller has checked that interval_pointer is not null. Returns XSTATUS_ALERTED when an alert
// ended the wait, otherwise 0.
uint32_t kdelay_inner(uint32_t alertable, uint32_t interval_pointer) {
    int64_t interval = static_cast<int64_t>(rd64(interval_pointer));
    delay_trace(alertable, interval);
    if (interval != 0) {
        // An alert that came before the delay ends it. The host's wait lets a
        // timer already run out win over a queued alert, and under load a
        // short timer can run out before the wait begins.
        if (alertable && hs_sleep(0, true) == HS_WAIT_APC) return XSTATUS_ALERTED;
        // exchange lets just one thread request the 1 ms timer resolution, before the first real
        // sleep.
        if (!s_period_set.exchange(true)) hs_timer_resolution_1ms();
        uint32_t r;
        if (interval < 0) {
            int64_t t = static_cast<int64_t>(0 - static_cast<uint64_t>(interval));
            // The smallest int64 is still negative after negation and becomes the longest sleep
            // instead.
            if (t < 0) t = INT64_MAX;
            t_stats.last_sleep_100ns = t;
            r = xbox_hr_sleep_100ns(t, static_cast<int>(alertable));
        } else {
            uint32_t ms = xbox_timeout_value_ms(interval);
            if (ms == 0) return 0;
            t_stats.last_sleep_100ns = int64_t{ms} * 10000;
            r = hs_sleep(ms, alertable != 0) == HS_WAIT_APC ? 0xC0u : 0u;
        }
        return r == 0xC0u ? XSTATUS_ALERTED : 0u;
    }
    uint64_t f = mk_perf_frequency();
    uint64_t now = mk_perf_counter();
    // A gap over 2 ms (f / 500, so 20000 ticks at 10 MHz) means the thread did something else in
    // between, and the run of polling starts anew.
    if (now - t_last > f / 500) t_run = 0;
    t_last = now;
    if (mk_getenv("VAVODO_SPIN_YIELD")) {
        t_stats.yields++;
        hs_yield();
        return 0;
    }
    t_run++;
    // The 201st delay of a run is the first to sleep. Yields return when the average shows that
    // these short sleeps take 0.9 ms or more on this host.
    if (t_run > 200 && s_coarse_avg_us.load(std::memory_order_relaxed) <= 899) {
        t_stats.coarse_sleeps++;
        t_stats.last_sleep_100ns = 2500;
        xbox_hr_sleep_100ns(2500, 0);
        uint64_t after = mk_perf_counter();
        uint64_t us = (after - now) * 1000000u / f;
        // The cap limits what one long interruption can do: from 300, a sample of 5000 gives (300
        // * 15 + 5000) / 16 = 593, still under the limit of 900.
        if (us > 5000) us = 5000;
        int avg = s_coarse_avg_us.load(std::memory_order_relaxed);
        s_coarse_avg_us.store(static_cast<int>((avg * 15 + static_cast<int>(us)) / 16), std::memory_order_relaxed);
        // Counted from the end of the sleep, so that a sleep that runs over 2 ms is not taken for
        // a gap that ends the run.
        t_last = after;
        return 0;
    }
    t_stats.yields++;
    hs_yield();
    return 0;
}

uint32_t xbox_KeDelayExecutionThread(uint32_t mode, uint32_t alertable, uint32_t interval_pointer) {
    if (!interval_pointer) return XSTATUS_INVALID_PARAMETER;
    // Both hooks run before the clock is read at start, so their time is not counted as spent in
    // the delay.
    if (auto hook = vavodo_hook_get(xbox_guest_delay_hook)) hook(mode, alertable, interval_pointer);
    if (xbox_pb_wake_if_pending_hook) xbox_pb_wake_if_pending_hook();
    int64_t interval = static_cast<int64_t>(rd64(interval_pointer));
    // Zeroed because stack_sites may find fewer than three words. The same key serves both
    // record_site calls, which is how the time reaches the entry that counted the call.
    uint32_t site[3] = {0, 0, 0};
    stack_sites(site, 3, 128, 0x16FFFFu);
    record_site(site, interval, 0, true);
    bool frame_thread = xbox_perf_game_tid.load(std::memory_order_relaxed) == plat_thread_id();
    // The thread's processor time is read only for the statistics: it is a
    // system call, and under Wine a round trip to its server, on a thread
    // that may sleep thousands of times a second.
    const bool measure = frame_thread && cpustat_on();
    uint64_t cpu_before = measure ? xbox_thread_cpu_ns() : 0;
    uint64_t start = mk_perf_counter();
    uint32_t status;
    {
        // A zero-length sleep gives the processor only to threads of the
        // same priority or above: not a wait that lets an idle thread run.
        if (interval == 0) gp_yield();
        // Lives to the end of this block, so it covers the delay but not the bookkeeping after it.
        gp_blocking blocking(interval != 0);
        status = kdelay_inner(alertable, interval_pointer);
    }
    uint64_t spent = mk_perf_counter() - start;
    // Ticks become microseconds: 25000 ticks at 10 MHz are 2500.
    record_site(site, interval, static_cast<int64_t>(spent * 1000000u / mk_perf_frequency()), false);
    if (frame_thread) xbox_perf_wait_ticks.fetch_add(spent, std::memory_order_relaxed);
    if (measure) cpustat(xbox_thread_cpu_ns() - cpu_before);
    return status;
}

// Prints up to eight sites with the most calls, then empties the table, so a report covers the
// time since the one before. The lock is held throughout, which makes a delay in another thread
// wait at record_site.
void xbox_DelayReport() {
    std::lock_guard<std::mutex> lock(s_dn_cs);
    if (!s_dn_init) return;
    fprintf(stderr,
            "  [SLEEPS] guest sleeps in the last period (calls, of which 0-length, ms asked, ms actually spent; call "
            "sites):\n");
    for (int k = 0; k < 8; k++) {
        delay_site* best = nullptr;
        for (delay_site& d : s_dn)
            if (d.calls && (!best || d.calls > best->calls)) best = &d;
        if (!best) break;
        fprintf(stderr, "  [SLEEPS] %8u %8u %8lld %8lld  %06X %06X %06X\n", best->calls, best->zero_calls,
                static_cast<long long>(best->asked_100ns / 10000), static_cast<long long>(best->spent_us / 1000),
                best->a, best->b, best->c);
        // Takes this site out of the next search for the largest; the loop at the end clears the
        // rest of the entry.
        best->calls = 0;
    }
    fflush(stderr);
    for (delay_site& d : s_dn) d = {};
}

void time_services_reset_for_tests() {
    time_clocks_reset_for_tests();
    precise_sleep_reset_for_tests();
    {
        std::lock_guard<std::mutex> lock(s_dn_cs);
        s_dn_init = false;
        for (delay_site& d : s_dn) d = {};
    }
    // The t_ values are reset for the calling thread alone; other threads keep theirs.
    t_stats = {};
    t_run = 0;
    t_last = 0;
    s_coarse_avg_us = 300;
    s_period_set = false;
    s_trace_count = 0;
}

// KeDelayExecutionThread(WaitMode, Alertable, Interval*)
void bridge_KeDelayExecutionThread() {
    uint32_t interval_pointer = bridge_arg(2);
    // A null pointer skips the statistics and is answered by the call below with
    // XSTATUS_INVALID_PARAMETER.
    if (interval_pointer) delay_stats_switch(static_cast<int64_t>(rd64(interval_pointer)));
    g_eax = xbox_KeDelayExecutionThread(bridge_arg(0), bridge_arg(1), interval_pointer);
}

// Precise sleeping: short sleeps on a per-thread high-resolution timer with
// exact 100 ns lengths, and waits until a performance-counter deadline that
// sleep most of the way and spin the rest with a self-correcting margin.
#include <cstdio>

#include "kernel/time_services.h"
#include "platform/hostsync.h"
#include "platform/system.h"
#include "runtime/clock.h"
#include "runtime/env.h"

namespace {

// The thread's high-resolution timer, closed when the thread ends.
struct hr_timer_holder {
    int state = 0;  // 0 undecided, 1 available, -1 not
    hs_object* timer = nullptr;
    ~hr_timer_holder() {
        hs_close(timer);
    }
};
thread_local hr_timer_holder t_hr;

std::atomic<int> s_stalls;

uint32_t whole_ms_up(int64_t t) {
    uint64_t ms = (static_cast<uint64_t>(t) + 9999u) / 10000u;
    return static_cast<uint32_t>(ms > 0xFFFFFFFEu ? 0xFFFFFFFEu : ms);  // never the host's "infinite"
}

uint32_t host_sleep(int64_t t, int alertable) {
    return hs_sleep(whole_ms_up(t), alertable != 0) == HS_WAIT_APC ? 0xC0u : 0u;
}

// The precise-wait margins, in counter ticks (0: not started).
std::atomic<uint64_t> s_over_plain, s_over_or;

uint64_t margin(std::atomic<uint64_t>& over, uint64_t f) {
    uint64_t m = over.load(std::memory_order_relaxed);
    if (m == 0) {
        m = f / 1000u;
        over.store(m, std::memory_order_relaxed);
    }
    return m;
}

void learn(std::atomic<uint64_t>& over, uint64_t f, uint64_t asked, uint64_t actual) {
    uint64_t m = over.load(std::memory_order_relaxed);
    uint64_t overshoot = actual > asked ? actual - asked : 0;
    m = (overshoot + 7 * m) / 8;
    if (m > f / 50) m = f / 50;
    over.store(m ? m : 1, std::memory_order_relaxed);
}

int64_t ticks_to_100ns(uint64_t ticks, uint64_t f) {
    return static_cast<int64_t>(static_cast<unsigned __int128>(ticks) * 10000000u / f);
}

// The sleeping part of a precise wait: a sleep (`sleep`, given 100 ns units,
// true when something cut it short) up to 0.25 ms plus the margin before the
// deadline, whose overshoot teaches the margin. A margin that leaves no room
// for the sleep comes down as after a sleep that overshot nothing: learnt
// from sleeps alone, one sleep some 13 ms late on a busy machine would turn
// every later 2 ms wait (the timer thread's tick) into a spin for good.
// True when cut short.
template <typename Sleep>
bool sleep_most_of_the_way(std::atomic<uint64_t>& over, uint64_t f, uint64_t deadline, Sleep sleep) {
    const uint64_t m = margin(over, f);
    const uint64_t now = mk_perf_counter();
    if (deadline <= now || deadline - now <= f / 4000) return false;
    if (deadline - now <= f / 4000 + m) {
        learn(over, f, 0, 0);
        return false;
    }
    const uint64_t asked = deadline - now - f / 4000 - m;
    if (sleep(ticks_to_100ns(asked, f))) return true;
    learn(over, f, asked, mk_perf_counter() - now);
    return false;
}

// The rest of a precise wait: yields while more than 0.2 ms remains, then
// pauses between reads. True when `raised` said so first.
template <typename Raised>
bool spin_until(uint64_t deadline, uint64_t f, Raised raised) {
    for (;;) {
        if (raised()) return true;
        const uint64_t now = mk_perf_counter();
        if (now >= deadline) return false;
        if (deadline - now > f / 5000)
            hs_yield();
        else
            hs_cpu_pause();
    }
}

// The one timer of the early-wake sleep (the timer thread's alone).
hs_object* s_wake_timer;
int s_wake_timer_state;  // 0 not made, 1 made, -1 refused

}  // namespace

uint32_t xbox_hr_sleep_100ns(int64_t t, int alertable) {
    if (t <= 0) {
        hs_yield();
        return 0;
    }
    if (t > 200000) return host_sleep(t, alertable);
    if (t_hr.state == 0) {
        if (mk_getenv("VAVODO_NO_HR")) {
            t_hr.state = -1;
        } else {
            t_hr.timer = hs_timer_create(false, true);
            t_hr.state = t_hr.timer ? 1 : -1;
        }
    }
    if (t_hr.state < 0 || !hs_timer_set(t_hr.timer, -t, 0)) return host_sleep(t, alertable);
    uint32_t r = hs_wait(t_hr.timer, static_cast<uint32_t>(t / 10000 + 5), alertable != 0);
    if (r == HS_WAIT_TIMEOUT) {
        hs_timer_cancel(t_hr.timer);
        if (s_stalls.fetch_add(1, std::memory_order_relaxed) < 5) {
            fprintf(stderr, "  [TIMER] a %.2f ms wait did not end on time (thread %lu)\n",
                    static_cast<double>(t) / 10000.0, static_cast<unsigned long>(plat_thread_id()));
            fflush(stderr);
        }
    }
    return r == HS_WAIT_APC ? 0xC0u : 0u;
}

int xbox_hr_wait_or_wake(int64_t t, hs_object* event) {
    if (s_wake_timer_state == 0) {
        if (!mk_getenv("VAVODO_NO_HR")) s_wake_timer = hs_timer_create(false, true);
        if (!s_wake_timer) s_wake_timer = hs_timer_create(false, false);
        s_wake_timer_state = s_wake_timer ? 1 : -1;
    }
    if (!event || s_wake_timer_state < 0 || t <= 0 || !hs_timer_set(s_wake_timer, -t, 0)) {
        xbox_hr_sleep_100ns(t, 0);
        return 0;
    }
    hs_object* objects[] = {event, s_wake_timer};
    uint32_t r = hs_wait_multiple(2, objects, false, whole_ms_up(t) + 5, false);
    if (r != HS_WAIT_OBJECT_0 + 1) hs_timer_cancel(s_wake_timer);
    return r == HS_WAIT_OBJECT_0 ? 1 : 0;
}

void xbox_precise_wait_until(uint64_t deadline) {
    const uint64_t f = mk_perf_frequency();
    sleep_most_of_the_way(s_over_plain, f, deadline, [](int64_t t) {
        xbox_hr_sleep_100ns(t, 0);
        return false;
    });
    spin_until(deadline, f, [] { return false; });
}

int xbox_precise_wait_until_or(uint64_t deadline, std::atomic<uint32_t>* flag, hs_object* event) {
    auto raised = [flag] { return flag && flag->load(std::memory_order_acquire) != 0; };
    const uint64_t f = mk_perf_frequency();
    if (raised()) return 1;
    if (sleep_most_of_the_way(s_over_or, f, deadline, [&](int64_t t) {
            xbox_hr_wait_or_wake(t, event);
            return raised();
        }))
        return 1;
    return spin_until(deadline, f, raised) ? 1 : 0;
}

xbox_precise_margins xbox_precise_margins_now() {
    return {s_over_plain.load(std::memory_order_relaxed), s_over_or.load(std::memory_order_relaxed)};
}

void precise_sleep_reset_for_tests() {
    s_over_plain = 0;
    s_over_or = 0;
    s_stalls = 0;
    hs_close(t_hr.timer);
    t_hr.timer = nullptr;
    t_hr.state = 0;
}

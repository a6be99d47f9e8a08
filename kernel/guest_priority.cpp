#include "kernel/guest_priority.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "kernel/irql.h"
#include "kernel/kernel_log.h"
#include "platform/system.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int32_t kIdle = -15;

enum class cpu_state {
    holding,  // runs guest code on the processor
    unheld,   // runs guest code without it (new, or another was let in by the bound)
    waiting,  // waits for it
    blocked,  // in a blocking wait: wants nothing
};

struct guest_cpu_thread {
    uint32_t tid = 0;
    int32_t rank = 0;  // the priority increment; every idle one is kIdle
    cpu_state state = cpu_state::unheld;
    uint64_t arrival = 0;  // order among the waiting
    clock_type::time_point since;       // waiting from
    clock_type::time_point held_since;  // holding from
    std::condition_variable turn;
};

std::mutex s_lock;
std::map<uint32_t, std::unique_ptr<guest_cpu_thread>> s_threads;
// Written under s_lock; read without it by a point's quick test.
std::atomic<guest_cpu_thread*> s_holder{nullptr};
std::atomic<uint32_t> s_waiting{0};
uint64_t s_next_arrival = 0;
uint32_t s_forced = 0;
std::set<std::pair<uint32_t, uint32_t>> s_forced_pairs;
uint32_t s_bound_ms = kGpHandoverBoundMs;
// A reset for tests leaves the threads' own pointers behind: they count only
// while their generation is the current one.
std::atomic<uint32_t> s_generation{1};
thread_local guest_cpu_thread* t_self;
thread_local uint32_t t_generation;

guest_cpu_thread* self() {
    return t_self && t_generation == s_generation.load(std::memory_order_acquire) ? t_self : nullptr;
}

int32_t rank_of(int32_t increment) { return increment <= kIdle ? kIdle : increment; }

// Who gets a processor that is free: the highest rank; among equals one that
// runs already (it lost the processor to the bound, as a thread the console
// preempted heads its queue), then the first to arrive.
bool goes_before(const guest_cpu_thread& a, const guest_cpu_thread& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    if (a.state != b.state) return a.state == cpu_state::unheld;
    return a.arrival < b.arrival;
}

// The others waiting look again: whom they wait for, and for how long they
// may, has changed.
void wake_the_waiting() {
    for (auto& entry : s_threads)
        if (entry.second->state == cpu_state::waiting) entry.second->turn.notify_one();
}

void give(guest_cpu_thread* t) {
    if (t->state == cpu_state::waiting) s_waiting.fetch_sub(1, std::memory_order_relaxed);
    t->state = cpu_state::holding;
    t->held_since = clock_type::now();
    s_holder.store(t, std::memory_order_release);
    t->turn.notify_one();
    wake_the_waiting();
}

// Under s_lock, the processor free: handed on, or left free when no thread
// wants it.
void hand_over() {
    guest_cpu_thread* best = nullptr;
    for (auto& entry : s_threads) {
        guest_cpu_thread* t = entry.second.get();
        if (t->state != cpu_state::waiting && t->state != cpu_state::unheld) continue;
        if (!best || goes_before(*t, *best)) best = t;
    }
    s_holder.store(nullptr, std::memory_order_release);
    if (best) give(best);
}

void let_go(guest_cpu_thread* t) {
    if (s_holder.load(std::memory_order_relaxed) == t) hand_over();
}

void enqueue(guest_cpu_thread* t) {
    t->state = cpu_state::waiting;
    t->arrival = s_next_arrival++;
    t->since = clock_type::now();
    s_waiting.fetch_add(1, std::memory_order_relaxed);
}

// The bound ran out: `t` takes the processor from a holder it may not wait
// for any longer; the holder runs on to its next point.
void force(guest_cpu_thread* t, guest_cpu_thread* holder, uint32_t waited_ms) {
    holder->state = cpu_state::unheld;
    give(t);
    s_forced++;
    if (s_forced_pairs.insert({t->tid, holder->tid}).second)
        xbox_log(XBOX_LOG_DEBUG, "THREAD",
                 "guest processor: thread %u waited %u ms for thread %u, which kept it in guest code; it runs beside "
                 "it",
                 t->tid, waited_ms, holder->tid);
}

// Under s_lock (held by `hold`), `t` enqueued: returns when it holds the
// processor.
void await_turn(guest_cpu_thread* t, std::unique_lock<std::mutex>& hold) {
    if (!s_holder.load(std::memory_order_relaxed)) hand_over();
    while (t->state != cpu_state::holding) {
        guest_cpu_thread* holder = s_holder.load(std::memory_order_relaxed);
        if (!holder) {
            hand_over();
            continue;
        }
        // Strict priority: a holder above this thread is never cut short.
        if (t->rank < holder->rank) {
            t->turn.wait(hold);
            continue;
        }
        // The bound counts from when this holder took the processor, so that
        // equals waiting behind one another are not let in one after another.
        const auto deadline = std::max(t->since, holder->held_since) + std::chrono::milliseconds(s_bound_ms);
        if (t->turn.wait_until(hold, deadline) != std::cv_status::timeout) continue;
        if (t->state == cpu_state::holding) break;
        holder = s_holder.load(std::memory_order_relaxed);
        if (holder && holder != t && t->rank >= holder->rank) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t->since);
            force(t, holder, static_cast<uint32_t>(waited.count()));
        }
    }
}

// The console switches no thread at a raised IRQL, and a thread holding the
// CPU lock must not wait for a thread that may want that lock.
bool may_switch() { return g_current_irql < IRQL_DISPATCH; }

// A point: the holder hands the processor to a waiting thread that ranks
// above it (or level with it, `equal_too`) and waits its turn; a thread
// running without the processor waits for it.
void point(bool equal_too) {
    guest_cpu_thread* me = self();
    if (!me) return;
    if (s_holder.load(std::memory_order_acquire) == me && s_waiting.load(std::memory_order_acquire) == 0) return;
    if (!may_switch()) return;
    std::unique_lock<std::mutex> hold(s_lock);
    if (self() != me) return;
    if (me->state == cpu_state::holding) {
        bool someone = false;
        for (auto& entry : s_threads) {
            const guest_cpu_thread* t = entry.second.get();
            if (t->state == cpu_state::waiting && (t->rank > me->rank || (equal_too && t->rank == me->rank)))
                someone = true;
        }
        if (!someone) return;
        enqueue(me);
        hand_over();
    } else if (me->state == cpu_state::unheld) {
        enqueue(me);
    } else {
        return;  // guest code run inside a wait (an APC): the wait goes on
    }
    await_turn(me, hold);
}

}  // namespace

void gp_thread_begin() {
    std::lock_guard<std::mutex> hold(s_lock);
    const uint32_t tid = plat_thread_id();
    auto& slot = s_threads[tid];
    if (!slot) {
        slot = std::make_unique<guest_cpu_thread>();
        slot->tid = tid;
    }
    t_self = slot.get();
    t_generation = s_generation.load(std::memory_order_relaxed);
    if (!s_holder.load(std::memory_order_relaxed)) hand_over();
}

void gp_thread_end() {
    std::lock_guard<std::mutex> hold(s_lock);
    guest_cpu_thread* me = self();
    t_self = nullptr;
    if (!me) return;
    // Out of the record first, so that the hand-over cannot pick it.
    auto it = s_threads.find(me->tid);
    std::unique_ptr<guest_cpu_thread> gone = std::move(it->second);
    s_threads.erase(it);
    if (s_holder.load(std::memory_order_relaxed) == me) hand_over();
}

bool gp_set_priority(uint32_t tid, int32_t increment) {
    std::lock_guard<std::mutex> hold(s_lock);
    auto it = s_threads.find(tid);
    if (it == s_threads.end()) return false;
    it->second->rank = rank_of(increment);
    wake_the_waiting();
    return true;
}

gp_blocking::gp_blocking(bool can_block) : active_(false) {
    if (!can_block || !may_switch()) return;
    guest_cpu_thread* me = self();
    if (!me) return;
    std::lock_guard<std::mutex> hold(s_lock);
    if (self() != me || me->state == cpu_state::blocked) return;
    me->state = cpu_state::blocked;
    let_go(me);
    active_ = true;
}

gp_blocking::~gp_blocking() {
    if (!active_) return;
    std::unique_lock<std::mutex> hold(s_lock);
    guest_cpu_thread* me = self();
    if (!me) return;
    enqueue(me);
    await_turn(me, hold);
}

void gp_preempt_point() { point(false); }

void gp_yield() { point(true); }

uint32_t gp_running_for_tests() {
    std::lock_guard<std::mutex> hold(s_lock);
    uint32_t n = 0;
    for (auto& entry : s_threads)
        if (entry.second->rank > kIdle && entry.second->state != cpu_state::blocked) n++;
    return n;
}

uint32_t gp_waiting_for_tests() { return s_waiting.load(); }

uint32_t gp_forced_for_tests() {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_forced;
}

void gp_set_bound_for_tests(uint32_t ms) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_bound_ms = ms ? ms : kGpHandoverBoundMs;
    wake_the_waiting();
}

void gp_reset_for_tests() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_generation.fetch_add(1, std::memory_order_release);
    s_threads.clear();
    s_holder.store(nullptr);
    s_waiting.store(0);
    s_next_arrival = 0;
    s_forced = 0;
    s_forced_pairs.clear();
    s_bound_ms = kGpHandoverBoundMs;
    t_self = nullptr;
}

// Windows wait semantics on POSIX threads. Every object's state lives under
// one process-wide lock; a waiting thread parks on its own condition
// variable. A state change hands the object straight to the waiters that it
// satisfies, oldest first (as the Windows dispatcher does), so a signal is
// never lost between a wake-up and the waiter running. Timers fire lazily:
// whoever looks at a timer past its due time sees it signalled, and a thread
// waiting on one wakes up at its due time to look.
//
// Suspension uses two real-time signals: the suspended thread parks in its
// signal handler until its suspend count drops back to zero.
#include "platform/hostsync.h"

#include "platform/faults.h"

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "platform/system.h"

using steady = std::chrono::steady_clock;

namespace {

enum obj_kind { K_EVENT, K_MUTEX, K_SEMAPHORE, K_TIMER };

struct waiter;

struct apc_entry {
    void (*fn)(void*);
    void* argument;
};

}  // namespace

// Per-thread record, reference counted: the running thread holds one reference and drops it in
// thread_ended, and each handle given to a caller holds another. So the record can outlive its
// thread, and joins or id queries still work after the end.
struct hs_thread {
    std::atomic<int> refs{1};
    std::atomic<uint32_t> tid{0};
    pthread_t pthread{};
    // Under the global lock.
    std::condition_variable cv;
    std::deque<apc_entry> apcs;
    // Lets abandon_owned find the mutexes to give up when the thread ends; take, hs_mutex_release
    // and hs_close keep it in step with each mutex's owner field.
    std::vector<hs_object*> owned;  // mutexes held
    bool ended = false;
    int32_t priority = 0;
    // Suspension, under its own lock (never the global one, so that a thread
    // suspended inside a hostsync call can still be resumed).
    std::mutex suspend_lock;
    // Atomic because the signal handler reads it without taking suspend_lock.
    std::atomic<int32_t> suspend_count{0};
    bool suspend_ended = false;
    // Posted by on_suspend once the thread is in the handler; hs_thread_suspend waits on it.
    sem_t ack;
    hs_thread() {
        sem_init(&ack, 0, 0);
    }
    ~hs_thread() {
        sem_destroy(&ack);
    }
};

// One struct serves all four kinds, and each kind uses only its own group of fields. The kind has
// no default, so every create function must set it before the object is used.
struct hs_object {
    obj_kind kind;
    bool manual = false;
    bool signalled = false;       // events and timers
    // A raw pointer without a reference; it stays valid because an ending thread clears it through
    // abandon_owned before it drops its record.
    hs_thread* owner = nullptr;   // mutexes
    uint32_t recursion = 0;
    bool abandoned = false;
    int32_t count = 0, maximum = 0;  // semaphores
    bool armed = false;              // timers
    steady::time_point due{};
    int32_t period_ms = 0;
    std::vector<waiter*> waiters;  // oldest first
};

namespace {

// One wait in progress, living on the stack of the waiting thread. Objects point to it from their
// waiter lists, so it must be unregistered from all of them before wait_impl returns.
struct waiter {
    hs_thread* thread;
    hs_object* const* objects;
    uint32_t count;
    bool all;
    // Set by the signalling thread once it has taken the objects on the waiter's behalf; result is
    // then final.
    bool done = false;
    uint32_t result = HS_WAIT_FAILED;
};

// Never destroyed: detached threads may still use it while the process ends.
std::mutex& g_lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// Told when any thread ends (joins wait on it).
std::condition_variable& g_ended() {
    static std::condition_variable* cv = new std::condition_variable;
    return *cv;
}

// The acquire-release decrement makes writes by other holders visible to the thread that deletes
// the record.
void release_thread(hs_thread* t) {
    if (t && t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete t;
}

void thread_ended(hs_thread* t);
int sig_suspend();
int sig_resume();

// Its destructor runs when the thread exits, by return or by pthread_exit, and so starts the
// cleanup in thread_ended.
struct self_holder {
    hs_thread* rec = nullptr;
    ~self_holder() {
        if (rec) thread_ended(rec);
    }
};
thread_local self_holder t_self;
// The same record for the signal handler (no guard, no destructor).
thread_local constinit hs_thread* t_self_raw = nullptr;
thread_local constinit uint32_t t_error = 0;

template <class T>
T fail(uint32_t code, T value) {
    t_error = code;
    return value;
}

// Creates the record on first use, for threads that hs_thread_create did not start. The initial
// count of 1 is the thread's own reference.
hs_thread* self() {
    if (!t_self.rec) {
        hs_thread* t = new hs_thread;
        t->tid.store(plat_thread_id(), std::memory_order_relaxed);
        t->pthread = pthread_self();
        t_self.rec = t;
        t_self_raw = t;
    }
    return t_self.rec;
}

// --- object state (global lock held) -----------------------------------------

void fire_timer(hs_object* o, steady::time_point now) {
    if (o->kind != K_TIMER || !o->armed || now < o->due) return;
    o->signalled = true;
    if (o->period_ms > 0) {
        o->due += std::chrono::milliseconds(o->period_ms);
        if (o->due <= now) o->due = now + std::chrono::milliseconds(o->period_ms);
    } else {
        o->armed = false;
    }
}

// Tests without taking, though looking at a timer may fire it. A mutex counts as available to its
// own owner, which makes repeated waits recursive.
bool available(hs_object* o, hs_thread* t, steady::time_point now) {
    switch (o->kind) {
    case K_EVENT:
        return o->signalled;
    case K_SEMAPHORE:
        return o->count > 0;
    case K_MUTEX:
        return o->owner == nullptr || o->owner == t;
    case K_TIMER:
        fire_timer(o, now);
        return o->signalled;
    }
    return false;
}

// Takes an available object for `t`; true when it was an abandoned mutex.
bool take(hs_object* o, hs_thread* t) {
    switch (o->kind) {
    case K_EVENT:
    case K_TIMER:
        // Auto-reset objects satisfy one wait per signal; manual ones stay signalled for every
        // later waiter.
        if (!o->manual) o->signalled = false;
        return false;
    case K_SEMAPHORE:
        o->count--;
        return false;
    case K_MUTEX:
        if (o->owner == t) {
            o->recursion++;
            return false;
        } else {
            // The flag is reported once, to the first new owner, then cleared.
            bool was = o->abandoned;
            o->owner = t;
            o->recursion = 1;
            o->abandoned = false;
            t->owned.push_back(o);
            return was;
        }
    }
    return false;
}

// Tries to complete a wait, with the global lock held. In wait-any mode the lowest available index
// wins and only that object is taken, so a wait on three objects with 1 and 2 ready yields
// HS_WAIT_OBJECT_0 + 1.
bool try_satisfy(waiter& w, steady::time_point now) {
    if (!w.all) {
        for (uint32_t i = 0; i < w.count; i++) {
            if (!available(w.objects[i], w.thread, now)) continue;
            w.result = (take(w.objects[i], w.thread) ? HS_WAIT_ABANDONED_0 : HS_WAIT_OBJECT_0) + i;
            return true;
        }
        return false;
    }
    // Nothing is taken until every object is available, so a failed wait-all leaves no object half
    // claimed.
    for (uint32_t i = 0; i < w.count; i++)
        if (!available(w.objects[i], w.thread, now)) return false;
    // HS_WAIT_FAILED serves here as the mark for "none abandoned"; otherwise the first abandoned
    // index is kept.
    uint32_t abandoned = HS_WAIT_FAILED;
    for (uint32_t i = 0; i < w.count; i++)
        if (take(w.objects[i], w.thread) && abandoned == HS_WAIT_FAILED) abandoned = i;
    w.result = abandoned == HS_WAIT_FAILED ? HS_WAIT_OBJECT_0 : HS_WAIT_ABANDONED_0 + abandoned;
    return true;
}

void unregister(waiter& w) {
    for (uint32_t i = 0; i < w.count; i++) {
        auto& list = w.objects[i]->waiters;
        list.erase(std::remove(list.begin(), list.end(), &w), list.end());
    }
}

// Hands `o` to the waiters it now satisfies, oldest first.
void signal_waiters(hs_object* o) {
    if (o->waiters.empty()) return;
    steady::time_point now = steady::now();
    // A copy is walked because unregister erases from the live list. The pointers stay valid: a
    // waiter cannot leave wait_impl without the global lock, which is held here.
    std::vector<waiter*> snapshot = o->waiters;
    for (waiter* w : snapshot) {
        // Each waiter is tested against the state its predecessors left, so an auto-reset event
        // serves one waiter and a semaphore with count 2 serves two single waits.
        if (w->done || !try_satisfy(*w, now)) continue;
        w->done = true;
        unregister(*w);
        w->thread->cv.notify_one();
    }
}

void abandon_owned(hs_thread* t) {
    std::vector<hs_object*> owned;
    // The list is emptied first, since signal_waiters may hand each mutex on and edit the new
    // owner's list.
    owned.swap(t->owned);
    for (hs_object* m : owned) {
        m->owner = nullptr;
        m->recursion = 0;
        // Must be set before signal_waiters, so that the next owner's wait reports the
        // abandonment.
        m->abandoned = true;
        signal_waiters(m);
    }
}

// Final cleanup, run on the ending thread itself. It first shuts out suspension, then gives up
// mutexes and wakes joiners, and drops the thread's own reference last because that may free the
// record.
void thread_ended(hs_thread* t) {
    // A suspension that races the end must not stop this thread in a lock.
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, sig_suspend());
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    {
        std::lock_guard<std::mutex> lock(t->suspend_lock);
        // From here hs_thread_suspend and hs_thread_resume return -1, so neither sends a signal to
        // a thread id that is about to become invalid.
        t->suspend_ended = true;
    }
    {
        std::lock_guard<std::mutex> lock(g_lock());
        t->ended = true;
        // Cleared in the same locked step that sets ended, after which hs_thread_queue_apc refuses
        // new entries.
        t->apcs.clear();
        abandon_owned(t);
    }
    g_ended().notify_all();
    t_self_raw = nullptr;
    release_thread(t);
}

// Runs and empties the calling thread's APC queue (global lock not held).
bool run_apcs(hs_thread* t) {
    std::deque<apc_entry> todo;
    {
        std::lock_guard<std::mutex> lock(g_lock());
        // Swapping the queue out lets callbacks run without the lock, so they may call back into
        // this layer. An APC queued by a callback waits for the next alertable wait.
        todo.swap(t->apcs);
    }
    for (const apc_entry& a : todo) a.fn(a.argument);
    return !todo.empty();
}

// Common core of all waits and alertable sleeps. It tries at once, then registers with every
// object and sleeps on the thread's own condition variable until handed the objects, an APC, a due
// timer or the deadline.
uint32_t wait_impl(uint32_t count, hs_object* const* objects, bool all, uint32_t timeout_ms, bool alertable) {
    hs_thread* me = self();
    std::unique_lock<std::mutex> lock(g_lock());
    // Pending APCs come before the objects, even signalled ones, and before the zero-timeout
    // check.
    if (alertable && !me->apcs.empty()) {
        lock.unlock();
        run_apcs(me);
        return HS_WAIT_APC;
    }
    steady::time_point now = steady::now();
    waiter w{me, objects, count, all};
    // A sleep passes count 0 and must not be completed by the object test.
    if (count && try_satisfy(w, now)) return w.result;
    if (timeout_ms == 0) return HS_WAIT_TIMEOUT;
    bool forever = timeout_ms == HS_INFINITE;
    steady::time_point deadline = now + std::chrono::milliseconds(forever ? 0 : timeout_ms);
    // Done under the same lock hold as the failed attempt above, so no state change can slip in
    // between.
    for (uint32_t i = 0; i < count; i++) objects[i]->waiters.push_back(&w);
    for (;;) {
        // Recomputed on every pass because hs_timer_set may have moved a due time. With a 50 ms
        // timeout and a timer due in 20 ms, the thread wakes at 20 to fire the timer itself.
        steady::time_point wake = forever ? steady::time_point::max() : deadline;
        for (uint32_t i = 0; i < count; i++)
            if (objects[i]->kind == K_TIMER && objects[i]->armed) wake = std::min(wake, objects[i]->due);
        if (wake == steady::time_point::max())
            me->cv.wait(lock);
        else
            me->cv.wait_until(lock, wake);
        // Checked before APCs and the deadline: the objects are already taken for this thread, and
        // any other result would lose them. signal_waiters has also unregistered the waiter.
        if (w.done) return w.result;
        now = steady::now();
        if (alertable && !me->apcs.empty()) {
            // Must happen before unlocking, or a signal could still be handed to a wait that is
            // about to report an APC.
            unregister(w);
            lock.unlock();
            run_apcs(me);
            return HS_WAIT_APC;
        }
        if (count && try_satisfy(w, now)) {
            unregister(w);
            return w.result;
        }
        // Tested after the objects, so one that becomes available right at the deadline still
        // counts as success.
        if (!forever && now >= deadline) {
            unregister(w);
            return HS_WAIT_TIMEOUT;
        }
    }
}

// --- suspension -----------------------------------------------------------------

int sig_suspend() {
    return SIGRTMIN + 3;
}
int sig_resume() {
    return SIGRTMIN + 4;
}

// Parks the thread inside the handler. It uses t_self_raw because t_self may need construction or
// a guard, and it restores errno for the interrupted code.
void on_suspend(int) {
    int saved = errno;
    hs_thread* me = t_self_raw;
    if (me) {
        sem_post(&me->ack);
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        // The resume signal is blocked while the handler runs. sigsuspend unblocks it and sleeps
        // in one atomic step, so a resume sent just after the count check stays pending and still
        // ends the sleep.
        sigdelset(&mask, sig_resume());
        while (me->suspend_count.load(std::memory_order_acquire) > 0) sigsuspend(&mask);
    }
    errno = saved;
}

// Does nothing, but a handler must exist for sigsuspend to return.
void on_resume(int) {}

void install_signals() {
    // A function-local static, so the handlers are installed once even if several threads arrive
    // together.
    static const bool installed = [] {
        struct sigaction sa = {};
        sa.sa_handler = on_suspend;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        // Keeps the resume signal pending until on_suspend is ready to sleep.
        sigaddset(&sa.sa_mask, sig_resume());
        sigaction(sig_suspend(), &sa, nullptr);
        struct sigaction sr = {};
        sr.sa_handler = on_resume;
        sr.sa_flags = SA_RESTART;
        sigemptyset(&sr.sa_mask);
        sigaction(sig_resume(), &sr, nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace

// --- objects ----------------------------------------------------------------------

hs_object* hs_event_create(bool manual_reset, bool initially_set) {
    hs_object* o = new (std::nothrow) hs_object;
    if (!o) return nullptr;
    o->kind = K_EVENT;
    o->manual = manual_reset;
    o->signalled = initially_set;
    return o;
}

hs_object* hs_mutex_create(bool initially_owned) {
    hs_object* o = new (std::nothrow) hs_object;
    if (!o) return nullptr;
    o->kind = K_MUTEX;
    if (initially_owned) {
        hs_thread* me = self();
        std::lock_guard<std::mutex> lock(g_lock());
        o->owner = me;
        o->recursion = 1;
        // Recorded so that the mutex is abandoned if its creator ends while holding it.
        me->owned.push_back(o);
    }
    return o;
}

hs_object* hs_semaphore_create(int32_t initial, int32_t maximum) {
    // Requires 0 <= initial <= maximum and a positive maximum; the failure code goes to the
    // calling thread's t_error.
    if (maximum <= 0 || initial < 0 || initial > maximum) return fail(87u, static_cast<hs_object*>(nullptr));
    hs_object* o = new (std::nothrow) hs_object;
    if (!o) return fail(8u, static_cast<hs_object*>(nullptr));
    o->kind = K_SEMAPHORE;
    o->count = initial;
    o->maximum = maximum;
    return o;
}

hs_object* hs_timer_create(bool manual_reset, bool) {
    hs_object* o = new (std::nothrow) hs_object;
    if (!o) return nullptr;
    o->kind = K_TIMER;
    o->manual = manual_reset;
    return o;
}

// Frees the object at once, as objects are not reference counted. No thread may still be waiting
// on it, since waiters hold plain pointers.
void hs_close(hs_object* o) {
    if (!o) return;
    {
        std::lock_guard<std::mutex> lock(g_lock());
        // Without this, the owner's later abandon_owned would touch freed memory.
        if (o->kind == K_MUTEX && o->owner) {
            auto& owned = o->owner->owned;
            owned.erase(std::remove(owned.begin(), owned.end(), o), owned.end());
        }
    }
    delete o;
}

bool hs_event_set(hs_object* o) {
    if (!o || o->kind != K_EVENT) return false;
    std::lock_guard<std::mutex> lock(g_lock());
    o->signalled = true;
    signal_waiters(o);
    return true;
}

bool hs_event_reset(hs_object* o) {
    if (!o || o->kind != K_EVENT) return false;
    std::lock_guard<std::mutex> lock(g_lock());
    o->signalled = false;
    return true;
}

// Serves only threads already registered as waiters: all that it satisfies for a manual event, at
// most one for an auto-reset event. Because objects are handed over directly, the reset below
// cannot take the signal back.
bool hs_event_pulse(hs_object* o) {
    if (!o || o->kind != K_EVENT) return false;
    std::lock_guard<std::mutex> lock(g_lock());
    o->signalled = true;
    signal_waiters(o);
    o->signalled = false;
    return true;
}

bool hs_mutex_release(hs_object* o) {
    if (!o || o->kind != K_MUTEX) return fail(6u, false);
    hs_thread* me = self();
    std::lock_guard<std::mutex> lock(g_lock());
    if (o->owner != me) return fail(288u, false);
    // Ownership ends only when releases match acquisitions: after three successful waits, the
    // first two releases just lower the count.
    if (--o->recursion == 0) {
        o->owner = nullptr;
        me->owned.erase(std::remove(me->owned.begin(), me->owned.end(), o), me->owned.end());
        signal_waiters(o);
    }
    return true;
}

bool hs_semaphore_release(hs_object* o, int32_t count, int32_t* previous) {
    if (!o || o->kind != K_SEMAPHORE) return fail(6u, false);
    if (count <= 0) return fail(87u, false);
    std::lock_guard<std::mutex> lock(g_lock());
    // Written as a subtraction so the sum cannot overflow. With maximum 10 and count 8, releasing
    // 3 fails because 3 > 2, and the count stays 8.
    if (count > o->maximum - o->count) return fail(298u, false);
    // The count before this release, and before waiters use any of it; left untouched on failure.
    if (previous) *previous = o->count;
    o->count += count;
    signal_waiters(o);
    return true;
}

// Arms or rearms the timer and clears an earlier signal. A positive due time is absolute system
// time, a negative one is relative, and zero is due at once.
bool hs_timer_set(hs_object* o, int64_t due_100ns, int32_t period_ms) {
    if (!o || o->kind != K_TIMER || period_ms < 0) return false;
    steady::time_point now = steady::now();
    int64_t relative = due_100ns;
    if (due_100ns > 0) {
        int64_t left = due_100ns - static_cast<int64_t>(plat_system_time_100ns());
        // An absolute time is turned into a relative one for the steady clock; one already past
        // becomes due now.
        relative = left > 0 ? -left : 0;
    }
    std::lock_guard<std::mutex> lock(g_lock());
    o->signalled = false;
    o->armed = true;
    // From 100 ns units to nanoseconds: -50000 becomes 5,000,000 ns, or 5 ms from now.
    o->due = now + std::chrono::nanoseconds(-relative * 100);
    o->period_ms = period_ms;
    // Threads already waiting recompute their wake-up time.
    for (waiter* w : o->waiters) w->thread->cv.notify_one();
    return true;
}

bool hs_timer_cancel(hs_object* o) {
    if (!o || o->kind != K_TIMER) return false;
    std::lock_guard<std::mutex> lock(g_lock());
    // Only disarms: a timer that has already been marked signalled stays so, and waiters are not
    // woken.
    o->armed = false;
    return true;
}

// --- waits ----------------------------------------------------------------------

uint32_t hs_wait(hs_object* object, uint32_t timeout_ms, bool alertable) {
    if (!object) return HS_WAIT_FAILED;
    return wait_impl(1, &object, false, timeout_ms, alertable);
}

uint32_t hs_wait_multiple(uint32_t count, hs_object* const* objects, bool wait_all, uint32_t timeout_ms,
                          bool alertable) {
    if (count == 0 || count > HS_MAX_WAIT_OBJECTS || !objects) return HS_WAIT_FAILED;
    for (uint32_t i = 0; i < count; i++) {
        if (!objects[i]) return HS_WAIT_FAILED;
        // Duplicates would pass the availability test together and then be taken twice, driving a
        // semaphore of count 1 to -1. A wait-any takes one object, so they do no harm there.
        if (wait_all)
            for (uint32_t j = 0; j < i; j++)
                if (objects[j] == objects[i]) return HS_WAIT_FAILED;
    }
    return wait_impl(count, objects, wait_all, timeout_ms, alertable);
}

uint32_t hs_sleep(uint32_t ms, bool alertable) {
    if (alertable) {
        // With no objects, the wait can end only by an APC or by its timeout, and the timeout is
        // reported as 0.
        uint32_t r = wait_impl(0, nullptr, false, ms, true);
        return r == HS_WAIT_APC ? uint32_t{HS_WAIT_APC} : 0u;
    }
    if (ms == 0) {
        sched_yield();
        return 0;
    }
    if (ms == HS_INFINITE) {
        // pause returns after each handled signal, such as a suspension, hence the loop.
        for (;;) pause();
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the remaining time back into ts, so an interrupted sleep continues instead
    // of starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return 0;
}

void hs_yield() {
    sched_yield();
}

void hs_cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// --- threads --------------------------------------------------------------------

namespace {

// Lives on the stack of hs_thread_create, which stays there until started is set.
struct start_record {
    void (*body)(void*);
    void* argument;
    hs_thread* rec;
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
};

void* thread_start(void* p) {
    start_record* s = static_cast<start_record*>(p);
    // Copied out first, because the record is gone once the creator sees started and returns.
    hs_thread* rec = s->rec;
    void (*body)(void*) = s->body;
    void* argument = s->argument;
    rec->tid.store(plat_thread_id(), std::memory_order_release);
    rec->pthread = pthread_self();
    t_self.rec = rec;  // the thread's own reference
    t_self_raw = rec;
    {
        std::lock_guard<std::mutex> lock(s->m);
        s->started = true;
        // Notifying under the lock keeps the creator from returning and destroying cv during the
        // call.
        s->cv.notify_one();
    }
    plat_fault_thread_init();  // these threads run guest code, which may trap
    body(argument);
    return nullptr;
}

}  // namespace

// Starts a detached thread and returns only after it has filled in its id and pthread handle, so
// the caller can suspend or query it right away. Returns null if allocation or thread creation
// fails.
hs_thread* hs_thread_create(void (*body)(void*), void* argument, uint32_t stack_bytes) {
    install_signals();
    hs_thread* rec = new (std::nothrow) hs_thread;
    if (!rec) return nullptr;
    rec->refs.store(2, std::memory_order_relaxed);  // the caller's and the thread's
    start_record s;
    s.body = body;
    s.argument = argument;
    s.rec = rec;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Small requests are raised to the system minimum; 0 keeps the default size.
    if (stack_bytes) pthread_attr_setstacksize(&attr, std::max<size_t>(stack_bytes, PTHREAD_STACK_MIN));
    pthread_t pt;
    int rc = pthread_create(&pt, &attr, thread_start, &s);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread exists to hold the second reference, so the record is deleted directly.
        delete rec;
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(s.m);
    s.cv.wait(lock, [&] { return s.started; });
    return rec;
}

// Adds a reference for the caller, who must give it back with hs_thread_release.
hs_thread* hs_thread_current() {
    install_signals();
    hs_thread* t = self();
    t->refs.fetch_add(1, std::memory_order_relaxed);
    return t;
}

void hs_thread_release(hs_thread* t) {
    release_thread(t);
}

bool hs_thread_join(hs_thread* t, uint32_t timeout_ms) {
    // A thread joining itself would wait for an end that cannot come.
    if (!t || t == t_self_raw) return false;
    std::unique_lock<std::mutex> lock(g_lock());
    // g_ended is shared by all threads, so every wake-up must check this thread's own flag.
    auto ended = [t] { return t->ended; };
    if (timeout_ms == HS_INFINITE) {
        g_ended().wait(lock, ended);
        return true;
    }
    return g_ended().wait_for(lock, std::chrono::milliseconds(timeout_ms), ended);
}

uint32_t hs_thread_id(const hs_thread* t) {
    return t ? t->tid.load(std::memory_order_acquire) : 0;
}

void hs_thread_exit(uint32_t) {
    // Thread-local destructors run on this path too, so thread_ended still does its cleanup.
    pthread_exit(nullptr);
}

bool hs_thread_queue_apc(hs_thread* t, void (*fn)(void*), void* argument) {
    if (!t || !fn) return false;
    std::lock_guard<std::mutex> lock(g_lock());
    if (t->ended) return false;
    t->apcs.push_back({fn, argument});
    // Wakes a thread blocked in wait_impl; if that wait is not alertable it goes back to sleep and
    // the APC stays queued.
    t->cv.notify_one();
    return true;
}

// Returns the previous count, or -1 on failure. Only the step from 0 to 1 sends a signal and waits
// for the stop; nested calls just raise the count.
int32_t hs_thread_suspend(hs_thread* t) {
    if (!t) return -1;
    install_signals();
    int32_t previous;
    bool is_self = t == t_self_raw;
    {
        std::lock_guard<std::mutex> lock(t->suspend_lock);
        if (t->suspend_ended) return -1;
        previous = t->suspend_count.fetch_add(1, std::memory_order_acq_rel);
        // Another thread is signalled under the lock, so it cannot end in
        // between; this thread stops in the handler, so not under the lock.
        if (previous == 0 && !is_self && pthread_kill(t->pthread, sig_suspend()) != 0) {
            t->suspend_count.fetch_sub(1, std::memory_order_acq_rel);
            return -1;
        }
    }
    if (previous == 0 && is_self) pthread_kill(t->pthread, sig_suspend());
    if (previous == 0) {
        // Returns once the thread has stopped (or ended without stopping).
        for (;;) {
            timespec ts;
            // sem_timedwait expects an absolute CLOCK_REALTIME time, here 10 ms ahead. The carry
            // turns 995,000,000 ns plus 10,000,000 into one more second and 5,000,000 ns.
            clock_gettime(CLOCK_REALTIME, &ts);
            ts.tv_nsec += 10000000L;
            if (ts.tv_nsec >= 1000000000L) {
                ts.tv_sec++;
                ts.tv_nsec -= 1000000000L;
            }
            if (sem_timedwait(&t->ack, &ts) == 0) break;
            std::lock_guard<std::mutex> lock(t->suspend_lock);
            // A thread that blocked the signal in thread_ended never posts ack, so the wait is cut
            // into slices to notice its end.
            if (t->suspend_ended) break;
        }
    }
    return previous;
}

int32_t hs_thread_resume(hs_thread* t) {
    if (!t) return -1;
    std::lock_guard<std::mutex> lock(t->suspend_lock);
    if (t->suspend_ended) return -1;
    int32_t previous = t->suspend_count.load(std::memory_order_acquire);
    // Only the last resume wakes the thread: from count 2, the first call returns 2 and leaves it
    // parked, the second returns 1 and sends the signal.
    if (previous > 0 && t->suspend_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        pthread_kill(t->pthread, sig_resume());
    return previous;
}

bool hs_thread_set_priority(hs_thread* t, int32_t priority) {
    if (!t) return false;
    static const int32_t kLevels[] = {-15, -2, -1, 0, 1, 2, 15};
    // Only the listed levels are accepted; any other value leaves the stored priority unchanged.
    if (std::find(std::begin(kLevels), std::end(kLevels), priority) == std::end(kLevels)) return false;
    // Raising a thread needs privileges most users lack; the level is kept
    // as the thread's own value either way.
    std::lock_guard<std::mutex> lock(g_lock());
    t->priority = priority;
    return true;
}

bool hs_thread_get_priority(hs_thread* t, int32_t* priority) {
    if (!t || !priority) return false;
    std::lock_guard<std::mutex> lock(g_lock());
    *priority = t->priority;
    return true;
}

// CPU time used by the calling thread, not elapsed time; 0 if the clock cannot be read.
uint64_t hs_thread_cpu_ns() {
    timespec ts;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

void hs_timer_resolution_1ms() {}

// The last code that fail stored on this thread. Successful calls do not clear it, so it means
// something only right after a failure that sets it.
uint32_t hs_last_error() {
    return t_error;
}

hs_thread* hs_thread_retain(hs_thread* t) {
    // Relaxed order is enough because the caller must already hold a reference, so the record
    // cannot vanish meanwhile.
    if (t) t->refs.fetch_add(1, std::memory_order_relaxed);
    return t;
}

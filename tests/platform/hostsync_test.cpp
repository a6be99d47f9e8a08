// Windows wait semantics of the host synchronisation library. The same file
// runs against the system's objects on Windows and against our own library
// elsewhere, so every answer here is the one Windows gives.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/hostsync.h"
#include "platform/system.h"

namespace VAVODO_TEST_FILE {

// Owns a hostsync object for the length of a test.
struct Obj {
    hs_object* o;
    // Takes the object over; the caller must not close it as well.
    explicit Obj(hs_object* p) : o(p) {}
    ~Obj() {
        hs_close(o);
    }
    // A copy would close the same object a second time.
    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;
    // Lets an Obj stand wherever the library wants a pointer, arrays for multiple waits included.
    // The pointer is only lent and ends with the Obj.
    operator hs_object*() const {
        return o;
    }
};

// Runs `fn` on a host thread made by the library; join() waits for its end.
class Worker {
public:
    // `fn_` and `done_` are ready before the thread starts, which matters because the body may run
    // before hs_thread_create returns. The thread keeps `this`, so a Worker has to stay at its
    // address.
    template <class F>
    explicit Worker(F fn) : fn_(fn), done_(hs_event_create(true, false)) {
        thread_ = hs_thread_create(&Worker::body, this, 0);
        EXPECT_NE(thread_, nullptr);
    }
    // Waits first, because the running body uses `fn_` and `done_`. A test can therefore end a
    // Worker's scope and then read what its function stored.
    ~Worker() {
        join();
        hs_thread_release(thread_);
    }
    // Waits for the function to finish, not for the host thread to end: the thread may live a
    // moment longer. The flag is a plain bool, so call this from one thread only.
    void join() {
        if (!joined_) {
            EXPECT_EQ(hs_wait(done_, HS_INFINITE, false), HS_WAIT_OBJECT_0);
        }
        joined_ = true;
    }
    hs_thread* thread() const {
        return thread_;
    }

private:
    // Setting the event has to be the last step: it lets join() return and the Worker be
    // destroyed, so `w` must not be used after it. A function that ends its thread early would
    // leave join() waiting for ever.
    static void body(void* p) {
        Worker* w = static_cast<Worker*>(p);
        w->fn_();
        hs_event_set(w->done_);
    }
    std::function<void()> fn_;
    Obj done_;
    hs_thread* thread_ = nullptr;
    bool joined_ = false;
};

TEST(HostSync, ManualResetEventStaysSetUntilReset) {
    // The arguments are manual reset and initial state. A wait of 0 ms only looks at the object
    // and never blocks, which is how these tests read a state.
    Obj e(hs_event_create(true, false));
    ASSERT_NE(e.o, nullptr);
    EXPECT_EQ(hs_wait(e, 0, false), HS_WAIT_TIMEOUT);
    EXPECT_TRUE(hs_event_set(e));
    EXPECT_EQ(hs_wait(e, 0, false), HS_WAIT_OBJECT_0);
    EXPECT_EQ(hs_wait(e, 0, false), HS_WAIT_OBJECT_0);
    EXPECT_TRUE(hs_event_reset(e));
    EXPECT_EQ(hs_wait(e, 0, false), HS_WAIT_TIMEOUT);
}

TEST(HostSync, AutoResetEventLetsOneWaitThrough) {
    Obj e(hs_event_create(false, true));
    EXPECT_EQ(hs_wait(e, 0, false), HS_WAIT_OBJECT_0);
    EXPECT_EQ(hs_wait(e, 0, false), HS_WAIT_TIMEOUT);
    hs_event_set(e);
    hs_event_set(e);  // setting a set event changes nothing
    EXPECT_EQ(hs_wait(e, 0, false), HS_WAIT_OBJECT_0);
    EXPECT_EQ(hs_wait(e, 0, false), HS_WAIT_TIMEOUT);
}

// A pulse releases the threads waiting at that moment; with none there it is lost, for both kinds
// of event.
TEST(HostSync, PulseWithoutWaitersLeavesTheEventUnset) {
    for (bool manual : {true, false}) {
        Obj e(hs_event_create(manual, false));
        EXPECT_TRUE(hs_event_pulse(e));
        EXPECT_EQ(hs_wait(e, 0, false), HS_WAIT_TIMEOUT) << manual;
    }
}

TEST(HostSync, FiniteTimeoutOnAnUnsetEvent) {
    Obj e(hs_event_create(true, false));
    EXPECT_EQ(hs_wait(e, 5, false), HS_WAIT_TIMEOUT);
}

TEST(HostSync, EventSetByAnotherThreadEndsAnInfiniteWait) {
    Obj e(hs_event_create(false, false));
    // Starts with a number that is none of the expected answers, so a worker that never stored its
    // result is noticed.
    std::atomic<uint32_t> result{0xDEAD};
    Worker w([&] { result = hs_wait(e, HS_INFINITE, false); });
    // May come before or after the worker starts to wait. Both orders work, as an auto-reset event
    // stays set until a wait takes it.
    hs_event_set(e);
    w.join();
    EXPECT_EQ(result.load(), HS_WAIT_OBJECT_0);
    EXPECT_EQ(hs_wait(e, 0, false), HS_WAIT_TIMEOUT);  // the waiter took it
}

TEST(HostSync, MutexIsRecursiveForItsOwner) {
    Obj m(hs_mutex_create(false));
    // Two waits make a hold count of two, so two releases are needed before another thread can get
    // in.
    EXPECT_EQ(hs_wait(m, 0, false), HS_WAIT_OBJECT_0);
    EXPECT_EQ(hs_wait(m, 0, false), HS_WAIT_OBJECT_0);
    std::atomic<uint32_t> other{0};
    {
        // The attempt needs a second thread, since the owner's own wait would succeed. The block
        // around it ends the Worker, and so joins it, before `other` is read.
        Worker w([&] { other = hs_wait(m, 0, false); });
    }
    EXPECT_EQ(other.load(), HS_WAIT_TIMEOUT);
    EXPECT_TRUE(hs_mutex_release(m));
    {
        Worker w([&] { other = hs_wait(m, 0, false); });
    }
    EXPECT_EQ(other.load(), HS_WAIT_TIMEOUT) << "still held once";
    EXPECT_TRUE(hs_mutex_release(m));
    EXPECT_FALSE(hs_mutex_release(m)) << "no longer owned";
}

TEST(HostSync, MutexReleaseByANonOwnerFails) {
    // Created as owned, so this thread can release it without a wait.
    Obj m(hs_mutex_create(true));
    std::atomic<int> released{-1};
    {
        Worker w([&] { released = hs_mutex_release(m) ? 1 : 0; });
    }
    EXPECT_EQ(released.load(), 0);
    EXPECT_TRUE(hs_mutex_release(m));
}

TEST(HostSync, MutexLeftByAnEndedThreadIsAbandoned) {
    Obj m(hs_mutex_create(false));
    {
        // Takes the mutex and returns without a release.
        Worker w([&] { EXPECT_EQ(hs_wait(m, 0, false), HS_WAIT_OBJECT_0); });
    }
    // The worker's host thread may still be finishing; an abandoned mutex
    // becomes available only once it has ended.
    EXPECT_EQ(hs_wait(m, HS_INFINITE, false), HS_WAIT_ABANDONED_0);
    EXPECT_EQ(hs_wait(m, 0, false), HS_WAIT_OBJECT_0) << "now ours, recursively";
    EXPECT_TRUE(hs_mutex_release(m));
    EXPECT_TRUE(hs_mutex_release(m));
}

TEST(HostSync, SemaphoreCountsAndKeepsToItsMaximum) {
    // Refused in turn: a start above the maximum, a negative start and a maximum of zero.
    EXPECT_EQ(hs_semaphore_create(3, 2), nullptr);
    EXPECT_EQ(hs_semaphore_create(-1, 2), nullptr);
    EXPECT_EQ(hs_semaphore_create(0, 0), nullptr);
    Obj s(hs_semaphore_create(1, 3));
    ASSERT_NE(s.o, nullptr);
    int32_t previous = -1;
    // The count goes from 1 to 3, the maximum, and the value before the release is reported.
    EXPECT_TRUE(hs_semaphore_release(s, 2, &previous));
    EXPECT_EQ(previous, 1);
    // 3 + 1 would pass the maximum, so the whole release is refused and the count stays at 3, as
    // the three waits below confirm.
    EXPECT_FALSE(hs_semaphore_release(s, 1, &previous)) << "past the maximum";
    EXPECT_FALSE(hs_semaphore_release(s, 0, nullptr));
    for (int i = 0; i < 3; i++) EXPECT_EQ(hs_wait(s, 0, false), HS_WAIT_OBJECT_0) << i;
    EXPECT_EQ(hs_wait(s, 0, false), HS_WAIT_TIMEOUT);
}

TEST(HostSync, SemaphoreReleasesWakeAsManyThreads) {
    Obj s(hs_semaphore_create(0, 10));
    std::atomic<int> passed{0};
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < 4; i++)
        workers.push_back(std::make_unique<Worker>([&] {
            if (hs_wait(s, HS_INFINITE, false) == HS_WAIT_OBJECT_0) passed++;
        }));
    EXPECT_TRUE(hs_semaphore_release(s, 4, nullptr));
    // Destroying the Workers joins them, so all four have counted before `passed` is read. The
    // last check shows that four units woke four threads and none was left over.
    workers.clear();
    EXPECT_EQ(passed.load(), 4);
    EXPECT_EQ(hs_wait(s, 0, false), HS_WAIT_TIMEOUT);
}

TEST(HostSync, WaitAnyAnswersTheLowestSignalledIndex) {
    Obj a(hs_event_create(false, false)), b(hs_event_create(false, true)), c(hs_event_create(false, true));
    hs_object* objects[] = {a, b, c};
    // `a` is unset while `b` and `c` are set: the lower of the two, index 1, is answered and
    // reset.
    EXPECT_EQ(hs_wait_multiple(3, objects, false, 0, false), HS_WAIT_OBJECT_0 + 1);
    EXPECT_EQ(hs_wait(c, 0, false), HS_WAIT_OBJECT_0) << "only the answered object is taken";
    EXPECT_EQ(hs_wait_multiple(3, objects, false, 0, false), HS_WAIT_TIMEOUT);
}

TEST(HostSync, WaitAllTakesEveryObjectOrNone) {
    Obj a(hs_event_create(false, true)), b(hs_event_create(false, false));
    Obj s(hs_semaphore_create(1, 1));
    hs_object* objects[] = {a, b, s};
    // `b` is missing, so the semaphore and `a` have to stay as they were.
    EXPECT_EQ(hs_wait_multiple(3, objects, true, 0, false), HS_WAIT_TIMEOUT);
    EXPECT_EQ(hs_wait(a, 0, false), HS_WAIT_OBJECT_0) << "a failed wait-all takes nothing";
    // Set again because the check just above took it. The semaphore still has its one unit and
    // needs nothing.
    hs_event_set(a);
    hs_event_set(b);
    EXPECT_EQ(hs_wait_multiple(3, objects, true, 0, false), HS_WAIT_OBJECT_0);
    EXPECT_EQ(hs_wait(a, 0, false), HS_WAIT_TIMEOUT);
    EXPECT_EQ(hs_wait(b, 0, false), HS_WAIT_TIMEOUT);
    EXPECT_EQ(hs_wait(s, 0, false), HS_WAIT_TIMEOUT);
}

TEST(HostSync, WaitAllCompletesWhenTheLastObjectComesUp) {
    Obj a(hs_event_create(true, true)), b(hs_event_create(false, false));
    hs_object* objects[] = {a, b};
    std::atomic<uint32_t> result{0xDEAD};
    Worker w([&] { result = hs_wait_multiple(2, objects, true, HS_INFINITE, false); });
    // `a` is set from the start and stays so, which leaves `b` as the only thing the worker waits
    // for.
    hs_event_set(b);
    w.join();
    EXPECT_EQ(result.load(), HS_WAIT_OBJECT_0);
}

TEST(HostSync, MultipleWaitRejectsBadCounts) {
    Obj a(hs_event_create(true, true));
    hs_object* twice[] = {a, a};
    // The same object twice is refused for a wait-all but allowed for a wait-any.
    EXPECT_EQ(hs_wait_multiple(2, twice, true, 0, false), HS_WAIT_FAILED);
    EXPECT_EQ(hs_wait_multiple(2, twice, false, 0, false), HS_WAIT_OBJECT_0);
    // One more than the limit of 64 objects. Repeating a single event is enough, since these are
    // wait-any calls.
    std::vector<hs_object*> many(65, a.o);
    EXPECT_EQ(hs_wait_multiple(0, many.data(), false, 0, false), HS_WAIT_FAILED);
    EXPECT_EQ(hs_wait_multiple(65, many.data(), false, 0, false), HS_WAIT_FAILED);
    EXPECT_EQ(hs_wait_multiple(64, many.data(), false, 0, false), HS_WAIT_OBJECT_0);
}

TEST(HostSync, RelativeTimerFiresAndAutoResetTimerResets) {
    Obj t(hs_timer_create(false, false));
    ASSERT_NE(t.o, nullptr);
    EXPECT_EQ(hs_wait(t, 0, false), HS_WAIT_TIMEOUT) << "not set yet";
    // A negative due time is relative, in steps of 100 ns: 10,000 of them are 1 ms. The last
    // argument is the period, where 0 means fire once.
    EXPECT_TRUE(hs_timer_set(t, -10000, 0));  // 1 ms
    EXPECT_EQ(hs_wait(t, HS_INFINITE, false), HS_WAIT_OBJECT_0);
    EXPECT_EQ(hs_wait(t, 0, false), HS_WAIT_TIMEOUT);
}

TEST(HostSync, ManualTimerStaysSignalledUntilSetAgain) {
    Obj t(hs_timer_create(true, false));
    hs_timer_set(t, -10000, 0);
    EXPECT_EQ(hs_wait(t, HS_INFINITE, false), HS_WAIT_OBJECT_0);
    EXPECT_EQ(hs_wait(t, 0, false), HS_WAIT_OBJECT_0);
    hs_timer_set(t, -600000000LL, 0);  // a minute away: setting clears it
    EXPECT_EQ(hs_wait(t, 0, false), HS_WAIT_TIMEOUT);
    EXPECT_TRUE(hs_timer_cancel(t));
}

TEST(HostSync, CancelledTimerNeverFires) {
    Obj t(hs_timer_create(true, false));
    // Due 100 ms on, so that the cancel comes first on a loaded machine too
    // (due 2 ms on, a thread held off for longer saw it fire before).
    hs_timer_set(t, -1000000, 0);
    hs_timer_cancel(t);
    // Waits past the 100 ms at which it would have fired. As the timer is manual-reset, a firing
    // at any point before would still be visible.
    EXPECT_EQ(hs_wait(t, 150, false), HS_WAIT_TIMEOUT);
}

TEST(HostSync, AbsoluteTimerInThePastFiresAtOnce) {
    Obj t(hs_timer_create(true, false));
    // A time that is not negative is absolute, on the clock of plat_system_time_100ns. 10,000,000
    // steps back is one second ago.
    hs_timer_set(t, static_cast<int64_t>(plat_system_time_100ns()) - 10000000, 0);
    EXPECT_EQ(hs_wait(t, HS_INFINITE, false), HS_WAIT_OBJECT_0);
}

TEST(HostSync, PeriodicTimerKeepsFiring) {
    Obj t(hs_timer_create(false, false));
    // First due after 1 ms, then every 1 ms. Each wait resets the timer, so three successful waits
    // need three separate firings.
    hs_timer_set(t, -10000, 1);
    for (int i = 0; i < 3; i++) EXPECT_EQ(hs_wait(t, HS_INFINITE, false), HS_WAIT_OBJECT_0) << i;
    hs_timer_cancel(t);
}

TEST(HostSync, TimerInAWaitAnyWithAnEvent) {
    Obj e(hs_event_create(true, false)), t(hs_timer_create(true, false));
    hs_object* objects[] = {e, t};
    hs_timer_set(t, -10000, 0);
    // The event is never set, so only the timer at index 1 can end the wait.
    EXPECT_EQ(hs_wait_multiple(2, objects, false, HS_INFINITE, false), HS_WAIT_OBJECT_0 + 1);
}

// Shared by the APC tests, each of which sets it to 0 first.
std::atomic<int> g_apc_runs;
// Reads through the pointer when the APC runs, not when it is queued, so the number must live
// until then.
void count_apc(void* p) {
    g_apc_runs += *static_cast<int*>(p);
}

TEST(HostSync, QueuedApcEndsTheNextAlertableWaitOnly) {
    g_apc_runs = 0;
    Obj e(hs_event_create(true, false));
    // A reference of the caller's own, given back with hs_thread_release at the end of the test.
    hs_thread* me = hs_thread_current();
    int one = 1;
    ASSERT_TRUE(hs_thread_queue_apc(me, count_apc, &one));
    EXPECT_EQ(hs_wait(e, 0, false), HS_WAIT_TIMEOUT) << "a plain wait runs no APC";
    EXPECT_EQ(g_apc_runs.load(), 0);
    // Nothing ever sets this event: the infinite wait returns only because the APC is still queued
    // from before the plain wait.
    EXPECT_EQ(hs_wait(e, HS_INFINITE, true), HS_WAIT_APC);
    EXPECT_EQ(g_apc_runs.load(), 1);
    EXPECT_EQ(hs_sleep(0, true), 0u) << "the queue is empty again";
    ASSERT_TRUE(hs_thread_queue_apc(me, count_apc, &one));
    EXPECT_EQ(hs_sleep(HS_INFINITE, true), HS_WAIT_APC);
    EXPECT_EQ(g_apc_runs.load(), 2);
    hs_thread_release(me);
}

TEST(HostSync, ApcFromAnotherThreadEndsAnAlertableWait) {
    g_apc_runs = 0;
    Obj e(hs_event_create(true, false)), ready(hs_event_create(true, false));
    std::atomic<uint32_t> result{0xDEAD};
    Worker w([&] {
        // Tells that the worker is running, though not yet waiting. An APC that arrives in between
        // stays queued and ends the alertable wait as soon as it begins.
        hs_event_set(ready);
        result = hs_wait(e, HS_INFINITE, true);
    });
    hs_wait(ready, HS_INFINITE, false);
    int one = 1;
    EXPECT_TRUE(hs_thread_queue_apc(w.thread(), count_apc, &one));
    w.join();
    EXPECT_EQ(result.load(), HS_WAIT_APC);
    EXPECT_EQ(g_apc_runs.load(), 1);
}

TEST(HostSync, ThreadIdMatchesTheThreadsOwn) {
    std::atomic<uint32_t> seen{0};
    Worker w([&] { seen = plat_thread_id(); });
    w.join();
    EXPECT_NE(seen.load(), 0u);
    // The handle still answers after the function has returned, because the Worker keeps it until
    // its destructor.
    EXPECT_EQ(hs_thread_id(w.thread()), seen.load());
    hs_thread* me = hs_thread_current();
    EXPECT_EQ(hs_thread_id(me), plat_thread_id());
    hs_thread_release(me);
}

TEST(HostSync, SuspendCountsNestAndStopTheThread) {
    // Declared before the Worker and so destroyed after it: the loop reads both until the join.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> spins{0};
    Worker w([&] {
        while (!stop.load()) spins++;
    });
    while (spins.load() == 0) hs_yield();
    // Suspend and resume both answer the count before the call: 0, 1, then 2, 1, 0. The thread
    // runs again only when the count is back at zero.
    EXPECT_EQ(hs_thread_suspend(w.thread()), 0);
    EXPECT_EQ(hs_thread_suspend(w.thread()), 1);
    EXPECT_EQ(hs_thread_resume(w.thread()), 2);
    hs_sleep(20, false);  // let a suspension that the host applies late take hold
    uint64_t before = spins.load();
    hs_sleep(20, false);
    EXPECT_EQ(spins.load(), before) << "still suspended once";
    EXPECT_EQ(hs_thread_resume(w.thread()), 1);
    EXPECT_EQ(hs_thread_resume(w.thread()), 0) << "a running thread stays running";
    while (spins.load() == before) hs_yield();
    // Has to follow the last resume, as a suspended worker would never see it and the Worker's
    // destructor would wait for ever.
    stop = true;
}

TEST(HostSync, PriorityLevelsReadBack) {
    hs_thread* me = hs_thread_current();
    // Ends with 0, so the test thread goes back to normal priority for the tests that follow.
    for (int32_t p : {-15, -2, -1, 1, 2, 0}) {
        EXPECT_TRUE(hs_thread_set_priority(me, p)) << p;
        int32_t back = 99;
        EXPECT_TRUE(hs_thread_get_priority(me, &back));
        EXPECT_EQ(back, p);
    }
    hs_thread_release(me);
}

TEST(HostSync, ThreadExitEndsOnlyTheCallingThread) {
    std::atomic<int> after{0};
    Obj m(hs_mutex_create(false)), taken(hs_event_create(true, false));
    struct Ctx {
        hs_object* m;
        hs_object* taken;
        std::atomic<int>* after;
    } ctx{m, taken, &after};
    // A bare thread, not a Worker: hs_thread_exit leaves before Worker::body could set its event,
    // and the join would hang.
    hs_thread* t = hs_thread_create(
        [](void* p) {
            Ctx* c = static_cast<Ctx*>(p);
            hs_wait(c->m, HS_INFINITE, false);
            hs_event_set(c->taken);
            hs_thread_exit(7);
            (*c->after)++;  // never reached
        },
        &ctx, 0);
    ASSERT_NE(t, nullptr);
    // Makes sure the thread owns the mutex first; otherwise the wait below could get it
    // unabandoned.
    hs_wait(taken, HS_INFINITE, false);
    // The mutex comes free, abandoned, once the thread has ended.
    EXPECT_EQ(hs_wait(m, HS_INFINITE, false), HS_WAIT_ABANDONED_0);
    // Read after the abandoned answer, when the thread has ended and could no longer add to it.
    EXPECT_EQ(after.load(), 0);
    EXPECT_TRUE(hs_mutex_release(m));
    hs_thread_release(t);
}

TEST(HostSync, JoinWaitsForTheEndAndNoLonger) {
    Obj release(hs_event_create(true, false));
    hs_thread* t = hs_thread_create([](void* p) { hs_wait(static_cast<hs_object*>(p), HS_INFINITE, false); },
                                    release.o, 0);
    ASSERT_NE(t, nullptr);
    // Still blocked: the bounded join gives up.
    EXPECT_FALSE(hs_thread_join(t, 1));
    hs_event_set(release);
    // Waiting without a limit also keeps `release` alive for as long as the thread may use it.
    EXPECT_TRUE(hs_thread_join(t, HS_INFINITE));
    // An ended thread joins at once, as often as asked.
    EXPECT_TRUE(hs_thread_join(t, 0));
    hs_thread_release(t);
}

TEST(HostSync, ThreadCannotJoinItself) {
    hs_thread* me = hs_thread_current();
    // The thread asking is still running, so its end cannot have come. The zero timeout keeps the
    // call from blocking on itself.
    EXPECT_FALSE(hs_thread_join(me, 0));
    hs_thread_release(me);
}

}  // namespace

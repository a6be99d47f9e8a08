// The film's worker threads on real guest threads of the system library and
// kernel: workers made by the film player's own creation routine, their
// ticks faked and counted. Most tests join a worker's host thread, with a
// generous bound, before they destroy the worker, so that the routine's path
// does not depend on when the thread ends; no timed assertions. The film
// player writes a worker's state outside its lock (the
// start after the resume, the pause before its wait); the tests take and
// give back the lock around those writes, as the periods keep them apart
// in the game.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "guest/film/film_layout.h"
#include "guest/xapi/xapi_fixture.h"
#include "kernel/handles.h"
#include "kernel/host_objects.h"
#include "platform/hostsync.h"
#include "runtime/vavodo.h"
#include "support/give_way.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

constexpr uint32_t kFirstThread = 0x00011A00, kBadHandle = 0x00DEAD00;
// The film player's allocation and release callbacks, at code addresses of their own.
constexpr uint32_t kHookAllocate = 0x00011C00, kHookRelease = 0x00011C10;

std::atomic<uint32_t> g_ticks;

template <class F>
bool eventually(F done) {
    for (int i = 0; i < 4000000; i++) {
        if (done()) return true;
        hs_yield();
    }
    return done();
}

class FilmWorkers : public XapiTest {
protected:
    // Made after the fixture's set-up, which starts the test overrides afresh.
    struct Fakes {
        FakeFn first{kFirstThread, 4}, tick{0x00143150, 0}, allocate{0x001017D0, 0}, release{0x00101725, 0},
            hook_allocate{kHookAllocate, 4}, hook_release{kHookRelease, 4};
    };
    std::unique_ptr<Fakes> fakes;
    std::atomic<uint32_t> released_blocks{0};

    void SetUp() override {
        XapiTest::SetUp();
        fakes = std::make_unique<Fakes>();
        g_ticks = 0;
        fakes->tick.args(1).body([](const FakeCall&) { g_ticks++; });
        fakes->allocate.args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0), 64); });
        fakes->release.args(1).body([this](const FakeCall&) { released_blocks++; });
        fakes->hook_allocate.body([this](const FakeCall& c) { g_eax = heap(c.arg(0), 64) + 8; });
        fakes->hook_release.body([this](const FakeCall&) { released_blocks++; });
        wr32(kFilmAllocHook, 0);
        GuestCall(0x000F9F56).args({0, 0, kFirstThread, 0, 0, 0}).pops(24).result(Result::Eax).run();  // inline
    }
    void TearDown() override {
        all_ended();
        for (hs_thread* t : threads_) hs_thread_release(t);
        fakes.reset();
        XapiTest::TearDown();
    }

    std::vector<hs_thread*> threads_;
    uint32_t make(uint32_t ticks_per_second) {
        const uint32_t w = GuestCall(0x001432C0).args({ticks_per_second}).pops(4).result(Result::Eax).run().eax;
        if (w == 0) return 0;
        host_object* o = host_object_reference(handle_to_host(rd32(w + worker::kThread)), HOST_OBJ_THREAD);
        EXPECT_NE(o, nullptr);
        if (o) {
            threads_.push_back(hs_thread_retain(static_cast<hs_thread*>(host_object_data(o))));
            host_object_release(o);
        }
        return w;
    }
    // The worker's lock taken and given back by this thread.
    static void sync(uint32_t w) {
        GuestCall(0x000F8F05).args({rd32(w + worker::kLock), 0xFFFFFFFFu}).pops(8).result(Result::Eax).run();
        release_mutex(rd32(w + worker::kLock));
    }
    static void start(uint32_t w) {
        GuestCall(0x00143780).eax(w).pops(0).result(Result::None).run();
        sync(w);
    }
    static void stop_and_destroy(uint32_t w) { GuestCall(0x001437A0).eax(w).pops(0).result(Result::None).run(); }
    static void signal_stop(uint32_t w) {
        sync(w);
        const uint32_t saved = g_esi;
        g_esi = w;
        GuestCall(0x00143460).pops(0).result(Result::None).run();
        g_esi = saved;
    }
    static void destroy(uint32_t w) { GuestCall(0x001434A0).eax(w).pops(0).result(Result::None).run(); }
    static void two(uint32_t routine, uint32_t a, uint32_t b) {
        const uint32_t esi = g_esi, edi = g_edi;
        g_esi = a;
        g_edi = b;
        GuestCall(routine).pops(0).result(Result::None).run();
        g_esi = esi;
        g_edi = edi;
    }
    static uint32_t detach(uint32_t w, uint32_t job, uint32_t flags) {
        const uint32_t edi = g_edi;
        g_edi = job;
        const uint32_t r = GuestCall(0x001433F0).eax(w).args({flags}).pops(0).result(Result::Eax).run().eax;
        g_edi = edi;
        return r;
    }
    static uint32_t release_mutex(uint32_t handle) {
        return GuestCall(0x000F8DCF).args({handle}).pops(4).result(Result::Eax).run().eax;
    }
    static uint32_t new_mutex() { return GuestCall(0x000F8D77).args({0, 0, 0}).pops(12).result(Result::Eax).run().eax; }
    // A job with a handle of its own, at the head of the worker's list.
    uint32_t add_job(uint32_t w) {
        const uint32_t job = heap(kClientBytes);
        vavodo_fill(job, 0, kClientBytes);
        wr32(job + job::kMutex, new_mutex());
        wr32(job + job::kNext, atomic_load32(w + worker::kClients));
        atomic_store32(w + worker::kClients, job);
        wr32(w + worker::kClientCount, rd32(w + worker::kClientCount) + 1);
        return job;
    }
    static uint32_t state(uint32_t w) { return atomic_load32(w + worker::kState); }
    // The host threads of the first n workers made (all by default) ended.
    bool ended(size_t n) {
        bool all = true;
        for (size_t k = 0; k < n && k < threads_.size(); k++) all = hs_thread_join(threads_[k], 30000) && all;
        return all;
    }
    bool all_ended() { return ended(threads_.size()); }
};

// Stopped before it was ever resumed: the thread is resumed, finds its stop
// event set at its first wait and ends without a tick.
TEST_F(FilmWorkers, StopBeforeResume) {
    const uint32_t w = make(20);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(rd32(w + worker::kPeriodMs), 50u);
    add_job(w);
    signal_stop(w);
    EXPECT_EQ(state(w), 3u);
    ASSERT_TRUE(all_ended()) << "resumed, it found the stop and ended";
    stop_and_destroy(w);
    EXPECT_EQ(g_ticks.load(), 0u);
    EXPECT_EQ(released_blocks.load(), 1u);
}

// A running worker ticks; paused, the caller holds its lock and no tick runs;
// stopped while paused, its lock is given back and the thread ends.
TEST_F(FilmWorkers, PauseAndStopWhilePaused) {
    const uint32_t w = make(200);
    add_job(w);
    start(w);
    ASSERT_TRUE(eventually([] { return g_ticks.load() >= 2; }));
    sync(w);
    two(0x001436D0, w, 0);
    EXPECT_EQ(state(w), 2u);
    const uint32_t held = g_ticks.load();
    give_way();
    EXPECT_EQ(g_ticks.load(), held) << "no tick while the lock is held";
    signal_stop(w);  // gives the held lock back
    ASSERT_TRUE(all_ended());
    EXPECT_EQ(g_ticks.load(), held) << "it saw the stop, not a tick";
    stop_and_destroy(w);
    EXPECT_EQ(released_blocks.load(), 1u);
}

// An empty job list: the lock is taken and given back at each period, no tick.
TEST_F(FilmWorkers, EmptyJobListTicksNothing) {
    const uint32_t w = make(1000);
    start(w);
    give_way();
    sync(w);
    two(0x001436D0, w, 0);  // the worker gives its lock back between periods
    EXPECT_EQ(state(w), 2u);
    EXPECT_EQ(g_ticks.load(), 0u);
    signal_stop(w);
    ASSERT_TRUE(all_ended());
    destroy(w);
}

// Detach with bit 0 while jobs are left keeps the worker running (state 1);
// the last job's detach destroys it.
TEST_F(FilmWorkers, DetachJobs) {
    const uint32_t w = make(200);
    const uint32_t first = add_job(w);
    const uint32_t second = add_job(w);
    start(w);
    ASSERT_TRUE(eventually([] { return g_ticks.load() >= 1; }));
    sync(w);
    atomic_store32(w + worker::kClients, first);  // the caller unlinked the second
    EXPECT_EQ(detach(w, second, 1), 0u);
    sync(w);
    EXPECT_EQ(state(w), 1u);
    EXPECT_EQ(rd32(second + job::kMutex), 0u);
    EXPECT_EQ(rd32(w + worker::kClientCount), 1u);
    const uint32_t ticks = g_ticks.load();
    ASSERT_TRUE(eventually([ticks] { return g_ticks.load() > ticks; })) << "still ticking";
    atomic_store32(w + worker::kClients, 0);
    signal_stop(w);
    ASSERT_TRUE(all_ended());
    EXPECT_EQ(detach(w, first, 1), 1u);
    EXPECT_EQ(rd32(first + job::kMutex), 0u);
    EXPECT_EQ(released_blocks.load(), 1u);
}

// Stop two when one thread has already ended: the wait-any answers for it at
// once and the second wait is for the other.
TEST_F(FilmWorkers, StopTwoWithOneThreadEnded) {
    const uint32_t a = make(20), b = make(5);
    add_job(a);
    add_job(b);
    start(a);
    start(b);
    signal_stop(a);
    ASSERT_TRUE(ended(1)) << "A ended";
    signal_stop(b);
    ASSERT_TRUE(all_ended());
    two(0x00143880, a, b);
    EXPECT_EQ(state(a), 3u);
    EXPECT_EQ(state(b), 3u);
    EXPECT_EQ(released_blocks.load(), 2u);
    // One given: stopped and destroyed alone; neither: nothing.
    const uint32_t c = make(20);
    signal_stop(c);
    ASSERT_TRUE(all_ended());
    two(0x00143880, 0, c);
    EXPECT_EQ(released_blocks.load(), 3u);
    two(0x00143880, 0, 0);
    EXPECT_EQ(released_blocks.load(), 3u);
}

// Stop two running workers: the wait for either thread and then for the
// other, on the threads' own handles, returns once both threads have ended.
TEST_F(FilmWorkers, StopTwoWaitsForBothThreads) {
    const uint32_t a = make(20), b = make(5);
    add_job(a);
    add_job(b);
    start(a);
    start(b);
    sync(a);
    sync(b);
    // The system library's wait for several objects on the two running threads.
    const uint32_t pair = heap(8);
    wr32(pair, rd32(a + worker::kThread));
    wr32(pair + 4, rd32(b + worker::kThread));
    EXPECT_EQ(GuestCall(0x000F8F17).args({2, pair, 0, 0}).pops(16).result(Result::Eax).run().eax, 0x102u)
        << "neither has ended";
    testing::internal::CaptureStderr();
    two(0x00143880, a, b);
    const std::string log = testing::internal::GetCapturedStderr();
    for (hs_thread* t : threads_) EXPECT_TRUE(hs_thread_join(t, 0)) << "ended before the destroy";
    EXPECT_EQ(log.find("[FILM] worker: wait for handle"), std::string::npos) << log;
    EXPECT_EQ(released_blocks.load(), 2u);
}

// Pause both: the caller holds both locks, neither worker ticks.
TEST_F(FilmWorkers, PauseBoth) {
    const uint32_t a = make(200), b = make(200);
    add_job(a);
    add_job(b);
    start(a);
    start(b);
    ASSERT_TRUE(eventually([] { return g_ticks.load() >= 2; }));
    sync(a);
    sync(b);
    two(0x001436D0, a, b);
    EXPECT_EQ(state(a), 2u);
    EXPECT_EQ(state(b), 2u);
    const uint32_t held = g_ticks.load();
    give_way();
    EXPECT_EQ(g_ticks.load(), held);
    EXPECT_NE(release_mutex(rd32(a + worker::kLock)), 0u) << "held by this thread";
    EXPECT_NE(release_mutex(rd32(b + worker::kLock)), 0u);
    EXPECT_EQ(g_ticks.load(), held) << "state 2: the workers take their locks but do not tick";
    signal_stop(a);
    signal_stop(b);
    ASSERT_TRUE(all_ended());
    two(0x00143880, a, b);
    EXPECT_EQ(released_blocks.load(), 2u);
}

// A block from the allocation hook goes back through the release word kept
// before it; one from the C runtime heap through its release.
TEST_F(FilmWorkers, BlocksGoBackTheWayTheyCame) {
    wr32(kFilmAllocHook, kHookAllocate);
    wr32(kFilmFreeHook, kHookRelease);
    const uint32_t hooked = make(20);
    ASSERT_NE(hooked, 0u);
    EXPECT_EQ(rd8(hooked - 2), 3u);
    const uint32_t raw = hooked - rd8(hooked - 1);
    signal_stop(hooked);
    ASSERT_TRUE(all_ended());
    stop_and_destroy(hooked);
    ASSERT_EQ(fakes->hook_release.count(), 1u);
    EXPECT_EQ(fakes->hook_release.calls[0].arg(0), raw);
    EXPECT_EQ(fakes->release.count(), 0u);
    wr32(kFilmAllocHook, 0);
    const uint32_t plain = make(20);
    EXPECT_EQ(rd8(plain - 2), 0u);
    const uint32_t plain_raw = plain - rd8(plain - 1);
    signal_stop(plain);
    ASSERT_TRUE(all_ended());
    stop_and_destroy(plain);
    ASSERT_EQ(fakes->release.count(), 1u);
    EXPECT_EQ(fakes->release.calls[0].arg(0), plain_raw);
}

// A stop event whose wait fails ends the thread rather than ticking without
// pause.
TEST_F(FilmWorkers, FailedStopEventWaitEndsTheThread) {
    const uint32_t w = make(20);
    add_job(w);
    const uint32_t event = rd32(w + worker::kWakeEvent);
    wr32(w + worker::kWakeEvent, kBadHandle);
    start(w);
    ASSERT_TRUE(all_ended()) << "the thread ended";
    EXPECT_EQ(g_ticks.load(), 0u);
    wr32(w + worker::kWakeEvent, event);
    destroy(w);
}

// A wait-any that fails: each handle waited for in turn, a failing one
// reported, nothing destroyed while a thread runs.
TEST_F(FilmWorkers, FailedWaitAnyWaitsForEach) {
    const uint32_t a = make(200), b = make(200);
    add_job(a);
    add_job(b);
    start(a);
    start(b);
    const uint32_t a_thread = rd32(a + worker::kThread), a_lock = rd32(a + worker::kLock);
    // Pause with A's lock unusable: B's is still taken.
    sync(a);
    sync(b);
    atomic_store32(a + worker::kLock, kBadHandle);  // the worker reads it each period
    testing::internal::CaptureStderr();
    two(0x001436D0, a, b);
    EXPECT_EQ(state(a), 2u);
    EXPECT_EQ(state(b), 2u);
    EXPECT_NE(release_mutex(rd32(b + worker::kLock)), 0u) << "B's lock was held";
    atomic_store32(a + worker::kLock, a_lock);
    sync(a);
    atomic_store32(b + worker::kState, 1);
    atomic_store32(a + worker::kState, 1);
    sync(a);
    sync(b);
    // Stop two after a wait-any that fails: each thread waited for in turn,
    // the failing handle reported.
    signal_stop(a);
    signal_stop(b);
    ASSERT_TRUE(all_ended());
    wr32(a + worker::kThread, kBadHandle);
    two(0x00143880, a, b);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[FILM] worker: wait for handle 00DEAD00 failed"), std::string::npos);
    EXPECT_EQ(released_blocks.load(), 2u);
    GuestCall(0x000F9C1D).args({a_thread}).pops(4).result(Result::Eax).run();
}

}  // namespace

// The one guest processor: handed on at blocking waits to the highest
// priority waiting (first come among equals), at points to a higher one, at
// a yield to an equal one too; the bound lets a thread of equal or higher
// priority in beside a holder that keeps the processor in guest code; the
// idle priority runs only while every other guest thread waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/guest_priority.h"
#include "platform/system.h"

namespace VAVODO_TEST_FILE {

using namespace std::chrono_literals;

// Long enough that no test run ever meets it.
constexpr uint32_t kNeverMs = 600000;

class GuestPriority : public testing::Test {
protected:
    void SetUp() override { gp_reset_for_tests(); }
    void TearDown() override { gp_reset_for_tests(); }
};

// Waits up to a few seconds for `done` (a latch another thread sets).
bool comes(const std::atomic<bool>& done) {
    for (int i = 0; i < 5000 && !done.load(); i++) std::this_thread::sleep_for(1ms);
    return done.load();
}

// Waits up to a few seconds until `n` threads wait for the processor.
bool waiting(uint32_t n) {
    for (int i = 0; i < 5000 && gp_waiting_for_tests() != n; i++) std::this_thread::sleep_for(1ms);
    return gp_waiting_for_tests() == n;
}

// The order in which guest threads got the processor.
struct order_log {
    std::mutex lock;
    std::vector<int> ids;
    void add(int id) {
        std::lock_guard<std::mutex> hold(lock);
        ids.push_back(id);
    }
    std::vector<int> taken() {
        std::lock_guard<std::mutex> hold(lock);
        return ids;
    }
};

// A second guest thread at `priority`: once `let_go`, it comes out of a
// kernel wait, says so in `passed` (and in the log), holds the processor
// until `release`, and ends.
class GuestThread {
public:
    explicit GuestThread(int32_t priority = 0, int id = 0, order_log* log = nullptr)
        : thread_([this, priority, id, log] {
              gp_thread_begin();
              gp_set_priority(plat_thread_id(), priority);
              tid_ = plat_thread_id();
              while (!let_go.load()) std::this_thread::sleep_for(1ms);
              { gp_blocking wait; }  // a kernel wait that returned
              if (log) log->add(id);
              passed = true;
              while (!release.load()) std::this_thread::sleep_for(1ms);
              gp_thread_end();
          }) {
        while (tid_.load() == 0) std::this_thread::sleep_for(1ms);
    }
    // A test that stopped early must not leave the thread held.
    ~GuestThread() {
        let_go = true;
        release = true;
        gp_set_priority(tid(), 15);
        gp_set_bound_for_tests(0);
        thread_.join();
    }
    uint32_t tid() const { return tid_.load(); }
    std::atomic<bool> let_go{false}, passed{false}, release{true};

private:
    std::atomic<uint32_t> tid_{0};
    std::thread thread_;
};

TEST_F(GuestPriority, AnIdleThreadWaitsWhileAnotherGuestThreadRuns) {
    gp_thread_begin();  // this thread: a running guest thread
    {
        GuestThread idle;
        ASSERT_TRUE(gp_set_priority(idle.tid(), -16));
        EXPECT_EQ(gp_running_for_tests(), 1u);  // only this thread counts
        idle.let_go = true;
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(idle.passed.load()) << "the idle thread ran while this one did";
        gp_blocking wait;  // this thread blocks: the idle one may run
        EXPECT_TRUE(comes(idle.passed));
    }
    gp_thread_end();
}

TEST_F(GuestPriority, ZeroLengthWaitsAndOtherPrioritiesLetNothingThrough) {
    gp_thread_begin();
    {
        GuestThread idle;
        // -14 and above are not the idle priority; -15 and -16 are.
        ASSERT_TRUE(gp_set_priority(idle.tid(), -14));
        EXPECT_EQ(gp_running_for_tests(), 2u);
        ASSERT_TRUE(gp_set_priority(idle.tid(), -15));
        EXPECT_EQ(gp_running_for_tests(), 1u);
        idle.let_go = true;
        {
            gp_blocking poll(false);  // a poll or a zero-length sleep
            std::this_thread::sleep_for(50ms);
            EXPECT_FALSE(idle.passed.load());
        }
        // Back to this thread's priority: the bound lets it in beside this one.
        ASSERT_TRUE(gp_set_priority(idle.tid(), 0));
        EXPECT_TRUE(comes(idle.passed));
    }
    gp_thread_end();
}

// This thread holds the processor above every other; they come out of
// their waits one by one and get it, when it blocks, by priority and then
// by arrival; each hands it on as it ends.
TEST_F(GuestPriority, ALetGoProcessorGoesToTheHighestWaitingFirstComeAmongEquals) {
    gp_set_bound_for_tests(kNeverMs);
    gp_thread_begin();
    gp_set_priority(plat_thread_id(), 15);
    order_log log;
    {
        struct waiter {
            int32_t priority;
            int id;
        };
        const waiter table[] = {{0, 1}, {2, 2}, {-16, 3}, {1, 4}, {2, 5}, {-1, 6}, {0, 7}};
        std::vector<std::unique_ptr<GuestThread>> threads;
        uint32_t n = 0;
        for (const waiter& w : table) {
            threads.push_back(std::make_unique<GuestThread>(w.priority, w.id, &log));
            threads.back()->let_go = true;
            ASSERT_TRUE(waiting(++n)) << "thread " << w.id;
        }
        EXPECT_TRUE(log.taken().empty()) << "a thread ran while this one held the processor";
        gp_blocking wait;
        for (auto& t : threads) EXPECT_TRUE(comes(t->passed));
        EXPECT_EQ(log.taken(), (std::vector<int>{2, 5, 4, 1, 7, 6, 3}));
        EXPECT_EQ(gp_forced_for_tests(), 0u);
        threads.clear();
    }
    gp_thread_end();
}

// A waiting thread of the priority given, against this thread at 0: a
// point lets only a higher one in, a yield an equal one too; none of them
// is the bound's doing.
TEST_F(GuestPriority, PointsLetInHigherPrioritiesAndYieldsEqualOnesToo) {
    struct row {
        int32_t priority;
        bool at_a_point, at_a_yield;
    };
    const row table[] = {{-1, false, false}, {0, false, true}, {1, true, true}};
    gp_set_bound_for_tests(kNeverMs);
    gp_thread_begin();
    for (const row& r : table) {
        SCOPED_TRACE(r.priority);
        GuestThread other(r.priority);
        other.let_go = true;
        ASSERT_TRUE(waiting(1));
        // The other ends at once when it gets the processor, and gives it
        // back: the point returns only after it ran.
        gp_preempt_point();
        EXPECT_EQ(other.passed.load(), r.at_a_point);
        gp_yield();
        EXPECT_EQ(other.passed.load(), r.at_a_yield);
        {
            gp_blocking wait;
            EXPECT_TRUE(comes(other.passed));
        }
    }
    EXPECT_EQ(gp_forced_for_tests(), 0u);
    gp_thread_end();
}

// This thread keeps the processor in guest code (it reaches no point): a
// thread of equal or higher priority runs beside it after the bound, one of
// lower priority never.
TEST_F(GuestPriority, TheBoundLetsEqualAndHigherPrioritiesInBesideAHolderThatKeepsIt) {
    struct row {
        int32_t priority;
        bool let_in;
    };
    const row table[] = {{-1, false}, {0, true}, {1, true}, {-16, false}};
    gp_thread_begin();
    uint32_t forced = 0;
    for (const row& r : table) {
        SCOPED_TRACE(r.priority);
        GuestThread other(r.priority);
        other.release = false;
        other.let_go = true;
        if (r.let_in) {
            EXPECT_TRUE(comes(other.passed));
            EXPECT_EQ(gp_forced_for_tests(), ++forced);
            // This thread lost the processor: its next point waits for it
            // until the other gives it back (the bound kept out of that).
            gp_set_bound_for_tests(kNeverMs);
            std::atomic<bool> back{false};
            std::thread releaser([&] {
                while (!back.load() && !gp_waiting_for_tests()) std::this_thread::sleep_for(1ms);
                other.release = true;
            });
            gp_preempt_point();
            back = true;
            releaser.join();
            gp_set_bound_for_tests(0);
        } else {
            ASSERT_TRUE(waiting(1));
            std::this_thread::sleep_for(50ms);
            EXPECT_FALSE(other.passed.load());
            other.release = true;
            gp_blocking wait;
            EXPECT_TRUE(comes(other.passed));
        }
    }
    EXPECT_EQ(gp_forced_for_tests(), forced);
    gp_thread_end();
}

// A thread that ends holding the processor hands it on; a thread that never
// held it ends without disturbing the holder.
TEST_F(GuestPriority, AThreadEndingWhileHoldingTheProcessorHandsItOn) {
    gp_set_bound_for_tests(kNeverMs);
    std::atomic<bool> holding{false}, end{false};
    std::thread holder([&] {
        gp_thread_begin();  // the processor is free: it takes it
        holding = true;
        while (!end.load()) std::this_thread::sleep_for(1ms);
        gp_thread_end();
    });
    ASSERT_TRUE(comes(holding));
    {
        GuestThread low(-1, 0), high(1, 1);
        low.let_go = true;
        ASSERT_TRUE(waiting(1));
        high.let_go = true;
        ASSERT_TRUE(waiting(2));
        // The holder is below `high`, but reaches no point and the bound
        // is far: nobody runs until it ends.
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(high.passed.load());
        end = true;
        EXPECT_TRUE(comes(high.passed));
        EXPECT_TRUE(comes(low.passed));
    }
    holder.join();
    EXPECT_EQ(gp_waiting_for_tests(), 0u);
    EXPECT_EQ(gp_forced_for_tests(), 0u);
}

TEST_F(GuestPriority, ThreadsThatTakeNoPartAreNeitherCountedNorHeld) {
    EXPECT_FALSE(gp_set_priority(plat_thread_id(), -16));
    { gp_blocking wait; }  // nothing to do, nothing to wait for
    EXPECT_EQ(gp_running_for_tests(), 0u);
    // While a guest thread holds the processor, a thread that takes no part
    // passes every point and wait at once.
    std::atomic<bool> holding{false}, end{false}, passed{false};
    std::thread guest([&] {
        gp_thread_begin();
        gp_set_priority(plat_thread_id(), 15);
        holding = true;
        while (!end.load()) std::this_thread::sleep_for(1ms);
        gp_thread_end();
    });
    ASSERT_TRUE(comes(holding));
    std::thread service([&] {
        gp_preempt_point();
        gp_yield();
        { gp_blocking wait; }
        passed = true;
    });
    EXPECT_TRUE(comes(passed));
    service.join();
    EXPECT_EQ(gp_waiting_for_tests(), 0u);
    end = true;
    guest.join();
    // An idle guest thread beside threads that take no part runs freely.
    passed = false;
    std::thread idle([&] {
        gp_thread_begin();
        gp_set_priority(plat_thread_id(), -16);
        { gp_blocking wait; }
        passed = true;
        gp_thread_end();
    });
    EXPECT_TRUE(comes(passed));
    idle.join();
    // A thread that ended no longer counts.
    gp_thread_begin();
    gp_thread_end();
    EXPECT_EQ(gp_running_for_tests(), 0u);
}

}  // namespace

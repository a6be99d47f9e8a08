// The idle priority kept apart: an idle guest thread coming out of a kernel
// wait goes on only while no other guest thread runs guest code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kernel/guest_priority.h"
#include "platform/system.h"

namespace VAVODO_TEST_FILE {

using namespace std::chrono_literals;

class GuestPriority : public testing::Test {
protected:
    void SetUp() override { gp_reset_for_tests(); }
    void TearDown() override { gp_reset_for_tests(); }
};

// Waits up to a second for `done`.
bool within_a_second(const std::atomic<bool>& done) {
    for (int i = 0; i < 1000 && !done.load(); i++) std::this_thread::sleep_for(1ms);
    return done.load();
}

// A second guest thread: once `let_go`, it comes out of a kernel wait and
// says so in `passed`.
class WaitingGuestThread {
public:
    WaitingGuestThread()
        : thread_([this] {
              gp_thread_begin();
              tid_ = plat_thread_id();
              while (!let_go.load()) std::this_thread::sleep_for(1ms);
              { gp_blocking wait; }  // a kernel wait that returned
              passed = true;
              gp_thread_end();
          }) {
        while (tid_.load() == 0) std::this_thread::sleep_for(1ms);
    }
    // A test that stopped early must not leave the thread held.
    ~WaitingGuestThread() {
        let_go = true;
        gp_set_priority(tid(), 0);
        thread_.join();
    }
    uint32_t tid() const { return tid_.load(); }
    std::atomic<bool> let_go{false}, passed{false};

private:
    std::atomic<uint32_t> tid_{0};
    std::thread thread_;
};

TEST_F(GuestPriority, AnIdleThreadWaitsWhileAnotherGuestThreadRuns) {
    gp_thread_begin();  // this thread: a running guest thread
    {
        WaitingGuestThread idle;
        ASSERT_TRUE(gp_set_priority(idle.tid(), -16));
        EXPECT_EQ(gp_running_for_tests(), 1u);  // only this thread counts
        idle.let_go = true;
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(idle.passed.load()) << "the idle thread ran while this one did";
        gp_blocking wait;  // this thread blocks: the idle one may run
        EXPECT_TRUE(within_a_second(idle.passed));
    }
    gp_thread_end();
}

TEST_F(GuestPriority, ZeroLengthWaitsAndOtherPrioritiesLetNothingThrough) {
    gp_thread_begin();
    {
        WaitingGuestThread idle;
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
        // Back to a normal priority: the thread goes on at once.
        ASSERT_TRUE(gp_set_priority(idle.tid(), 0));
        EXPECT_TRUE(within_a_second(idle.passed));
    }
    gp_thread_end();
}

TEST_F(GuestPriority, ThreadsThatTakeNoPartAreNeitherCountedNorHeld) {
    EXPECT_FALSE(gp_set_priority(plat_thread_id(), -16));
    { gp_blocking wait; }  // nothing to do, nothing to wait for
    EXPECT_EQ(gp_running_for_tests(), 0u);
    // An idle guest thread beside threads that take no part runs freely.
    std::atomic<bool> passed{false};
    std::thread idle([&] {
        gp_thread_begin();
        gp_set_priority(plat_thread_id(), -16);
        { gp_blocking wait; }
        passed = true;
        gp_thread_end();
    });
    EXPECT_TRUE(within_a_second(passed));
    idle.join();
    // A thread that ended no longer counts.
    gp_thread_begin();
    gp_thread_end();
    EXPECT_EQ(gp_running_for_tests(), 0u);
}

}  // namespace

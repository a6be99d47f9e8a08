// The runtime's thread list: every thread started through it is asked to
// stop and joined, and one that does not stop within the wait is named.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/hostsync.h"
#include "runtime/runtime_threads.h"

namespace VAVODO_TEST_FILE {

// A loop that runs until asked to stop, or until `release` is set when it
// ignores the request.
struct Loop {
    std::atomic<bool> stop{false};
    std::atomic<int> stop_requests{0};
    std::atomic<bool> deaf{false};  // ignores the stop request
    hs_object* release = hs_event_create(true, false);
    runtime_thread thread;

    ~Loop() {
        hs_close(release);
    }
    bool start(const char* name) {
        return runtime_thread_start(thread, name, &Loop::body, this, &Loop::request);
    }
    static void body(void* p) {
        Loop* l = static_cast<Loop*>(p);
        while (!(l->stop.load() && !l->deaf)) hs_wait(l->release, 1, false);
    }
    static void request(void* p) {
        Loop* l = static_cast<Loop*>(p);
        l->stop_requests++;
        l->stop.store(true);
    }
};

TEST(RuntimeThreads, StopAllAsksEveryThreadAndJoinsIt) {
    Loop a, b;
    ASSERT_TRUE(a.start("first loop"));
    ASSERT_TRUE(b.start("second loop"));
    EXPECT_EQ(runtime_threads_running(), 2);
    EXPECT_TRUE(runtime_thread_running(a.thread));
    EXPECT_EQ(runtime_threads_stop_all(), 0);
    EXPECT_EQ(a.stop_requests.load(), 1);
    EXPECT_EQ(b.stop_requests.load(), 1);
    EXPECT_EQ(runtime_threads_running(), 0);
    EXPECT_FALSE(runtime_thread_running(a.thread));
    // Stopping what is not running asks nothing and succeeds.
    EXPECT_TRUE(runtime_thread_stop(a.thread));
    EXPECT_EQ(a.stop_requests.load(), 1);
}

TEST(RuntimeThreads, ARecordIsFreeAgainAfterItsThreadStopped) {
    Loop a;
    ASSERT_TRUE(a.start("loop"));
    EXPECT_FALSE(a.start("loop")) << "a running record is not started twice";
    EXPECT_TRUE(runtime_thread_stop(a.thread));
    a.stop.store(false);
    ASSERT_TRUE(a.start("loop"));
    EXPECT_TRUE(runtime_thread_stop(a.thread));
    EXPECT_EQ(runtime_threads_running(), 0);
}

TEST(RuntimeThreads, AThreadThatDoesNotStopIsNamedAndStaysListed) {
    Loop deaf;
    deaf.deaf = true;
    ASSERT_TRUE(deaf.start("deaf loop"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(runtime_threads_stop_all(1), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[THREADS] deaf loop did not stop within 1 ms; left running\n"), std::string::npos) << log;
    EXPECT_TRUE(runtime_thread_running(deaf.thread));
    EXPECT_EQ(runtime_threads_running(), 1);
    // Once it can end, a later stop joins it.
    deaf.deaf = false;
    hs_event_set(deaf.release);
    EXPECT_TRUE(runtime_thread_stop(deaf.thread, HS_INFINITE));
    EXPECT_EQ(runtime_threads_running(), 0);
}

TEST(RuntimeThreads, ABodyThatReturnedByItselfIsJoinedAtOnce) {
    runtime_thread t;
    ASSERT_TRUE(runtime_thread_start(t, "short", [](void*) {}, nullptr, nullptr));
    EXPECT_TRUE(runtime_thread_stop(t, HS_INFINITE));
    EXPECT_FALSE(runtime_thread_running(t));
}

}  // namespace

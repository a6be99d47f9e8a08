// IRQL and the CPU lock: the thread-block mirror, refused lowerings, the lock
// rule, the 2-second time-out and the switch-off (on an injected clock), and
// entering a guest critical section from interrupt context.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/critical_sections.h"
#include "kernel/irql.h"
#include "platform/hostsync.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

namespace VAVODO_TEST_FILE {

const uint32_t kEsp = 0x01190000;
const uint32_t kEsp2 = 0x01170000;
const uint32_t kCs = 0x03000000;

uint8_t raise(uint8_t irql) {
    g_ecx = 0xABCD0000u | irql;  // only cl counts
    bridge_KfRaiseIrql();
    return static_cast<uint8_t>(g_eax);
}

void lower(uint8_t irql) {
    g_ecx = irql;
    bridge_KfLowerIrql();
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// A clock that moves 300 ms at every reading.
std::atomic<uint64_t> s_now{1000};
uint64_t fast_clock() {
    return s_now.fetch_add(300);
}

// A guest thread that raises to DISPATCH_LEVEL and stays there until told.
class RaisedThread {
public:
    RaisedThread() : raised_(hs_event_create(true, false)), go_(hs_event_create(true, false)) {
        thread_ = std::thread([this] {
            vavodo_test::GuestThread t(kEsp2);
            raise(2);
            hs_event_set(raised_);
            hs_wait(go_, HS_INFINITE, false);
            lower(0);
        });
        hs_wait(raised_, HS_INFINITE, false);
    }
    ~RaisedThread() {
        hs_event_set(go_);
        thread_.join();
        hs_close(raised_);
        hs_close(go_);
    }

private:
    hs_object* raised_;
    hs_object* go_;
    std::thread thread_;
};

class Irql : public testing::Test {
protected:
    void SetUp() override {
        mk_setenv("VAVODO_CPU_LOCK", nullptr);
        mk_env_reset_for_tests();
        irql_reset_for_tests();
        critical_sections_reset_for_tests();
    }
    void TearDown() override {
        mk_clock_override_for_tests(nullptr);
        irql_reset_for_tests();
        mk_setenv("VAVODO_CPU_LOCK", nullptr);
        mk_env_reset_for_tests();
    }
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
};

TEST_F(Irql, RaiseToDispatchBlocksInterruptsAndMirrorsTheLevel) {
    EXPECT_EQ(raise(2), 0);
    EXPECT_EQ(xbox_IrqlBlocksInterrupts(), 1);
    EXPECT_EQ(rd8(g_fs_base + 0x24), 2);
    EXPECT_EQ(g_cpu_lock_held, 1);
    lower(0);
    EXPECT_EQ(xbox_IrqlBlocksInterrupts(), 0);
    EXPECT_EQ(rd8(g_fs_base + 0x24), 0);
    EXPECT_EQ(g_cpu_lock_held, 0);
    EXPECT_EQ(xbox_IrqlTransitions(), 2u);
    EXPECT_EQ(raise(1), 0) << "below DISPATCH_LEVEL: no lock";
    EXPECT_EQ(g_cpu_lock_held, 0);
    lower(0);
}

TEST_F(Irql, RaisingToALowerLevelIsLoggedAndDone) {
    testing::internal::CaptureStderr();
    raise(5);
    EXPECT_EQ(raise(2), 5);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("KfRaiseIrql: attempt to lower IRQL from 5 to 2 (use KfLowerIrql)"), std::string::npos) << out;
    EXPECT_EQ(g_current_irql, 2);
    EXPECT_EQ(g_cpu_lock_held, 1) << "held once throughout";
    lower(0);
}

TEST_F(Irql, LoweringAboveTheCurrentLevelIsRefusedWithTheHistory) {
    raise(2);
    testing::internal::CaptureStderr();
    lower(4);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("KfLowerIrql(4) while at 2 (guest call site"), std::string::npos) << out;
    EXPECT_NE(out.find("-- ignored\n"), std::string::npos);
    EXPECT_EQ(count_of(out, "  [IRQLHIST]   -"), 2u) << "the raise and the refused lowering";
    EXPECT_NE(out.find(" 0 -> 2 guest stack"), std::string::npos);
    EXPECT_NE(out.find("KfLowerIrql: attempt to raise IRQL from 2 to 4 (use KfRaiseIrql)"), std::string::npos);
    EXPECT_EQ(g_current_irql, 2);
    EXPECT_EQ(rd8(g_fs_base + 0x24), 2);
    lower(0);
}

TEST_F(Irql, RaiseToDpcLevelFromAboveComesDownToTwo) {
    raise(5);
    bridge_KeRaiseIrqlToDpcLevel();
    EXPECT_EQ(g_eax, 5u);
    EXPECT_EQ(g_current_irql, 2);
    EXPECT_EQ(g_cpu_lock_held, 1);
    EXPECT_EQ(xbox_IrqlRaisedCount(), 1);
    bridge_KeGetCurrentIrql();
    EXPECT_EQ(g_eax, 0u) << "the tracked level is not reported";
    lower(0);
}

TEST_F(Irql, ALockWaitTimesOutOnceReportedAndTheThirdSwitchesTheLockOff) {
    RaisedThread holder;
    mk_clock_override_for_tests(fast_clock);
    testing::internal::CaptureStderr();
    xbox_CpuLock();
    std::string first = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_cpu_lock_held, 0) << "went ahead without it";
    EXPECT_NE(first.find("  [CPU] dispatch lock held for over 2 s by another thread; going ahead without it (timer "
                         "thread phase"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("raised from host"), std::string::npos) << "the holder dump";
    EXPECT_EQ(xbox_CpuLockIsOff(), 0);
    testing::internal::CaptureStderr();
    xbox_CpuLock();
    EXPECT_EQ(xbox_CpuLockIsOff(), 0);
    xbox_CpuLock();
    std::string later = testing::internal::GetCapturedStderr();
    EXPECT_EQ(later.find("held for over 2 s"), std::string::npos) << "reported once";
    EXPECT_NE(later.find("dispatch lock switched off after 3 timed-out waits"), std::string::npos) << later;
    EXPECT_EQ(xbox_CpuLockIsOff(), 1);
    EXPECT_EQ(xbox_CpuLockTimeouts(), 3);
    uint64_t before = s_now;
    xbox_CpuLock();
    EXPECT_EQ(s_now.load(), before) << "returns at once, without waiting";
    EXPECT_EQ(raise(2), 0) << "raising no longer blocks";
    EXPECT_EQ(xbox_IrqlRaisedCount(), 2) << "counting goes on";
    testing::internal::CaptureStderr();
    xbox_IrqlDumpHolders();
    std::string dump = testing::internal::GetCapturedStderr();
    EXPECT_NE(dump.find("  [IRQLHOLD] depth=2 transitions=2, raised threads:\n"), std::string::npos) << dump;
    EXPECT_EQ(count_of(dump, "  [IRQLHOLD]   tid "), 2u);
    EXPECT_NE(dump.find("  [IRQLHOLD] cpu lock OFF, 3 timed-out waits\n"), std::string::npos);
    lower(0);
}

TEST_F(Irql, LockSwitchedOffByTheEnvironmentNeverBlocks) {
    mk_setenv("VAVODO_CPU_LOCK", "0");
    mk_env_reset_for_tests();
    RaisedThread holder;
    EXPECT_EQ(raise(2), 0);
    EXPECT_EQ(xbox_IrqlRaisedCount(), 2);
    EXPECT_EQ(xbox_IrqlBlocksInterrupts(), 1);
    lower(0);
    EXPECT_EQ(xbox_IrqlRaisedCount(), 1);
}

// Two threads that start at once take and leave the CPU lock 1000 times
// each: the most of them ever inside it together.
int most_inside_of_two_takers() {
    std::atomic<int> ready{0};
    int inside = 0, most_inside = 0;  // guarded by the CPU lock alone
    auto take = [&] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        for (int i = 0; i < 1000; i++) {
            xbox_CpuLock();
            most_inside = std::max(most_inside, ++inside);
            inside--;
            xbox_CpuUnlock();
        }
    };
    std::thread first(take), second(take);
    first.join();
    second.join();
    return most_inside;
}

// After a reset no thread has taken the lock yet, and the game and timer
// threads may both be first: both must take the one lock (the thread
// sanitizer's tier runs this file).
TEST_F(Irql, TwoThreadsTakingTheLockFirstAtOnceTakeTheOneLock) {
    EXPECT_EQ(most_inside_of_two_takers(), 1);
    EXPECT_EQ(xbox_CpuLockTimeouts(), 0);
}

// The lock itself is made once per process, by whichever thread takes it
// first; in this program every earlier case has taken it already. So the
// two first takers meet in a program started again for this case alone
// (the thread sanitizer's tier runs it too, and a race it reports there
// fails the child).
void two_first_takers() {
    const int most_inside = most_inside_of_two_takers();
    const int timeouts = xbox_CpuLockTimeouts();
    fprintf(stderr, "at most %d inside at once, %d timed-out waits\n", most_inside, timeouts);
    std::exit(most_inside == 1 && timeouts == 0 ? 0 : 1);
}

TEST(IrqlFirstTakers, TwoThreadsTakingTheLockFirstInTheProcessTakeTheOneLock) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(two_first_takers(), testing::ExitedWithCode(0), "at most 1 inside at once, 0 timed-out waits");
}

TEST_F(Irql, DpcLockGuestCsGoesAheadWithoutAnOwnedSection) {
    hs_object* held = hs_event_create(true, false);
    hs_object* done = hs_event_create(true, false);
    std::thread owner([&] {
        vavodo_test::GuestThread t(kEsp2);
        xbox_RtlEnterCriticalSection(g_xbox_mem_offset + kCs);
        hs_event_set(held);
        hs_wait(done, HS_INFINITE, false);
        xbox_RtlLeaveCriticalSection(g_xbox_mem_offset + kCs);
    });
    hs_wait(held, HS_INFINITE, false);
    raise(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(xbox_DpcLockGuestCs(kCs, 0), 0);
    EXPECT_EQ(xbox_DpcLockGuestCs(kCs, 0), 0);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(out, "  [DPC] went ahead without guest lock 0x03000000 (held over 0 ms)\n"), 1u) << out;
    EXPECT_EQ(g_cpu_lock_held, 1) << "the CPU lock holds come back";
    hs_event_set(done);
    owner.join();
    EXPECT_EQ(xbox_DpcLockGuestCs(kCs, 0), 1);
    xbox_RtlLeaveCriticalSection(g_xbox_mem_offset + kCs);
    lower(0);
    hs_close(held);
    hs_close(done);
}

}  // namespace

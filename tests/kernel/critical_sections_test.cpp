// Guest critical sections through the bridges: recursion, try-enter, the
// single-lock mode, the contention reports, a full table, refused leaves and
// a counter stress.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "bridge_fixture.h"
#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/critical_sections.h"
#include "platform/hostsync.h"
#include "runtime/env.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

namespace VAVODO_TEST_FILE {

// Exercises guest critical sections through their bridges, with real host threads competing for
// them. The helpers wrap the bridge calls, and each extra thread gets its own guest stack, because
// arguments are written at g_esp. Most checks ask from a second thread whether a section can be
// entered, since its owner would always succeed. The lock mode, section table and counters are
// process-wide, so the fixture resets them before and after each test.
const uint32_t kEsp = 0x01190000;
const uint32_t kCs = 0x03000000;  // guest critical sections (never read)
const uint32_t kCounter = 0x03F00000;

using vavodo_test::call;

// Gives each thread 0x8000 bytes below the fixture's own stack: thread 0 starts at 0x01188000 and
// thread 7 at 0x01150000.
uint32_t esp_for(int thread) {
    return kEsp - 0x8000u * static_cast<uint32_t>(thread + 1);
}

void enter(uint32_t cs) {
    call(bridge_RtlEnterCriticalSection, {cs});
}
void leave(uint32_t cs) {
    call(bridge_RtlLeaveCriticalSection, {cs});
}
uint32_t try_enter(uint32_t cs) {
    return call(bridge_RtlTryEnterCriticalSection, {cs});
}

// try-enter on another thread (left again when it got in).
uint32_t try_from_other_thread(uint32_t cs) {
    // Starts at a value that try-enter does not return, so a missing result cannot pass for 0 or
    // 1. The join below makes the thread finish before the value is read.
    std::atomic<uint32_t> r{99};
    std::thread([&] {
        vavodo_test::GuestThread t(esp_for(0));
        r = try_enter(cs);
        if (r) leave(cs);
    }).join();
    return r.load();
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moves on by one character after a match, so overlapping matches are counted too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

class CriticalSections : public testing::Test {
protected:
    void SetUp() override {
        mk_setenv("VAVODO_CS_MODE", nullptr);
        mk_env_reset_for_tests();
        critical_sections_reset_for_tests();
    }
    void TearDown() override {
        mk_setenv("VAVODO_CS_MODE", nullptr);
        mk_env_reset_for_tests();
        critical_sections_reset_for_tests();
    }
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
};

TEST_F(CriticalSections, OwnerMayEnterAgainAndEveryEnterNeedsItsLeave) {
    uint32_t cs = kCs;
    call(bridge_RtlInitializeCriticalSection, {cs});
    enter(cs);
    enter(cs);
    // This is the third hold, so three leaves are needed before another thread can get in.
    EXPECT_EQ(try_enter(cs), 1u) << "the owner's try succeeds too";
    leave(cs);
    EXPECT_EQ(try_from_other_thread(cs), 0u);
    leave(cs);
    EXPECT_EQ(try_from_other_thread(cs), 0u) << "still held once";
    leave(cs);
    EXPECT_EQ(try_from_other_thread(cs), 1u);
}

TEST_F(CriticalSections, TryEnterFromAnotherThreadWhileHeldAndAfter) {
    enter(kCs);
    EXPECT_EQ(try_from_other_thread(kCs), 0u);
    leave(kCs);
    EXPECT_EQ(try_from_other_thread(kCs), 1u);
}

TEST_F(CriticalSections, UninitialisedSectionWorksOnFirstUse) {
    uint32_t cs = kCs + 0x100;
    // No initialise call is made. The section must work from its address alone, whatever its
    // memory contains.
    vavodo_fill(cs, 0xAB, 32);  // whatever the guest left there
    enter(cs);
    EXPECT_EQ(try_from_other_thread(cs), 0u);
    leave(cs);
    EXPECT_EQ(rd32(cs), 0xABABABABu) << "the guest structure is never written";
}

TEST_F(CriticalSections, NullSectionsDoNothing) {
    enter(0);
    leave(0);
    EXPECT_EQ(try_enter(0), 0u);
    EXPECT_EQ(xbox_cs_shadow(0), nullptr);
}

TEST_F(CriticalSections, SingleModeMakesDifferentSectionsExcludeEachOther) {
    mk_setenv("VAVODO_CS_MODE", "single");
    mk_env_reset_for_tests();
    // Capturing starts before the first enter because that call prints the notice about the mode.
    testing::internal::CaptureStderr();
    enter(kCs);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("  [CS] VAVODO_CS_MODE=single: every guest lock shares one recursive lock\n"), std::string::npos);
    // The second address was never entered, so the refusal can come just from the lock it shares
    // with kCs.
    EXPECT_EQ(try_from_other_thread(kCs + 0x40), 0u);
    leave(kCs);
    EXPECT_EQ(try_from_other_thread(kCs + 0x40), 1u);
}

TEST_F(CriticalSections, LeaveByAThreadThatDoesNotHoldItIsRefused) {
    enter(kCs);
    testing::internal::CaptureStderr();
    std::thread([&] {
        vavodo_test::GuestThread t(esp_for(0));
        leave(kCs);
        leave(kCs + 0x40);  // never entered by anyone: refused too
    }).join();
    std::string out = testing::internal::GetCapturedStderr();
    // Both refused leaves are counted, the one for a section held elsewhere and the one for a
    // section nobody entered.
    EXPECT_EQ(g_cs_foreign_leaves.load(), 2);
    EXPECT_NE(out.find("that it does not hold"), std::string::npos) << out;
    EXPECT_EQ(try_from_other_thread(kCs), 0u) << "the owner keeps it";
    leave(kCs);
    EXPECT_EQ(try_from_other_thread(kCs), 1u);
}

TEST_F(CriticalSections, SixteenContentionsAreReportedAndNoMore) {
    // Table entries are 8 bytes apart with the section pointer first. The word at +0x108 is
    // therefore lock 1, which the report must name.
    xbox_SetCrtLockTable(kCounter + 0x100, 2);
    wr32(kCounter + 0x100, 0x11111111);
    wr32(kCounter + 0x108, kCs);  // CRT lock 1
    testing::internal::CaptureStderr();
    // One round more than the 16 that are reported, to show that the messages stop.
    for (long i = 0; i < 17; i++) {
        enter(kCs);
        std::thread waiter([&] {
            vavodo_test::GuestThread t(esp_for(0));
            enter(kCs);
            leave(kCs);
        });
        while (g_cs_contention_reports.load() < i + 1) hs_yield();
        // Reached after the waiter's contention has been counted, so the thread is known to have
        // met a held lock. Leaving earlier could let it enter without waiting.
        leave(kCs);
        waiter.join();
    }
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(out, "waiting on guest lock 0x03000000 (held by thread"), 16u) << out;
    EXPECT_EQ(count_of(out, "  [CS]   that is CRT lock 1\n"), 16u);
    EXPECT_EQ(count_of(out, "  [CS]   holder thread"), 16u);
    EXPECT_EQ(count_of(out, " acquired 0x03000000\n"), 16u);
    // The counter goes on past the last printed report; the loop above relies on this in its 17th
    // round.
    EXPECT_EQ(g_cs_contention_reports.load(), 17);
}

TEST_F(CriticalSections, FullTableLeavesLaterSectionsUnprotectedAndSaysSoOnce) {
    for (uint32_t i = 0; i < CS_TABLE_SLOTS; i++) call(bridge_RtlInitializeCriticalSection, {kCs + 8 * i});
    testing::internal::CaptureStderr();
    // The loop used one slot for each 8-byte step, so this is the first address without a slot.
    uint32_t extra = kCs + 8 * CS_TABLE_SLOTS;
    EXPECT_EQ(try_enter(extra), 0u);
    // Uses yet another address, so the single message expected below covers the whole table and
    // not one section.
    enter(extra + 8);
    leave(extra + 8);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(out, "critical-section table full at 4096 entries; further locks are unprotected"), 1u) << out;
    EXPECT_EQ(try_enter(kCs), 1u) << "the sections already in the table still work";
    leave(kCs);
}

TEST_F(CriticalSections, EightThreadsCountExactlyUnderOneSection) {
    const int kThreads = 8, kRounds = 20000;
    wr32(kCounter, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([t] {
            vavodo_test::GuestThread g(esp_for(t));
            for (int i = 0; i < kRounds; i++) {
                enter(kCs);
                wr32(kCounter, rd32(kCounter) + 1);  // a plain read-modify-write
                leave(kCs);
            }
        });
    for (auto& t : threads) t.join();
    // Eight threads with 20000 rounds each must give 160000. An update lost through two threads
    // being inside at once would leave less.
    EXPECT_EQ(rd32(kCounter), static_cast<uint32_t>(kThreads * kRounds));
    EXPECT_EQ(g_cs_enters.load(), g_cs_leaves.load());
}

}  // namespace

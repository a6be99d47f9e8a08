// The indirect-call protocol: resolution order, the code-range gate, the
// call record and the three reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/exit_notices.h"
#include "runtime/icall_record.h"
#include "runtime/icall_reports.h"
#include "support/guest_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives vavodo_icall, vavodo_ijump and vavodo_call_guest with chosen guest addresses and judges
// them by the guest registers, the stderr text and the record of recent targets. Resolved calls
// land in fn_record, which leaves what it saw in the s_ globals; the fixture zeroes s_calls before
// each test. A target meets the code range first, if CodeRange has set one, and the lookups after
// it, so a test picks its outcome by its range and its address. Reports thin out by count, so the
// fixture clears their state around each test. The last tests cover vavodo_unimpl in the same way.
uint32_t s_seen_return;
uint32_t s_seen_esp;
int s_calls;

// A guest function that records its return address and pops it.
void fn_record() {
    s_calls++;
    s_seen_esp = g_esp;
    // Has to be read before vavodo_ret, which moves g_esp past the return address.
    s_seen_return = rd32(g_esp);
    // A value the failing paths do not leave: they set g_eax to 0, so 0x1234 shows that the
    // callee's result came through.
    g_eax = 0x1234;
    vavodo_ret();
}

// Sets the guest code range for one scope, low bound included and high bound excluded. The
// destructor puts both bounds back to 0, the state in which no range is known, and not to their
// former values, so two of these must not be nested.
struct CodeRange {
    CodeRange(uint32_t lo, uint32_t hi) {
        g_xbox_code_lo = lo;
        g_xbox_code_hi = hi;
    }
    ~CodeRange() { g_xbox_code_lo = g_xbox_code_hi = 0; }
};

class IndirectCall : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the guest memory exists before
    // the thread and the table and outlives both.
    GuestMemory memory;
    GuestThread thread;
    // Two addresses share one function, so a test that must know which of them was called looks at
    // the recorded targets and not at fn_record.
    DispatchTable table{{{0x00012000, 0, fn_record}, {0x00013000, 0, fn_record}}};
    void SetUp() override {
        s_calls = 0;
        // Several tests miss on the same address, such as 0x00014000. A count left over from one
        // would change which report the next one gets.
        vavodo_icall_reports_reset_for_tests();
    }
    void TearDown() override { vavodo_icall_reports_reset_for_tests(); }
};

// The call pushes a 4-byte return address, so the callee sees esp - 4, and its vavodo_ret brings
// g_esp back to where it was.
TEST_F(IndirectCall, ResolvedTargetSeesItsReturnAddressAndPopsIt) {
    CodeRange range(0x11000, 0x170000);
    uint32_t esp = g_esp;
    uint64_t count = vavodo_icall_total();
    vavodo_icall(0x00013000, 0x00012345);
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(s_seen_return, 0x00012345u);
    EXPECT_EQ(s_seen_esp, esp - 4);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(g_eax, 0x1234u);
    EXPECT_EQ(vavodo_icall_total(), count + 1);
    const vavodo_icall_record* record = vavodo_icall_thread_record();
    // The record is a ring of 16 and next is the slot to be written next. The mask turns next - 1
    // into the newest slot even at the wrap: with next at 0 it gives 15.
    EXPECT_EQ(record->trace[(record->next - 1) & 15], 0x00013000u);
}

TEST_F(IndirectCall, NullTargetWithKnownRangeIsNotCode) {
    CodeRange range(0x11000, 0x170000);
    uint32_t esp = g_esp;
    // Any value but 0 will do here, so that the 0 expected below must have been written by the
    // skipped call.
    g_eax = 77;
    testing::internal::CaptureStderr();
    vavodo_icall(0, 0x00012345);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_eax, 0u);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(s_calls, 0);
    EXPECT_NE(log.find("  [ICALL] not-code target 0x00000000: esp="), std::string::npos) << log;
    EXPECT_NE(log.find("[ICALL] target 0x00000000 is not code -- skipped 1 time(s)"), std::string::npos) << log;
}

// No CodeRange here, so both bounds are 0 and the gate is off. The target lies beyond the 0x170000
// used as high bound elsewhere, yet the message is the one of a failed lookup and not "not code".
TEST_F(IndirectCall, WithoutCodeRangeEveryTargetIsLookedUp) {
    testing::internal::CaptureStderr();
    vavodo_icall(0x00500000, 0x00012345);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[ICALL] Failed to resolve VA 0x00500000"), std::string::npos) << log;
}

TEST_F(IndirectCall, KernelAddressesBypassTheRangeTest) {
    CodeRange range(0x11000, 0x170000);
    testing::internal::CaptureStderr();
    // Far above the range's high bound. The slot in the expected message comes from the offset:
    // 0x14 / 4 = 5.
    vavodo_icall(0xFE000014, 0x00012345);
    std::string log = testing::internal::GetCapturedStderr();
    // Reached the lookups: the kernel dispatcher answers an unbound slot with 0.
    EXPECT_NE(log.find("  [KERNEL] WARNING: no bridge for ordinal 0 (slot 5), returning 0\n"), std::string::npos) << log;
    EXPECT_EQ(g_eax, 0u);
    EXPECT_EQ(log.find("not code"), std::string::npos) << log;
}

// The row for 0x00013000 also fixes the order of the steps: the address has a table entry, but as
// the excluded high bound it is turned away before the table is asked.
TEST_F(IndirectCall, CodeRangeHoldsItsLowBoundAndStopsBeforeItsHighBound) {
    CodeRange range(0x12000, 0x13000);  // both bounds are table entries
    const struct {
        uint32_t target;
        bool called;
        const char* log;  // what the call logs, or null for nothing
    } rows[] = {
        {0x00011FFF, false, "not code"},
        {0x00012000, true, nullptr},
        {0x00012FFF, false, "[ICALL] Failed to resolve VA 0x00012FFF"},  // in range, not an entry
        {0x00013000, false, "not code"},
        {0xFDFFFFFF, false, "not code"},
        {0xFE000000, false, "no bridge for ordinal 0 (slot 0)"},  // the kernel slots pass the gate
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.target);
        // The fixture's reset runs once per test, not once per row, so each row starts its own
        // count.
        s_calls = 0;
        testing::internal::CaptureStderr();
        vavodo_icall(row.target, 0x00012345);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s_calls, row.called ? 1 : 0);
        if (row.log)
            EXPECT_NE(log.find(row.log), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

TEST_F(IndirectCall, UnresolvedTargetPrintsRecentTargetsOldestFirst) {
    CodeRange range(0x11000, 0x170000);
    // Twenty calls overfill the ring of 16. The last one, i = 19, is odd and goes to 0x00012000,
    // which is why that address stands at position 14 once the failing target has taken position
    // 15.
    for (uint32_t i = 0; i < 20; i++) vavodo_icall(i % 2 ? 0x00012000 : 0x00013000, 0x00012345);
    uint32_t esp = g_esp;
    wr32(esp - 8, 0x00012ABC);  // a code address the report will find on the stack
    testing::internal::CaptureStderr();
    vavodo_icall(0x00014000, 0x00015555);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(g_eax, 0u);
    char head[96];
    // The total is read after the failing call and must equal the printed one, so the report
    // counts the call it reports.
    snprintf(head, sizeof head, "[ICALL] Failed to resolve VA 0x00014000 (total calls: %llu)\n",
             static_cast<unsigned long long>(vavodo_icall_total()));
    EXPECT_EQ(log.rfind(head, 0), 0u) << log;
    // The newest target is listed last, at position 15.
    EXPECT_NE(log.find("  Recent ICALL targets:\n"), std::string::npos);
    EXPECT_NE(log.find("    [15] 0x00014000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("    [14] 0x00012000\n"), std::string::npos) << log;
}

// Each thread keeps its own recent targets; the total counts every thread.
TEST_F(IndirectCall, EachThreadRecordsItsOwnTargetsAndTheTotalCountsAll) {
    // The total runs across the threads and may already hold earlier calls, so only the difference
    // is checked: 1 call here and 5 on each of two threads make 11.
    uint64_t before = vavodo_icall_total();
    vavodo_icall(0x00012000, 0x00012345);
    // Each thread gets a guest stack of its own, since both push return addresses at the same
    // time.
    const uint32_t kStacks[2] = {0x00E00000, 0x00D00000};
    const uint32_t kTargets[2] = {0x00013000, 0x00012004};  // a resolved one and a failing one
    uint32_t recent[2][VAVODO_ICALL_RING] = {};
    std::thread threads[2];
    testing::internal::CaptureStderr();  // the failing thread's reports
    for (int t = 0; t < 2; t++) {
        threads[t] = std::thread([&, t] {
            GuestThread guest(kStacks[t]);
            for (int i = 0; i < 5; i++) vavodo_icall(kTargets[t], 0x00012345);
            // Copied out on the thread itself, because vavodo_icall_thread_record gives the record
            // of whichever thread calls it.
            vavodo_icall_recent(vavodo_icall_thread_record(), recent[t]);
        });
    }
    // Joined before the capture ends and before recent is read, so that the reports and both
    // copies are complete.
    for (auto& thread : threads) thread.join();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("    [15] 0x00012004\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("0x00013000\n"), std::string::npos) << log;  // nothing of the other thread
    EXPECT_EQ(vavodo_icall_total(), before + 11);
    for (int t = 0; t < 2; t++) {
        SCOPED_TRACE(t);
        // Five calls fill the newest positions, 11 to 15; the 11 older ones were never written and
        // read as 0.
        for (uint32_t k = 0; k < VAVODO_ICALL_RING; k++) EXPECT_EQ(recent[t][k], k >= 11 ? kTargets[t] : 0u) << k;
    }
    uint32_t mine[VAVODO_ICALL_RING];
    vavodo_icall_recent(vavodo_icall_thread_record(), mine);
    EXPECT_EQ(mine[15], 0x00012000u);
}

TEST_F(IndirectCall, NotCodeCountsPrintAtPowersOfTen) {
    CodeRange range(0x11000, 0x170000);
    const uint32_t target = 0x00DEAD00;
    std::vector<int> printed;
    for (int i = 1; i <= 1000; i++) {
        // One capture for each call ties a printed line to the exact number of the call that
        // caused it.
        testing::internal::CaptureStderr();
        vavodo_icall(target, 0x00012345);
        std::string log = testing::internal::GetCapturedStderr();
        if (log.find("[ICALL] target 0x00DEAD00 is not code") != std::string::npos) printed.push_back(i);
    }
    EXPECT_EQ(printed, (std::vector<int>{1, 10, 100, 1000}));
}

// The not-code table holds 16 targets: the 16th is counted and printed, the
// 17th is not counted (no line of its own) and shows among the others.
TEST_F(IndirectCall, NotCodeTargetsPastTheSixteenthAreNotCounted) {
    CodeRange range(0x11000, 0x170000);
    for (uint32_t k = 0; k < 17; k++) {
        const uint32_t target = 0x00500000 + 4 * k;
        testing::internal::CaptureStderr();
        vavodo_icall(target, 0x00012345);
        const std::string log = testing::internal::GetCapturedStderr();
        char line[96];
        snprintf(line, sizeof line, "[ICALL] target 0x%08X is not code -- skipped 1 time(s)", target);
        // The line must be there for k = 0 to 15 and missing for k = 16. The 16th target is
        // 0x00500000 + 4 * 15 = 0x0050003C, which the totals below list last.
        EXPECT_EQ(log.find(line) != std::string::npos, k < 16) << k << ": " << log;
    }
    testing::internal::CaptureStderr();
    vavodo_icall_reports_totals();
    const std::string totals = testing::internal::GetCapturedStderr();
    EXPECT_NE(totals.find("[ICALL] calls of targets that are not code: 17 time(s), 16 target(s) and others\n"),
              std::string::npos)
        << totals;
    EXPECT_NE(totals.find("  0x0050003C: 1\n  targets past the first 16: 1\n"), std::string::npos) << totals;
}

// A bad pointer met every frame: the full report for a target's first
// misses, then a line at each power of ten, one full report for each of many
// targets met once, and the totals when the program ends.
TEST_F(IndirectCall, UnresolvedReportsThinOutPerTargetAndTotalAtExit) {
    CodeRange range(0x11000, 0x170000);
    const uint32_t often = 0x00014100;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10000; i++) vavodo_icall(often, 0x00012345);
    for (uint32_t k = 0; k < 50; k++) vavodo_icall(0x00015000 + 4 * k, 0x00012345);
    const std::string log = testing::internal::GetCapturedStderr();
    auto times = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
        return n;
    };
    // The closing text tells the two forms apart: a full report has "(total calls: " right after
    // the address, a thinned-out line has " -- " and the count there. Of 10000 misses the first 3
    // get the full form, then 10, 100, 1000 and 10000 get a line each.
    EXPECT_EQ(times("[ICALL] Failed to resolve VA 0x00014100 (total calls: "), 3u);
    for (const char* count : {"10", "100", "1000", "10000"})
        EXPECT_EQ(times("[ICALL] Failed to resolve VA 0x00014100 -- " + std::string(count) + " time(s) (total calls: "),
                  1u)
            << count;
    EXPECT_EQ(times("[ICALL] Failed to resolve VA 0x00014100 -- "), 4u);
    for (uint32_t k = 0; k < 50; k++) {
        char head[64];
        snprintf(head, sizeof head, "[ICALL] Failed to resolve VA 0x%08X (total calls: ", 0x00015000 + 4 * k);
        EXPECT_EQ(times(head), 1u) << head;
    }
    // A full report is at most its line, the ring's heading and 16 entries,
    // and the first 8 add the registers and up to 96 stack words.
    const size_t lines = times("\n");
    // 53 full reports are 3 for the frequent target and 50 for the others. At 18 lines each, plus
    // 97 more for the first 8 and the 4 lines at powers of ten, the bound is 954 + 776 + 4 = 1734.
    EXPECT_LE(lines, 53u * 18 + 8u * 97 + 4) << log;
    // The smallest full report has its line, the ring's heading and one entry, so at least 53 * 3
    // + 4 = 163 lines must appear.
    EXPECT_GE(lines, 53u * 3 + 4);

    testing::internal::CaptureStderr();
    vavodo_icall_reports_totals();
    const std::string totals = testing::internal::GetCapturedStderr();
    EXPECT_EQ(totals.rfind("[ICALL] unresolved calls: 10050 time(s), 51 target(s)\n  0x00014100: 10000\n  0x00015000: 1\n",
                           0),
              0u)
        << totals;
    EXPECT_NE(totals.find("  0x000150C4: 1\n"), std::string::npos) << totals;
    EXPECT_EQ(totals.find("not code"), std::string::npos) << totals;
}

// Targets past the table's 64 are counted together, at powers of ten.
TEST_F(IndirectCall, UnresolvedTargetsPastTheTableAreCountedTogether) {
    CodeRange range(0x11000, 0x170000);
    // Fills the table before the capture starts. These 64 get full reports, which must stay out of
    // the log that is searched for "Recent ICALL targets" below.
    for (uint32_t k = 0; k < 64; k++) vavodo_icall(0x00016000 + 4 * k, 0x00012345);
    testing::internal::CaptureStderr();
    // The count is shared, so the address in a line is just the one that reached the power of ten:
    // the 10th is 0x00017000 + 4 * 9 = 0x00017024 and the 100th is 0x0001718C.
    for (uint32_t k = 0; k < 100; k++) vavodo_icall(0x00017000 + 4 * k, 0x00012345);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[ICALL] Failed to resolve VA 0x00017000 -- 1 time(s) for targets past the first 64"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[ICALL] Failed to resolve VA 0x00017024 -- 10 time(s) for targets past the first 64"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[ICALL] Failed to resolve VA 0x0001718C -- 100 time(s) for targets past the first 64"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Recent ICALL targets"), std::string::npos) << log;
    testing::internal::CaptureStderr();
    vavodo_icall_reports_totals();
    const std::string totals = testing::internal::GetCapturedStderr();
    EXPECT_EQ(totals.rfind("[ICALL] unresolved calls: 164 time(s), 64 target(s) and others\n", 0), 0u) << totals;
    EXPECT_NE(totals.find("\n  targets past the first 64: 100\n"), std::string::npos) << totals;
}

// The first miss lists the totals among the exit notices.
using IndirectCallDeathTest = IndirectCall;
TEST_F(IndirectCallDeathTest, TheTotalsAreListedAtTheOrderlyExit) {
    CodeRange range(0x11000, 0x170000);
    // The statement runs in a child process. Both resets come first there, so that the two misses
    // that follow count as first ones and list their totals anew; mk_exit_notices_run has to print
    // them before plat_exit_now ends the process.
    EXPECT_EXIT(
        {
            mk_exit_notices_reset_for_tests();
            vavodo_icall_reports_reset_for_tests();
            for (int i = 0; i < 12; i++) vavodo_icall(0x00014200, 0x00012345);
            vavodo_icall(0x00500000, 0x00012345);
            mk_exit_notices_run();
            plat_exit_now(0);
        },
        testing::ExitedWithCode(0),
        testing::AllOf(testing::HasSubstr("[ICALL] unresolved calls: 12 time(s), 1 target(s)\n  0x00014200: 12\n"),
                       testing::HasSubstr("[ICALL] calls of targets that are not code: 1 time(s), 1 target(s)\n"
                                          "  0x00500000: 1\n")));
}

TEST_F(IndirectCall, FailingIndirectJumpReturnsFromTheCurrentFunction) {
    // A jump pushes nothing, so the test makes room for the return address that a running guest
    // function would already have on its stack. A failing jump pops it, which leaves g_esp at esp
    // + 4.
    g_esp -= 4;  // the current function's own return address
    uint32_t esp = g_esp;
    g_eax = 5;
    testing::internal::CaptureStderr();
    vavodo_ijump(0x00014444);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_esp, esp + 4);
    EXPECT_EQ(g_eax, 0u);
    EXPECT_NE(log.find("[ICALL] Failed to resolve VA 0x00014444"), std::string::npos);
}

// The target finds 0x00016666, the address already on the stack, and its own vavodo_ret pops it. A
// pushed return address would show up as a different s_seen_return.
TEST_F(IndirectCall, IndirectJumpRunsTheTargetInPlace) {
    g_esp -= 4;
    wr32(g_esp, 0x00016666);
    uint32_t esp = g_esp;
    vavodo_ijump(0x00012000);
    EXPECT_EQ(s_seen_return, 0x00016666u);
    EXPECT_EQ(g_esp, esp + 4);
}

TEST_F(IndirectCall, GuestCallWithChosenReturnAddress) {
    vavodo_push32(0xAAAA);  // an argument the callee leaves for its caller
    uint32_t esp = g_esp;
    // The result tells whether the target was found, 1 or 0. Either way g_esp comes back to the
    // argument, which stays for the caller to remove.
    EXPECT_EQ(vavodo_call_guest(0x00012000, 0x00116A9B), 1);
    EXPECT_EQ(s_seen_return, 0x00116A9Bu);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(vavodo_call_guest(0x00014000, 0x00116A9B), 0);
    EXPECT_EQ(g_esp, esp);
}

// The expected 50 only comes out if the loop starts with the whole allowance. Calls 51 to 60 must
// print nothing at all, and an empty capture is not counted.
TEST(Unimplemented, ReportsStopAfterFiftyUnlessTrapped) {
    mk_setenv("VAVODO_UNIMPL_TRAP", "0");
    mk_env_reset_for_tests();
    int lines = 0;
    for (int i = 0; i < 60; i++) {
        testing::internal::CaptureStderr();
        vavodo_unimpl("fsincos", 0x00012340);
        std::string log = testing::internal::GetCapturedStderr();
        if (!log.empty()) {
            EXPECT_EQ(log,
                      "[UNIMPL] untranslated instruction REACHED: `fsincos` at 0x00012340 (a no-op; set "
                      "VAVODO_UNIMPL_TRAP=1 to stop here)\n");
            lines++;
        }
    }
    EXPECT_EQ(lines, 50);
    mk_setenv("VAVODO_UNIMPL_TRAP", nullptr);
    mk_env_reset_for_tests();
}

// The variable is set inside the death statement, which runs in the child process only, so the
// other tests keep their setting and nothing has to be restored.
TEST(UnimplementedDeathTest, TrapModeAborts) {
    EXPECT_DEATH(
        {
            mk_setenv("VAVODO_UNIMPL_TRAP", "1");
            mk_env_reset_for_tests();
            vavodo_unimpl("int3", 0x00012340);
        },
        "untranslated instruction REACHED");
}

}  // namespace

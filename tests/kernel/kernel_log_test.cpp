// The kernel log line, its level filter, the per-call budget of the
// dispatcher, the not-implemented answer, the summary and the in-call dump.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "kernel/bridge.h"
#include "kernel/bridge_table.h"
#include "kernel/kernel_binding.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/guest_fixture.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Tests two outputs of the kernel layer: the log file written by xbox_log, read back with
// read_file, and the dispatcher's per-call lines, summary and dump, captured from stderr. The
// fixture opens a log in a temporary directory; tests fill global slot tables with bind_slot and
// go through the real dispatch path with call_slot. Level, budget, clock and call counts are
// global too, so TearDown puts them back. A changed budget variable must be followed by
// mk_env_reset_for_tests before the calls that depend on it.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Moves on by one character after each hit, so overlapping matches count separately: "aa" occurs
// twice in "aaa".
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

class KernelLog : public ::testing::Test {
protected:
    TempDir dir{"kernel_log"};
    // Initialised from dir, so it must stay declared after it.
    std::filesystem::path file = dir.path() / "xbox_kernel.log";
    GuestMemory memory;
    GuestThread thread;
    void SetUp() override {
        ASSERT_EQ(xbox_log_open(file.string().c_str()), 1);
        xbox_kernel_reset_for_tests();
    }
    // gtest runs this even when a test stops at a failed ASSERT, so the restoring belongs here and
    // not at the end of the tests.
    void TearDown() override {
        xbox_log_close();
        g_log_level = XBOX_LOG_INFO;
        mk_setenv("VAVODO_KERNEL_LOG_BUDGET", nullptr);
        mk_env_reset_for_tests();
        xbox_kernel_reset_for_tests();
        mk_clock_override_for_tests(nullptr);
    }

    // Binds `ordinal` to slot `slot` as the binding would.
    void bind_slot(uint32_t slot, uint32_t ordinal) {
        g_slot_ordinals[slot] = ordinal;
        g_slot_bridges[slot] = bridge_for_ordinal(ordinal);
        int bytes = stdcall_args_for_ordinal(ordinal);
        // A negative size means the ordinal's argument size is unknown. It is stored as 0 bytes,
        // with the flag below keeping that apart from a function that really takes none.
        g_slot_arg_bytes[slot] = bytes < 0 ? 0 : bytes;
        g_slot_arg_unknown[slot] = bytes < 0;
    }
    void call_slot(uint32_t slot, std::initializer_list<uint32_t> args = {}) {
        // Saved and restored so that each call starts at the same stack address, whatever the
        // bridge pops. The exact esp values in the expected logs rely on this.
        uint32_t esp = g_esp;
        std::vector<uint32_t> v(args);
        // Pushes from last to first, leaving the first argument on top. Testing before the
        // decrement lets the unsigned index reach 0 without wrapping, and an empty list pushes
        // nothing.
        for (size_t k = v.size(); k-- > 0;) vavodo_push32(v[k]);
        vavodo_icall(KERNEL_THUNK_VA + 4 * slot, 0x00012345);
        g_esp = esp;
    }
};

TEST_F(KernelLog, LineFormat) {
    xbox_log(XBOX_LOG_INFO, "THUNK", "value %d", 7);
    xbox_log(XBOX_LOG_ERROR, "HAL", "%s", "bad");
    xbox_log(XBOX_LOG_WARN, "SYNC", "w");
    // A level outside the known ones passes the filter and is printed as five question marks,
    // which keeps the columns aligned.
    xbox_log(-1, "X", "odd level");
    // The log is still open here, so each line must have reached the file by the time xbox_log
    // returns.
    std::string text = read_file(file);
    std::regex line(
        R"(\[\d\d:\d\d:\d\d\.\d\d\d\] INFO  \[THUNK \] value 7\n)"
        R"(\[\d\d:\d\d:\d\d\.\d\d\d\] ERROR \[HAL   \] bad\n)"
        R"(\[\d\d:\d\d:\d\d\.\d\d\d\] WARN  \[SYNC  \] w\n)"
        R"(\[\d\d:\d\d:\d\d\.\d\d\d\] \?\?\?\?\? \[X     \] odd level\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(KernelLog, LevelFilter) {
    xbox_log(XBOX_LOG_DEBUG, "THUNK", "hidden");
    xbox_log(XBOX_LOG_TRACE, "THUNK", "hidden");
    g_log_level = XBOX_LOG_TRACE;
    xbox_log(XBOX_LOG_TRACE, "THUNK", "shown");
    g_log_level = XBOX_LOG_ERROR;
    xbox_log(XBOX_LOG_WARN, "THUNK", "hidden");
    std::string text = read_file(file);
    EXPECT_EQ(count_of(text, "hidden"), 0);
    EXPECT_EQ(count_of(text, "TRACE [THUNK ] shown\n"), 1) << text;
}

TEST_F(KernelLog, PerCallLinesStopAtTheBudget) {
    const struct {
        const char* budget;
        // Expected per-call lines out of five calls. The budget may be hexadecimal, and a negative
        // one counts as 0.
        int lines;
    } cases[] = {{nullptr, 5}, {"3", 3}, {"0x2", 2}, {"0", 0}, {"-4", 0}};
    for (const auto& c : cases) {
        mk_setenv("VAVODO_KERNEL_LOG_BUDGET", c.budget);
        mk_env_reset_for_tests();
        // Restarts the call counts for each round, so it must come before bind_slot and the calls;
        // otherwise the totals of 5 below would add up across the cases.
        xbox_kernel_reset_for_tests();
        bind_slot(0, 89);
        testing::internal::CaptureStderr();
        for (int i = 0; i < 5; i++) call_slot(0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(err, "  [KERNEL] #"), c.lines) << (c.budget ? c.budget : "default");
        EXPECT_EQ(count_of(err, "  [KERNEL] \u2192 returned 0x00000001\n"), c.lines);
        // Counting goes on after the budget is spent; only the printing stops.
        EXPECT_EQ(g_kernel_call_count, 5u);
        EXPECT_EQ(g_ordinal_calls[89], 5u);
    }
    // The last case, "-4", is still in force, and it reads back as 0 rather than as a negative
    // number.
    EXPECT_EQ(kernel_log_budget(), 0);
}

TEST_F(KernelLog, FirstCallLineNamesTheSlotAndStack) {
    bind_slot(7, 89);
    testing::internal::CaptureStderr();
    call_slot(7);
    std::string err = testing::internal::GetCapturedStderr();
    // The ret value is the second argument that call_slot gives vavodo_icall, and it stays in
    // g_xbox_kernel_caller after the call.
    EXPECT_EQ(err,
              "  [KERNEL] #1: ordinal 89 (slot 7) esp=0x0119FFEC ret=0x00012345\n"
              "  [KERNEL] \u2192 returned 0x00000001\n");
    EXPECT_EQ(g_xbox_kernel_caller, 0x00012345u);
}

// Every export has a service now; the shared answer for one that has none is
// still what an unknown call meets, so it is driven directly here.
TEST_F(KernelLog, NotImplementedAnswersAndLogsOncePerOrdinal) {
    mk_setenv("VAVODO_KERNEL_LOG_BUDGET", "0");
    mk_env_reset_for_tests();
    bind_slot(0, 145);
    bind_slot(1, 190);
    for (int i = 0; i < 3; i++) {
        g_eax = 0;
        // The function takes only a log tag and finds the ordinal through this slot, normally set
        // by the lookup. That is why it can be driven here without a dispatch.
        g_kernel_dispatch_slot = 0;
        kernel_not_implemented("SYNC");
        EXPECT_EQ(g_eax, XSTATUS_NOT_IMPLEMENTED);
    }
    // Ordinal 190 still gets its line after 145 has been logged, so the once-only rule is kept per
    // ordinal.
    g_kernel_dispatch_slot = 1;
    kernel_not_implemented("FILE");
    std::string text = read_file(file);
    EXPECT_EQ(count_of(text, "WARN  [SYNC  ] KeSetEvent is not implemented (ordinal 145): answering 0xC0000002\n"), 1)
        << text;
    EXPECT_EQ(count_of(text, "WARN  [FILE  ] NtCreateFile is not implemented (ordinal 190)"), 1) << text;
}

// Milliseconds. The test only adds to it, so its starting value does not matter.
uint64_t s_now = 1000;
uint64_t fake_clock() {
    return s_now;
}

// The first 210 calls pass the count threshold, but no time has gone by. Call 211 comes at 1999 ms
// and stays silent, call 212 at 2000 ms prints the summary, and call 213 is too early for another.
// Hence a total of 212 with ordinal 102 counted twice.
TEST_F(KernelLog, SummaryEveryTwoSecondsPastTwoHundredCalls) {
    mk_setenv("VAVODO_KERNEL_LOG_BUDGET", "0");
    mk_env_reset_for_tests();
    mk_clock_override_for_tests(fake_clock);
    bind_slot(0, 89);
    bind_slot(1, 88);
    bind_slot(2, 102);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 150; i++) call_slot(0);
    for (int i = 0; i < 60; i++) call_slot(1);
    s_now += 1999;
    call_slot(2);  // not yet two seconds
    s_now += 1;
    call_slot(2);
    call_slot(2);  // the next one waits another two seconds
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "  [KERNEL] summary: 212 total calls, latest ordinal 102 (slot 2) esp=0x0119FFEC\n"
              "  [KERNEL]   ordinal  89 x150\n"
              "  [KERNEL]   ordinal  88 x60\n"
              "  [KERNEL]   ordinal 102 x2\n");
}

// Dumps from inside a bridge, since a call is listed only while it is running.
void dumping_bridge() {
    xbox_KernelCallsDump();
    g_eax = 0;
}

TEST_F(KernelLog, DumpShowsTheCallInProgress) {
    mk_setenv("VAVODO_KERNEL_LOG_BUDGET", "0");
    mk_env_reset_for_tests();
    g_slot_ordinals[4] = 240;
    g_slot_bridges[4] = dumping_bridge;
    // Matches the single 4-byte argument pushed below, which the dump shows as the guest stack
    // top.
    g_slot_arg_bytes[4] = 4;
    testing::internal::CaptureStderr();
    call_slot(4, {0xCAFEF00D});
    std::string inside = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_search(inside, std::regex(R"(  \[KCALL\]   tid \d+ in ordinal 240 for \d+ ms \(guest stack top CAFEF00D\)\n)")))
        << inside;
    testing::internal::CaptureStderr();
    // Once the bridge has returned, its entry is gone and the dump prints nothing at all.
    xbox_KernelCallsDump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

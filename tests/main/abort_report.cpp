// GoogleTest holds standard error in a file of its own while a death test's
// child runs, and reads it only for the verdict. A check of its own that fails
// meanwhile in the parent (a child it could not start, a child's status it
// could not read) is written there and aborts: the program would end in the
// middle of the test without a word. On an abort, what standard error held
// since it was sent elsewhere goes to the standard error the program started
// with, after a line naming the test and the system error the last failed
// call left (a check of GoogleTest's does not give it).
#include "main/abort_report.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "platform/system.h"

namespace vavodo_test {
namespace {

// Enough for GoogleTest's own messages and the lines before them.
constexpr size_t kHeldTail = 16 * 1024;

void on_abort(int) {
    const unsigned long error = plat_thread_last_error();
    // A death test's child forked without a new start writes to the
    // parent's held file: the parent reads it for the verdict.
    if (testing::internal::InDeathTestChild() && GTEST_FLAG_GET(internal_run_death_test).empty()) return;
    std::fflush(stdout);
    std::fflush(stderr);
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    char preface[512];
    std::snprintf(preface, sizeof preface,
                  "[ ABORTED  ] %s%s%s (last system error %lu), while standard error went to a file; that file "
                  "ends:\n",
                  test ? test->test_suite_name() : "(no test)", test ? "." : "", test ? test->name() : "", error);
    plat_stderr_hand_back(preface, kHeldTail);
}

}  // namespace

void report_aborts() {
    plat_stderr_keep();
    std::signal(SIGABRT, on_abort);
}

}  // namespace vavodo_test

// Call tracing of instrumented translated code: budgeted trace lines, and the
// call-count profile (its mode is chosen once per process, so it runs in a
// child).
#include <gtest/gtest.h>

#include <string>

#include "runtime/env.h"
#include "support/guest_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks the call trace and the call-count profile against the exact text they print on stderr.
// The profile test sets its variable, resets the environment state and makes its calls in a child
// that ends with _Exit(0), so the parent process keeps its own mode. The budget test resets after
// setting its variable and again after clearing it, so later tests do not inherit the limit.
TEST(TraceDeathTest, ProfileListsHottestFirst) {
    EXPECT_EXIT(
        {
            mk_setenv("VAVODO_TRACE_PROFILE", "1000000");
            mk_env_reset_for_tests();
            for (int i = 0; i < 3; i++) vavodo_trace_enter("sub_00012000", 0x00012000);
            vavodo_trace_enter("sub_00013000", 0x00013000);
            vavodo_trace_exit("sub_00013000", 0x00013000);
            prof_report();
            fflush(stderr);
            _Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[PROFILE\\] 2 functions entered, hottest first:\n +3  sub_00012000 \\(0x00012000\\)\n +1  "
        "sub_00013000 \\(0x00013000\\)\n");
}

// With a budget of 2, the enter and exit calls use up both lines, so the third call,
// vavodo_trace_esp, must add nothing to the log.
TEST(Trace, LinesStopWhenTheBudgetIsSpent) {
    GuestMemory memory;
    GuestThread thread(0x0119F000);
    // The word at the guest stack pointer is what the enter line prints as from=00012345.
    wr32(g_esp, 0x00012345);
    mk_setenv("VAVODO_TRACE_BUDGET", "2");
    mk_env_reset_for_tests();
    g_eax = 0xA;
    testing::internal::CaptureStderr();
    vavodo_trace_enter("sub_00020000", 0x00020000);
    vavodo_trace_exit("sub_00020000", 0x00020000);
    vavodo_trace_esp("sub_00020000", "tail");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[TRACE] -> sub_00020000 (0x00020000)  from=00012345 esp=0119F000 eax=0000000A ecx=00000000 "
              "esi=00000000 edi=00000000 ebx=00000000\n"
              "[TRACE] <- sub_00020000 (0x00020000)  esp=0119F000 eax=0000000A ecx=00000000 esi=00000000 "
              "edi=00000000 ebx=00000000\n");
    mk_setenv("VAVODO_TRACE_BUDGET", nullptr);
    mk_env_reset_for_tests();
}

}  // namespace

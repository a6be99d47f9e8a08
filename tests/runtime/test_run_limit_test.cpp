// The time limit of test runs: the report of where the game thread stands,
// then exit code 3.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/address_space.h"
#include "runtime/diagnostics.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/icall_record.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

namespace VAVODO_TEST_FILE {

// The child writes 0x100 to 0x103 into the four words from here to 0x0119FFEC. The report must
// show those as GS lines and have none for 0x0119FFF0.
const uint32_t kEsp = 0x0119FFE0;

using TestRunLimitDeathTest = testing::Test;

// The child fills registers, stack, device words and the icall record with distinct values, then
// sleeps. Those 600 sleeps of 100 ms last a minute against a limit of 1 s, so exit code 3 has to
// come from the watchdog. The icall trace prints its oldest slot first: with next at 1, slot 0
// (0xAAAA) is the newest and ends the row after 15 zero slots.
TEST(TestRunLimitDeathTest, ReportsAndEndsTheRunAfterTheLimit) {
    // This style starts the test program afresh for the child instead of carrying on in a bare
    // fork, which would keep the forking thread alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Environment, layout and registers are set inside the statement, so they change the child
    // process and leave the parent's untouched.
    EXPECT_EXIT(
        {
            mk_setenv("VAVODO_WATCHDOG_SECS", "1");
            mk_setenv("VAVODO_PEEK", "0x00210000");
            mk_env_reset_for_tests();
            vavodo_test::GuestLayout layout;
            vavodo_test::GuestThread thread(kEsp);
            g_eax = 0xA0;
            g_ecx = 0xC0;
            g_edx = 0xD0;
            g_ebx = 0xB0;
            g_esi = 0x50;
            g_edi = 0xE0;
            for (uint32_t i = 0; i < 4; i++) wr32(kEsp + 4 * i, 0x100 + i);
            wr32(0x00210000, 0x11223344);
            wr32(0xFD800040, 0x1111);
            wr32(0xFD003248, 0x2222);
            vavodo_icall_record* icalls = vavodo_icall_thread_record();
            icalls->count = 42;
            icalls->trace[0] = 0xAAAA;
            icalls->next = 1;
            xbox_WatchdogStart();
            // The game thread "hangs" here.
            for (int i = 0; i < 600; i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        },
        testing::ExitedWithCode(3),
        AllOf(HasSubstr("[WATCHDOG] no exit after 1s; guest esp=0x0119FFE0\n"
                        "  regs: eax=000000A0 ecx=000000C0 edx=000000D0 ebx=000000B0 esi=00000050 edi=000000E0\n"
                        "  icalls so far: 42\n"
                        "  recent ICALL targets: 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
                        "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 0000AAAA\n"
                        "  peek: [00210000]=11223344\n"
                        "  NV2A USER  PUT=00001111 GET=00000000\n"
                        "  NV2A PFIFO PUT=00000000 GET=00000000 REF=00002222 SUBR=00000000\n"
                        "    GS 0119FFE0 00000100\n"
                        "    GS 0119FFE4 00000101\n"
                        "    GS 0119FFE8 00000102\n"
                        "    GS 0119FFEC 00000103\n"),
              Not(HasSubstr("GS 0119FFF0"))));
}

}  // namespace

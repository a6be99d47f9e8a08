// The harness catches what the calling convention forbids, every test starts
// from zeroed memory and a clean register set, guest page 0 traps, and a call
// that went wrong fails the test unless the test says it means it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "runtime/x87.h"
#include "support/expected_report.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_fixture.h"
#include "support/page_zero.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Feeds the harness deliberate mistakes and checks that each becomes a test failure with the right
// text. Small routines are planted as overrides at guest addresses, then reached through
// GuestCall, which checks the calling convention, or through vavodo_icall, whose lost calls are
// reported as text lines. An ExpectedReport turns such a line from a failure into a requirement
// for as long as it is in scope. Between cases the overrides and registers must be reset, or one
// mistake would leak into the next.
const uint32_t kFaulty = 0x0016F800;  // no row: only GuestCall's own checks apply

void pops_4() { vavodo_ret(4); }
void changes_ebx() { g_ebx = 1; vavodo_ret(); }
void changes_esi() { g_esi = 1; vavodo_ret(); }
void changes_edi() { g_edi = 1; vavodo_ret(); }
void changes_ebp() { g_ebp = 1; vavodo_ret(); }
void no_push() { vavodo_ret(); }
// Result::X87 asks for exactly one value left on the x87 stack, so this routine and no_push miss
// it from either side.
void two_pushes() { vavodo_fpush(1); vavodo_fpush(2); vavodo_ret(); }
void leaves_df() { g_df = 1; vavodo_ret(); }
void pops_8() { vavodo_ret(8); }

struct Faulty {
    const char* name;
    vavodo_fn fn;
    uint32_t address, pops;
    Result result;
    // Text that the failure message has to contain, not the whole message.
    const char* failure;
};
const Faulty kFaults[] = {
    {"wrong pop count", pops_4, kFaulty, 8, Result::None, "removed 4 bytes above the return address; expected 8"},
    {"changed ebx", changes_ebx, kFaulty, 0, Result::None, "changed ebx"},
    {"changed esi", changes_esi, kFaulty, 0, Result::None, "changed esi"},
    {"changed edi", changes_edi, kFaulty, 0, Result::None, "changed edi"},
    {"changed g_ebp", changes_ebp, kFaulty, 0, Result::None, "changed g_ebp"},
    {"missing x87 push", no_push, kFaulty, 0, Result::X87, "pushed 0 x87 values; expected 1"},
    {"extra x87 push", two_pushes, kFaulty, 0, Result::X87, "pushed 2 x87 values; expected 1"},
    {"direction flag left set", leaves_df, kFaulty, 0, Result::None, "direction flag"},
    {"unregistered address", nullptr, 0x0016F810, 0, Result::None, "not in the dispatch table"},
    // 0x000F959A's row pops 4: a routine and a test that say 8 disagree with it.
    {"row disagrees with the test", pops_8, 0x000F959A, 8, Result::None, "its row says 4"},
};
// run_case takes no arguments and reads its case here, so this must be set before each run.
const Faulty* s_case;

void run_case() {
    GuestCall(s_case->address).pops(s_case->pops).result(s_case->result).run();
}

class GuestCallChecks : public GuestCodeTest {};

TEST_F(GuestCallChecks, EachFaultIsCaught) {
    for (const Faulty& c : kFaults) {
        SCOPED_TRACE(c.name);
        // An override set for an earlier case must not answer for a later one; the row with a null
        // routine relies on nothing being registered.
        vavodo_test_overrides_clear();
        if (c.fn) vavodo_test_override_set(c.address, c.fn);
        s_case = &c;
        EXPECT_NONFATAL_FAILURE(run_case(), c.failure);
        // The routines leave changed registers, a set direction flag or extra x87 values behind.
        // The macro accepts exactly one failure, so the next case has to start clean.
        reset_registers();
    }
}

TEST_F(GuestCallChecks, ARightRoutinePassesAndHandsBackItsResults) {
    vavodo_test_override_set(kFaulty, [] {
        g_eax = 1;
        g_ecx = 2;
        g_edx = 3;
        vavodo_fpush(2.5);
        vavodo_ret(8);
    });
    // Two argument words make 8 bytes, which matches both vavodo_ret(8) and pops(8), and the
    // single push satisfies Result::X87.
    GuestCallResult r = GuestCall(kFaulty).args({1, 2}).pops(8).result(Result::X87).run();
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(r.ecx, 2u);
    EXPECT_EQ(r.edx, 3u);
    EXPECT_EQ(r.st0, 2.5);
}

// Two tests in order: the first dirties everything, the second sees it clean.
class FixtureReset : public GuestCodeTest {};

// Google Test runs a suite in definition order unless told to shuffle. Run without this test
// before it, the second one would pass without proving any reset.
TEST_F(FixtureReset, A_LeavesEverythingDirty) {
    wr32(0x00100000, 0xDEADBEEF);
    wr32(0x03FFFFFC, 0xDEADBEEF);
    wr32(0x80001000, 0xDEADBEEF);
    g_eax = g_ebx = g_esi = g_edi = g_ebp = g_seh_ebp = 7;
    g_esp = 0x123;
    g_df = 1;
    vavodo_fpush(3.0);
    g_fp_control_word = 0xC00;
    g_mm3.u64 = 5;
    g_xmm7.u64[1] = 6;
    s_eflags_image = 0x400;
    vavodo_test_override_set(0x000F959A, [] {});
}

TEST_F(FixtureReset, B_SeesZerosAndACleanRegisterSet) {
    EXPECT_EQ(rd32(0x00100000), 0u);
    EXPECT_EQ(rd32(0x03FFFFFC), 0u);
    EXPECT_EQ(rd32(0x80001000), 0u);
    // The OR is zero only when every one of these registers is zero.
    EXPECT_EQ(g_eax | g_ebx | g_esi | g_edi | g_ebp | g_seh_ebp | g_df, 0u);
    EXPECT_EQ(g_esp, 0x0119FFF0u);
    EXPECT_EQ(g_fs_base, 0x4000u);
    EXPECT_EQ(g_fp_top, 0u);
    EXPECT_EQ(g_fp_control_word, 0u);
    for (double v : g_fp_stack) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(g_mm3.u64, 0u);
    EXPECT_EQ(g_xmm7.u64[1], 0u);
    EXPECT_EQ(s_eflags_image, 0u);
    EXPECT_EQ(vavodo_test_override(0x000F959A), nullptr);
    EXPECT_EQ(g_vavodo_checked, 1);
}

class FixtureStrictness : public GuestCodeTest {};

TEST_F(FixtureStrictness, GuestPageZeroTrapsUpToItsLastByte) {
    EXPECT_PAGE_ZERO_TRAP(wr32(0x00000000, 1));
    // 0x0FFF is the last byte of the 4096-byte page, and 0x1000 below is the first byte that must
    // work.
    EXPECT_PAGE_ZERO_TRAP(g_eax = rd8(0x00000FFF));
    wr8(0x00001000, 1);
    EXPECT_EQ(rd8(0x00001000), 1u);
}

TEST_F(FixtureStrictness, PageZeroMappedOpensItForItsScopeOnly) {
    {
        PageZeroMapped mapped;
        wr32(0x00000000, 7);
        wr32(0x00000FFC, 8);
        EXPECT_EQ(rd32(0x00000000) + rd32(0x00000FFC), 15u);
    }
    EXPECT_PAGE_ZERO_TRAP(g_eax = rd32(0x00000FFC));
}

// Calls that reach no routine, and one that breaks its row.
void unresolved() { vavodo_icall(0x00012001, 0x000D18F0); }  // inside the code, no routine there
// Narrows the code range so that 0x00DEAD00 surely lies outside it, then puts the old bounds back
// for the calls that follow.
void not_code() {
    const uint32_t lo = g_xbox_code_lo, hi = g_xbox_code_hi;
    g_xbox_code_lo = 0x00011000;
    g_xbox_code_hi = 0x00170000;
    vavodo_icall(0x00DEAD00, 0x000D18F0);
    g_xbox_code_lo = lo;
    g_xbox_code_hi = hi;
}
void unbridged_slot() { vavodo_icall(0xFE000014, 0x000D18F0); }
void row_broken() {
    vavodo_test_override_set(0x000F959A, pops_8);  // its row pops 4
    vavodo_icall(0x000F959A, 0x000D18F0);
}

const struct {
    const char* name;
    void (*make)();
    const char* line;
} kLostCalls[] = {
    {"unresolved target", unresolved, "[ICALL] Failed to resolve VA 0x00012001"},
    {"target outside the code", not_code, "[ICALL] target 0x00DEAD00 is not code"},
    {"kernel slot with no bridge", unbridged_slot, "[KERNEL] no bridge for ordinal"},
    {"pops against the row", row_broken, "[ABI] sub_000F959A removed 8 bytes, its row says 4"},
};

TEST_F(FixtureStrictness, EachLostCallFailsTheTestUnlessDeclared) {
    for (const auto& c : kLostCalls) {
        SCOPED_TRACE(c.name);
        EXPECT_NONFATAL_FAILURE(c.make(), std::string("unexpected report: ") + c.line);
        reset_registers();
        // The same call runs a second time below and has to report again, so no record of the
        // first run may remain.
        vavodo_abi_reports_clear();
        {
            ExpectedReport declared(c.line);
            c.make();
        }
        reset_registers();
    }
}

TEST_F(FixtureStrictness, ADeclaredReportThatNeverCameFails) {
    // The inner braces end the declaration inside the macro's statement, so the failure raised at
    // the end of its scope is the one caught.
    EXPECT_NONFATAL_FAILURE({ ExpectedReport declared("[ICALL] Failed to resolve VA 0x00012001"); },
                            "expected report did not come: [ICALL] Failed to resolve VA 0x00012001");
}

TEST_F(FixtureStrictness, CapturedStandardErrorHidesNoReport) {
    // A report must fail the test even while standard error is being captured and the line itself
    // is not displayed.
    testing::internal::CaptureStderr();
    EXPECT_NONFATAL_FAILURE(unresolved(), "unexpected report: [ICALL] Failed to resolve VA 0x00012001");
    testing::internal::GetCapturedStderr();
}

TEST_F(FixtureStrictness, AGuestThreadsReportFailsTheTest) {
    // The plain macro intercepts failures of the current thread only, and this report is made on
    // the worker. The join keeps the worker inside the intercepted statement.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            std::thread worker([] {
                GuestThread guest(0x0118FFF0);
                unresolved();
            });
            worker.join();
        },
        "unexpected report: [ICALL] Failed to resolve VA 0x00012001");
}

}  // namespace

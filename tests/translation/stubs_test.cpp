// Generated stubs: what each result kind leaves, the pops of the row, one log
// line per address; the manual table's former stand-ins pop their rows' bytes;
// an unreached entry is refused as an unresolved target is.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/abi_table.h"
#include "runtime/program/program_table.h"
#include "runtime/translation_support.h"
#include "runtime/vavodo.h"
#include "runtime/x87.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class Stubs : public GuestCodeTest {};

TEST_F(Stubs, EveryPopsAndResultLeavesTheRowsExit) {
    const uint32_t pops[] = {0, 4, 16};
    const vavodo_abi_result results[] = {VAVODO_RESULT_NONE, VAVODO_RESULT_EAX,     VAVODO_RESULT_AL,
                                         VAVODO_RESULT_EAX_EDX, VAVODO_RESULT_REGS, VAVODO_RESULT_X87,
                                         VAVODO_RESULT_X87_POP};
    for (uint32_t p : pops) {
        for (vavodo_abi_result res : results) {
            SCOPED_TRACE(testing::Message() << "pops " << p << " result " << int(res));
            static uint32_t s_seen;
            uint32_t esp = g_esp;
            vavodo_push32(0x00012345);
            g_eax = 0x11223344;
            g_edx = 0x55667788;
            uint32_t top = g_fp_top;
            testing::internal::CaptureStderr();
            vavodo_stub_return(0x00019770, "guest/core", &s_seen, p, res);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(g_esp, esp + p);
            bool x87 = res == VAVODO_RESULT_X87, x87_pop = res == VAVODO_RESULT_X87_POP;
            EXPECT_EQ(g_fp_top, x87 ? ((top - 1) & 7) : x87_pop ? ((top + 1) & 7) : top);
            if (x87) { EXPECT_EQ(vavodo_fpop(), 0.0); }
            uint32_t eax = res == VAVODO_RESULT_AL ? 0x11223300u : 0u;
            EXPECT_EQ(g_eax, eax);
            bool edx = res == VAVODO_RESULT_EAX_EDX || res == VAVODO_RESULT_REGS || x87_pop;
            EXPECT_EQ(g_edx, edx ? 0u : 0x55667788u);
            g_esp = esp;
            g_fp_top = top;
        }
    }
}

// Stubs as the generator writes them (tests/cmake/gen_dispatch_table_test.py
// checks that text), so these tests do not depend on which rows of the
// program are still stubs.
void stub_popping_4() {
    static uint32_t s_seen;
    vavodo_stub_return(0x00019770u, "guest/core", &s_seen, 4u, VAVODO_RESULT_NONE);
}
void stub_of_unknown_pops() { vavodo_stub_abort(0x00019774u, "guest/core"); }

TEST_F(Stubs, LogsOncePerAddressUntilTheCountersAreCleared) {
    auto call = [] {
        const uint32_t esp = g_esp;
        vavodo_push32(0);
        vavodo_push32(0x00012345);
        stub_popping_4();
        EXPECT_EQ(g_esp, esp);
    };
    testing::internal::CaptureStderr();
    call();
    call();
    std::string err = testing::internal::GetCapturedStderr();
    const char* line = "[STUB] sub_00019770 (guest/core) has no translation; returning 0\n";
    EXPECT_EQ(err, line);
    EXPECT_EQ(g_vavodo_stub_calls, 2u);
    vavodo_stub_counters_clear();
    testing::internal::CaptureStderr();
    call();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
}

// The manual table's overrides whose owners are not built: each pops what its
// row says (the stand-ins they replace popped only the return address).
TEST_F(Stubs, FormerStandInsPopTheirRowsBytes) {
    struct Case {
        uint32_t address, pops;
        Result result;
    } cases[] = {
        {0x000E3AF0, 0, Result::Eax},  {0x000E6080, 0, Result::None},
        {0x000CF450, 0, Result::Eax},  {0x000E3350, 0, Result::None},
    };
    FakeFn fade(0x0003ECD0, 0);  // the HUD draw's body is built and ends with the fade, which needs a device
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        vavodo_fn manual = vavodo_lookup_manual(c.address);
        ASSERT_NE(manual, nullptr);
        EXPECT_EQ(manual, vavodo_lookup(c.address));
        GuestCall(c.address).args({1, 2, 3, 4}).pops(c.pops).result(c.result).run();
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(Stubs, UnknownPopsStopInsteadOfReturning) {
    vavodo_push32(0x00012345);
    EXPECT_DEATH(stub_of_unknown_pops(), "sub_00019774 .* pops are not known");
}

// A code pointer of bad data may name an entry no code reaches: the call or
// jump is reported and leaves the stack, eax and the run as one whose target
// resolves to nothing does.
TEST_F(Stubs, AnUnreachedEntryIsRefusedAsAnUnresolvedTarget) {
    struct Case {
        uint32_t target;
        const char* report;
    };
    const Case cases[] = {
        {0x001011FC, "[UNREACHED] guest entry 0x001011FC was reached (return address 0x00012345)"},
        {0x00012001, "[ICALL] Failed to resolve VA 0x00012001"},
    };
    for (bool jump : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.target << (jump ? " jump" : " call"));
            ExpectedReport report(c.report);
            const uint32_t esp = g_esp;
            vavodo_push32(0x0BADF00D);
            if (jump) vavodo_push32(0x00012345);
            g_eax = 0x5A5A5A5A;
            testing::internal::CaptureStderr();
            if (jump) vavodo_ijump(c.target);
            else vavodo_icall(c.target, 0x00012345);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(g_eax, 0u);
            EXPECT_EQ(g_esp, esp - 4);
            EXPECT_EQ(rd32(g_esp), 0x0BADF00Du);
            g_esp = esp;
        }
    }
}

}  // namespace

// The hooks' guest call: the callee's view of the call and the caller's
// registers afterwards.
#include "hero_hook_test.h"
#include "mods/fixes/hook_calls.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class HookCalls : public HeroHookTest {};

TEST_F(HookCalls, TheCalleeSeesItsReturnAddressObjectAndArgumentsAndTheCallerItsRegisters) {
    // The fake takes two arguments, 8 bytes, matching the {7, 9} passed below.
    FakeFn callee(0x000F5530, 8);
    callee.returns_eax(0x600D);
    const uint32_t sites[] = {0x00073A11, kHostCallReturn, kNoCallReturn};
    for (const uint32_t ra : sites) {
        SCOPED_TRACE(ra);
        callee.calls.clear();
        // Six different values, so that a register restored from the wrong place shows. The
        // callee's 0x600D must come back as the function's result while g_eax returns to 0x11.
        g_eax = 0x11, g_ecx = 0x22, g_edx = 0x33, g_ebx = 0x44, g_esi = 0x55, g_edi = 0x66;
        const uint32_t esp = g_esp;
        EXPECT_EQ(hook_call_guest(0x000F5530, ra, 0x02001000, {7, 9}), 0x600Du);
        ASSERT_EQ(callee.calls.size(), 1u);
        EXPECT_EQ(callee.calls[0].ra, ra);
        EXPECT_EQ(callee.calls[0].ecx, 0x02001000u);
        EXPECT_EQ(callee.calls[0].args, (std::vector<uint32_t>{7, 9}));
        EXPECT_EQ(g_esp, esp);
        EXPECT_EQ(g_eax, 0x11u);
        EXPECT_EQ(g_ecx, 0x22u);
        EXPECT_EQ(g_edx, 0x33u);
        EXPECT_EQ(g_ebx, 0x44u);
        EXPECT_EQ(g_esi, 0x55u);
        EXPECT_EQ(g_edi, 0x66u);
    }
}

TEST_F(HookCalls, ATargetHeldInDataThatResolvesToNothingAnswersZero) {
    g_eax = 0x11;
    const uint32_t esp = g_esp;
    // The argument 5 has no callee to remove it when the target resolves to nothing, so the stack
    // pointer must be put back by hook_call_guest itself.
    EXPECT_EQ(hook_call_guest(0, kHostCallReturn, 0, {5}), 0u);
    EXPECT_EQ(g_eax, 0x11u);
    EXPECT_EQ(g_esp, esp);
}

}  // namespace

// Arguments, partial results, calls with stack arguments, virtual calls and
// kernel services through import slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives the calling helpers against the emulated guest stack and registers, with FakeFn objects
// standing in for the callees. A test pushes words or hands over an argument list, makes the call,
// then compares what the fake recorded on entry (return address, stack pointer, ecx, arguments)
// with what was set up. Almost every call is also bracketed by a check of g_esp, because a helper
// that drops too many or too few bytes would shift every later stack access of its caller. Targets
// that resolve to no routine go through the same forms, and must leave eax zero and the stack
// balanced.
class CallHelpers : public GuestCodeTest {};

// After the three pushes the return address is at g_esp, argument 0 at g_esp + 4 and argument 1 at
// g_esp + 8, so the last word pushed is the return address.
TEST_F(CallHelpers, ArgumentsAreReadAboveTheReturnAddress) {
    vavodo_push32(vavodo_bits(1.5f));
    vavodo_push32(0x22222222);
    vavodo_push32(0x00012345);
    EXPECT_EQ(vavodo_caller_ra(), 0x00012345u);
    EXPECT_EQ(vavodo_arg(0), 0x22222222u);
    EXPECT_EQ(vavodo_argf(1), 1.5f);
    vavodo_set_arg(0, 7);
    EXPECT_EQ(rd32(g_esp + 4), 7u);
}

TEST_F(CallHelpers, PartialResultsKeepTheUpperBits) {
    g_eax = 0x12345678;
    vavodo_set_al(0xAB);
    EXPECT_EQ(g_eax, 0x123456ABu);
    vavodo_set_ax(0xCDEF);
    EXPECT_EQ(g_eax, 0x1234CDEFu);
    // The 64-bit result is split with its low half in eax and its high half in edx.
    vavodo_set_eax_edx(0x1122334455667788ull);
    EXPECT_EQ(g_eax, 0x55667788u);
    EXPECT_EQ(g_edx, 0x11223344u);
}

TEST_F(CallHelpers, ArgumentsArePushedLastFirst) {
    // 0x00097AD0 pops its one argument; 0x000E60B0 leaves its argument to the caller.
    FakeFn callee(0x00097AD0, 4);
    FakeFn cdecl_callee(0x000E60B0, 0);
    cdecl_callee.args(2);
    uint32_t esp = g_esp;
    vavodo_call_args(sub_00097AD0, 0x00019899, {0x1111});
    EXPECT_EQ(g_esp, esp);
    // This fake pops nothing, so g_esp comes back to its old value only if the helper itself drops
    // the two argument words.
    vavodo_call_cdecl(sub_000E60B0, 0x000D19B0, {17, 18});
    EXPECT_EQ(g_esp, esp);
    ASSERT_EQ(callee.calls.size(), 1u);
    EXPECT_EQ(callee.calls[0].ra, 0x00019899u);
    EXPECT_EQ(callee.calls[0].arg(0), 0x1111u);
    ASSERT_EQ(cdecl_callee.calls.size(), 1u);
    EXPECT_EQ(cdecl_callee.calls[0].arg(0), 17u);
    EXPECT_EQ(cdecl_callee.calls[0].arg(1), 18u);
    // On entry the stack holds two arguments and the return address, 8 + 4 = 12 bytes.
    EXPECT_EQ(cdecl_callee.calls[0].esp, esp - 12);
}

TEST_F(CallHelpers, VirtualCallsGoThroughTheVtable) {
    const uint32_t obj = heap(16), vtable = heap(32);
    wr32(obj, vtable);
    FakeFn update(0, 4);
    update.returns_eax(1);
    FakeVtable(vtable).slot(0x10, update);
    uint32_t esp = g_esp;
    vavodo_push32(9);
    // The slot is a byte offset into the table whose address is the object's first word, and the
    // object itself travels in ecx.
    vavodo_vcall(obj, 0x10, 0x000D18F0);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(g_eax, 1u);
    ASSERT_EQ(update.calls.size(), 1u);
    EXPECT_EQ(update.calls[0].ecx, obj);
    EXPECT_EQ(update.calls[0].ra, 0x000D18F0u);
    EXPECT_EQ(update.calls[0].arg(0), 9u);

    // The tail form: the routine's own return address is the callee's.
    vavodo_push32(0x00012345);
    vavodo_vjump(obj, 0x10);
    // No argument was pushed this time: the fake removes the return address and then 4 bytes more,
    // so g_esp ends one word above where it began.
    EXPECT_EQ(g_esp, esp + 4);
    ASSERT_EQ(update.calls.size(), 2u);
    EXPECT_EQ(update.calls[1].ra, 0x00012345u);
}

TEST_F(CallHelpers, AnUnresolvedVirtualTargetReturnsZero) {
    const uint32_t obj = heap(16), vtable = heap(32);
    wr32(obj, vtable);
    wr32(vtable + 8, 0x00012001);  // inside the code, but no routine there
    ExpectedReport lost("[ICALL] Failed to resolve VA 0x00012001");
    uint32_t esp = g_esp;
    // A nonzero start value shows that the zero checked below comes from the failed call.
    g_eax = 5;
    testing::internal::CaptureStderr();
    vavodo_vcall(obj, 8, 0x000D18F0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_eax, 0u);
    EXPECT_EQ(g_esp, esp);
    EXPECT_NE(log.find("[ICALL] Failed to resolve VA 0x00012001"), std::string::npos) << log;
}

// Targets an indirect call cannot run: inside the code with no routine, and
// a word that is no code address (an import slot the binder left empty).
const uint32_t kUnresolved[] = {0x00012001, 0};

// Padding to eight digits makes the empty word 0 read as 0x00000000.
std::string unresolved_line(uint32_t target) {
    char line[64];
    std::snprintf(line, sizeof line, "[ICALL] Failed to resolve VA 0x%08X", target);
    return line;
}

TEST_F(CallHelpers, AKernelServiceIsCalledThroughItsSlotsWord) {
    const uint32_t slot = heap(4);
    FakeFn service(0, 8);
    service.returns_eax(0x103);
    // An import slot is a single word holding a code address, so a one-entry table at offset 0
    // fills it.
    FakeVtable(slot).slot(0, service);
    const uint32_t esp = g_esp;
    EXPECT_EQ(vavodo_kernel_call(slot, 0x000F8B57, {0x11, 0x22}), 0x103u);
    EXPECT_EQ(g_esp, esp);
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].ra, 0x000F8B57u);
    EXPECT_EQ(service.calls[0].esp, esp - 12);
    EXPECT_EQ(service.calls[0].arg(0), 0x11u);
    EXPECT_EQ(service.calls[0].arg(1), 0x22u);
}

TEST_F(CallHelpers, AnUnresolvedSlotLeavesTheStackAsTheServiceWould) {
    for (uint32_t word : kUnresolved) {
        SCOPED_TRACE(word);
        ExpectedReport lost(unresolved_line(word));
        const uint32_t slot = heap(4);
        wr32(slot, word);
        const uint32_t esp = g_esp;
        g_eax = 5;
        testing::internal::CaptureStderr();
        // No callee runs to pop the three arguments, so the helper has to take their 12 bytes off
        // the stack itself.
        EXPECT_EQ(vavodo_kernel_call(slot, 0x000F8B57, {1, 2, 3}), 0u);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_esp, esp);
        EXPECT_EQ(g_eax, 0u);
    }
}

TEST_F(CallHelpers, VirtualCallsWithStackArgumentsKeepTheStack) {
    const uint32_t obj = heap(16), vtable = heap(32);
    wr32(obj, vtable);
    FakeFn place(0, 12);
    FakeVtable(vtable).slot(0x28, place);
    const uint32_t esp = g_esp;
    vavodo_vcall_args(obj, 0x28, 0x00019812, {1, 2, 3});
    EXPECT_EQ(g_esp, esp);
    ASSERT_EQ(place.calls.size(), 1u);
    EXPECT_EQ(place.calls[0].ecx, obj);
    EXPECT_EQ(place.calls[0].ra, 0x00019812u);
    // Three arguments and the return address make 16 bytes; the fake then pops 12 beyond the
    // return address.
    EXPECT_EQ(place.calls[0].esp, esp - 16);
    EXPECT_EQ(place.calls[0].arg(0), 1u);
    EXPECT_EQ(place.calls[0].arg(2), 3u);

    for (uint32_t word : kUnresolved) {
        SCOPED_TRACE(word);
        ExpectedReport lost(unresolved_line(word));
        wr32(vtable + 0x2C, word);
        testing::internal::CaptureStderr();
        // Two arguments are passed here and nothing runs to pop them, yet g_esp must still return
        // to its starting value.
        vavodo_vcall_args(obj, 0x2C, 0x00019813, {1, 2});
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_esp, esp);
        EXPECT_EQ(g_eax, 0u);
    }
}

}  // namespace

// Checked calls: a fake whose pops disagree with its row is reported once, a
// right one is silent; a test override is reached by every calling form, the
// jump into another routine included; with the switch off no override is
// consulted; a fake that is gone leaves no override behind.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class CheckedCalls : public GuestCodeTest {};

// 0x00119200: the contiguous allocator, whose row pops 8.
void call_contiguous_twice() {
    for (int i = 0; i < 2; i++) {
        vavodo_push32(0x80);
        vavodo_push32(0x100);
        vavodo_call(sub_00119200, 0x00012345);
    }
}

// A routine whose last act is a jump into the allocator: its own return
// address stays on the stack for the allocator's return.
void jump_to_contiguous(uint32_t return_address) {
    vavodo_push32(0x80);
    vavodo_push32(0x100);
    vavodo_push32(return_address);
    vavodo_jump(sub_00119200);
}

TEST_F(CheckedCalls, AJumpIsCheckedAsACallOfItsTarget) {
    FakeFn right(0x00119200, 8);
    right.returns_eax(0x80001000);
    const uint32_t esp = g_esp;
    jump_to_contiguous(0x00010006);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(g_eax, 0x80001000u);
    ASSERT_EQ(right.calls.size(), 1u);
    EXPECT_EQ(right.calls[0].ra, 0x00010006u);
    EXPECT_EQ(right.calls[0].esp, esp - 12);
    EXPECT_EQ(right.calls[0].arg(0), 0x100u);
    EXPECT_EQ(right.calls[0].arg(1), 0x80u);
    const vavodo_call_pair* pairs;
    ASSERT_EQ(vavodo_call_pairs(&pairs), 1u);
    EXPECT_EQ(pairs[0].return_address, 0x00010006u);
    EXPECT_EQ(pairs[0].callee, 0x00119200u);
}

TEST_F(CheckedCalls, AJumpWhoseTargetPopsWrongIsReported) {
    FakeFn wrong(0x00119200, 4);
    EXPECT_NONFATAL_FAILURE(jump_to_contiguous(0x00010007), "[ABI] sub_00119200 removed 4 bytes, its row says 8");
    EXPECT_EQ(wrong.calls.size(), 1u);
}

TEST_F(CheckedCalls, AWrongPopCountIsReportedOnce) {
    FakeFn wrong(0x00119200, 4);
    EXPECT_NONFATAL_FAILURE(call_contiguous_twice(), "[ABI] sub_00119200 removed 4 bytes, its row says 8");
    EXPECT_EQ(wrong.calls.size(), 2u);
}

TEST_F(CheckedCalls, ARightPopCountIsSilent) {
    FakeFn right(0x00119200, 8);
    right.returns_eax(0x80001000);
    uint32_t esp = g_esp;
    call_contiguous_twice();
    EXPECT_EQ(g_esp, esp);
    ASSERT_EQ(right.calls.size(), 2u);
    EXPECT_EQ(right.calls[0].arg(0), 0x100u);
    EXPECT_EQ(right.calls[0].arg(1), 0x80u);
    EXPECT_EQ(right.calls[0].ra, 0x00012345u);
    EXPECT_EQ(g_eax, 0x80001000u);
}

TEST_F(CheckedCalls, EveryCallingFormReachesTheOverride) {
    FakeFn fake(0x000F959A, 4);
    uint32_t esp = g_esp;
    vavodo_push32(7);
    vavodo_call(sub_000F959A, 0x00010001);
    vavodo_push32(7);
    vavodo_icall(0x000F959A, 0x00010002);
    vavodo_push32(7);
    vavodo_push32(0x00010003);  // the jumping routine's own return address
    vavodo_ijump(0x000F959A);
    vavodo_push32(7);
    EXPECT_EQ(vavodo_call_guest(0x000F959A, 0x00010004), 1);
    uint32_t args[] = {7};
    mk_gcall(0x000F959A, 0, 1, args);
    EXPECT_EQ(g_esp, esp);
    ASSERT_EQ(fake.calls.size(), 5u);
    const uint32_t ras[] = {0x00010001, 0x00010002, 0x00010003, 0x00010004, VAVODO_GCALL_RETURN};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(fake.calls[i].ra, ras[i]);
        EXPECT_EQ(fake.calls[i].arg(0), 7u);
    }
    const vavodo_call_pair* pairs;
    EXPECT_EQ(vavodo_call_pairs(&pairs), 5u);
    EXPECT_EQ(pairs[0].return_address, 0x00010001u);
    EXPECT_EQ(pairs[0].callee, 0x000F959Au);
}

TEST_F(CheckedCalls, SwitchedOffNoOverrideIsConsulted) {
    FakeFn fake(0x000F959A, 4);
    g_vavodo_checked = 0;
    // The real routine runs and calls its kernel slot, empty here.
    ExpectedReport empty_slot("[ICALL] Failed to resolve VA 0x00000000");
    const uint32_t status = heap(32);
    testing::internal::CaptureStderr();
    vavodo_push32(status);
    vavodo_call(sub_000F959A, 0x00010001);
    vavodo_push32(status);
    vavodo_icall(0x000F959A, 0x00010002);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(CheckedCalls, AFakeVtableSlotReachesItsFake) {
    FakeFn method(0, 4);
    method.returns_eax(99);
    FakeVtable vt(0x00173F74);
    vt.slot(0x10, method);
    vavodo_push32(5);
    g_ecx = 0x02000000;
    vavodo_icall(rd32(0x00173F74 + 0x10), 0x00010005);
    ASSERT_EQ(method.calls.size(), 1u);
    EXPECT_EQ(method.calls[0].ecx, 0x02000000u);
    EXPECT_EQ(method.calls[0].arg(0), 5u);
    EXPECT_EQ(g_eax, 99u);
}

TEST_F(CheckedCalls, AFakeThatIsGoneAnswersNoMore) {
    uint32_t code;
    {
        FakeFn gone(0x000F959A, 4);
        FakeVtable(0x00173F74).slot(0x10, gone);
        code = rd32(0x00173F74 + 0x10);
        ASSERT_NE(vavodo_test_override(0x000F959A), nullptr);
        ASSERT_NE(vavodo_test_override(code), nullptr);
    }
    FakeFn later(0x00119200, 8);  // takes the trampoline the gone fake had
    EXPECT_EQ(vavodo_test_override(0x000F959A), nullptr);
    EXPECT_EQ(vavodo_test_override(code), nullptr);
    EXPECT_NE(vavodo_test_override(0x00119200), nullptr);
    // A fake that goes away leaves a later fake of its address answering.
    auto first = std::make_unique<FakeFn>(0x000F959A, 4);
    FakeFn second(0x000F959A, 4);
    first.reset();
    vavodo_push32(7);
    vavodo_call(sub_000F959A, 0x00010001);
    EXPECT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(later.calls.size(), 0u);
}

}  // namespace

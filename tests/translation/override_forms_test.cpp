// The forms an override of a guest function takes, each over a small fake
// body, and the host calls into guest code they use.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The stand-in for a translated body: stdcall with two arguments (pops 8),
// eax = a + b, and ebx, esi, edi clobbered as a callee-saved-breaking hook
// would leave them. It records what it saw.
struct BodySeen {
    // Reset both by SetUp() and by the table loop, so a count never carries over from an earlier
    // test or table row.
    int calls = 0;
    uint32_t ra = 0, a = 0, b = 0;
} s_body;

// Reads the return address and both arguments before vavodo_ret(8), because that call moves g_esp
// past all three words: 4 bytes of return address plus 8 of arguments.
void fake_body() {
    s_body.calls++;
    s_body.ra = vavodo_caller_ra();
    s_body.a = vavodo_arg(0);
    s_body.b = vavodo_arg(1);
    g_eax = s_body.a + s_body.b;
    vavodo_ret(8);
}

const uint32_t kSite = 0x000A0E2A;   // the call site a filter acts on
const uint32_t kOther = 0x000A18BC;  // any other call site

class OverrideForms : public GuestCodeTest {
protected:
    // s_body is a static that outlives each fixture object, so it is cleared here as well as the
    // state the base class sets up.
    void SetUp() override {
        GuestCodeTest::SetUp();
        s_body = {};
    }
    // The guest caller: pushes (a, b) and the return address, then runs the
    // override with the registers a caller would leave.
    uint32_t call_as_guest(void (*override_fn)(), uint32_t ra, uint32_t a, uint32_t b) {
        // The last argument is pushed first, so that on entry the return address lies at g_esp, a
        // at g_esp + 4 and b at g_esp + 8.
        vavodo_push32(b);
        vavodo_push32(a);
        vavodo_push32(ra);
        override_fn();
        return g_eax;
    }
};

// Wrap: host code around the body; the body pops and answers.
int s_wrapped;
void wrap_override() {
    s_wrapped++;
    fake_body();
    // Has to follow the body, which overwrites g_eax: 2 + 3 gives 5, and the caller sees 105. The
    // body has already popped the frame, so the wrapper must not pop again.
    g_eax += 100;
}

// Take over with the body's 8 argument bytes: answers 7, body never runs.
void take_over_override() {
    vavodo_take_over(7, 8);
}

// Rewrite the first argument for the body, put the caller's back after.
uint32_t s_slot_after;
void rewrite_override() {
    // Taken before the body runs, since its return moves g_esp. The 4 skips the return address, so
    // this is the address of the first argument.
    const uint32_t slot = g_esp + 4;
    const uint32_t original = vavodo_arg(0);
    vavodo_set_arg(0, 40);
    fake_body();
    // The frame is popped by now and g_esp points above it, so the slot is written through the
    // saved address and not through a g_esp-relative helper.
    wr32(slot, original);
    s_slot_after = rd32(slot);
}

// Call-site filter: doubles the answer only for kSite.
void filter_override() {
    // Must be read before the body, whose return pops the return address off the stack.
    const bool mine = vavodo_caller_ra() == kSite;
    fake_body();
    if (mine) g_eax *= 2;
}

// Runs each override through call_as_guest() with a = 2 and b = 3. The rewriting form shows the
// change on both sides: the body sees 40, and the caller gets 40 + 3 = 43.
TEST_F(OverrideForms, EachFormOverAFakeBody) {
    struct Case {
        const char* name;
        void (*override_fn)();
        uint32_t ra;
        uint32_t eax;        // the answer the guest caller sees
        int body_calls;      // times the body ran
        uint32_t body_a;     // the first argument the body saw
    };
    const Case cases[] = {
        {"wrap keeps the body's effects", wrap_override, kOther, 105, 1, 2},
        {"take over answers without the body", take_over_override, kOther, 7, 0, 0},
        {"rewrite hands the body the new argument", rewrite_override, kOther, 43, 1, 40},
        {"filter acts at its call site", filter_override, kSite, 10, 1, 2},
        {"filter is a plain wrap elsewhere", filter_override, kOther, 5, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp() runs once for the whole table, so the record is cleared per row; otherwise the
        // take-over row would find the call of the wrap row before it.
        s_body = {};
        const uint32_t esp = g_esp;
        EXPECT_EQ(call_as_guest(c.override_fn, c.ra, 2, 3), c.eax);
        EXPECT_EQ(g_esp, esp) << "the guest return removed the return address and 8 bytes";
        EXPECT_EQ(s_body.calls, c.body_calls);
        // When the body did not run, the record holds only zeros and there is nothing to compare.
        if (c.body_calls) {
            EXPECT_EQ(s_body.ra, c.ra);
            EXPECT_EQ(s_body.a, c.body_a);
        }
    }
    // s_slot_after keeps what the rewrite row stored, since the later rows do not touch it; 2 is
    // the a each row passes.
    EXPECT_EQ(s_slot_after, 2u) << "the caller's argument came back";
}

// No frame is pushed here, so g_esp ends above its start: 4 for the return address plus the pops,
// 16 in the case of 12.
TEST_F(OverrideForms, TakeOverRaisesEspByFourPlusThePops) {
    const uint32_t pops[] = {0, 4, 12};
    for (uint32_t p : pops) {
        const uint32_t esp = g_esp;
        vavodo_take_over(0x55, p);
        EXPECT_EQ(g_esp, esp + 4 + p);
        EXPECT_EQ(g_eax, 0x55u);
        // Puts the stack back so that the rises do not add up over the loop.
        g_esp = esp;
    }
}

TEST_F(OverrideForms, KeepRegistersRestoresTheSevenAroundAHook) {
    FakeFn clobber(0x00097AD0, 4);
    clobber.body([](const FakeCall&) { g_ebx = g_esi = g_edi = g_edx = 0xBADBAD; });
    g_eax = 1, g_ecx = 2, g_edx = 3, g_ebx = 4, g_esi = 5, g_edi = 6;
    // Two snapshots of the same state: one is handed to the restore, the other is kept only for
    // comparing.
    const vavodo_gpr_snapshot before = vavodo_save_gprs();
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    vavodo_push32(9);
    vavodo_call(sub_00097AD0, 0x00012345);
    // Unbalances the stack on purpose, so that a matching esp afterwards must come from the
    // restore and not from the callee's own pops.
    g_esp -= 0x40;
    vavodo_restore_gprs(saved);
    const vavodo_gpr_snapshot after = vavodo_save_gprs();
    EXPECT_EQ(after.eax, before.eax);
    EXPECT_EQ(after.ecx, before.ecx);
    EXPECT_EQ(after.edx, before.edx);
    EXPECT_EQ(after.esp, before.esp);
    EXPECT_EQ(after.ebx, before.ebx);
    EXPECT_EQ(after.esi, before.esi);
    EXPECT_EQ(after.edi, before.edi);
}

TEST_F(OverrideForms, HostCallsPushTheGivenReturnAddressAndKeepTheCallersRegisters) {
    const uint32_t obj = heap(16), vtable = heap(0x100);
    // The first word of the object is its vtable pointer, which is where the virtual call starts
    // its lookup.
    wr32(obj, vtable);
    FakeFn callee(0x00097AD0, 4);
    callee.returns_eax(0x1234);
    callee.body([](const FakeCall&) { g_ebx = g_esi = g_edi = g_edx = 0xBADBAD; });
    FakeFn slot(0, 8);
    slot.returns_eax(0x5678);
    slot.body([](const FakeCall&) { g_ebx = g_esi = g_edi = 0xBADBAD; });
    FakeVtable(vtable).slot(0x54, slot);

    struct Case {
        const char* name;
        // The lambdas capture obj and the argument arrays by reference, so those must stay alive
        // until the loop has run.
        std::function<uint32_t()> call;
        FakeFn* fake;
        uint32_t ra, ecx, eax;
        std::vector<uint32_t> args;
    };
    const uint32_t one[] = {0x11};
    const uint32_t two[] = {0x21, 0x22};
    const Case cases[] = {
        {"mk_gcall_at", [&] { return mk_gcall_at(0x00097AD0, 0x000C741B, 0x77, 1, one); }, &callee, 0x000C741B, 0x77,
         0x1234, {0x11}},
        {"mk_gcall_at with return address 0", [&] { return mk_gcall_at(0x00097AD0, 0, 0, 1, one); }, &callee, 0, 0,
         0x1234, {0x11}},
        {"mk_vcall_at", [&] { return mk_vcall_at(obj, 0x54, 0x000D19A2, 2, two); }, &slot, 0x000D19A2, obj, 0x5678,
         {0x21, 0x22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows share callee, so its record is emptied to let the size check below expect
        // exactly one call.
        c.fake->calls.clear();
        // Seven different values, so a register restored from the wrong place shows up too.
        g_eax = 1, g_ecx = 2, g_edx = 3, g_ebx = 4, g_esi = 5, g_edi = 6;
        const vavodo_gpr_snapshot before = vavodo_save_gprs();
        EXPECT_EQ(c.call(), c.eax);
        const vavodo_gpr_snapshot after = vavodo_save_gprs();
        // The answer reaches the host as the return value only; g_eax still holds the 1 set above,
        // not 0x1234 or 0x5678.
        EXPECT_EQ(after.eax, before.eax);
        EXPECT_EQ(after.ecx, before.ecx);
        EXPECT_EQ(after.edx, before.edx);
        EXPECT_EQ(after.esp, before.esp);
        EXPECT_EQ(after.ebx, before.ebx);
        EXPECT_EQ(after.esi, before.esi);
        EXPECT_EQ(after.edi, before.edi);
        ASSERT_EQ(c.fake->calls.size(), 1u);
        const FakeCall& seen = c.fake->calls[0];
        EXPECT_EQ(seen.ra, c.ra);
        EXPECT_EQ(seen.ecx, c.ecx);
        // On entry the stack holds the arguments and the return address: 8 bytes below the start
        // for one argument, 12 for two.
        EXPECT_EQ(seen.esp, before.esp - 4 - 4 * static_cast<uint32_t>(c.args.size()));
        for (size_t i = 0; i < c.args.size(); i++) EXPECT_EQ(seen.arg(i), c.args[i]);
    }
}

TEST_F(OverrideForms, AnUnresolvedTargetWritesNoStackWord) {
    const uint32_t esp = g_esp;
    // Marks the eight words below the stack top. Three arguments and a return address would take
    // the first four of them.
    for (uint32_t k = 1; k <= 8; k++) wr32(esp - 4 * k, 0xA5A5A5A5);
    const uint32_t args[] = {1, 2, 3};
    // Starts as true so that the false checked below has to be written by the call.
    bool resolved = true;
    g_eax = 0x99;
    EXPECT_EQ(mk_gcall_at(0x00007777, 0x000D19A2, 0, 3, args, &resolved), 0u);
    EXPECT_FALSE(resolved);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(g_eax, 0x99u);
    for (uint32_t k = 1; k <= 8; k++) EXPECT_EQ(rd32(esp - 4 * k), 0xA5A5A5A5u) << k;
}

TEST_F(OverrideForms, ScratchAreaLiesBelowTheStackRoundedTo16) {
    // Not a multiple of 16: it rounds down to 0x0119FFE0, which puts point at 0x0119CFE0 and
    // matrix 0x40 bytes higher, at 0x0119D020.
    g_esp = 0x0119FFE7;
    const vavodo_host_scratch_area s = vavodo_host_scratch();
    EXPECT_EQ(s.point, 0x0119FFE0u - 0x3000u);
    EXPECT_EQ(s.matrix, 0x0119FFE0u - 0x2FC0u);
}

TEST_F(OverrideForms, FullSnapshotRoundTripsEveryField) {
    // Fill every field with a value of its own, save, wipe, restore, compare.
    uint32_t v = 0x100;
    // Hands out 0x100, 0x101 and so on. The checks call it again from the same start, so they must
    // visit the fields in the order of the fill.
    auto next = [&] { return v++; };
    g_eax = next(), g_ecx = next(), g_edx = next(), g_esp = next(), g_ebx = next(), g_esi = next(), g_edi = next();
    g_ebp = next(), g_seh_ebp = next(), g_df = 1;
    for (double& d : g_fp_stack) d = next() + 0.5;
    g_fp_top = 5, g_fp_control_word = 0xC7F, g_fp_cmp = 2, g_fp_cc = 0x4500;
    vavodo_mm* mm[] = {&g_mm0, &g_mm1, &g_mm2, &g_mm3, &g_mm4, &g_mm5, &g_mm6, &g_mm7};
    vavodo_xmm* xmm[] = {&g_xmm0, &g_xmm1, &g_xmm2, &g_xmm3, &g_xmm4, &g_xmm5, &g_xmm6, &g_xmm7};
    for (vavodo_mm* m : mm) m->u64 = 0x1111000000000000ull + next();
    for (vavodo_xmm* x : xmm) x->u64[0] = next(), x->u64[1] = 0x2222000000000000ull + next();
    const vavodo_full_snapshot saved = vavodo_save_full();
    reset_registers();
    // Set to zero by hand, so that the 1 and 2 expected below can come only from the restore.
    g_df = 0;
    g_fp_cmp = 0;
    vavodo_restore_full(saved);
    v = 0x100;
    EXPECT_EQ(g_eax, next());
    EXPECT_EQ(g_ecx, next());
    EXPECT_EQ(g_edx, next());
    EXPECT_EQ(g_esp, next());
    EXPECT_EQ(g_ebx, next());
    EXPECT_EQ(g_esi, next());
    EXPECT_EQ(g_edi, next());
    EXPECT_EQ(g_ebp, next());
    EXPECT_EQ(g_seh_ebp, next());
    for (double d : g_fp_stack) EXPECT_EQ(d, next() + 0.5);
    for (vavodo_mm* m : mm) EXPECT_EQ(m->u64, 0x1111000000000000ull + next());
    for (vavodo_xmm* x : xmm) {
        EXPECT_EQ(x->u64[0], next());
        EXPECT_EQ(x->u64[1], 0x2222000000000000ull + next());
    }
    // Literal values tie the sequence down in case both passes drift together: edi is the seventh
    // value, 0x106, and the upper half of the last xmm register is the forty-first, 0x128.
    EXPECT_EQ(g_edi, 0x106u);
    EXPECT_EQ(g_seh_ebp, 0x108u);
    EXPECT_EQ(g_df, 1u);
    EXPECT_EQ(g_fp_stack[7], 0x110 + 0.5);
    EXPECT_EQ(g_fp_top, 5u);
    EXPECT_EQ(g_fp_control_word, 0xC7Fu);
    EXPECT_EQ(g_fp_cmp, 2);
    EXPECT_EQ(g_fp_cc, 0x4500u);
    EXPECT_EQ(g_mm7.u64, 0x1111000000000000ull + 0x118);
    EXPECT_EQ(g_xmm7.u64[1], 0x2222000000000000ull + 0x128);
}

}  // namespace

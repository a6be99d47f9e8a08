/*
 * Runs one guest routine, an override or else the dispatch table's entry, and fails the test where
 * it breaks the calling convention. The stated pops and result are first compared with the ABI
 * row, then the stack is built and the scratch registers poisoned. Afterwards the saved registers,
 * esp and x87 top are compared, and esp and the x87 top are put back for the next call.
 */
#include "support/guest_call.h"

#include <gtest/gtest.h>

#include "runtime/checked_calls.h"
#include "runtime/dispatch.h"
#include "runtime/x87.h"

namespace vavodo_test {

const double kPoisonX87 = -1.2345678e-300;

namespace {

vavodo_abi_result row_result(Result r) {
    switch (r) {
    case Result::None: return VAVODO_RESULT_NONE;
    case Result::Eax: return VAVODO_RESULT_EAX;
    case Result::Al: return VAVODO_RESULT_AL;
    case Result::Ax: return VAVODO_RESULT_AX;
    case Result::EaxEdx: return VAVODO_RESULT_EAX_EDX;
    case Result::X87: return VAVODO_RESULT_X87;
    case Result::Regs: return VAVODO_RESULT_REGS;
    case Result::X87Pop: return VAVODO_RESULT_X87_POP;
    }
    return VAVODO_RESULT_NONE;
}

void expect_kept(const char* name, uint32_t before, uint32_t after, uint32_t address) {
    if (before != after)
        ADD_FAILURE() << std::hex << "sub_" << address << " changed " << name << " from 0x" << before << " to 0x"
                      << after << " (declare it with .changes())";
}

}  // namespace

GuestCallResult GuestCall::run() {
    GuestCallResult r;
    vavodo_fn f = vavodo_test_override(address_);
    const bool body = f == nullptr;
    if (!f) f = vavodo_lookup(address_);
    if (!f) {
        ADD_FAILURE() << std::hex << "guest address 0x" << address_ << " is not in the dispatch table";
        return r;
    }
    // A body run in place of its override is held to the body's own row.
    const vavodo_abi_row* row = body ? nullptr : vavodo_abi_find_fn(f);
    if (!row) row = vavodo_abi_find(address_);
    if (row) {
        // A negative pops in the row skips this comparison.
        if (row->pops >= 0 && static_cast<uint32_t>(row->pops) != pops_)
            ADD_FAILURE() << row->name << ": the test says pops " << pops_ << ", its row says " << row->pops;
        if (row->result != row_result(result_))
            ADD_FAILURE() << row->name << ": the test states another result than its row";
    }
    uint32_t esp_before = g_esp;
    // Pushed last to first, so the first argument lies at [esp+4] once the return address is on
    // top.
    for (size_t i = args_.size(); i-- > 0;) vavodo_push32(args_[i]);
    vavodo_push32(ra_);
    vavodo_call_pair_note(ra_, address_, body);
    uint32_t esp_at_return = g_esp;
    g_eax = has_eax_ ? eax_ : kPoison;
    g_edx = has_edx_ ? edx_ : kPoison;
    g_ecx = has_ecx_ ? ecx_ : kPoison;
    // The slot the next x87 push would fill (top 0 gives slot 7): a routine that moves the top
    // without storing a value returns the poison.
    g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;
    g_df = 0;
    const uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi, ebp = g_ebp, seh = g_seh_ebp, top = g_fp_top & 7;

    f();

    // The routine pops the return address itself: one that pops 8 bytes of arguments leaves esp 12
    // higher, and 12 - 4 = 8.
    int removed = static_cast<int>(g_esp - esp_at_return) - 4;
    if (removed != static_cast<int>(pops_))
        ADD_FAILURE() << std::hex << "sub_" << address_ << std::dec << " removed " << removed
                      << " bytes above the return address; expected " << pops_;
    if (!(changes_ & kEbx)) expect_kept("ebx", ebx, g_ebx, address_);
    if (!(changes_ & kEsi)) expect_kept("esi", esi, g_esi, address_);
    if (!(changes_ & kEdi)) expect_kept("edi", edi, g_edi, address_);
    if (!(changes_ & kEbp)) expect_kept("g_ebp", ebp, g_ebp, address_);
    if (!(changes_ & kSehEbp)) expect_kept("g_seh_ebp", seh, g_seh_ebp, address_);
    // A push lowers the top, modulo 8: from 0 to 7 gives (0 - 7) & 7 = 1, while a pop from 0 to 1
    // gives 7.
    int pushed = static_cast<int>((top - g_fp_top) & 7);
    int expected = result_ == Result::X87 ? 1 : result_ == Result::X87Pop ? 7 : 0;  // 7: one pop
    if (pushed != expected)
        ADD_FAILURE() << std::hex << "sub_" << address_ << std::dec << " pushed " << pushed
                      << " x87 values; expected " << expected;
    if (g_df != 0) ADD_FAILURE() << std::hex << "sub_" << address_ << " left the direction flag set";
    r.eax = g_eax;
    r.ecx = g_ecx;
    r.edx = g_edx;
    if (pushed == 1) r.st0 = vavodo_fpop();
    if (pushed == 7) r.st0 = vavodo_st(0);
    // Both are put back even after a failed check, so a wrong pop count does not shift later
    // calls. After an X87Pop result the top again counts the input the routine took.
    g_fp_top = top;
    g_esp = esp_before;
    return r;
}

}  // namespace vavodo_test

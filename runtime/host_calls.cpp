/*
 * Runs guest functions for host code by building the stack a guest call site would leave, and
 * copies the guest register file to and from snapshots. mk_gcall_at resolves its target and runs
 * it here, while mk_vcall_at hands the lookup and the return address to vavodo_vcall. Both must
 * read g_eax before they restore the registers, which overwrites it. They put back the general
 * registers only; code that also needs ebp, floating-point or vector state kept uses the full
 * snapshot pair.
 */
#include "runtime/host_calls.h"

#include "runtime/dispatch.h"
#include "runtime/guest_calls.h"

namespace {

// The callee's return address is on the stack.
void run(vavodo_fn f, uint32_t target) {
    if (__builtin_expect(g_vavodo_checked, 0))
        vavodo_checked_run(f, target);
    else
        f();
}

// Pushes from last to first, so with two arguments the callee finds args[0] at esp + 4 and args[1]
// at esp + 8, above the return address. A null args pushes nothing, whatever count says.
void push_args(int count, const uint32_t* args) {
    if (!args) return;
    for (int i = count - 1; i >= 0; i--) vavodo_push32(args[i]);
}

// The calling thread's MMX and XMM registers (thread-local: taken per call).
struct vector_registers {
    vavodo_mm* mm[8];
    vavodo_xmm* xmm[8];
};
vector_registers this_threads_vector_registers() {
    return {{&g_mm0, &g_mm1, &g_mm2, &g_mm3, &g_mm4, &g_mm5, &g_mm6, &g_mm7},
            {&g_xmm0, &g_xmm1, &g_xmm2, &g_xmm3, &g_xmm4, &g_xmm5, &g_xmm6, &g_xmm7}};
}

}  // namespace

uint32_t mk_gcall_at(uint32_t target, uint32_t return_address, uint32_t self, int count, const uint32_t* args,
                     bool* resolved) {
    vavodo_fn f = vavodo_resolve(target);
    if (resolved) *resolved = f != nullptr;
    // Leaves before the snapshot and the pushes, so an unresolved target changes no guest state.
    if (!f) return 0;
    // Taken before the pushes: restoring esp then drops the arguments whether or not the callee
    // popped them.
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    push_args(count, args);
    vavodo_push32(return_address);
    g_ecx = self;
    run(f, target);
    const uint32_t result = g_eax;
    vavodo_restore_gprs(saved);
    return result;
}

uint32_t mk_vcall_at(uint32_t object, uint32_t slot_offset, uint32_t return_address, int count,
                     const uint32_t* args) {
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    push_args(count, args);
    vavodo_vcall(object, slot_offset, return_address);
    const uint32_t result = g_eax;
    vavodo_restore_gprs(saved);
    return result;
}

vavodo_full_snapshot vavodo_save_full() {
    vavodo_full_snapshot s;
    s.gprs = vavodo_save_gprs();
    s.ebp = g_ebp;
    s.seh_ebp = g_seh_ebp;
    s.df = g_df;
    // Slots are copied by array index, not relative to g_fp_top, so array and top must be restored
    // together.
    for (int i = 0; i < 8; i++) s.fp_stack[i] = g_fp_stack[i];
    s.fp_top = g_fp_top;
    s.fp_control_word = g_fp_control_word;
    s.fp_cmp = g_fp_cmp;
    s.fp_cc = g_fp_cc;
    const vector_registers v = this_threads_vector_registers();
    for (int i = 0; i < 8; i++) {
        s.mm[i] = *v.mm[i];
        s.xmm[i] = *v.xmm[i];
    }
    return s;
}

// Writes the registers of the calling thread, so it belongs on the thread that took the snapshot.
void vavodo_restore_full(const vavodo_full_snapshot& s) {
    vavodo_restore_gprs(s.gprs);
    g_ebp = s.ebp;
    g_seh_ebp = s.seh_ebp;
    g_df = s.df;
    for (int i = 0; i < 8; i++) g_fp_stack[i] = s.fp_stack[i];
    g_fp_top = s.fp_top;
    g_fp_control_word = s.fp_control_word;
    g_fp_cmp = s.fp_cmp;
    g_fp_cc = s.fp_cc;
    const vector_registers v = this_threads_vector_registers();
    for (int i = 0; i < 8; i++) {
        *v.mm[i] = s.mm[i];
        *v.xmm[i] = s.xmm[i];
    }
}

// Host code calling into guest code, and the forms an override of a guest
// function takes besides wrapping its `_gen` body:
//   - keep registers: vavodo_save_gprs / vavodo_restore_gprs (guest_context.h)
//     around a hook, or the whole register file with vavodo_save_full /
//     vavodo_restore_full when host code runs in the middle of translated code;
//   - take over: vavodo_take_over(eax, pops) answers without the body;
//   - rewrite arguments and call-site filter: vavodo_arg, vavodo_set_arg and
//     vavodo_caller_ra (guest_args.h) at the override's entry state;
//   - guest call from host code: mk_gcall_at, mk_vcall_at, with arguments
//     built in vavodo_host_scratch() where they are records.
#pragma once
#include <cstdint>

#include "runtime/guest_context.h"

// Calls the guest function at `target` as if from the guest call site whose
// return address is `return_address`: pushes args[count-1] … args[0], then
// the return address, sets ecx = `self` and runs it. The target resolves as
// an indirect call does (manual table, dispatch table, kernel slots). Returns
// the callee's eax; the caller's eax, ebx, ecx, edx, esi, edi and esp come
// back as they were. A target that does not resolve writes nothing, returns 0
// and sets *resolved (when given) to false.
uint32_t mk_gcall_at(uint32_t target, uint32_t return_address, uint32_t self, int count, const uint32_t* args,
                     bool* resolved = nullptr);

// A virtual call from host code: the target is the word at (the word at
// `object`) + `slot_offset`, called with ecx = `object` through the whole
// indirect path (trace ring, code-range gate, reports of what does not
// resolve). Registers and result as mk_gcall_at.
uint32_t mk_vcall_at(uint32_t object, uint32_t slot_offset, uint32_t return_address, int count,
                     const uint32_t* args);

// The scratch area below the live guest stack where host calls build records
// they pass by address: with b the guest esp rounded down to 16, a point
// {x, y, z, 1} at b - 0x3000 and a 4x4 matrix at b - 0x2FC0.
struct vavodo_host_scratch_area {
    uint32_t point;
    uint32_t matrix;
};
inline vavodo_host_scratch_area vavodo_host_scratch() {
    const uint32_t b = g_esp & ~15u;
    return {b - 0x3000u, b - 0x2FC0u};
}

// Answers for the guest function without running its body: eax = `eax`, and
// the function's return, which removes the return address and `pops`
// argument bytes.
inline void vavodo_take_over(uint32_t eax, uint32_t pops) {
    g_eax = eax;
    g_esp += 4 + pops;
}

// The whole guest register file of the calling thread.
struct vavodo_full_snapshot {
    vavodo_gpr_snapshot gprs;
    uint32_t ebp, seh_ebp, df;
    double fp_stack[8];
    uint32_t fp_top, fp_control_word;
    int32_t fp_cmp;
    uint32_t fp_cc;
    vavodo_mm mm[8];
    vavodo_xmm xmm[8];
};
vavodo_full_snapshot vavodo_save_full();
void vavodo_restore_full(const vavodo_full_snapshot& s);

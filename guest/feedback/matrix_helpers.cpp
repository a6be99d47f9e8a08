// The game's 4x4 matrix helpers and its truncating float conversion.
// Matrix4: 16 floats, row-major (element 4r + c at byte 16r + 4c); vectors
// are rows on the left. The framed helpers keep their local matrices 16-byte
// aligned below the frame pointer and copy with forward dword string moves.
#include "runtime/vavodo.h"

namespace {

const uint32_t kOne = 0x3F800000;  // 1.0f, an immediate of the guest code

// The frame of the assign and pre-multiply helpers: esi and edi saved and
// one aligned Matrix4, which lies 8 bytes above the saved registers.
void one_matrix_frame(vavodo_frame* f) {
    f->saves[0] = VAVODO_SAVE_ESI;
    f->saves[1] = VAVODO_SAVE_EDI;
    f->saves[2] = VAVODO_SAVE_END;
    f->local_bytes = 0x48;
    f->align16 = 1;
}

}  // namespace

// cdecl float x -> eax, truncated whatever the caller's rounding mode;
// the caller's control word is back on return.
void sub_0001FD70() {
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word = saved | 0x0C00;
    g_eax = static_cast<uint32_t>(vavodo_fist32(vavodo_argf(0)));
    g_fp_control_word = saved;
    vavodo_ret();
}

// cdecl (out, a.x, a.y, a.z, b.x, b.y, b.z): out = a x b; eax = out.
void sub_0001FDA0() {
    const uint32_t out = vavodo_arg(0);
    const double ax = vavodo_argf(1), ay = vavodo_argf(2), az = vavodo_argf(3);
    const double bx = vavodo_argf(4), by = vavodo_argf(5), bz = vavodo_argf(6);
    wrf(out, vavodo_f32(ay * bz - by * az));
    wrf(out + 4, vavodo_f32(az * bx - bz * ax));
    wrf(out + 8, vavodo_f32(by * ax - ay * bx));
    g_eax = out;
    vavodo_ret();
}

// this = the Matrix4 passed by value (16 words); eax = this; pops 64.
void sub_0001FDF0() {
    const uint32_t self = g_ecx;
    vavodo_frame f;
    one_matrix_frame(&f);
    vavodo_frame_enter(&f);
    const uint32_t local = f.local(8), args = f.ebp + 8;
    for (uint32_t i = 0; i < 16; i++) wr32(local + 4 * i, rd32(args + 4 * i));
    g_edx = rd32(args + 60);
    g_eax = self;
    guest_copy_words(self, local, 16);
    vavodo_frame_leave(&f, 64);
}

// this = M; (out, v): out = v x M through the library's transform; eax = out; pops 8.
void sub_0001FE90() {
    const uint32_t self = g_ecx, out = vavodo_arg(0), v = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(16, 1);
    vavodo_call_args(sub_000FF200, 0x0001FE91, {local, v, self});
    for (uint32_t i = 0; i < 4; i++) wr32(out + 4 * i, rd32(local + 4 * i));
    vavodo_locals_release(mark);
    g_eax = out;
    vavodo_ret(8);
}

// this = identity, stored in the guest's order; eax keeps the bits of 1.0.
void sub_0001FED0() {
    const uint32_t self = g_ecx;
    static const uint8_t kZeros[] = {14, 13, 12, 11, 9, 8, 7, 6, 4, 3, 2, 1};
    for (uint8_t e : kZeros) wr32(self + 4 * e, 0);
    g_eax = kOne;
    for (uint32_t e : {15u, 10u, 5u, 0u}) wr32(self + 4 * e, g_eax);
    vavodo_ret();
}

// this = m x this (m may be this); pops 4.
void sub_0001FF10() {
    const uint32_t self = g_ecx, m = vavodo_arg(0);
    vavodo_frame f;
    one_matrix_frame(&f);
    vavodo_frame_enter(&f);
    const uint32_t local = f.local(8);
    g_edi = self;
    vavodo_call_args(sub_000FF246, 0x0001FF11, {local, m, self});
    guest_copy_words(self, local, 16);
    vavodo_frame_leave(&f, 4);
}

// this = this x T(x, y, z); pops 12. Two aligned locals, L1 64 bytes below L2.
void sub_0001FF40() {
    const uint32_t self = g_ecx;
    vavodo_frame f;
    f.saves[0] = VAVODO_SAVE_EBX;
    f.saves[1] = VAVODO_SAVE_ESI;
    f.saves[2] = VAVODO_SAVE_EDI;
    f.saves[3] = VAVODO_SAVE_END;
    f.local_bytes = 0x84;
    f.align16 = 1;
    vavodo_frame_enter(&f);
    const uint32_t l1 = f.local(4), l2 = l1 + 64, args = f.ebp + 8;
    g_ebx = self;
    for (uint32_t e = 0; e < 16; e++) wr32(l1 + 4 * e, e % 5 == 0 ? kOne : 0);
    wr32(l1 + 48, rd32(args));
    wr32(l1 + 52, rd32(args + 4));
    wr32(l1 + 56, rd32(args + 8));
    guest_copy_words(l2, l1, 16);
    vavodo_call_args(sub_000FF246, 0x0001FF41, {l1, g_ebx, l2});
    guest_copy_words(g_ebx, l1, 16);
    vavodo_frame_leave(&f, 12);
}

// Rotation of a Matrix4 about the x axis: this = this x Rx(angle), the
// translation row turned with the others. The locals sit in a frame aligned
// to 16 below the frame pointer (A = the rounded esp): the copy of this at
// A - 0x8C, cos at A - 0x88, sin at A - 0x84, Rx at A - 0x80 and the product
// at A - 0x40; the library's product sees Rx and the product there.
#include "runtime/vavodo.h"

namespace {

const uint32_t kOne = 0x3F800000;  // 1.0f, an immediate of the guest code

constexpr uint32_t kThisCopy = 0x00, kCos = 0x04, kSin = 0x08, kRx = 0x0C, kProduct = 0x4C;

}  // namespace

// this = Matrix4; (angle: f32 radians); pops 4. eax is left at the product
// in the dead frame and ecx at 0, as the string move leaves them.
void sub_00024030() {
    const uint32_t self = g_ecx;
    const double angle = vavodo_argf(0);
    vavodo_frame f;
    f.saves[0] = VAVODO_SAVE_ESI;
    f.saves[1] = VAVODO_SAVE_EDI;
    f.saves[2] = VAVODO_SAVE_END;
    f.local_bytes = 0x8C;
    f.align16 = 1;
    vavodo_frame_enter(&f);
    const uint32_t rx = f.local(kRx), product = f.local(kProduct);
    wr32(f.local(kThisCopy), self);
    wrf(f.local(kCos), vavodo_f32(rc_cos(angle)));
    wrf(f.local(kSin), vavodo_f32(rc_sin(angle)));
    const uint32_t c = rd32(f.local(kCos)), s = rd32(f.local(kSin));
    const uint32_t rows[16] = {kOne, 0, 0, 0, 0, c, s, 0, 0, s ^ 0x80000000u, c, 0, 0, 0, 0, kOne};
    for (uint32_t e = 0; e < 16; e++) wr32(rx + 4 * e, rows[e]);
    vavodo_call_args(sub_000FF246, 0x00024031, {product, self, rx});
    g_esi = product;
    g_edi = self;
    g_ecx = 16;
    vavodo_rep_movs(4);
    vavodo_frame_leave(&f, 4);
}

// The alignment bytes in front of the rotation run into it.
void sub_0002402A() { vavodo_jump(sub_00024030); }

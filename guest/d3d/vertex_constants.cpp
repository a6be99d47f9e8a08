// Vertex-program constants through the NV2A constant window (method 0x1EA4
// picks the first register, 0xB80 streams four words a register) with the
// device's shadow copy; the fixed-function matrices and material, which the
// transform flush sends later.
#include "guest/d3d/push_words.h"

using namespace d3d;

namespace {

constexpr uint32_t kShadowConstants = 0x00125588;
constexpr uint32_t kTransformMasks = 0x001231A0;
constexpr uint32_t kReservedConstants = 0x00122EB0;
constexpr uint32_t kIdentity = 0x00122E60;
constexpr uint32_t kC38 = 0x0018AC38, kC58 = 0x0018AC58;
constexpr uint32_t kShadowOff = 0x10, kOrthographic = 0x2, kNoReservedConstants = 0x200;
constexpr uint32_t kTransforms = 0x810, kMaterial = 0xAB0, kConstantMode = 0x20D8;

uint32_t shadow(uint32_t r) { return kShadowConstants + 16 * r; }

// The loop of the register writers: make space until the whole write fits,
// ecx and edx kept across the call.
uint32_t room_for(uint32_t bytes, uint32_t return_address) {
    const uint32_t d = device(), ecx = g_ecx, edx = g_edx;
    while (rd32(d + kPut) + bytes >= rd32(d + kLimit)) vavodo_call(sub_0011ABA0, return_address);
    g_ecx = ecx;
    g_edx = edx;
    return rd32(d + kPut);
}

// Registers r.. from n words at `source`: the index pair, then the
// registers.
void write_registers(uint32_t r, uint32_t source, uint32_t registers, uint32_t return_address) {
    const uint32_t words = 4 * registers;
    PushWords w(room_for(4 * (3 + words), return_address));
    w(0x00041EA4)(r)((words << 18) | 0xB80);
    for (uint32_t k = 0; k < words; k++) w(rd32(source + 4 * k));
    w.store();
    guest_copy_words(shadow(r), source, words);
    g_eax = w.at();
}

}  // namespace

// ecx = register r, edx = address of four words: one constant register.
// eax = the new Put, ecx = the register's shadow address, edx kept. The
// return address at make-space is the one the native fast path pushes too.
void sub_00116A40_gen() {
    const uint32_t r = g_ecx, source = g_edx;
    write_registers(r, source, 1, 0x00116A9B);
    g_ecx = shadow(r);
    g_edx = source;
    vavodo_ret();
}

// ecx = first register r, edx = address of 16 words: four registers;
// eax = the new Put.
void sub_00116AA0() {
    write_registers(g_ecx, g_edx, 4, 0x00116AA1);
    vavodo_ret();
}

// ecx = r, edx = source, (n dwords): the push-buffer words alone; pops 4.
// A space check before the index pair and before each further full block.
void sub_00116B50() {
    const uint32_t r = g_ecx, d = device();
    uint32_t source = g_edx, n = vavodo_arg(0);
    PushWords w = PushWords::checked(0x00116B51);
    w(0x00041EA4)(r);
    bool first = true;
    for (; n >= 16; n -= 16) {
        if (!first && w.at() >= rd32(d + kLimit)) {
            w.store();
            vavodo_call(sub_0011ABA0, 0x00116B52);
            w.at(g_eax);
        }
        first = false;
        w(0x00400B80);
        for (uint32_t k = 0; k < 16; k++, source += 4) w(rd32(source));
    }
    if (n != 0 || first) {
        w((n << 18) | 0xB80);
        for (uint32_t k = 0; k < n; k++, source += 4) w(rd32(source));
    }
    w.store();
    vavodo_ret(4);
}

// ecx = r, edx = source, (n dwords): the constants with their shadow copy
// (unless shadow copies are off); pops 4.
void sub_00116C30() {
    const uint32_t r = g_ecx, source = g_edx, n = vavodo_arg(0);
    if ((rd32(device() + kStateFlags) & kShadowOff) == 0) guest_copy_words(shadow(r), source, n);
    g_ecx = r;
    g_edx = source;
    vavodo_call_args(sub_00116B50, 0x00116C31, {n});
    vavodo_ret(4);
}

// (m): the constant mode. Mode 0 (bit 0x10 aside) loads the reserved
// registers and the fixed matrices of the pass-through program; pops 4.
void sub_00116DE0() {
    const uint32_t m = vavodo_arg(0), d = device();
    wr32(d + kStateFlags, (rd32(d + kStateFlags) & ~kNoReservedConstants) | ((m & 0x10) << 5));
    wr32(d + kConstantMode, m & ~0x10u);
    if ((m & ~0x10u) != 0) {
        vavodo_ret(4);
        return;
    }
    raise_dirty(0x1600);
    PushWords w = PushWords::checked(0x00116DE1);
    w(0x00041EA4)(60)(0x00300B80);
    for (uint32_t k = 0; k < 12; k++) w(rd32(kReservedConstants + 4 * k));
    for (uint32_t header : {0x00400840u, 0x00400880u, 0x004008C0u, 0x00400900u}) {
        vavodo_call_args(sub_0011A440, 0x00116DE2, {w.at(), header, kIdentity});
        w.at(w.at() + 68);
    }
    w(0x001009D0)(0)(0)(0x3F800000)(0).store();
    vavodo_ret(4);
}

// (t, M): transform state t; the projection also gives the W-buffer values
// and the orthographic flag and refreshes the viewport; pops 8.
void sub_00117230() {
    const uint32_t t = vavodo_arg(0), matrix = vavodo_arg(1), d = device();
    guest_copy_words(d + kTransforms + 0x40 * t, matrix, 16);
    raise_dirty(rd32(kTransformMasks + 4 * t));
    if (t != 1) {
        vavodo_ret(8);
        return;
    }
    const float m33 = rdf(matrix + 0x28), m34 = rdf(matrix + 0x2C), m43 = rdf(matrix + 0x38), m44 = rdf(matrix + 0x3C);
    const float c58 = rdf(kC58);
    float w_near = 0.0f, w_far = 1.0f;
    if (!(m33 == m34 || m33 == c58)) {
        const double a = m33, b = m34, c = m43, e = m44;
        w_near = vavodo_f32(e - b * (c / a));
        w_far = vavodo_f32(e + b * ((e - c) / (a - b)));
    }
    wrf(d + 0x504, w_near);
    wrf(d + 0x508, w_far);
    wrf(d + 0x50C, rdf(kC38) / rdf(d + 0x508));
    const bool orthographic = rdf(matrix + 0x0C) == c58 && rdf(matrix + 0x1C) == c58 && rdf(matrix + 0x2C) == c58 &&
                              rd32(matrix + 0x3C) == 0x3F800000;
    wr32(d + kStateFlags, (rd32(d + kStateFlags) & ~kOrthographic) | (orthographic ? kOrthographic : 0));
    vavodo_call(sub_00114CB0, 0x00117231);
    g_ecx = d;
    vavodo_call(sub_00116F20, 0x00117232);
    vavodo_ret(8);
}

// (P): the material, 17 words; pops 4.
void sub_00117340() {
    guest_copy_words(device() + kMaterial, vavodo_arg(0), 17);
    raise_dirty(0x1000);
    vavodo_ret(4);
}

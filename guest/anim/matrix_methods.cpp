// The game's in-place matrix methods (rotate by three angles or about one
// axis, scale, translate, multiply, rigid inverse), the point and direction
// transforms, the quaternion interpolation wrappers, the key dequantiser and
// the store of the light position. They keep no state of their own: the
// loading screen's thread calls the three-angle rotation too. Products go
// through the library's product on 16-byte aligned stack temporaries, whose
// rows it reads as 16-byte units.
#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "runtime/vavodo.h"

namespace {

namespace mx = anim::matrix44;

constexpr uint32_t kOne = 0x3F800000;  // 1.0f, an immediate of the guest code
constexpr uint32_t kLightPosition = 0x21162C;

// The copy back over this leaves ecx = 0, as the string move does.
void copy_back(uint32_t self, uint32_t product) {
    guest_copy_words(self, product, 16);
    g_ecx = 0;
}

// Sine and cosine of an angle, taken in double and rounded to single.
struct SinCos {
    double s, c;
};
SinCos sin_cos(float angle) {
    return {vavodo_f32(rc_sin(static_cast<double>(angle))), vavodo_f32(rc_cos(static_cast<double>(angle)))};
}

// R(a, b, c) = Rx(a) x Ry(b) x Rz(c) into the 16 words at m; each cell of
// several factors rounded once.
void build_rotation(uint32_t m, float a, float b, float c) {
    const SinCos r1 = sin_cos(a), r2 = sin_cos(b), r3 = sin_cos(c);
    const double s1 = r1.s, c1 = r1.c, s2 = r2.s, c2 = r2.c, s3 = r3.s, c3 = r3.c;
    wrf(m + mx::cell(0, 0), vavodo_f32(c2 * c3));
    wrf(m + mx::cell(0, 1), vavodo_f32(c2 * s3));
    wrf(m + mx::cell(0, 2), vavodo_f32(-s2));
    wr32(m + mx::cell(0, 3), 0);
    wrf(m + mx::cell(1, 0), vavodo_f32(s1 * s2 * c3 - c1 * s3));
    wrf(m + mx::cell(1, 1), vavodo_f32(c1 * c3 + s1 * s2 * s3));
    wrf(m + mx::cell(1, 2), vavodo_f32(s1 * c2));
    wr32(m + mx::cell(1, 3), 0);
    wrf(m + mx::cell(2, 0), vavodo_f32(c1 * s2 * c3 + s1 * s3));
    wrf(m + mx::cell(2, 1), vavodo_f32(c1 * s2 * s3 - s1 * c3));
    wrf(m + mx::cell(2, 2), vavodo_f32(c1 * c2));
    wr32(m + mx::cell(2, 3), 0);
    for (uint32_t j = 0; j < 3; j++) wr32(m + mx::cell(3, j), 0);
    wr32(m + mx::kCell15, kOne);
}

// The identity into m, cells then written by the caller.
void build_identity(uint32_t m) {
    for (uint32_t e = 0; e < 16; e++) wr32(m + 4 * e, e % 5 == 0 ? kOne : 0);
}

// this <- left x right through the library's product into `out`, then
// copied back over this.
void product_back(uint32_t self, uint32_t out, uint32_t left, uint32_t right, uint32_t ra) {
    vavodo_call_args(sub_000FF246, ra, {out, left, right});
    copy_back(self, out);
}

// this <- this x R(a, b, c) or R(a, b, c) x this; pops 12.
void rotate_by_angles(uint32_t ra, bool pre) {
    const uint32_t self = g_ecx;
    const float a = vavodo_argf(0), b = vavodo_argf(1), c = vavodo_argf(2);
    const uint32_t mark = g_esp;
    const uint32_t built = vavodo_locals(2 * mx::kBytes, 16), out = built + mx::kBytes;
    build_rotation(built, a, b, c);
    if (pre)
        product_back(self, out, built, self, ra);
    else
        product_back(self, out, self, built, ra);
    vavodo_locals_release(mark);
    vavodo_ret(12);
}

// this <- this x (a single-axis rotation); pops 4.
void rotate_about_axis(uint32_t ra, uint32_t cos_a, uint32_t cos_b, uint32_t sin_cell, uint32_t neg_sin_cell) {
    const uint32_t self = g_ecx;
    const SinCos t = sin_cos(vavodo_argf(0));
    const uint32_t mark = g_esp;
    const uint32_t built = vavodo_locals(2 * mx::kBytes, 16), out = built + mx::kBytes;
    build_identity(built);
    wrf(built + cos_a, static_cast<float>(t.c));
    wrf(built + cos_b, static_cast<float>(t.c));
    wrf(built + sin_cell, static_cast<float>(t.s));
    wrf(built + neg_sin_cell, -static_cast<float>(t.s));
    product_back(self, out, self, built, ra);
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// this <- this x (the built matrix, handed over as a copy so that the
// product can be written over the built slot).
void multiply_by_copy(uint32_t self, uint32_t built, uint32_t ra) {
    const uint32_t copy = built + mx::kBytes;
    guest_copy_words(copy, built, 16);
    product_back(self, built, self, copy, ra);
}

}  // namespace

// this <- this x R(a, b, c); pops 12.
void sub_00025800() { rotate_by_angles(0x00025801, false); }

// this <- R(a, b, c) x this; pops 12.
void sub_000278F0() { rotate_by_angles(0x000278F1, true); }

// this <- R(a, b, c), translation 0; pops 12.
void sub_00030540() {
    build_rotation(g_ecx, vavodo_argf(0), vavodo_argf(1), vavodo_argf(2));
    vavodo_ret(12);
}
void sub_0003053B() { vavodo_jump(sub_00030540); }  // filler bytes fall into it

// this <- this x Ry(t); pops 4.
void sub_0002B590() { rotate_about_axis(0x0002B591, mx::cell(0, 0), mx::cell(2, 2), mx::cell(2, 0), mx::cell(0, 2)); }

// this <- this x Rz(t); pops 4.
void sub_0002B680() { rotate_about_axis(0x0002B681, mx::cell(0, 0), mx::cell(1, 1), mx::cell(0, 1), mx::cell(1, 0)); }

// this <- this x S(sx, sy, sz); pops 12.
void sub_0002B770() {
    const uint32_t self = g_ecx, sx = vavodo_arg(0), sy = vavodo_arg(1), sz = vavodo_arg(2);
    const uint32_t mark = g_esp;
    const uint32_t built = vavodo_locals(2 * mx::kBytes, 16);
    build_identity(built);
    wr32(built + mx::cell(0, 0), sx);
    wr32(built + mx::cell(1, 1), sy);
    wr32(built + mx::cell(2, 2), sz);
    multiply_by_copy(self, built, 0x0002B771);
    vavodo_locals_release(mark);
    vavodo_ret(12);
}

// this <- this x T(x, y, z) of the three floats at the argument; pops 4.
void sub_0002B840() {
    const uint32_t self = g_ecx, v = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t built = vavodo_locals(2 * mx::kBytes, 16);
    build_identity(built);
    guest_copy_words(built + mx::kTranslation, v, 3);
    multiply_by_copy(self, built, 0x0002B841);
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// this <- this x M; pops 4.
void sub_000278C0_gen() {
    const uint32_t self = g_ecx, m = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t out = vavodo_locals(mx::kBytes, 16);
    product_back(self, out, self, m, 0x000278C1);
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// this <- the inverse of a rigid transform: the 3x3 part transposed, the
// translation turned back; column 3 forced to (0, 0, 0, 1.0). Scale is not
// detected.
void sub_00027A30() {
    const uint32_t m = g_ecx;
    const uint32_t mark = g_esp;
    const uint32_t out = vavodo_locals(mx::kBytes, 16);
    auto at = [m](uint32_t i, uint32_t j) { return static_cast<double>(rdf(m + mx::cell(i, j))); };
    for (uint32_t i = 0; i < 3; i++)
        for (uint32_t j = 0; j < 3; j++) wr32(out + mx::cell(i, j), rd32(m + mx::cell(j, i)));
    for (uint32_t j = 0; j < 3; j++)
        wrf(out + mx::cell(3, j), vavodo_f32(-(at(j, 0) * at(3, 0) + at(j, 1) * at(3, 1) + at(j, 2) * at(3, 2))));
    for (uint32_t i = 0; i < 3; i++) wr32(out + mx::cell(i, 3), 0);
    wr32(out + mx::kCell15, kOne);
    copy_back(m, out);
    vavodo_locals_release(mark);
    vavodo_ret();
}

// Between the inverse and the dequantiser: a lone return popping 4.
void sub_00027AFD() { vavodo_ret(4); }

// (out, in): out[k] <- in[k] (i16) x the dequantiser; eax = ecx = out.
void sub_00027B00() {
    const uint32_t out = vavodo_arg(0), in = vavodo_arg(1);
    for (uint32_t k = 0; k < 3; k++) {
        const double q = static_cast<int16_t>(rd16(in + 2 * k));
        wrf(out + 4 * k, vavodo_f32(q * rdf(anim::key_block::kDequantiser)));
    }
    g_eax = g_ecx = out;
    vavodo_ret();
}

// this = M; (out, v): out <- (v, 1.0) x M, all four components; eax = out; pops 8.
void sub_0002F710() {
    const uint32_t m = g_ecx, out = vavodo_arg(0), v = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t vec = vavodo_locals(32, 16), result = vec + 16;
    guest_copy_words(vec, v, 3);
    wr32(vec + 12, kOne);
    vavodo_call_args(sub_000FF200, 0x0002F711, {result, vec, m});
    guest_copy_words(out, result, 4);
    vavodo_locals_release(mark);
    g_eax = out;
    vavodo_ret(8);
}

// this = M; (out, v): out <- (v x the 3x3 part of M, 1.0); eax = out; pops 8.
void sub_0002B550() {
    const uint32_t m = g_ecx, out = vavodo_arg(0), v = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t result = vavodo_locals(16, 16);
    vavodo_call_args(sub_000FF1BB, 0x0002B551, {result, v, m});
    guest_copy_words(out, result, 3);
    wr32(out + 12, kOne);
    vavodo_locals_release(mark);
    g_eax = out;
    vavodo_ret(8);
}

namespace {

// (out, q1, q2, t): the interpolation into a temporary, copied to out; eax = out.
void interpolate(vavodo_fn routine, uint32_t ra) {
    const uint32_t out = vavodo_arg(0), q1 = vavodo_arg(1), q2 = vavodo_arg(2), t = vavodo_arg(3);
    const uint32_t mark = g_esp;
    const uint32_t result = vavodo_locals(16, 16);
    vavodo_call_cdecl(routine, ra, {q1, q2, t, result});
    guest_copy_words(out, result, 4);
    vavodo_locals_release(mark);
    g_eax = out;
    vavodo_ret();
}

}  // namespace

// Normalised linear interpolation of two quaternions.
void sub_0002B910() { interpolate(sub_000F8570, 0x0002B911); }

// Spherical interpolation of two quaternions.
void sub_0002B950() { interpolate(sub_000F8680, 0x0002B951); }

// (v): the light position in the model's frame <- the four words at v; eax = v.
void sub_0002F770() {
    const uint32_t v = vavodo_arg(0);
    guest_copy_words(kLightPosition, v, 4);
    g_eax = v;
    vavodo_ret();
}

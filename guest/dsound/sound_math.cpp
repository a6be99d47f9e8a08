// The library's vector helpers (normalise, rotation about an axis, point
// transform) and the frequency ratio to pitch conversion (1/4096 octave).
// Rounding points follow the guest: x87 work in double, stored as floats
// where the guest stores them.
#include <cmath>

#include "runtime/vavodo.h"

namespace {

const uint32_t kZeroValue = 0x0018AC58, kCopyValue = 0x00170768;

}  // namespace

// Normalise (out, in); eax = out, one x87 push: the length, or the constant
// that decided a zero vector or a copy.
void sub_0012CF7D() {
    const uint32_t out = vavodo_arg(0), in = vavodo_arg(1);
    const float x = rdf(in), y = rdf(in + 4), z = rdf(in + 8);
    const float zero = rdf(kZeroValue);
    if (x == zero && y == zero && z == zero) {
        wrf(out, 0.0f);
        wrf(out + 4, 0.0f);
        wrf(out + 8, 0.0f);
        vavodo_fpush(zero);
    } else if (const float copy = rdf(kCopyValue); x == copy || y == copy || z == copy) {
        wrf(out, x);
        wrf(out + 4, y);
        wrf(out + 8, z);
        vavodo_fpush(copy);
    } else {
        const double dx = x, dy = y, dz = z;
        const double length = std::sqrt(dz * dz + (dy * dy + dx * dx));
        const double inverse = 1.0 / length;
        wrf(out, vavodo_f32(dx * inverse));
        wrf(out + 4, vavodo_f32(dy * inverse));
        wrf(out + 8, vavodo_f32(dz * inverse));
        vavodo_fpush(length);
    }
    g_eax = out;
    vavodo_ret(8);
}

// Rotation matrix (out, axis, angle) about the normalised axis; eax = out.
void sub_0012D037() {
    const uint32_t out = vavodo_arg(0), axis = vavodo_arg(1);
    const double angle = vavodo_argf(2);
    const double s = vavodo_f32(rc_sin(angle)), c = vavodo_f32(rc_cos(angle));

    const uint32_t mark = g_esp;
    const uint32_t unit = vavodo_locals(12, 4);
    for (uint32_t k = 0; k < 12; k += 4) wr32(unit + k, rd32(axis + k));
    vavodo_call_args(sub_0012CF7D, 0x0012D038, {unit, unit});
    vavodo_fpop();
    const double x = rdf(unit), y = rdf(unit + 4), z = rdf(unit + 8);
    vavodo_locals_release(mark);

    const double t = vavodo_f32(1.0 - c);
    const double xyt = vavodo_f32(x * y * t);
    const double sy = vavodo_f32(s * y);
    const double sx = s * x;
    const double m[16] = {
        c + x * x * t, xyt + s * z,   x * z * t - sy, 0,
        xyt - s * z,   c + y * y * t, y * z * t + sx, 0,
        sy + x * z * t, y * z * t - sx, c + z * z * t, 0,
        0,             0,             0,              1,
    };
    for (uint32_t k = 0; k < 16; k++) wrf(out + 4 * k, vavodo_f32(m[k]));
    g_eax = out;
    vavodo_ret(12);
}

// Point transform (out, point, matrix): four components in single
// precision, ((row 3 + x row 0) + y row 1) + z row 2.
void sub_0012D13B() {
    const uint32_t out = vavodo_arg(0), point = vavodo_arg(1), matrix = vavodo_arg(2);
    const float x = rdf(point), y = rdf(point + 4), z = rdf(point + 8);
    float result[4];
    for (uint32_t c = 0; c < 4; c++) {
        const float mx = x * rdf(matrix + 4 * c);
        const float my = y * rdf(matrix + 16 + 4 * c);
        const float mz = z * rdf(matrix + 32 + 4 * c);
        float sum = rdf(matrix + 48 + 4 * c) + mx;
        sum = sum + my;
        result[c] = sum + mz;
    }
    for (uint32_t c = 0; c < 4; c++) wrf(out + 4 * c, result[c]);
    g_eax = out;
    vavodo_ret(12);
}

// Frequency ratio to pitch (ratio): log2(ratio) x 4096 rounded by the guest's
// rounding mode; 0x80000000 for ratios of 0 or below, NaN, infinity and
// results outside 32 bits.
void sub_0012D019() {
    const double ratio = vavodo_argf(0);
    uint32_t pitch = 0x80000000u;
    if (ratio > 0) pitch = static_cast<uint32_t>(vavodo_fist32(rc_log2(ratio) * 4096.0));
    g_eax = pitch;
    vavodo_ret(4);
}

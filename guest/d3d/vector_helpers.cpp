// The graphics library's small numeric routines: three-component vector
// operations, 4x4 products, inverse and transpose, the fast reciprocal
// square root, e^x and ln x for the specular model and the truncation to an
// integer. x87 arithmetic is double precision; every store to a float is a
// rounding point, in the order the guest stores.
#include <cmath>
#include <cstring>

#include "guest/d3d/d3d_device.h"

namespace {

// Image constants, read where they are used.
constexpr uint32_t kC0 = 0x001D8600, kC1 = 0x001D8604, kC2 = 0x0018AC50, kC3 = 0x0018AC34;
constexpr uint32_t kE1 = 0x0018AC38, kE0 = 0x0018AC58, kK1 = 0x00123448, kK2 = 0x0012344C;
constexpr uint32_t kTableA = 0x00123450, kTableB = 0x001234D0;

double m(uint32_t matrix, int row, int column) { return rdf(matrix + 16 * row + 4 * column); }

}  // namespace

namespace d3d {

// The fast reciprocal square root of a float: a bit-level first guess and
// two refinement steps with the image's constants.
double fast_rsqrt(float length) {
    uint32_t bits;
    memcpy(&bits, &length, 4);
    const int32_t guess_bits = static_cast<int32_t>(0xBE800000u - bits) >> 1;
    float g;
    memcpy(&g, &guess_bits, 4);
    const double l = length;
    const float h = vavodo_f32(std::fabs((rdf(kC1) - static_cast<double>(g) * g * (l * rdf(kC0))) * g));
    return rdf(kC3) * (h * (rdf(kC2) - l * (static_cast<double>(h) * h)));
}

}  // namespace d3d

// (out, in, s): out.xyz = in.xyz * s; pops 12.
void sub_0011B180() {
    const uint32_t out = vavodo_arg(0), in = vavodo_arg(1);
    const double s = vavodo_argf(2);
    const float x = vavodo_f32(rdf(in) * s), y = vavodo_f32(rdf(in + 4) * s), z = vavodo_f32(rdf(in + 8) * s);
    wrf(out, x);
    wrf(out + 4, y);
    wrf(out + 8, z);
    vavodo_ret(12);
}

// (out, a, b): out.xyz = a.xyz + b.xyz; pops 12.
void sub_0011B1B0() {
    const uint32_t out = vavodo_arg(0), a = vavodo_arg(1), b = vavodo_arg(2);
    float r[3];
    for (int i = 0; i < 3; i++) r[i] = vavodo_f32(static_cast<double>(rdf(a + 4 * i)) + rdf(b + 4 * i));
    for (int i = 0; i < 3; i++) wrf(out + 4 * i, r[i]);
    vavodo_ret(12);
}

// (out, v, w, M): out.xyz = (v.x, v.y, v.z, w) x M; x and y are stored
// together, then z is computed (reading v again) and stored. Pops 16.
void sub_0011B1E0() {
    const uint32_t out = vavodo_arg(0), v = vavodo_arg(1), mat = vavodo_arg(3);
    const double w = vavodo_argf(2);
    auto column = [&](int j) {
        return ((rdf(v) * m(mat, 0, j) + rdf(v + 4) * m(mat, 1, j)) + rdf(v + 8) * m(mat, 2, j)) + w * m(mat, 3, j);
    };
    const float x = vavodo_f32(column(0)), y = vavodo_f32(column(1));
    wrf(out, x);
    wrf(out + 4, y);
    wrf(out + 8, vavodo_f32(column(2)));
    vavodo_ret(16);
}

// (out, A, B): out = A x B, 4x4; the whole product is formed before it is
// stored, so out may be A or B. Pops 12.
void sub_0011B240() {
    const uint32_t out = vavodo_arg(0), a = vavodo_arg(1), b = vavodo_arg(2);
    float r[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r[4 * i + j] = vavodo_f32(((m(a, i, 0) * m(b, 0, j) + m(a, i, 1) * m(b, 1, j)) + m(a, i, 2) * m(b, 2, j)) +
                                      m(a, i, 3) * m(b, 3, j));
    for (int k = 0; k < 16; k++) wrf(out + 4 * k, r[k]);
    vavodo_ret(12);
}

// (out, header, M): out[0] = header, out[1..16] = M transposed; eax = out.
// Pops 12.
void sub_0011A440() {
    const uint32_t out = vavodo_arg(0), header = vavodo_arg(1), mat = vavodo_arg(2);
    uint32_t words[16];
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) words[4 * j + i] = rd32(mat + 16 * i + 4 * j);
    wr32(out, header);
    for (int k = 0; k < 16; k++) wr32(out + 4 + 4 * k, words[k]);
    g_eax = out;
    vavodo_ret(12);
}

// (v): normalises v in place with the fast reciprocal square root. Pops 4.
void sub_0011B490() {
    const uint32_t v = vavodo_arg(0);
    const double x = rdf(v), y = rdf(v + 4), z = rdf(v + 8);
    const double r = d3d::fast_rsqrt(vavodo_f32((x * x + y * y) + z * z));
    wrf(v, vavodo_f32(x * r));
    wrf(v + 4, vavodo_f32(y * r));
    wrf(v + 8, vavodo_f32(z * r));
    vavodo_ret(4);
}

// (x): the fast reciprocal square root on the x87 stack. Pops 4.
void sub_0011B420() {
    vavodo_fpush(d3d::fast_rsqrt(vavodo_argf(0)));
    vavodo_ret(4);
}

// (out, M, scale): the inverse of M (scale != 0) or its adjugate with the
// determinant's sign (scale = 0), written transposed; eax = 0, or -1 with
// out untouched when the determinant equals e0. Pops 12.
void sub_0011B4E0() {
    const uint32_t out = vavodo_arg(0), mat = vavodo_arg(1), scale = vavodo_arg(2);
    double a[4][4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) a[i][j] = m(mat, i, j);
    // 2x2 sub-determinants of rows 2-3 (low) and rows 0-1 (high), by column pair.
    auto low = [&](int p, int q) { return a[2][p] * a[3][q] - a[2][q] * a[3][p]; };
    auto high = [&](int p, int q) { return a[0][p] * a[1][q] - a[0][q] * a[1][p]; };
    const double l01 = low(0, 1), l02 = low(0, 2), l03 = low(0, 3), l12 = low(1, 2), l13 = low(1, 3), l23 = low(2, 3);
    const double h01 = high(0, 1), h02 = high(0, 2), h03 = high(0, 3), h12 = high(1, 2), h13 = high(1, 3),
                 h23 = high(2, 3);
    float c[4][4];  // cofactor[i][j] of element (i, j)
    c[0][0] = vavodo_f32((a[1][1] * l23 - a[1][2] * l13) + a[1][3] * l12);
    c[0][1] = vavodo_f32(-((a[1][0] * l23 - a[1][2] * l03) + a[1][3] * l02));
    c[0][2] = vavodo_f32((a[1][0] * l13 - a[1][1] * l03) + a[1][3] * l01);
    c[0][3] = vavodo_f32(-((a[1][0] * l12 - a[1][1] * l02) + a[1][2] * l01));
    c[1][0] = vavodo_f32(-((a[0][1] * l23 - a[0][2] * l13) + a[0][3] * l12));
    c[1][1] = vavodo_f32((a[0][0] * l23 - a[0][2] * l03) + a[0][3] * l02);
    c[1][2] = vavodo_f32(-((a[0][0] * l13 - a[0][1] * l03) + a[0][3] * l01));
    c[1][3] = vavodo_f32((a[0][0] * l12 - a[0][1] * l02) + a[0][2] * l01);
    c[2][0] = vavodo_f32((a[3][1] * h23 - a[3][2] * h13) + a[3][3] * h12);
    c[2][1] = vavodo_f32(-((a[3][0] * h23 - a[3][2] * h03) + a[3][3] * h02));
    c[2][2] = vavodo_f32((a[3][0] * h13 - a[3][1] * h03) + a[3][3] * h01);
    c[2][3] = vavodo_f32(-((a[3][0] * h12 - a[3][1] * h02) + a[3][2] * h01));
    c[3][0] = vavodo_f32(-((a[2][1] * h23 - a[2][2] * h13) + a[2][3] * h12));
    c[3][1] = vavodo_f32((a[2][0] * h23 - a[2][2] * h03) + a[2][3] * h02);
    c[3][2] = vavodo_f32(-((a[2][0] * h13 - a[2][1] * h03) + a[2][3] * h01));
    c[3][3] = vavodo_f32((a[2][0] * h12 - a[2][1] * h02) + a[2][2] * h01);
    const double det = ((a[0][0] * c[0][0] + a[0][1] * c[0][1]) + a[0][2] * c[0][2]) + a[0][3] * c[0][3];
    if (det == static_cast<double>(rdf(kE0))) {
        g_eax = 0xFFFFFFFF;
        vavodo_ret(12);
        return;
    }
    double factor;
    if (scale != 0) {
        const double r = d3d::fast_rsqrt(vavodo_f32(det * det));
        factor = det < 0 ? -r : r;
    } else {
        factor = det < 0 ? -1.0 : 1.0;
    }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) wrf(out + 16 * i + 4 * j, vavodo_f32(c[j][i] * factor));
    g_eax = 0;
    vavodo_ret(12);
}

// (x): x truncated toward zero; 0x80000000 for NaN and out of range. Pops 4.
void sub_0011BA40() {
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word |= 0x0C00;  // chop
    g_eax = static_cast<uint32_t>(vavodo_fist32(vavodo_argf(0)));
    g_fp_control_word = saved;
    vavodo_ret(4);
}

// (x): e^x on the x87 stack: the integer part of x log2 e in the guest's
// rounding mode, 2 to the fraction, scaled exactly. Pops 4.
void sub_0011BA50() {
    const double t = static_cast<double>(vavodo_argf(0)) * 1.4426950408889634;
    const double n = vavodo_frndint(t);
    const double f = t - n;
    double y = rc_exp2(std::fabs(f));
    if (f < 0) y = 1.0 / y;
    double result;
    if (std::isfinite(n))
        result = std::ldexp(y, n > 100000.0 ? 100000 : n < -100000.0 ? -100000 : static_cast<int>(n));
    else
        result = std::isnan(t) ? t : (t > 0 ? HUGE_VAL : 0.0);
    vavodo_fpush(result);
    vavodo_ret(4);
}

// (x): ln x on the x87 stack. Pops 4.
void sub_0011BAB0() {
    const double x = vavodo_argf(0);
    double log2x;
    if (x > 0 && x < 1e308) {
        int k;
        double mant = std::frexp(x, &k);
        if (mant < 0.70710678118654752440) {
            mant *= 2;
            k -= 1;
        }
        const double u = (mant - 1) / (mant + 1), u2 = u * u;
        double series = 1.0 / 25;
        for (int n = 11; n >= 0; n--) series = series * u2 + 1.0 / (2 * n + 1);
        log2x = 2 * u * series * 1.4426950408889634 + k;
    } else {
        log2x = rc_log2(x);
    }
    vavodo_fpush(log2x * 0.6931471805599453);
    vavodo_ret(4);
}

// (p, s, out1, out2): the specular coefficients for power p. Pops 16.
void sub_0011B340() {
    const float p = vavodo_argf(0), s = vavodo_argf(1);
    const uint32_t out1 = vavodo_arg(2), out2 = vavodo_arg(3);
    const double e1 = rdf(kE1);
    if (p < e1) {
        double b;
        if (p == rdf(kE0)) {
            b = rdf(kE0);
        } else {
            const float exponent = vavodo_f32(-static_cast<double>(rdf(kK1)) / p);
            vavodo_call_args(sub_0011BA50, 0x0011B341, {vavodo_bits(exponent)});
            b = vavodo_fpop();
        }
        wrf(out1, vavodo_f32(-b));
        wrf(out2, vavodo_f32(e1 - s * (e1 - b)));
        vavodo_ret(16);
        return;
    }
    vavodo_call_args(sub_0011BAB0, 0x0011B342, {vavodo_bits(p)});
    const float q = vavodo_f32(rdf(kC2) * (rdf(kK2) * vavodo_fpop()));
    vavodo_call_args(sub_0011BA40, 0x0011B343, {vavodo_bits(q)});
    // Each table holds 32 entries: the pair (i, i + 1) is kept inside them (a
    // NaN or huge power would otherwise index far outside the library).
    int32_t i = static_cast<int32_t>(g_eax);
    if (i < 0) i = 0;
    if (i > 30) i = 30;
    const double f = static_cast<double>(q) - i;
    const uint32_t at = 4 * static_cast<uint32_t>(i);
    wrf(out1, vavodo_f32(rdf(kTableB + at + 4) * f + rdf(kTableB + at) * (e1 - f)));
    wrf(out2, vavodo_f32(rdf(kTableA + at + 4) * f + rdf(kTableA + at) * (e1 - f)));
    vavodo_ret(16);
}

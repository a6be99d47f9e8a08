// The short butterfly kernels (4, 8 and 16 complex values, in place) and the
// leaf dispatch. The kernels keep every register but esp: the dispatch loads
// the twiddle level into ecx once per kind. Their inner entries are reached
// by nothing, so they keep no guest frame (nothing reads it after the return)
// and leave the x87 stack as found.
#include <type_traits>

#include "guest/spectral/complex_values.h"
#include "guest/spectral/packed_lanes.h"
#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"

using namespace spectral;

namespace {

double in(uint32_t block, uint32_t k) { return element(block, k); }
void out(uint32_t block, uint32_t k, double v) { store(block, k, v); }
double s(double v) { return single(v); }

// The 4-point kernels, rounded where the guest keeps values in its frame.
void four_point(uint32_t a, bool forward) {
    const double a0 = in(a, 0), a1 = in(a, 1), a2 = in(a, 2), a3 = in(a, 3);
    const double a4 = in(a, 4), a5 = in(a, 5), a6 = in(a, 6), a7 = in(a, 7);
    const double x0r = a0 + a4, x0i = a1 + a5, x2r = a2 + a6;
    const double x1r = s(a0 - a4), x1i = s(a1 - a5), x2i = s(a3 + a7), x3r = s(a2 - a6), x3i = s(a3 - a7);
    out(a, 0, x0r + x2r);
    out(a, 1, x0i + x2i);
    out(a, 4, x0r - x2r);
    out(a, 5, x0i - x2i);
    if (forward) {
        out(a, 2, x1r - x3i);
        out(a, 3, x1i + x3r);
        out(a, 6, x1r + x3i);
        out(a, 7, x1i - x3r);
    } else {
        out(a, 2, x1r + x3i);
        out(a, 3, x1i - x3r);
        out(a, 6, x1r - x3i);
        out(a, 7, x1i + x3r);
    }
}

// Complex values two lanes wide: lane 0 one chain's, lane 1 the other's.
struct CxLanes {
    Pack<2>::D re, im;
};
inline CxLanes operator+(CxLanes a, CxLanes b) { return {a.re + b.re, a.im + b.im}; }
inline CxLanes operator-(CxLanes a, CxLanes b) { return {a.re - b.re, a.im - b.im}; }
inline CxLanes times_i(CxLanes a) { return {-a.im, a.re}; }
inline CxLanes times(CxLanes a, CxLanes w) { return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re}; }

// A constant of the transforms, in every lane.
template <class C>
C constant(double re, double im) {
    if constexpr (std::is_same_v<C, Cx>)
        return {re, im};
    else
        return {Pack<2>::D{re, re}, Pack<2>::D{im, im}};
}

// X_m = Σ_l v_l i^{lm}, all in double. Always inlined (as dft8): out of
// line, every partial sum of the kernels would go through memory.
template <class C>
[[gnu::always_inline]] inline void dft4(const C v[4], C x[4]) {
    const C s0 = v[0] + v[2], d0 = v[0] - v[2], s1 = v[1] + v[3], d1 = v[1] - v[3];
    x[0] = s0 + s1;
    x[2] = s0 - s1;
    x[1] = d0 + times_i(d1);
    x[3] = d0 - times_i(d1);
}

// X_m = Σ_l v_l ω_8^{lm} in double, ω_8 made from r = cos π/4.
template <class C>
[[gnu::always_inline]] inline void dft8(const C v[8], double r, C x[8]) {
    C even[4], odd[4], e[4], o[4];
#pragma GCC unroll 16
    for (int l = 0; l < 4; l++) {
        even[l] = v[2 * l];
        odd[l] = v[2 * l + 1];
    }
    dft4(even, e);
    dft4(odd, o);
    const C w[4] = {constant<C>(1, 0), constant<C>(r, r), constant<C>(0, 1), constant<C>(-r, r)};
#pragma GCC unroll 16
    for (int m = 0; m < 4; m++) {
        const C t = times(o[m], w[m]);
        x[m] = e[m] + t;
        x[m + 4] = e[m] - t;
    }
}

constexpr uint32_t kBitrev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint32_t kBitrev4[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// The odd kernels of K = 4 and 8 complex values in two lanes: z (lane 0)
// and z' (lane 1) side by side through one K-point transform; value m of
// each goes where the scalar kernel stores it, lane 1's K values above
// lane 0's.
template <uint32_t K>
[[gnu::always_inline]] inline void odd_kernel_lanes(uint32_t a, double r, const Cx (&w1)[K], const Cx (&w3)[K],
                                                    const uint32_t (&order)[2 * K]) {
    using D = Pack<2>::D;
    uint8_t* const p = vavodo_host(a);
    CxLanes z[K], x[K];
#pragma GCC unroll 16
    for (uint32_t j = 0; j < K; j++) {
        float f[4];
        std::memcpy(f, p + 8 * j, 8);
        std::memcpy(f + 2, p + 8 * (j + K), 8);
        const double lre = f[0], lim = f[1], hre = f[2], him = f[3];
        // lo + i·hi and lo − i·hi
        const D are = D{lre, lre} + D{-him, him}, aim = D{lim, lim} + D{hre, -hre};
        z[j] = times(CxLanes{are, aim}, CxLanes{D{w1[j].re, w3[j].re}, D{w1[j].im, w3[j].im}});
    }
    if constexpr (K == 4)
        dft4(z, x);
    else
        dft8(z, r, x);
#pragma GCC unroll 16
    for (uint32_t m = 0; m < K; m++) SplitArray{p, 2 * K}.store(2 * order[2 * m], x[m].re, x[m].im);
}

// The 16-point plain kernel in two lanes: its columns two at a time (their
// 4-point transforms and twiddles), then its rows two at a time, each value
// stored where the scalar kernel stores it.
void sixteen_point_lanes(uint32_t a, const Cx (&w)[10]) {
    using D = Pack<2>::D;
    uint8_t* const p = vavodo_host(a);
    CxLanes b[2][4];  // columns 2h and 2h + 1 of row m in b[h][m]
#pragma GCC unroll 16
    for (uint32_t h = 0; h < 2; h++) {
        CxLanes v[4];
#pragma GCC unroll 16
        for (uint32_t l = 0; l < 4; l++) load_pairs<2>(p + 8 * (4 * l + 2 * h), v[l].re, v[l].im);
        dft4(v, b[h]);
        const uint32_t j = 2 * h;
#pragma GCC unroll 16
        for (uint32_t m = 1; m < 4; m++)
            b[h][m] = times(b[h][m], CxLanes{D{w[j * m].re, w[(j + 1) * m].re}, D{w[j * m].im, w[(j + 1) * m].im}});
    }
#pragma GCC unroll 16
    for (uint32_t m = 0; m < 4; m += 2) {
        CxLanes v[4], x[4];  // column j of rows m and m + 1 in v[j]
#pragma GCC unroll 16
        for (uint32_t h = 0; h < 2; h++) {
            v[2 * h] = {__builtin_shufflevector(b[h][m].re, b[h][m + 1].re, 0, 2),
                        __builtin_shufflevector(b[h][m].im, b[h][m + 1].im, 0, 2)};
            v[2 * h + 1] = {__builtin_shufflevector(b[h][m].re, b[h][m + 1].re, 1, 3),
                            __builtin_shufflevector(b[h][m].im, b[h][m + 1].im, 1, 3)};
        }
        dft4(v, x);
#pragma GCC unroll 16
        for (uint32_t q = 0; q < 4; q++) SplitArray{p, 16}.store(2 * kBitrev4[m + 4 * q], x[q].re, x[q].im);
    }
}

// The 8-point plain kernel in two lanes: its two 4-point butterflies (the
// even values in lane 0, the odd in lane 1) side by side, then the
// rotations, and the sums with each output's real and imaginary part side
// by side. Every value rounded where the scalar kernel rounds it.
void eight_point_lanes(uint32_t a, double r) {
    using D = Pack<2>::D;
    uint8_t* const p = vavodo_host(a);
    D a0r, a0i, a4r, a4i, a8r, a8i, a12r, a12i;
    load_pairs<2>(p, a0r, a0i);
    load_pairs<2>(p + 16, a4r, a4i);
    load_pairs<2>(p + 32, a8r, a8i);
    load_pairs<2>(p + 48, a12r, a12i);
    const D x0r = a0r + a8r, x0i = a0i + a8i, x2r = a4r + a12r;
    const D x1r = single(a0r - a8r), x1i = single(a0i - a8i), x2i = single(a4i + a12i);
    const D x3r = single(a4r - a12r), x3i = single(a4i - a12i);
    const D y0r = single(x0r + x2r), y0i = single(x0i + x2i), y2r = single(x0r - x2r);
    const D y2i = select(Pack<2>::Mask{0, -1}, single(x0i - x2i), x0i - x2i);
    const D y1r = x1r - x3i, y1i = x1i + x3r, y3r = single(x1r + x3i), y3i = single(x1i - x3r);
    // The odd results rotated by ω_8 and ω_8^3.
    const double v1r = y1r[1], v1i = y1i[1], v3r = y3r[1], v3i = y3i[1];
    const D p1{s((v1r - v1i) * r), (v1r + v1i) * r};
    const D p3{s((v3r + v3i) * r), s((v3r - v3i) * r)};
    // Even result (lane 0) with odd result (lane 1), real and imaginary parts side by side.
    auto even = [](D re, D im) { return __builtin_shufflevector(re, im, 0, 2); };
    auto odd = [](D re, D im) { return __builtin_shufflevector(re, im, 1, 3); };
    // {x − y, x + y} and {x + y, x − y}, lane by lane.
    auto minus_plus = [](D x, D y) { return __builtin_shufflevector(x - y, x + y, 0, 3); };
    auto plus_minus = [](D x, D y) { return __builtin_shufflevector(x + y, x - y, 0, 3); };
    const D e0 = even(y0r, y0i), o0 = odd(y0r, y0i);
    store_floats(p, e0 + o0, e0 - o0);
    const D e2 = even(y2r, y2i), o2 = __builtin_shufflevector(y2i, y2r, 1, 3);
    store_floats(p + 16, minus_plus(e2, o2), plus_minus(e2, o2));
    const D e1 = even(y1r, y1i);
    store_floats(p + 32, e1 + p1, e1 - p1);
    const D e3 = even(y3r, y3i);
    store_floats(p + 48, minus_plus(e3, p3), plus_minus(e3, p3));
}

}  // namespace

// 4-point kernel, positive exponent: eax the block. Natural output order.
void sub_00017000() {
    four_point(g_eax, true);
    vavodo_ret();
}

// 4-point kernel, negative exponent.
void sub_000170A0() {
    four_point(g_eax, false);
    vavodo_ret();
}

// 8-point plain kernel: eax the block, ecx the twiddle level (r = t[1]).
// Output in bit-reversed order; every rounding point is the guest's.
void sub_00016BE0() {
    const uint32_t a = g_eax;
    const double r = rdf(g_ecx + 4);
    if (lanes() != Lanes::Scalar && inside_window(a, 64)) {
        eight_point_lanes(a, r);
        vavodo_ret();
        return;
    }
    double v[16];
    for (uint32_t k = 0; k < 16; k++) v[k] = in(a, k);
    // The even values through a 4-point butterfly.
    const double x0r = v[0] + v[8], x0i = v[1] + v[9], x2r = v[4] + v[12];
    const double x1r = s(v[0] - v[8]), x1i = s(v[1] - v[9]), x2i = s(v[5] + v[13]);
    const double x3r = s(v[4] - v[12]), x3i = s(v[5] - v[13]);
    const double y0r = s(x0r + x2r), y0i = s(x0i + x2i), y2r = s(x0r - x2r), y2i = x0i - x2i;
    const double y1r = x1r - x3i, y1i = x1i + x3r, y3r = s(x1r + x3i), y3i = s(x1i - x3r);
    // The odd values.
    const double u0r = v[2] + v[10], u0i = v[3] + v[11], u2r = v[6] + v[14];
    const double u1r = s(v[2] - v[10]), u1i = s(v[3] - v[11]), u2i = s(v[7] + v[15]);
    const double u3r = s(v[6] - v[14]), u3i = s(v[7] - v[15]);
    const double v0r = s(u0r + u2r), v0i = s(u0i + u2i), v2r = s(u0r - u2r), v2i = s(u0i - u2i);
    const double v1r = u1r - u3i, v1i = u1i + u3r, v3r = s(u1r + u3i), v3i = s(u1i - u3r);
    // Rotations of the odd results by ω_8 and ω_8^3.
    const double p1r = s((v1r - v1i) * r), p1i = (v1r + v1i) * r;
    const double p3r = s((v3r + v3i) * r), p3i = s((v3r - v3i) * r);
    out(a, 0, y0r + v0r);
    out(a, 1, y0i + v0i);
    out(a, 2, y0r - v0r);
    out(a, 3, y0i - v0i);
    out(a, 4, y2r - v2i);
    out(a, 5, y2i + v2r);
    out(a, 6, y2r + v2i);
    out(a, 7, y2i - v2r);
    out(a, 8, y1r + p1r);
    out(a, 9, y1i + p1i);
    out(a, 10, y1r - p1r);
    out(a, 11, y1i - p1i);
    out(a, 12, y3r - p3r);
    out(a, 13, y3i + p3i);
    out(a, 14, y3r + p3r);
    out(a, 15, y3i - p3i);
    vavodo_ret();
}

// 8-point odd kernel: X_k = Σ x_j ω_16^{j(2k+1)}, k < 8, at bitrev_3(k).
// z_j = x_j + i·x_{j+4} rotated by ω_16^j gives the even k, z'_j = x_j −
// i·x_{j+4} rotated by ω_16^{3j} the odd k. The partial sums stay double.
void sub_00016DD0() {
    const uint32_t a = g_eax, t = g_ecx;
    const double r = rdf(t + 4), c1 = rdf(t + 16), s1 = rdf(t + 20);  // cos, sin π/8
    const Cx w1[4] = {{1, 0}, {c1, s1}, {r, r}, {s1, c1}};
    const Cx w3[4] = {{1, 0}, {s1, c1}, {-r, r}, {-c1, -s1}};
    if (lanes() != Lanes::Scalar && inside_window(a, 64)) {
        odd_kernel_lanes<4>(a, r, w1, w3, kBitrev3);
        vavodo_ret();
        return;
    }
    Cx z[4], zp[4], x[4], xp[4];
#pragma GCC unroll 16
    for (uint32_t j = 0; j < 4; j++) {
        const Cx lo = load_cx(a, j), hi = load_cx(a, j + 4);
        z[j] = times(lo + times_i(hi), w1[j]);
        zp[j] = times(lo + times_minus_i(hi), w3[j]);
    }
    dft4(z, x);
    dft4(zp, xp);
#pragma GCC unroll 16
    for (uint32_t m = 0; m < 4; m++) {
        store_cx(a, kBitrev3[2 * m], x[m]);
        store_cx(a, kBitrev3[2 * m + 1], xp[m]);
    }
    vavodo_ret();
}

// 16-point plain kernel: X_k = Σ x_j ω_16^{jk}, at bitrev_4(k). cos and sin
// of π/8 come from t[1] and t[2] (½/cos π/8): s = t[2]·t[1], c = t[2] + s.
void sub_00015FB0() {
    const uint32_t a = g_eax, t = g_ecx;
    const double r = rdf(t + 4), t2 = rdf(t + 8);
    const double sn = t2 * r, cs = t2 + sn;
    // ω_16^e for the products j·m that occur (0, 1, 2, 3, 4, 6, 9).
    // Set one by one: entries 5, 7 and 8 are never read, and a whole
    // initialiser would clear the array first on every call.
    Cx w[10];
    w[0] = {1, 0};
    w[1] = {cs, sn};
    w[2] = {r, r};
    w[3] = {sn, cs};
    w[4] = {0, 1};
    w[6] = {-r, r};
    w[9] = {-cs, -sn};
    if (lanes() != Lanes::Scalar && inside_window(a, 128)) {
        sixteen_point_lanes(a, w);
        vavodo_ret();
        return;
    }
    Cx b[4][4];
#pragma GCC unroll 16
    for (uint32_t j = 0; j < 4; j++) {
        Cx v[4];
#pragma GCC unroll 16
        for (uint32_t l = 0; l < 4; l++) v[l] = load_cx(a, j + 4 * l);
        dft4(v, b[j]);
#pragma GCC unroll 16
        for (uint32_t m = 1; m < 4; m++) b[j][m] = times(b[j][m], w[j * m]);
    }
#pragma GCC unroll 16
    for (uint32_t m = 0; m < 4; m++) {
        const Cx v[4] = {b[0][m], b[1][m], b[2][m], b[3][m]};
        Cx x[4];
        dft4(v, x);
#pragma GCC unroll 16
        for (uint32_t q = 0; q < 4; q++) store_cx(a, kBitrev4[m + 4 * q], x[q]);
    }
    vavodo_ret();
}

// 16-point odd kernel: X_k = Σ x_j ω_32^{j(2k+1)}, k < 16, at bitrev_4(k):
// x_j ± i·x_{j+8} rotated by ω_32^j and ω_32^{3j}, then two 8-point
// transforms. The guest leaves an intermediate's bits in edx, which nothing
// reads; edx is kept here.
void sub_00016560() {
    const uint32_t a = g_eax, t = g_ecx;
    const double r = rdf(t + 4);
    const double c1 = rdf(t + 16), s1 = rdf(t + 20);  // π/16
    const double c3 = rdf(t + 24), s3 = rdf(t + 28);  // 3π/16
    const double c2 = rdf(t + 32), s2 = rdf(t + 36);  // π/8
    const Cx w1[8] = {{1, 0}, {c1, s1}, {c2, s2}, {c3, s3}, {r, r}, {s3, c3}, {s2, c2}, {s1, c1}};
    const Cx w3[8] = {{1, 0}, {c3, s3}, {s2, c2}, {-s1, c1}, {-r, r}, {-c1, s1}, {-c2, -s2}, {-s3, -c3}};
    if (lanes() != Lanes::Scalar && inside_window(a, 128)) {
        odd_kernel_lanes<8>(a, r, w1, w3, kBitrev4);
        vavodo_ret();
        return;
    }
    Cx z[8], zp[8], x[8], xp[8];
#pragma GCC unroll 16
    for (uint32_t j = 0; j < 8; j++) {
        const Cx lo = load_cx(a, j), hi = load_cx(a, j + 8);
        z[j] = times(lo + times_i(hi), w1[j]);
        zp[j] = times(lo + times_minus_i(hi), w3[j]);
    }
    dft8(z, r, x);
    dft8(zp, r, xp);
#pragma GCC unroll 16
    for (uint32_t m = 0; m < 8; m++) {
        store_cx(a, kBitrev4[2 * m], x[m]);
        store_cx(a, kBitrev4[2 * m + 1], xp[m]);
    }
    vavodo_ret();
}

// Leaf dispatch: eax n (128, else the 64-float arrangement), edx w, ebx nw,
// esi the block. Saves edi around the calls, which keeps the 32-float level
// for n = 128; the level is loaded into ecx once per kind, as the kernels
// keep it. Leaves through its last kernel.
void sub_00015F40() {
    const uint32_t n = g_eax, w = g_edx, nw = g_ebx, a = g_esi;
    g_esp -= 4;
    wr32(g_esp, g_edi);
    if (n == 128) {
        g_edi = w + 4 * (nw - 8);
        g_ecx = g_edi;
        g_eax = a;
        vavodo_call(sub_00015FB0, 0x00015F41);
        g_ecx = w + 4 * (nw - 32);
        g_eax = a + 4 * 32;
        vavodo_call(sub_00016560, 0x00015F42);
        g_ecx = g_edi;
        g_eax = a + 4 * 64;
        vavodo_call(sub_00015FB0, 0x00015F43);
        g_eax = a + 4 * 96;
        g_edi = rd32(g_esp);
        g_esp += 4;
        vavodo_jump(sub_00015FB0);
        return;
    }
    g_ecx = w + 4 * (nw - 16);
    g_eax = a;
    vavodo_call(sub_00016BE0, 0x00015F44);
    g_eax = a + 4 * 16;
    vavodo_call(sub_00016DD0, 0x00015F45);
    g_eax = a + 4 * 32;
    vavodo_call(sub_00016BE0, 0x00015F46);
    g_eax = a + 4 * 48;
    g_edi = rd32(g_esp);
    g_esp += 4;
    vavodo_jump(sub_00016BE0);
}

// The block transform's complex FFT, in place over interleaved floats:
// decimation in frequency with the twiddles of each stage from a
// second-order recurrence, a last radix-2 pass, then the bit-reversal
// reordering. The scalar routine carries its twiddles at double precision;
// the vector routine works on two points at a time in single precision and
// hands unaligned data to the scalar one.
#include "guest/decoder/codec_calls.h"
#include "runtime/guest_math.h"

using namespace decoder;

namespace {
const uint32_t kPi = 0x00168280, kHalf = 0x0018AC34, kOne = 0x0018AC38;

struct Point {
    uint32_t at;  // guest address of the real part
    float re() const { return rdf(at); }
    float im() const { return rdf(at + 4); }
    void set(float r, float i) const {
        wrf(at, r);
        wrf(at + 4, i);
    }
};

// a <- a + b, d = a - b: the sums and differences in single precision.
// Always inlined: it is the butterflies' whole load and store half.
struct Difference {
    float re, im;
};
[[gnu::always_inline]] inline Difference add_and_subtract(Point a, Point b) {
    const float ar = a.re(), ai = a.im(), br = b.re(), bi = b.im();
    a.set(ar + br, ai + bi);
    return {ar - br, ai - bi};
}

// The rotation of the difference, formed in double from the floats and rounded once.
void rotate_into(Point b, Difference d, double c, double s) {
    const double dr = d.re, di = d.im;
    b.set(vavodo_f32(dr * c - di * s), vavodo_f32(di * c + dr * s));
}
// The same in single precision, every product and sum rounded.
void rotate_into_single(Point b, Difference d, float c, float s) {
    b.set(d.re * c - d.im * s, d.im * c + d.re * s);
}

void swap_points(uint32_t data, uint32_t x, uint32_t y) {
    const uint64_t a = rd64(data + 8 * x), b = rd64(data + 8 * y);
    wr64(data + 8 * x, b);
    wr64(data + 8 * y, a);
}

// Bit reversal of the N points, walked over the even points of the first half.
void reorder(uint32_t data, uint32_t N) {
    uint32_t m = 0;
    for (uint32_t n = 0; n < N / 2; n += 2) {
        if (n < m) {
            swap_points(data, n, m);
            swap_points(data, N / 2 + n + 1, N / 2 + m + 1);
        }
        swap_points(data, n + 1, N / 2 + m);
        uint32_t step = N / 4;
        while (step != 0 && m >= step) {
            m -= step;
            step /= 2;
        }
        m += step;
    }
}

void last_radix2_pass(uint32_t data, uint32_t N) {
    for (uint32_t p = 0; p < N; p += 2) {
        const Point a{data + 8 * p}, b{data + 8 * (p + 1)};
        const Difference d = add_and_subtract(a, b);
        b.set(d.re, d.im);
    }
}

// The twiddle pair of butterflies j and j + 1 of a stage, advanced once per pair.
template <typename T>
struct TwiddlePair {
    T c_even, s_even, c_odd, s_odd;
    void advance(T q) {
        s_even = s_even + q * c_odd;
        c_odd = c_odd - q * s_even;
        c_even = c_even - q * s_odd;
        s_odd = s_odd + q * c_even;
    }
};

// One stage over every group of `span` floats. `Twiddle` T is double for the
// scalar routine, float for the vector one.
template <typename T>
void run_stage(uint32_t data, uint32_t N, uint32_t span, T c, T s, T q) {
    const uint32_t half = span / 2;
    auto butterfly = [&](uint32_t g, uint32_t point, T tc, T ts, bool plain) {
        const Point a{data + 4 * (g + 2 * point)}, b{data + 4 * (g + half + 2 * point)};
        const Difference d = add_and_subtract(a, b);
        if (plain) {
            b.set(d.re, d.im);
        } else if constexpr (sizeof(T) == sizeof(double)) {
            rotate_into(b, d, tc, ts);
        } else {
            rotate_into_single(b, d, tc, ts);
        }
    };
    for (uint32_t g = 0; g < 2 * N; g += span) {
        butterfly(g, 0, 1, 0, true);
        butterfly(g, 1, c, s, false);
    }
    if (half <= 4) return;
    TwiddlePair<T> w{1, 0, c, s};
    for (uint32_t j = 2; j < half / 2; j += 2) {
        w.advance(q);
        for (uint32_t g = 0; g < 2 * N; g += span) {
            butterfly(g, j, w.c_even, w.s_even, false);
            butterfly(g, j + 1, w.c_odd, w.s_odd, false);
        }
    }
}
}  // namespace

// (data, k): pops 8. The forward DFT of the 2^k points, unscaled, in natural order.
void sub_00158F45() {
    const uint32_t data = vavodo_arg(0), k = vavodo_arg(1) & 31;
    const uint32_t N = 1u << k;
    const double theta = rdd(kPi) / static_cast<double>(N);
    float c = vavodo_f32(rc_cos(theta)), r = vavodo_f32(2.0 * rc_sin(-theta));
    float s = vavodo_f32(static_cast<double>(rdf(kHalf)) * static_cast<double>(r));
    uint32_t span = 2 * N;
    while (span > 4) {
        const double s2 = static_cast<double>(c) * static_cast<double>(r);
        const double c2 = static_cast<double>(rdf(kOne)) - static_cast<double>(r) * static_cast<double>(s);
        const double r2 = 2 * s2;
        s = vavodo_f32(s2);
        c = vavodo_f32(c2);
        r = vavodo_f32(r2);
        run_stage<double>(data, N, span, c2, s2, static_cast<double>(r));
        span /= 2;
    }
    if (span > 2) last_radix2_pass(data, N);
    if (2 * N > 4) reorder(data, N);
    vavodo_ret(8);
}

// (data, k): pops 8. Aligned data in two-point vectors; other data through the scalar routine.
void sub_0015921B() {
    const uint32_t data = vavodo_arg(0), k = vavodo_arg(1) & 31;
    if (data % 16 != 0) {
        vavodo_call_args(sub_00158F45, 0x0015921C, {data, vavodo_arg(1)});
        vavodo_ret(8);
        return;
    }
    const uint32_t N = 1u << k;
    if (2 * N <= 4) {
        vavodo_ret(8);
        return;
    }
    const double theta = rdd(kPi) / static_cast<double>(static_cast<int16_t>(N));
    double c = rc_cos(theta), r = 2.0 * rc_sin(-theta);
    double s = static_cast<double>(rdf(kHalf)) * r;
    uint32_t span = 2 * N;
    for (;;) {
        const double s2 = c * r, c2 = static_cast<double>(rdf(kOne)) - r * s, r2 = 2 * s2;
        s = s2;
        c = c2;
        r = r2;
        run_stage<float>(data, N, span, vavodo_f32(c), vavodo_f32(s), vavodo_f32(r));
        const bool last = span < 10;
        if (last) break;
        span /= 2;
    }
    if (span > 5) last_radix2_pass(data, N);
    reorder(data, N);
    vavodo_ret(8);
}

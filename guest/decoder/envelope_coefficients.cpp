// Envelope coefficients from quantiser indices: each index selects the
// middle coefficient of a second-order symmetric factor; the even and the
// odd positions' factors are multiplied out (line-spectral-pair form) and
// their half-sum and half-difference give the all-pole filter's
// coefficients, sign reversed.
#include "guest/decoder/codec_calls.h"

using namespace decoder;

namespace {

const uint32_t kValues = 0x001682D8, kValuesPerPosition = 16, kHalf = 0x0018AC34;
// The longest index list the work arrays on the guest stack are made for.
const uint32_t kMostIndices = 32;

float value_for(uint32_t indices, uint32_t k) {
    return rdf(kValues + 4 * (kValuesPerPosition * k + rd8(indices + k)));
}

// factor x poly, symmetric: the first half summed, then mirrored.
void symmetric_product(bool odd) {
    const uint32_t factor = vavodo_arg(1), factor_len = vavodo_arg(2), poly = vavodo_arg(3),
                   poly_len = vavodo_arg(4), out = vavodo_arg(5), out_len = vavodo_arg(6);
    const uint32_t length = factor_len + poly_len - 1, half = (factor_len + poly_len) / 2;
    const uint32_t mark = g_esp, t = vavodo_locals(4 * (half + 1), 4);
    for (uint32_t i = 0; i < half; i++) {
        double sum = 0;
        for (uint32_t m = 0; m < factor_len; m++)
            if (i >= m && i - m < poly_len)
                sum += static_cast<double>(rdf(factor + 4 * m)) * static_cast<double>(rdf(poly + 4 * (i - m)));
        wrf(t + 4 * i, vavodo_f32(sum));
    }
    for (uint32_t i = 0; i < length / 2; i++) {
        wr32(out + 4 * i, rd32(t + 4 * i));
        wr32(out + 4 * (length - 1 - i), rd32(t + 4 * i));
    }
    if (odd) wr32(out + 4 * (length / 2), rd32(t + 4 * (length / 2)));
    vavodo_locals_release(mark);
    wr32(out_len, length);
    vavodo_ret(28);
}

}  // namespace

// (codec, indices, out, n): pops 16. P and Q live in this routine's frame.
void sub_00159A47() {
    const uint32_t codec = vavodo_arg(0), indices = vavodo_arg(1), out = vavodo_arg(2), n = vavodo_arg(3);
    const uint32_t mark = g_esp, p = vavodo_locals(2 * 48, 4), q = p + 48;
    vavodo_call_args(sub_00159915, 0x00159A48, {codec, indices, p, q, n});
    vavodo_call_args(sub_001596A3, 0x00159A49, {codec, p, q, out, n});
    vavodo_locals_release(mark);
    vavodo_ret(16);
}

// (codec, indices, P, Q, n): pops 20. P[1..n/2] from the even positions'
// product with (1 + z^-1), Q[1..n/2] from the odd ones' with (1 - z^-1).
void sub_00159915() {
    const uint32_t codec = vavodo_arg(0), indices = vavodo_arg(1), p = vavodo_arg(2), q = vavodo_arg(3);
    uint32_t n = vavodo_arg(4);
    if (n > kMostIndices) {
        VAVODO_LOG_ONCE("[DECODER] envelope of %u indices: the work arrays hold %u\n", n, kMostIndices);
        n = kMostIndices;
    }
    const uint32_t mark = g_esp, poly = vavodo_locals(4 * (kMostIndices + 4), 4), factor = vavodo_locals(16, 4),
                   length = vavodo_locals(4, 4);
    auto set_factor = [&](float c) {
        wrf(factor, 1.0f);
        wrf(factor + 4, c);
        wrf(factor + 8, 1.0f);
    };
    wrf(poly, 1.0f);
    wrf(poly + 4, 1.0f);
    wr32(length, 2);
    for (uint32_t k = 0; k < n; k += 2) {
        set_factor(value_for(indices, k));
        vavodo_call_args(sub_00159812, 0x00159916, {codec, factor, 3, poly, rd32(length), poly, length});
    }
    for (uint32_t m = 1; m <= n / 2; m++) wr32(p + 4 * m, rd32(poly + 4 * m));
    set_factor(n > 1 ? value_for(indices, 1) : 0.0f);
    for (uint32_t i = 0; i < 3; i++) wr32(poly + 4 * i, rd32(factor + 4 * i));
    wr32(length, 3);
    for (uint32_t k = 3; k < n; k += 2) {
        set_factor(value_for(indices, k));
        vavodo_call_args(sub_001596FB, 0x00159917, {codec, factor, 3, poly, rd32(length), poly, length});
    }
    for (uint32_t m = 1; m <= n / 2; m++)
        wrf(q + 4 * m, rdf(poly + 4 * m) - rdf(poly + 4 * (m - 1)));
    vavodo_locals_release(mark);
    vavodo_ret(20);
}

// (codec, factor, factor length, poly, poly length, out, out length): pops
// 28. An even-length symmetric product.
void sub_00159812() { symmetric_product(false); }

// The same for an odd-length symmetric product: the middle copied too.
void sub_001596FB() { symmetric_product(true); }

// (codec, P, Q, out, n): pops 20. The half-sum and half-difference, negated.
void sub_001596A3() {
    const uint32_t p = vavodo_arg(1), q = vavodo_arg(2), out = vavodo_arg(3), n = vavodo_arg(4);
    const double h = static_cast<double>(rdf(kHalf));
    for (uint32_t k = 0; k < n / 2; k++) {
        const double a = static_cast<double>(rdf(p + 4 * (k + 1))), b = static_cast<double>(rdf(q + 4 * (k + 1)));
        wrf(out + 4 * k, vavodo_f32((a + b) * -h));
        wrf(out + 4 * (n - 1 - k), vavodo_f32((a - b) * -h));
    }
    vavodo_ret(20);
}

// The real block transform: the N spectral values folded into N/2 complex
// points and rotated by a scaled twiddle, the complex FFT through the codec
// state's slot, and the result rotated back into N real values, in place.
#include <bit>

#include "guest/decoder/codec_calls.h"
#include "runtime/guest_math.h"

using namespace decoder;
namespace cs = decoder::codec_state;

namespace {
const uint32_t kRecords = 0x001631D0, kAngle1 = 0x00185E18, kAngle0 = 0x00185E10, kAngleStep = 0x00185E08,
               kMinusHalf = 0x00170620;
const uint32_t kFirstRecorded = 64, kLastRecorded = 2048;

double f(float x) { return static_cast<double>(x); }

// The rotation seeds: (c, s) the first pre-rotation, (cp, sp) the one before
// it, q twice the step's sine, (tc, ts) the post-rotation's step backwards.
struct Seeds {
    double c, sp;
    float s, cp, q, tc, ts;
};

Seeds seeds(uint32_t N, float scale) {
    const double k = f(scale);
    if (N >= kFirstRecorded && N <= kLastRecorded) {
        const uint32_t R = rd32(kRecords + ((N >> 5) & 0x7C));
        return {k * f(rdf(R + 4)),
                k * f(rdf(R + 8)),
                vavodo_f32(-f(rdf(R + 0)) * k),
                vavodo_f32(f(rdf(R + 12)) * k),
                std::bit_cast<float>(rd32(R + 40) ^ 0x80000000u),
                rdf(R + 20),
                rdf(R + 16)};
    }
    const double u = 1.0 / static_cast<double>(N);
    const double a1 = u * rdd(kAngle1), a0 = u * rdd(kAngle0), a3 = u * rdd(kAngleStep);
    const float q = vavodo_f32(2 * rc_sin(a3));
    return {rc_cos(a1) * k,
            rc_sin(a0) * k,
            vavodo_f32(rc_sin(a1) * k),
            vavodo_f32(rc_cos(a0) * k),
            q,
            vavodo_f32(rc_cos(a3)),
            vavodo_f32(f(q) * f(rdf(kMinusHalf)))};
}
}  // namespace

// (codec, data, scale, clear out): eax 0; pops 16.
void sub_00159417() {
    const uint32_t codec = vavodo_arg(0), data = vavodo_arg(1), clear_out = vavodo_arg(3);
    const float scale = vavodo_argf(2);
    const uint32_t N = rd32(codec + cs::kFrameLen);
    uint32_t L = 0;
    for (uint32_t n = N; n > 1; n >>= 1) L++;
    auto x = [&](uint32_t i) { return f(rdf(data + 4 * i)); };
    auto put = [&](uint32_t i, double v) { wrf(data + 4 * i, vavodo_f32(v)); };

    Seeds z = seeds(N, scale);
    double c = z.c, sp = z.sp;
    float s = z.s, cp = z.cp;
    const double q = f(z.q);
    auto advance = [&]() {
        const float c_next = vavodo_f32(f(cp) - f(s) * q), s_next = vavodo_f32(q * c + sp);
        cp = vavodo_f32(c);
        sp = f(s);
        c = f(c_next);
        s = s_next;
    };
    for (uint32_t k = 0; k < N / 4; k++) {
        const uint32_t e = N - 1 - 2 * k;
        const double D = x(e);
        wr32(data + 4 * e, rd32(data + 4 * (2 * k + 1)));
        const double F = x(2 * k);
        put(2 * k, c * F - f(s) * D);
        put(2 * k + 1, D * c + f(s) * F);
        advance();
    }
    for (uint32_t k = N / 4; k < N / 2; k++) {
        const double F = x(2 * k), H = x(2 * k + 1);
        put(2 * k, c * F - f(s) * H);
        put(2 * k + 1, f(s) * F + H * c);
        advance();
    }
    vavodo_icall_args(rd32(codec + cs::kFftFn), 0x00159418, {data, L - 1});

    double C = 1.0, S = 0.0, tc = f(z.tc), ts = f(z.ts);
    for (uint32_t l = 0; l < N / 4; l++) {
        const uint32_t j = 2 * l, b = N - 1 - 2 * l;
        const double F = x(j), H = x(j + 1), J = x(b - 1), B = x(b);
        put(j, C * F - S * H);
        put(b, -S * F - H * C);
        const double C2 = f(vavodo_f32(tc - S * q)), S2 = f(vavodo_f32(ts + q * C));
        ts = S;
        tc = C;
        put(j + 1, B * S2 + C2 * J);
        put(b - 1, B * C2 - J * S2);
        C = C2;
        S = S2;
    }
    if (clear_out != 0) wrf(clear_out, 0.0f);
    g_eax = 0;
    vavodo_ret(16);
}

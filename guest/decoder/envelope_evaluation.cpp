// The envelope over the spectrum: |A(e^(i pi m / M))|^2 of the all-pole
// filter on a grid of M frequencies, each through the inverse-fourth-root
// tables, and the largest value. Four symmetric bins are done at a time:
// with the coefficients grouped by k mod 4 into P_r = sum_j a_(4j+r)
// e^(-4ij phi), the bins phi, pi/2 - phi, pi/2 + phi and pi - phi are the
// sums of P_r e^(-ir phi) times 1, i^r, (-i)^r and (-1)^r.
#include <bit>
#include <cmath>

#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace {
const uint32_t kMantissas = 0x008D9600, kExponents = 0x008D9200, kRecords = 0x001631D0, kRootHalf = 0x00185DA0,
               kGroupAngles = 0x00185E20, kSumScale = 0x00185E38, kHalf = 0x0018AC34, kOne = 0x0018AC38,
               kRefused = 0x0018AC58;
const uint32_t kCoefficients = 10, kPartialSums = 8;

double f(float x) { return static_cast<double>(x); }

// T(x): the mantissa's top 12 bits and the exponent through the two tables.
float lookup(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    return vavodo_f32(f(rdf(kMantissas + 4 * ((bits >> 11) & 0xFFF))) * f(rdf(kExponents + 4 * ((bits >> 23) & 0xFF))));
}
float power(double re, double im) { return vavodo_f32(re * re + im * im); }

struct Grid {
    uint32_t codec, envelope, sums, M;
    float a[kCoefficients + 1];  // a[0] = 1
    void point(uint32_t m, double re, double im) const { wrf(envelope + 4 * m, lookup(power(re, im))); }
    // The partial sums for the bins at phi, scaled for the step's halving.
    void step(uint32_t v, float x, float y) const {
        const double c = f(y), s = f(x);
        const double c4 = 8 * c * c * (c * c - 1) + 1, s4 = 4 * s * c * (2 * c * c - 1);
        const double c8 = 2 * c4 * c4 - 1, s8 = 2 * s4 * c4;
        const double scale = f(rdf(kSumScale));
        for (uint32_t r = 0; r < 4; r++) {
            const double a4 = f(a[r + 4]), a8 = r + 8 <= kCoefficients ? f(a[r + 8]) : 0.0;
            wrf(sums + 8 * r, vavodo_f32(scale * (f(a[r]) + a4 * c4 + a8 * c8)));
            wrf(sums + 8 * r + 4, vavodo_f32(-scale * (a4 * s4 + a8 * s8)));
        }
        vavodo_call_args(sub_00159AD8, 0x00159D10, {v, sums, envelope, M / 2, std::bit_cast<uint32_t>(x),
                                                    std::bit_cast<uint32_t>(y)});
    }
};

void direct_points(const Grid& G) {
    const float* a = G.a;
    const double q = f(rdf(kRootHalf));
    float sum = 1.0f;
    for (uint32_t k = 1; k <= kCoefficients; k++) sum += a[k];
    wrf(G.envelope, lookup(vavodo_f32(f(sum) * f(sum))));
    const float re2 = 1.0f - a[2] + a[4] - a[6] + a[8] - a[10], im2 = a[1] - a[3] + a[5] - a[7] + a[9];
    G.point(G.M / 2, f(re2), f(im2));
    const float re0 = 1.0f + a[8] - a[4], re1 = a[1] + a[7] + a[9] - a[3] - a[5];
    const float im0 = a[2] + a[10] - a[6], im1 = a[1] + a[3] + a[9] - a[5] - a[7];
    G.point(G.M / 4, f(re0) + q * f(re1), f(im0) + q * f(im1));
    G.point(3 * G.M / 4, f(re0) - q * f(re1), f(im0) - q * f(im1));
}
}  // namespace

// (v, sums, envelope, half, x = sin phi, y = cos phi): the bins v, half - v,
// half + v and 2 half - v; eax 2 half - v; pops 24.
void sub_00159AD8() {
    const uint32_t v = vavodo_arg(0), sums = vavodo_arg(1), envelope = vavodo_arg(2), half = vavodo_arg(3);
    const double x = f(vavodo_argf(4)), y = f(vavodo_argf(5));
    const double c2 = f(rdf(kOne)) - 2 * x * x, s2 = 2 * x * y;
    const double s3 = y * s2 + c2 * x, c3 = y * c2 - s2 * x;
    const double cr[4] = {1, y, c2, c3}, sr[4] = {0, x, s2, s3};
    double qr[4], qi[4];
    for (uint32_t r = 0; r < 4; r++) {
        const double pr = f(rdf(sums + 8 * r)), pi = f(rdf(sums + 8 * r + 4));
        qr[r] = pr * cr[r] + pi * sr[r];
        qi[r] = pi * cr[r] - pr * sr[r];
    }
    const double h = f(rdf(kHalf));
    auto put = [&](uint32_t m, double re, double im) { wrf(envelope + 4 * m, lookup(power(re * h, im * h))); };
    put(v, qr[0] + qr[1] + qr[2] + qr[3], qi[0] + qi[1] + qi[2] + qi[3]);
    put(half - v, qr[0] - qi[1] - qr[2] + qi[3], qi[0] + qr[1] - qi[2] - qr[3]);
    put(half + v, qr[0] + qi[1] - qr[2] - qi[3], qi[0] - qr[1] - qi[2] + qr[3]);
    put(2 * half - v, qr[0] - qr[1] + qr[2] - qr[3], qi[0] - qi[1] + qi[2] - qi[3]);
    g_eax = 2 * half - v;
    vavodo_ret(24);
}

// (codec, coefficients, channel): eax 0, or 0x80004005 for an empty block or
// a largest value equal to the refused one; pops 12.
void sub_00159D0F() {
    const uint32_t codec = vavodo_arg(0), coefficients = vavodo_arg(1), rec = vavodo_arg(2);
    auto answer = [](uint32_t r) {
        g_eax = r;
        vavodo_ret(12);
    };
    const int32_t N = rds32(codec + cs::kFrameLen);
    if (N < 1) return answer(codec_status::kFailed);
    const uint32_t M = rd32(codec + cs::kEnvelopeFull) != 0 ? static_cast<uint32_t>(N) : rd32(codec + cs::kFrameLength);
    const uint32_t mark = g_esp;
    Grid G{codec, rd32(rec + ch::kEnvelope), vavodo_locals(4 * kPartialSums, 4), M, {1.0f}};
    for (uint32_t k = 1; k <= kCoefficients; k++) G.a[k] = -rdf(coefficients + 4 * (k - 1));
    direct_points(G);
    if (M >= 16) {
        for (uint32_t g = 0; g < 3; g++)
            G.step((g + 1) * (M / 16), rdf(kGroupAngles + 8 * g), rdf(kGroupAngles + 8 * g + 4));
        // The bin step pi / M from the block record; the phasors of pi / 8 and
        // pi / 4 from the group angles.
        const uint32_t R = rd32(kRecords + 4 * (M >> 7));
        const double sd = f(rdf(R + 44)), cd = f(rdf(R + 48));
        const double s8 = f(rdf(kGroupAngles + 8)), c8 = f(rdf(kGroupAngles + 12));
        const double s4 = 2 * s8 * c8, c4 = 2 * c8 * c8 - 1;
        double s = sd, c = cd;
        for (uint32_t i = 1; i < M / 16; i++) {
            G.step(i, vavodo_f32(s), vavodo_f32(c));
            G.step(M / 8 - i, vavodo_f32(s8 * c - c8 * s), vavodo_f32(c8 * c + s8 * s));
            G.step(M / 8 + i, vavodo_f32(s8 * c + c8 * s), vavodo_f32(c8 * c - s8 * s));
            G.step(M / 4 - i, vavodo_f32(s4 * c - c4 * s), vavodo_f32(c4 * c + s4 * s));
            const double s_next = s * cd + c * sd, c_next = c * cd - s * sd;
            s = s_next;
            c = c_next;
        }
    }
    vavodo_locals_release(mark);
    float largest = 0.0f;
    for (int32_t i = 0; i < N; i++) {
        const float v = rdf(G.envelope + 4 * static_cast<uint32_t>(i));
        if (v > largest) largest = v;
    }
    if (largest == rdf(kRefused)) return answer(codec_status::kFailed);
    wrf(rec + ch::kEnvelopeMax, largest);
    answer(0);
}

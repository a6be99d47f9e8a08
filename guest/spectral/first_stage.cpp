// The first radix-4 pass of a complex transform, forward and backward, in
// place over the whole array. Each butterfly takes one value from each
// quarter; the twiddle of every second butterfly comes from the table, the
// one in between from its two neighbours by the half-angle identity.
// Bit-exact: doubles widened from floats, rounded where the guest stores
// (the array, and the intermediates it keeps in its frame). The inner
// entries are reached by nothing, so the frame itself is not written.
#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"

using namespace spectral;

namespace {

double s(double v) { return vavodo_f32(v); }

enum class Kind { Plain, Normal, Swapped, Diagonal };

struct Twiddles {
    double c1 = 0, s1 = 0, c3 = 0, s3 = 0, c45 = 0;
};

// One butterfly at float index p. `first` selects the first butterfly's
// rounding points (S02 and S13.re stay double), else all sums and
// differences are rounded.
void butterfly(uint32_t a, uint32_t p, uint32_t q, bool backward, bool first, Kind kind, const Twiddles& t) {
    auto at = [a](uint32_t i) { return static_cast<double>(rdf(a + 4 * i)); };
    auto put = [a](uint32_t i, double v) { wrf(a + 4 * i, vavodo_f32(v)); };
    const double r0 = at(p), i0 = at(p + 1), r1 = at(p + q), i1 = at(p + q + 1);
    const double r2 = at(p + 2 * q), i2 = at(p + 2 * q + 1), r3 = at(p + 3 * q), i3 = at(p + 3 * q + 1);
    double s02r = r0 + r2, s02i = backward ? -i0 - i2 : i0 + i2, s13r = r1 + r3;
    const double s13i = s(i1 + i3), d02r = s(r0 - r2), d02i = s(backward ? i2 - i0 : i0 - i2);
    const double d13r = s(r1 - r3), d13i = s(i1 - i3);
    if (!first) {
        s02r = s(s02r);
        s02i = s(s02i);
        s13r = s(s13r);
    }
    const double ur = backward ? d02r + d13i : d02r - d13i, ui = d02i + d13r;
    const double vr = backward ? d02r - d13i : d02r + d13i, vi = d02i - d13r;
    put(p, s02r + s13r);
    put(p + 1, backward ? s02i - s13i : s02i + s13i);
    put(p + q, s02r - s13r);
    put(p + q + 1, backward ? s02i + s13i : s02i - s13i);
    double o[4];
    switch (kind) {
        case Kind::Plain:
            o[0] = ur, o[1] = ui, o[2] = vr, o[3] = vi;
            break;
        case Kind::Normal:
            o[0] = t.c1 * ur - t.s1 * ui, o[1] = t.c1 * ui + t.s1 * ur;
            o[2] = t.c3 * vr + t.s3 * vi, o[3] = t.c3 * vi - t.s3 * vr;
            break;
        case Kind::Swapped:
            o[0] = t.s1 * ur - t.c1 * ui, o[1] = t.s1 * ui + t.c1 * ur;
            o[2] = t.s3 * vr + t.c3 * vi, o[3] = t.s3 * vi - t.c3 * vr;
            break;
        case Kind::Diagonal:
            o[0] = t.c45 * (ur - ui), o[1] = t.c45 * (ui + ur);
            o[2] = -t.c45 * (vr + vi), o[3] = -t.c45 * (vi - vr);
            break;
    }
    put(p + 2 * q, o[0]);
    put(p + 2 * q + 1, o[1]);
    put(p + 3 * q, o[2]);
    put(p + 3 * q + 1, o[3]);
}

// eax a, ecx n, [esp+4] w (the caller removes it). Leaves eax a, ecx e,
// edx 3e.
void first_stage(bool backward) {
    const uint32_t a = g_eax, w = vavodo_arg(0);
    const int32_t e = static_cast<int32_t>(g_ecx) >> 3;
    const uint32_t q = 2 * static_cast<uint32_t>(e);
    auto tw = [w](uint32_t i) { return static_cast<double>(rdf(w + 4 * i)); };
    butterfly(a, 0, q, backward, true, Kind::Plain, {});
    const double c45 = tw(1), h1 = tw(2), h3 = tw(3);
    double p1c = rdf(SpecOneF), p1s = 0, p3c = 1.0, p3s = 0;
    if (e > 4) {
        const uint32_t iterations = static_cast<uint32_t>((e - 5) >> 2) + 1;
        uint32_t j = 2, k = 4;
        for (uint32_t it = 0; it < iterations; it++, j += 4, k += 4) {
            Twiddles mid;
            mid.c1 = s(h1 * (tw(k) + p1c));
            mid.s1 = s(h1 * (tw(k + 1) + p1s));
            mid.c3 = s(h3 * (tw(k + 2) + p3c));
            mid.s3 = s(h3 * (p3s - tw(k + 3)));
            p1c = tw(k);
            p1s = tw(k + 1);
            p3c = tw(k + 2);
            p3s = -tw(k + 3);
            const Twiddles table{p1c, p1s, p3c, p3s, 0};
            butterfly(a, j, q, backward, true, Kind::Normal, mid);
            butterfly(a, j + 2, q, backward, false, Kind::Normal, table);
            const uint32_t jm = q - j;
            butterfly(a, jm, q, backward, true, Kind::Swapped, mid);
            butterfly(a, jm - 2, q, backward, false, Kind::Swapped, table);
        }
    }
    // The middle group: m1 stays double, m3 is rounded.
    Twiddles mid;
    mid.c1 = h1 * (p1c + c45);
    mid.s1 = h1 * (p1s + c45);
    mid.c3 = s(h3 * (p3c - c45));
    mid.s3 = s(h3 * (p3s - c45));
    mid.c45 = c45;
    const uint32_t j0 = static_cast<uint32_t>(e);
    butterfly(a, j0 - 2, q, backward, true, Kind::Normal, mid);
    butterfly(a, j0, q, backward, true, Kind::Diagonal, mid);
    butterfly(a, j0 + 2, q, backward, true, Kind::Swapped, mid);
    g_ecx = static_cast<uint32_t>(e);
    g_edx = 3 * static_cast<uint32_t>(e);
    vavodo_ret();
}

}  // namespace

// Forward first stage.
void sub_00013B40() { first_stage(false); }

// Backward first stage: the imaginary parts of quarters 0 and 2 enter
// negated, and U, V and the quarter 0 and 1 imaginary outputs change sign.
void sub_000143A0() { first_stage(true); }

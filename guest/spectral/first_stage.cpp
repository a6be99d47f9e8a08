// The first radix-4 pass of a complex transform, forward and backward, in
// place over the whole array. Each butterfly takes one value from each
// quarter; the twiddle of every second butterfly comes from the table, the
// one in between from its two neighbours by the half-angle identity.
// Bit-exact: doubles widened from floats, rounded where the guest stores
// (the array, and the intermediates it keeps in its frame). The inner
// entries are reached by nothing, so the frame itself is not written.
#include "guest/spectral/radix4_butterfly.h"
#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"

using namespace spectral;

namespace {

// eax a, ecx n, [esp+4] w (the caller removes it). Leaves eax a, ecx e,
// edx 3e. The direction a constant, so the butterflies inline without its tests.
template <bool backward>
void first_stage() {
    const uint32_t a = g_eax, w = vavodo_arg(0);
    const int32_t e = static_cast<int32_t>(g_ecx) >> 3;
    const uint32_t q = 2 * static_cast<uint32_t>(e);
    auto tw = [w](uint32_t i) { return static_cast<double>(rdf(w + 4 * i)); };
    radix4_butterfly(a, 0, q, backward, true, Kind::Plain, {});
    const double c45 = tw(1), h1 = tw(2), h3 = tw(3);
    double p1c = rdf(SpecOneF), p1s = 0, p3c = 1.0, p3s = 0;
    if (e > 4) {
        const uint32_t iterations = static_cast<uint32_t>((e - 5) >> 2) + 1;
        uint32_t j = 2, k = 4;
        for (uint32_t it = 0; it < iterations; it++, j += 4, k += 4) {
            Twiddles mid;
            mid.c1 = single(h1 * (tw(k) + p1c));
            mid.s1 = single(h1 * (tw(k + 1) + p1s));
            mid.c3 = single(h3 * (tw(k + 2) + p3c));
            mid.s3 = single(h3 * (p3s - tw(k + 3)));
            p1c = tw(k);
            p1s = tw(k + 1);
            p3c = tw(k + 2);
            p3s = -tw(k + 3);
            const Twiddles table{p1c, p1s, p3c, p3s, 0};
            radix4_butterfly(a, j, q, backward, true, Kind::Normal, mid);
            radix4_butterfly(a, j + 2, q, backward, false, Kind::Normal, table);
            const uint32_t jm = q - j;
            radix4_butterfly(a, jm, q, backward, true, Kind::Swapped, mid);
            radix4_butterfly(a, jm - 2, q, backward, false, Kind::Swapped, table);
        }
    }
    // The middle group: m1 stays double, m3 is rounded.
    Twiddles mid;
    mid.c1 = h1 * (p1c + c45);
    mid.s1 = h1 * (p1s + c45);
    mid.c3 = single(h3 * (p3c - c45));
    mid.s3 = single(h3 * (p3s - c45));
    mid.c45 = c45;
    const uint32_t j0 = static_cast<uint32_t>(e);
    radix4_butterfly(a, j0 - 2, q, backward, true, Kind::Normal, mid);
    radix4_butterfly(a, j0, q, backward, true, Kind::Diagonal, mid);
    radix4_butterfly(a, j0 + 2, q, backward, true, Kind::Swapped, mid);
    g_ecx = static_cast<uint32_t>(e);
    g_edx = 3 * static_cast<uint32_t>(e);
    vavodo_ret();
}

}  // namespace

// Forward first stage.
void sub_00013B40() { first_stage<false>(); }

// Backward first stage: the imaginary parts of quarters 0 and 2 enter
// negated, and U, V and the quarter 0 and 1 imaginary outputs change sign.
void sub_000143A0() { first_stage<true>(); }

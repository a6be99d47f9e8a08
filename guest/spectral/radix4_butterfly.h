// The radix-4 butterfly of the first stage and of the first kind of middle
// stage: one value from each quarter; quarters 0 and 1 get the sum and the
// difference of the pair sums, quarters 2 and 3 the pair differences
// combined and rotated. Doubles widened from floats, rounded where the guest
// stores (the array, and the intermediates it keeps in its frame).
#pragma once
#include <cstdint>

#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"

namespace spectral {

enum class Kind { Plain, Normal, Swapped, Diagonal };

struct Twiddles {
    double c1 = 0, s1 = 0, c3 = 0, s3 = 0, c45 = 0;
};

// One butterfly at float index p, quarters q floats apart. `first` selects
// the first butterfly's rounding points (S02 and S13.re stay double), else
// all sums and differences are rounded. Always inlined: each call site's
// direction, rounding points and kind are constants there, so it keeps only
// its own arithmetic (the stages spend most of their time here).
[[gnu::always_inline]] inline void radix4_butterfly(uint32_t a, uint32_t p, uint32_t q, bool backward, bool first,
                                                    Kind kind, const Twiddles& t) {
    auto at = [a](uint32_t i) { return element(a, i); };
    auto put = [a](uint32_t i, double v) { store(a, i, v); };
    const double r0 = at(p), i0 = at(p + 1), r1 = at(p + q), i1 = at(p + q + 1);
    const double r2 = at(p + 2 * q), i2 = at(p + 2 * q + 1), r3 = at(p + 3 * q), i3 = at(p + 3 * q + 1);
    double s02r = r0 + r2, s02i = backward ? -i0 - i2 : i0 + i2, s13r = r1 + r3;
    const double s13i = single(i1 + i3), d02r = single(r0 - r2), d02i = single(backward ? i2 - i0 : i0 - i2);
    const double d13r = single(r1 - r3), d13i = single(i1 - i3);
    if (!first) {
        s02r = single(s02r);
        s02i = single(s02i);
        s13r = single(s13r);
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

}  // namespace spectral

// The radix-4 butterfly of the first stage and of the first kind of middle
// stage: one value from each quarter; quarters 0 and 1 get the sum and the
// difference of the pair sums, quarters 2 and 3 the pair differences
// combined and rotated. Doubles widened from floats, rounded where the guest
// stores (the array, and the intermediates it keeps in its frame).
#pragma once
#include <cstdint>

#include "guest/spectral/packed_lanes.h"
#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"

namespace spectral {

enum class Kind { Plain, Normal, Swapped, Diagonal };

// The twiddles of one butterfly (V double), or of one per lane.
template <class V>
struct TwiddlesOf {
    V c1{}, s1{}, c3{}, s3{}, c45{};
};
using Twiddles = TwiddlesOf<double>;

// An array seen one complex value at a time.
struct ScalarArray {
    uint32_t a;
    void load(uint32_t p, double& re, double& im) const {
        re = element(a, p);
        im = element(a, p + 1);
    }
    void store(uint32_t p, double re, double im) const {
        spectral::store(a, p, re);
        spectral::store(a, p + 1, im);
    }
};

// The first butterfly's rounding points (S02 and S13.re stay double), or
// all sums and differences rounded; per lane, a mask set where they are.
template <class V>
[[gnu::always_inline]] inline V unless_first(bool first, V v) {
    return first ? v : single(v);
}
template <class M, class V>
[[gnu::always_inline]] inline V unless_first(M rounded, V v) {
    return select(rounded, single(v), v);
}

// One butterfly at float index p, quarters q floats apart (V double), or
// one per lane. `first` selects the rounding points (above). Always
// inlined: each call site's direction, rounding points and kind are
// constants there, so it keeps only its own arithmetic (the stages spend
// most of their time here).
template <class V, class Array, class First>
[[gnu::always_inline]] inline void radix4(const Array& array, uint32_t p, uint32_t q, bool backward, First first,
                                          Kind kind, const TwiddlesOf<V>& t) {
    V r0, i0, r1, i1, r2, i2, r3, i3;
    array.load(p, r0, i0);
    array.load(p + q, r1, i1);
    array.load(p + 2 * q, r2, i2);
    array.load(p + 3 * q, r3, i3);
    V s02r = r0 + r2, s02i = backward ? -i0 - i2 : i0 + i2, s13r = r1 + r3;
    const V s13i = single(i1 + i3), d02r = single(r0 - r2), d02i = single(backward ? i2 - i0 : i0 - i2);
    const V d13r = single(r1 - r3), d13i = single(i1 - i3);
    s02r = unless_first(first, s02r);
    s02i = unless_first(first, s02i);
    s13r = unless_first(first, s13r);
    const V ur = backward ? d02r + d13i : d02r - d13i, ui = d02i + d13r;
    const V vr = backward ? d02r - d13i : d02r + d13i, vi = d02i - d13r;
    array.store(p, s02r + s13r, backward ? s02i - s13i : s02i + s13i);
    array.store(p + q, s02r - s13r, backward ? s02i + s13i : s02i - s13i);
    V o[4];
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
    array.store(p + 2 * q, o[0], o[1]);
    array.store(p + 3 * q, o[2], o[3]);
}

[[gnu::always_inline]] inline void radix4_butterfly(uint32_t a, uint32_t p, uint32_t q, bool backward, bool first,
                                                    Kind kind, const Twiddles& t) {
    radix4(ScalarArray{a}, p, q, backward, first, kind, t);
}

}  // namespace spectral

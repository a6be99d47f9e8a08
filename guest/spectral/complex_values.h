// Complex values of the transforms' double-precision paths: the guest keeps
// these partial sums in x87 registers, so they are doubles until stored.
// Written out rather than std::complex, whose product has special-case code
// for infinities that the guest's plain multiplies do not have.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace spectral {

struct Cx {
    double re, im;
};

inline Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx operator-(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
inline Cx times(Cx a, Cx w) { return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re}; }
// a · i and a · (−i)
inline Cx times_i(Cx a) { return {-a.im, a.re}; }
inline Cx times_minus_i(Cx a) { return {a.im, -a.re}; }

// Complex value c of the float block at `block`, widened.
inline Cx load_cx(uint32_t block, uint32_t c) {
    return {rdf(block + 8 * c), rdf(block + 8 * c + 4)};
}
inline void store_cx(uint32_t block, uint32_t c, Cx v) {
    wrf(block + 8 * c, vavodo_f32(v.re));
    wrf(block + 8 * c + 4, vavodo_f32(v.im));
}

}  // namespace spectral

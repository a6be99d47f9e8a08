// The transforms' two caller-owned work areas and the image constants they
// read. Every array element is a single-precision float; arithmetic is carried
// in doubles, as the guest's x87 registers are, and rounded with vavodo_f32
// where the guest stores a float.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace spectral {

// SpectralIndexArea: 32-bit words, byte offsets. Word 0 is the twiddle count
// nw, word 1 the cosine count nc, and the bit-reversal scratch starts at
// word 2 (the entries hand the drivers its address).
constexpr uint32_t kTwiddleCount = 0;
constexpr uint32_t kCosineCount = 4;
constexpr uint32_t kScratch = 8;

// SpectralTableArea: the twiddle table occupies floats 0 … nw − 1 and the
// cosine table follows it at float nw.
inline uint32_t cosine_table(uint32_t table_area, uint32_t nw) { return table_area + 4 * nw; }

// The twiddle level of a block of L floats starts at float nw − L/4.
inline uint32_t level_start(uint32_t w, uint32_t nw, uint32_t block_floats) {
    return w + 4 * (nw - block_floats / 4);
}

// Image constants (their roles in brackets).
constexpr uint32_t SpecHalfF = 0x18AC34;    // float [0.5]
constexpr uint32_t SpecOneF = 0x18AC38;     // float [1.0]
constexpr uint32_t SpecHalfD = 0x18AC40;    // double [0.5]
constexpr uint32_t SpecAtanArg = 0x18AC48;  // double [1.0]: its arctangent is the base angle
constexpr uint32_t SpecTripleF = 0x18AC50;  // float [3.0]
constexpr uint32_t SpecSixF = 0x18AC54;     // float [6.0]

// Float i of an array, widened to the double the guest's x87 register holds;
// a double stored at float i, rounded there; S(x), the rounding alone.
inline double element(uint32_t a, uint32_t i) { return rdf(a + 4 * i); }
inline void store(uint32_t a, uint32_t i, double v) { wrf(a + 4 * i, vavodo_f32(v)); }
inline double single(double v) { return vavodo_f32(v); }

// The pattern of 1.0f, which the builders store as an immediate.
constexpr uint32_t kOneBits = 0x3F800000;

}  // namespace spectral

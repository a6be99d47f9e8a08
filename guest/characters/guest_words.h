// Small helpers the character code shares for guest words: a double
// rounded to an f32's bits, an f32 read as a double, four words stored,
// the runtime's truncation, a named data table record and the game's
// random fraction.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace guest_words {

inline uint32_t f32_bits(double x) { return vavodo_bits(vavodo_f32(x)); }

inline double f(uint32_t at) { return static_cast<double>(rdf(at)); }

inline void put4(uint32_t at, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    wr32(at, a);
    wr32(at + 4, b);
    wr32(at + 8, c);
    wr32(at + 12, d);
}

// The runtime's float-to-integer conversion (truncation toward zero).
inline int32_t truncated(double x, uint32_t return_address) {
    vavodo_fpush(x);
    vavodo_call(sub_000FF7BC, return_address);
    return static_cast<int32_t>(g_eax);
}

// The record `id` of data table F when its name begins with the n bytes of
// the image's name at `name`, else 0.
inline uint32_t named_record(uint32_t id, uint32_t name, uint32_t n, uint32_t return_address) {
    vavodo_call_cdecl(sub_0006D910, return_address, {id});
    const uint32_t rec = g_eax;
    if (rec == 0) return 0;
    for (uint32_t i = 0; i < n; i++) {
        if (rd8(rec + i) != rd8(name + i)) return 0;
    }
    return rec;
}

// The fraction in [0, 1) the game's random source leaves on the x87 stack.
inline double random_fraction(uint32_t return_address) {
    vavodo_call(sub_000F8980, return_address);
    return vavodo_fpop();
}

}  // namespace guest_words

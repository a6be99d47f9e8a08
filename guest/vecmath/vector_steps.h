// The bodies of four of the game's small Vec4 routines (subtract in place,
// scale in place, dot product, cross product), for the routines themselves
// and for the callers that run them without the calling protocol. Each
// reads and writes guest memory in the routine's order and sets eax and
// the x87 stack as the routine leaves them.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"
#include "runtime/x87.h"

namespace vecmath {

// a -= b one component at a time; eax = b (sub_0001C4F0).
inline void subtract_in_place(uint32_t a, uint32_t b) {
    for (uint32_t i = 0; i < 16; i += 4) wrf(a + i, rdf(a + i) - rdf(b + i));
    g_eax = b;
}

// a *= s one component at a time; eax untouched (sub_0001D740).
inline void scale_in_place(uint32_t a, float s) {
    for (uint32_t i = 0; i < 16; i += 4) wrf(a + i, rdf(a + i) * s);
}

// (a.x b.x + a.y b.y) + a.z b.z in single precision pushed on the x87
// stack; all four lanes of a, then of b, read (sub_0001D800).
inline void dot_push(uint32_t a, uint32_t b) {
    const float ax = rdf(a), ay = rdf(a + 4), az = rdf(a + 8);
    (void)rdf(a + 12);
    const float bx = rdf(b), by = rdf(b + 4), bz = rdf(b + 8);
    (void)rdf(b + 12);
    vavodo_fpush((ax * bx + ay * by) + az * bz);
}

// out = a × b, each component one difference of two exact double products
// rounded once; out.w = 0; eax = out (sub_0001D840). Every input lane is
// read before the first write, so out may be either input.
inline void cross_into(uint32_t out, uint32_t a, uint32_t b) {
    const float ax = rdf(a), ay = rdf(a + 4), az = rdf(a + 8);
    (void)rdf(a + 12);
    const float bx = rdf(b), by = rdf(b + 4), bz = rdf(b + 8);
    (void)rdf(b + 12);
    auto d = [](float v) { return static_cast<double>(v); };
    const float x = vavodo_f32(d(ay) * d(bz) - d(az) * d(by));
    const float y = vavodo_f32(d(az) * d(bx) - d(ax) * d(bz));
    const float z = vavodo_f32(d(ax) * d(by) - d(ay) * d(bx));
    wrf(out, x);
    wrf(out + 4, y);
    wrf(out + 8, z);
    wr32(out + 12, 0);
    g_eax = out;
}

}  // namespace vecmath

// The normal of a triangle given by three points: (B - A) x (C - A), not
// normalised, w = 0.
#include "runtime/vavodo.h"

// ecx out; (A, B, C): eax = out.
void sub_0003FCA0() {
    const uint32_t out = g_ecx, a = vavodo_arg(0), b = vavodo_arg(1), c = vavodo_arg(2);
    auto d = [](uint32_t p, uint32_t q, uint32_t w) { return static_cast<double>(rdf(p + 4 * w)) - rdf(q + 4 * w); };
    const double ux = d(b, a, 0), uy = d(b, a, 1), uz = d(b, a, 2);
    const double vx = vavodo_f32(d(c, a, 0)), vy = vavodo_f32(d(c, a, 1)), vz = d(c, a, 2);
    wrf(out, vavodo_f32(uy * vz - vy * uz));
    wrf(out + 4, vavodo_f32(vx * uz - vz * ux));
    wrf(out + 8, vavodo_f32(vy * ux - vx * uy));
    wr32(out + 12, 0);
    g_eax = out;
    vavodo_ret(12);
}

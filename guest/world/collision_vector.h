// The vector arithmetic of the triangle tests, as the guest forms it: dot
// products (x x' + y y') + z z' in single precision, differences, sums and
// scalings on all four lanes, cross products as differences of double
// products rounded to single. The guest vectors are four floats.
#pragma once
#include <cstdint>

#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

namespace world {

struct Vec4 {
    float x, y, z, w;
};

inline Vec4 load4(uint32_t a) { return {rdf(a), rdf(a + 4), rdf(a + 8), rdf(a + 12)}; }
inline void store4(uint32_t a, const Vec4& v) {
    wrf(a, v.x), wrf(a + 4, v.y), wrf(a + 8, v.z), wrf(a + 12, v.w);
}
inline Vec4 sub4(const Vec4& a, const Vec4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vec4 add4(const Vec4& a, const Vec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vec4 scale4(const Vec4& v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
inline float dot3(const Vec4& a, const Vec4& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

// a × b into x, y, z; w as given.
inline Vec4 cross3(const Vec4& a, const Vec4& b, float w) {
    auto d = [](float v) { return static_cast<double>(v); };
    return {vavodo_f32(d(a.y) * d(b.z) - d(a.z) * d(b.y)), vavodo_f32(d(a.z) * d(b.x) - d(a.x) * d(b.z)),
            vavodo_f32(d(a.x) * d(b.y) - d(a.y) * d(b.x)), w};
}

// p + t q on each lane, formed in double and rounded once.
inline Vec4 along4(const Vec4& p, double t, const Vec4& q) {
    return {vavodo_f32(q.x * t + p.x), vavodo_f32(q.y * t + p.y), vavodo_f32(q.z * t + p.z),
            vavodo_f32(q.w * t + p.w)};
}

// The triangle's unit normal as the tests form it: (B − C) × (B − A), its
// w lane B.w − C.w, all four lanes times the record's normal scale.
inline Vec4 triangle_unit_normal(uint32_t triangle) {
    using T = CollisionTriangle;
    const Vec4 a = load4(triangle + T::kA), b = load4(triangle + T::kB), c = load4(triangle + T::kC);
    const Vec4 bc = sub4(b, c);
    return scale4(cross3(bc, sub4(b, a), bc.w), rdf(triangle + T::kNormalScale));
}

// a·b through the game's dot product routine (cdecl, x87 result popped).
inline float guest_dot(uint32_t a, uint32_t b, uint32_t return_address) {
    vavodo_call_cdecl(sub_0001D800, return_address, {a, b});
    return static_cast<float>(vavodo_fpop());
}

// The inside test of a point in the triangle's plane against its edges
// A→B, B→C, C→A: for each, L = (end − start) × the start's reciprocal, the
// in-plane normal G = N × L (N at `normal`) and s = G·(point − start); the
// edge fails when s is not at or above `threshold` (`strict`: not above).
// Returns the first failing edge (0, 1, 2), or 3. `locals` is 64 guest
// bytes (Q, L, G, spare); L of the failing edge stays at locals + 16. The
// first edge's dot product is inline, the others and the third edge's
// vectors go through the game's vector routines; return addresses from
// `ra` on, one per call.
int first_failing_edge(uint32_t triangle, uint32_t normal, const Vec4& point, float threshold, bool strict,
                       uint32_t locals, uint32_t ra);

// The segment against triangle test (sub_0003FD30) on its arguments, esp
// as at the routine's entry (on its return address): whether the segment
// S + t D (S at s_at, D at d_at) crosses the triangle from its front side,
// t then written to t_out; the unit normal always written to n_out; eax
// the result as the routine leaves it.
bool segment_crosses_triangle(uint32_t triangle, uint32_t s_at, uint32_t d_at, uint32_t t_out, uint32_t n_out);

}  // namespace world

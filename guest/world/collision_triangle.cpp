// The collision triangle's set-up from three vertices: the vertices, the
// normal scale K / |N| and the three reciprocal edge lengths the triangle
// tests multiply by.
#include <cmath>

#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using Tri = CollisionTriangle;

struct Vec3 {
    float x, y, z;
};

Vec3 load(uint32_t a) { return {rdf(a), rdf(a + 4), rdf(a + 8)}; }
Vec3 minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Each component a difference of two products formed in double precision.
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {vavodo_f32(static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y),
            vavodo_f32(static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z),
            vavodo_f32(static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x)};
}

// The length as the set-up forms it: a single-precision sum and root.
float length(const Vec3& v) {
    const float sum = (v.x * v.x + v.y * v.y) + v.z * v.z;
    return std::sqrt(sum);
}

}  // namespace

// ecx record; (A, B, C): fills the record from the three vertices; eax the
// record; pops 12. Writes +0x00 … +0x2F and +0x3C only.
void sub_000410D0() {
    const uint32_t record = g_ecx, a = vavodo_arg(0), b = vavodo_arg(1), c = vavodo_arg(2);
    for (uint32_t o = 0; o < 16; o += 4) {
        wr32(record + Tri::kA + o, rd32(a + o));
        wr32(record + Tri::kB + o, rd32(b + o));
        wr32(record + Tri::kC + o, rd32(c + o));
    }
    const Vec3 va = load(a), vb = load(b), vc = load(c);
    const Vec3 e1 = minus(vb, va), e2 = minus(vc, vb), e3 = minus(va, vc);

    const uint32_t mark = g_esp, normal = vavodo_locals(16, 16);
    g_ecx = normal;
    vavodo_call_args(sub_0003FCA0, 0x000410D1, {a, b, c});
    const Vec3 n = load(normal);
    vavodo_locals_release(mark);

    const float k = rdf(WorldConstants::kUnit);
    const float scale = k / length(n);
    wrf(record + Tri::kNormalScale, scale);
    const Vec3 unit = {n.x * scale, n.y * scale, n.z * scale};
    wrf(record + Tri::kInvAB, k / length(cross(unit, e1)));
    wrf(record + Tri::kInvBC, k / length(cross(unit, e2)));
    wrf(record + Tri::kInvCA, k / length(cross(unit, e3)));
    g_eax = record;
    vavodo_ret(12);
}

// Whether a query segment, thickened by its radius, can touch a collision
// node: the node's box grown by the radius and a margin, then a
// separating-axis test of the segment against that box.
#include "guest/world/collision_vector.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

const uint32_t kMargin = 0x0018AC68, kHalf = 0x0018AC34, kSign = 0x0018AC58, kUnit = 0x0018AC38;

float absolute(float v) { return v < rdf(kSign) ? -v : v; }

}  // namespace

// ecx node; (start, end, radius by value): al 1 when the segment and the
// grown box overlap; pops 12.
void sub_00045EC0() {
    const uint32_t node = g_ecx;
    const Vec4 start = load4(vavodo_arg(0)), end = load4(vavodo_arg(1));
    const float r = vavodo_argf(2) + rdf(kMargin), w = rdf(kUnit);
    const Vec4 lo = sub4(load4(node + CollisionNode::kBoxMin), {r, r, r, w});
    const Vec4 hi = add4(load4(node + CollisionNode::kBoxMax), {r, r, r, w});
    const Vec4 dir = sub4(end, start);
    // The four vectors go by value: stored as one block of 64 bytes below
    // esp, start lowest, the layout sixteen pushes leave, with esp moved once.
    const uint32_t mark = g_esp, by_value = vavodo_locals(64, 1);
    store4(by_value, start);
    store4(by_value + 16, dir);
    store4(by_value + 32, lo);
    store4(by_value + 48, hi);
    vavodo_call(sub_00045C10, 0x00045EC1);
    vavodo_locals_release(mark);
    g_eax = (g_eax & 0xFF) != 0 ? 1 : 0;
    vavodo_ret(12);
}

// (start, direction, box minimum, box maximum: sixteen floats by value):
// al 1 on overlap. Every comparison strict; a NaN never rejects. cdecl.
void sub_00045C10() {
    auto arg = [](uint32_t k) { return load4(g_esp + 4 + 16 * k); };
    const Vec4 start = arg(0), dir = arg(1), lo = arg(2), hi = arg(3);
    const float k = rdf(kHalf);
    const Vec4 h = scale4(dir, k);
    const Vec4 e = scale4(sub4(hi, lo), k);
    const Vec4 c = add4(lo, e);
    const Vec4 t = sub4(add4(start, h), c);
    const float ux = h.y * t.z - h.z * t.y, uy = t.x * h.z - t.z * h.x, uz = t.y * h.x - t.x * h.y;
    const float ahx = absolute(h.x), ahy = absolute(h.y), ahz = absolute(h.z);
    const float atx = absolute(t.x), aty = absolute(t.y), atz = absolute(t.z);
    const float aux = absolute(ux), auy = absolute(uy);
    vavodo_call_cdecl(sub_0003C3E0, 0x00045C11, {vavodo_bits(uz)});
    const float auz = static_cast<float>(vavodo_fpop());

    const bool miss = atx > e.x + ahx || aty > e.y + ahy || atz > e.z + ahz || aux > e.y * ahz + e.z * ahy ||
                      auy > e.x * ahz + e.z * ahx || auz > e.x * ahy + e.y * ahx;
    g_eax = miss ? 0 : 1;
    vavodo_ret();
}

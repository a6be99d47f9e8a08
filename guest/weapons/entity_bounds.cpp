// The entity's bounds with the shadow its box's top face casts, from the
// light point (the position plus the world's light vector), onto the plane
// of the box's bottom face. The guest selects vector components through
// small jump tables (index 0..3 for x, y, z, w) whose cases this body
// names directly.
#include "guest/weapons/entity.h"
#include "runtime/vavodo.h"

using namespace entity;

namespace {
const uint32_t kBoxMin = 0x260;  // B0: the sweep record's words +0xF0
const uint32_t kBoxMax = 0x270;  // B1: and +0x100

struct Vec4 {
    float v[4];
};

Vec4 load(uint32_t at) {
    Vec4 r;
    for (uint32_t i = 0; i < 4; i++) r.v[i] = rdf(at + 4 * i);
    return r;
}

void store(uint32_t at, const Vec4& r) {
    for (uint32_t i = 0; i < 4; i++) wrf(at + 4 * i, r.v[i]);
}
}  // namespace

// ecx entity: +0x2CC and +0x2DC the bounds of position, box and shadow;
// pops 0.
void sub_0008D070_gen() {
    const uint32_t e = g_ecx;
    const uint32_t mark = g_esp;
    const uint32_t light = vavodo_locals(16, 4);
    vavodo_call_cdecl(sub_00043330, 0x0008D071, {light});
    vavodo_locals_release(mark);
    const Vec4 p = load(e + game_object::kPosition), l = load(light);
    const Vec4 b0 = load(e + kBoxMin), b1 = load(e + kBoxMax);
    Vec4 v;
    for (uint32_t i = 0; i < 4; i++) v.v[i] = vavodo_f32(static_cast<double>(p.v[i]) + l.v[i]);
    const float top = b1.v[2];
    const Vec4 corners[4] = {{{b1.v[0], b1.v[1], top, b1.v[3]}},
                             {{b0.v[0], b0.v[1], top, 1.0f}},
                             {{b1.v[0], b0.v[1], top, 1.0f}},
                             {{b0.v[0], b1.v[1], top, 1.0f}}};
    const double above = static_cast<double>(v.v[2]) - top;
    const double t = ((static_cast<double>(top) - b0.v[2]) + above) / above;
    Vec4 shadow[4];
    for (uint32_t k = 0; k < 4; k++) {
        for (uint32_t i = 0; i < 4; i++) {
            const float d = vavodo_f32(static_cast<double>(corners[k].v[i]) - v.v[i]);
            const float s = vavodo_f32(d * t);
            shadow[k].v[i] = vavodo_f32(static_cast<double>(s) + v.v[i]);
        }
    }
    Vec4 lo = p, hi = p;
    for (uint32_t i = 0; i < 3; i++) {
        if (b0.v[i] < lo.v[i]) lo.v[i] = b0.v[i];
        if (b1.v[i] > hi.v[i]) hi.v[i] = b1.v[i];
        for (uint32_t k = 0; k < 4; k++) {
            if (shadow[k].v[i] < lo.v[i]) lo.v[i] = shadow[k].v[i];
            if (shadow[k].v[i] > hi.v[i]) hi.v[i] = shadow[k].v[i];
        }
    }
    store(e + kBoundsMin, lo);
    store(e + kBoundsMax, hi);
    vavodo_ret();
}

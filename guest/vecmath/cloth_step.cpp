// The cloth's per-frame entry, its simulation step and the spring force.
// One external force (the scene's wind, scaled, plus a base force) for the
// whole patch, damped springs, an explicit Euler step of the free particles,
// normals rebuilt from the grid cells and a box from the four corners. The
// guest mixed x87 and single-precision arithmetic per component; every
// rounding point below is the guest's.
#include <cmath>

#include "guest/vecmath/cloth_layout.h"
#include "runtime/vavodo.h"

using namespace cloth;

namespace {

const uint32_t kThreshold = 0x1705E4;      // longest frame time stepped as it is
const uint32_t kClampedDt = 0x3D08882F;    // 1/30 s, the step of a longer frame
const uint32_t kWindFactor = 0x18D228;
const uint32_t kBaseForce = 0x18D22C;
const uint32_t kVelocityDamping = 0x1705E0;
const uint32_t kForceScale = 0x170334;

struct V4 {
    float c[4];
};

V4 load(uint32_t p) {
    return {{rdf(p), rdf(p + 4), rdf(p + 8), rdf(p + 12)}};
}

void store(uint32_t p, const V4& v) {
    for (uint32_t i = 0; i < 4; i++) wrf(p + 4 * i, v.c[i]);
}

V4 difference(uint32_t a, uint32_t b) {
    V4 d;
    for (uint32_t i = 0; i < 4; i++) d.c[i] = rdf(a + 4 * i) - rdf(b + 4 * i);
    return d;
}

struct D3 {
    double x, y, z;
};

D3 cross(const V4& a, const V4& b) {
    const double ax = a.c[0], ay = a.c[1], az = a.c[2], bx = b.c[0], by = b.c[1], bz = b.c[2];
    return {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
}

// x and z added in double and rounded once; y rounded first, added in
// single precision.
void add_normal(uint32_t p, const D3& n) {
    const uint32_t q = p + kNormal;
    wrf(q, vavodo_f32(rdf(q) + n.x));
    wrf(q + 4, rdf(q + 4) + vavodo_f32(n.y));
    wrf(q + 8, vavodo_f32(rdf(q + 8) + n.z));
}

// The guest normaliser in place (out = in); it pops both arguments.
void normalise(uint32_t v, uint32_t ra) {
    vavodo_call_args(sub_000FF0C2, ra, {v, v});
}

// The running minimum stays only when strictly less, the maximum only when
// strictly greater: ties and NaN take the later value.
void store_box(uint32_t patch, const uint32_t corners[4]) {
    for (uint32_t axis = 0; axis < 3; axis++) {
        float lo = rdf(corners[0] + 4 * axis), hi = lo;
        for (int k = 1; k < 4; k++) {
            const float v = rdf(corners[k] + 4 * axis);
            lo = lo < v ? lo : v;
            hi = hi > v ? hi : v;
        }
        wrf(patch + kBoxMin + 4 * axis, lo);
        wrf(patch + kBoxMax + 4 * axis, hi);
    }
}

void integrate(uint32_t p, float dt, float q) {
    if (rd32(p + kPinned) == 0) {
        const V4 pos = load(p + kPosition), vel = load(p + kVelocity), force = load(p + kForce);
        const float damping = rdf(kVelocityDamping);
        V4 np, nv;
        for (int c = 0; c < 2; c++) {
            np.c[c] = vavodo_f32(pos.c[c] + static_cast<double>(vel.c[c]) * dt);
            nv.c[c] = vavodo_f32(vel.c[c] + static_cast<double>(force.c[c]) * q);
        }
        for (int c = 2; c < 4; c++) {
            np.c[c] = pos.c[c] + vavodo_f32(static_cast<double>(vel.c[c]) * dt);
            nv.c[c] = vel.c[c] + vavodo_f32(static_cast<double>(force.c[c]) * q);
        }
        for (int c = 0; c < 4; c++) nv.c[c] = nv.c[c] * damping;
        store(p + kPosition, np);
        store(p + kVelocity, nv);
    }
    wrf(p + kNormal, 0.0f);
    wrf(p + kNormal + 4, 0.0f);
    wrf(p + kNormal + 8, 0.0f);
    wr32(p + kNormal + 12, 0x3F800000);
}

}  // namespace

// ecx spring; (dt: f32, cloth kind: i32): adds the damped spring force to
// both particles; pops 8. The time step plays no part.
void sub_0001D890() {
    const uint32_t s = g_ecx, cloth_kind = vavodo_arg(1);
    const uint32_t a = rd32(s + kSpringA), b = rd32(s + kSpringB);
    const V4 d = difference(a + kPosition, b + kPosition);
    const float length = std::sqrt((d.c[0] * d.c[0] + d.c[1] * d.c[1]) + d.c[2] * d.c[2]);
    wrf(s + kLength, length);
    const uint32_t kind = rd32(s + kSpringKind);
    if (kind < 3) {
        const uint32_t column = 4 * cloth_kind;
        wrf(s + kDamping, rdf(kDampingRow + 24 * kind + column));
        wrf(s + kStiffness, rdf(kStiffnessRow + 24 * kind + column) * rdf(s + kFactor));
    }
    const double fs = vavodo_f32(rdf(s + kStiffness) * (static_cast<double>(length) - rdf(s + kRestLength)));
    const V4 dv = difference(a + kVelocity, b + kVelocity);
    const float dot = (dv.c[0] * d.c[0] + dv.c[1] * d.c[1]) + dv.c[2] * d.c[2];
    const double f = (fs + static_cast<double>(rdf(s + kDamping)) * dot) *
                     (static_cast<double>(rdf(kForceScale)) / static_cast<double>(length));
    float t[4];
    for (int c = 1; c < 4; c++) t[c] = vavodo_f32(d.c[c] * f);
    const uint32_t fa = rd32(s + kSpringA) + kForce;
    wrf(fa, vavodo_f32(rdf(fa) + d.c[0] * f));
    for (uint32_t c = 1; c < 4; c++) wrf(fa + 4 * c, rdf(fa + 4 * c) + t[c]);
    const uint32_t fb = rd32(s + kSpringB) + kForce;
    wrf(fb, vavodo_f32(rdf(fb) - d.c[0] * f));
    for (uint32_t c = 1; c < 4; c++) wrf(fb + 4 * c, rdf(fb + 4 * c) - t[c]);
    vavodo_ret(8);
}

// ecx patch; (dt: f32): advances the patch by dt; pops 4.
void sub_0001DAC0() {
    const uint32_t patch = g_ecx, dt_bits = vavodo_arg(0);
    const float dt = vavodo_argf(0);
    // The corner reads below need a grid: an empty patch (one the generator
    // refused) would read particles below guest 0.
    if (static_cast<int32_t>(rd32(patch + kColumns)) < 1 || static_cast<int32_t>(rd32(patch + kRows)) < 1) {
        vavodo_ret(4);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t wind = vavodo_locals(16, 16);
    const uint32_t e1 = vavodo_locals(16, 16), e2 = vavodo_locals(16, 16), e3 = vavodo_locals(16, 16);

    const float s = rdf(kWindFactor);
    vavodo_call_cdecl(sub_0004DDC0, 0x0001DAC1, {wind});
    // The copy is read from the local the callee filled (it answers that
    // same address), so a callee not yet built cannot send the read to 0.
    const V4 v = load(wind), b = load(kBaseForce);
    V4 force;
    for (int c = 0; c < 2; c++) force.c[c] = vavodo_f32(static_cast<double>(v.c[c]) * s + b.c[c]);
    for (int c = 2; c < 4; c++) force.c[c] = vavodo_f32(static_cast<double>(v.c[c]) * s) + b.c[c];

    const uint32_t particles = rd32(patch + kParticles);
    const int32_t n = static_cast<int32_t>(rd32(patch + kColumns) * rd32(patch + kRows));
    for (int32_t k = 0; k < n; k++) store(particles + kParticleSize * static_cast<uint32_t>(k) + kForce, force);

    const uint32_t springs = rd32(patch + kSprings);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(patch + kSpringCount)); i++) {
        g_ecx = springs + kSpringSize * i;
        vavodo_call_args(sub_0001D890, 0x0001DAC2, {dt_bits, rd32(patch + kKind)});
    }

    // Every particle moves with the first particle's mass.
    const float q = dt / rdf(particles + kMass);
    for (int32_t k = 0; k < n; k++) integrate(particles + kParticleSize * static_cast<uint32_t>(k), dt, q);

    for (int32_t i = 0; i < static_cast<int32_t>(rd32(patch + kColumns)) - 1; i++) {
        for (int32_t j = 0; j < static_cast<int32_t>(rd32(patch + kRows)) - 1; j++) {
            const int32_t c = static_cast<int32_t>(rd32(patch + kColumns));
            const uint32_t p00 = particle(particles, c, i, j), p10 = particle(particles, c, i + 1, j);
            const uint32_t p01 = particle(particles, c, i, j + 1), p11 = particle(particles, c, i + 1, j + 1);
            store(e1, difference(p10, p00));
            store(e2, difference(p01, p10));
            normalise(e1, 0x0001DAC3);
            normalise(e2, 0x0001DAC4);
            const D3 face = cross(load(e1), load(e2));
            for (uint32_t p : {p00, p10, p01}) add_normal(p, face);
            store(e3, difference(p01, p11));
            normalise(e3, 0x0001DAC5);
            const D3 other = cross(load(e2), load(e3));
            for (uint32_t p : {p10, p11, p01}) add_normal(p, other);
        }
    }
    for (int32_t i = 0; i < static_cast<int32_t>(rd32(patch + kColumns)); i++) {
        for (int32_t j = 0; j < static_cast<int32_t>(rd32(patch + kRows)); j++) {
            normalise(particle(particles, static_cast<int32_t>(rd32(patch + kColumns)), i, j) + kNormal, 0x0001DAC6);
        }
    }

    const int32_t c = static_cast<int32_t>(rd32(patch + kColumns)), r = static_cast<int32_t>(rd32(patch + kRows));
    const uint32_t corners[4] = {particle(particles, c, 0, 0), particle(particles, c, c - 1, 0),
                                 particle(particles, c, c - 1, r - 1), particle(particles, c, 0, r - 1)};
    store_box(patch, corners);
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// (dt: f32): steps every patch with dt clamped to the longest step; the
// argument slot holds the clamped value. cdecl.
void sub_0001F650() {
    if (vavodo_argf(0) > rdf(kThreshold)) vavodo_set_arg(0, kClampedDt);
    for (int32_t i = 0; i < static_cast<int32_t>(rd32(kPatchCount)); i++) {
        g_ecx = rd32(kPatchArray) + kPatchSize * static_cast<uint32_t>(i);
        vavodo_call_args(sub_0001DAC0, 0x0001F651, {vavodo_arg(0)});
    }
    vavodo_ret();
}

// Filler bytes before the per-frame entry fall into it.
void sub_0001F646() {
    vavodo_jump(sub_0001F650);
}

// The free body: the position and the display point move as the two ends of
// a stick of the projectile's length under gravity; the flight matrix turns
// the stick's direction into the display point's place.
#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

// Saves both ends, moves each by its own velocity, corrects the distance between them and then
// rebuilds the display point from the position and the direction. The saved points are where the
// contact sweep starts. Gravity is added last, so it first moves the ends in the next step.
constexpr uint32_t kHalf = 0x0018AC34, kZero = 0x0018AC58, kNudge = 0x001702FC;

void add_scaled(uint32_t to, uint32_t v, double factor) {
    for (uint32_t c = 0; c < 16; c += 4)
        wrf(to + c, vavodo_f32(rdf(to + c) + static_cast<double>(rdf(v + c)) * factor));
}

}  // namespace

// ecx projectile; (dt): one step of the stick.
void sub_000D50D0_gen() {
    const uint32_t p = g_ecx;
    if (const uint8_t dead = rd8(p + kDead)) {
        vavodo_set_al(dead);
        return vavodo_ret(4);
    }
    const double dt = vavodo_argf(0);
    const uint32_t a = p + kCurrent, b = p + kDisplay;
    for (uint32_t c = 0; c < 16; c += 4) {
        wr32(p + kPrevious + c, rd32(a + c));
        wr32(p + kPrevDisplay + c, rd32(b + c));
    }
    add_scaled(a, p + kVelocity, dt);
    // A spent projectile's display end moves for twice the time, so even with equal velocities the
    // stick turns.
    add_scaled(b, p + kVelocityCopy, rd8(p + kSpent) != 0 ? 2.0 * dt : dt);
    const uint32_t mark = g_esp;
    const uint32_t s = vavodo_locals(48, 16), u = s + 16, axis = s + 32;
    for (uint32_t c = 0; c < 16; c += 4) wrf(s + c, vavodo_f32(static_cast<double>(rdf(b + c)) - rdf(a + c)));
    g_ecx = s;
    vavodo_call(sub_0001CC10, 0x000D50D1);
    const double l = vavodo_f32(vavodo_fpop()), l0 = rdf(p + kLength);
    // Both ends take an equal and opposite share of the error: if kHalf holds 0.5, a length of 12
    // against 10 gives k = 1/12 and each end moves 1 towards the other. The correction runs along
    // s, so the direction taken from s below still holds.
    const double k = rdf(kHalf) * vavodo_f32((l - l0) / l);
    add_scaled(a, s, k);
    add_scaled(b, s, -k);
    for (uint32_t c = 0; c < 16; c += 4) wr32(u + c, rd32(s + c));
    vavodo_call_args(sub_000FF0C2, 0x000D50D2, {u, u});
    double d = rdf(u);
    if (d == rdf(kZero)) {
        for (uint32_t c = 0; c < 12; c += 4) wrf(u + c, vavodo_f32(static_cast<double>(rdf(u + c)) + rdf(kNudge)));
        d = rdf(u);
    }
    // The axis is the cross product of u and the x axis, and a turn about it by the negated angle
    // carries the x axis onto u. For u (0.6, 0.8, 0) it is (0, 0, -0.8).
    wrf(axis + 0, 0.0f);
    wrf(axis + 4, rdf(u + 8));
    wrf(axis + 8, -rdf(u + 4));
    wrf(axis + 12, 0.0f);
    const uint32_t m = p + kFlightMatrix;
    g_ecx = m;
    vavodo_call(sub_0001FED0, 0x000D50D3);
    // The display point is reused as a point on the x axis at the stick's length; its old value is
    // already accounted for in s.
    wrf(b + 0, static_cast<float>(l0));
    wrf(b + 4, 0.0f);
    wrf(b + 8, 0.0f);
    wrf(b + 12, 1.0f);
    vavodo_fpush(d);
    vavodo_call(sub_000FF834, 0x000D50D4);
    const double angle = -vavodo_fpop();
    g_ecx = m;
    vavodo_call_args(sub_0004E250, 0x000D50D5, {axis, vavodo_bits(vavodo_f32(angle))});
    g_ecx = m;
    vavodo_call_args(sub_000257B0, 0x000D50D6, {b, b});
    for (uint32_t c = 0; c < 16; c += 4) wrf(b + c, vavodo_f32(static_cast<double>(rdf(b + c)) + rdf(a + c)));
    vavodo_locals_release(mark);
    const double z = rdf(kZero), g = rdf(p + kGravity);
    const double pull[4] = {dt * z, dt * z, -dt * g, dt};
    for (const uint32_t v : {p + kVelocity, p + kVelocityCopy})
        for (uint32_t c = 0; c < 4; c++) wrf(v + 4 * c, vavodo_f32(rdf(v + 4 * c) + pull[c]));
    vavodo_ret(4);
}

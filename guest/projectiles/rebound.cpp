// The rebound off a surface: the incoming direction reflected about the
// surface normal, the projectile put back at its previous position (or at
// the hit for the types that bounce where they strike), its speed kept but
// divided by its rebound divisor.
#include <cmath>

#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kHalf = 0x0018AC34;

bool bounces_at_hit(int32_t type) {
    return type == 4 || type == 26;
}

double length3(uint32_t v) {
    const double x = rdf(v), y = rdf(v + 4), z = rdf(v + 8);
    return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

// ecx projectile; (normal, fraction): pops 8.
void sub_000D5A40() {
    const uint32_t p = g_ecx, normal = vavodo_arg(0);
    const float fraction = vavodo_argf(1);
    const uint32_t mark = g_esp;
    const uint32_t t = vavodo_locals(32, 16), u = t + 16;
    g_ecx = p + kCurrent;
    vavodo_call_args(sub_0001BC10, 0x000D5A41, {t, p + kPrevious});
    g_ecx = t;
    vavodo_call_args(sub_000630F0, 0x000D5A42, {p + kIncoming});
    vavodo_call_args(sub_000FF0C2, 0x000D5A43, {p + kIncoming, p + kIncoming});
    for (uint32_t c = 0; c < 16; c += 4) wr32(p + kHitNormal + c, rd32(normal + c));
    const uint32_t d = p + kIncoming;
    const double dot = static_cast<double>(rdf(normal)) * rdf(d) + static_cast<double>(rdf(normal + 4)) * rdf(d + 4) +
                       static_cast<double>(rdf(normal + 8)) * rdf(d + 8);
    g_ecx = normal;
    vavodo_call_args(sub_0001D770, 0x000D5A44, {u, vavodo_bits(vavodo_f32(2.0 * dot))});
    g_ecx = u;
    vavodo_call_args(sub_0001BC10, 0x000D5A45, {p + kReflected, d});
    if (bounces_at_hit(static_cast<int32_t>(rd32(p + kType)))) {
        g_ecx = p + kCurrent;
        vavodo_call_args(sub_0001BC10, 0x000D5A46, {t, p + kPrevious});
        g_ecx = t;
        vavodo_call_args(sub_0001D770, 0x000D5A47, {t, vavodo_bits(fraction)});
        g_ecx = p + kPrevious;
        vavodo_call_args(sub_0001CB90, 0x000D5A48, {p + kCurrent, t});
    } else {
        for (uint32_t c = 0; c < 16; c += 4) wr32(p + kCurrent + c, rd32(p + kPrevious + c));
    }
    const double divisor = rdf(p + kRebound);
    g_ecx = p + kReflected;
    vavodo_call_args(sub_0001D770, 0x000D5A49, {p + kVelocity, vavodo_bits(vavodo_f32(length3(p + kVelocity) / divisor))});
    g_ecx = p + kReflected;
    vavodo_call_args(sub_0001CB90, 0x000D5A4A, {p + kVelocityCopy, normal});
    g_ecx = p + kVelocityCopy;
    vavodo_call_args(sub_0001D740, 0x000D5A4B,
                     {vavodo_bits(vavodo_f32(rdf(kHalf) * length3(p + kVelocity) / divisor))});
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

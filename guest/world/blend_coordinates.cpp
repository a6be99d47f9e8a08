// A triangle point's blend parameters: t, its projection onto A→C as a
// fraction of that side, and s, its projection onto the segment from that
// foot point to B. t is clamped to the image's Z and O, s to 0.0 and 1.0.
#include <cmath>

#include "guest/world/collision_vector.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

const uint32_t kZ = 0x0018AC58, kO = 0x0018AC38;

// O / |v|, or |v| itself when it equals Z.
float reciprocal_length(const Vec4& v) {
    const float length = std::sqrt(dot3(v, v));
    return length != rdf(kZ) ? vavodo_f32(static_cast<double>(rdf(kO)) / length) : length;
}

// r (r (u·v)), formed in double.
float projection(float r, const Vec4& u, const Vec4& v) {
    return vavodo_f32(static_cast<double>(r) * (static_cast<double>(r) * dot3(u, v)));
}

}  // namespace

// ecx triangle; (P, &s, &t): both always written; pops 12.
void sub_00040CF0() {
    const uint32_t tri = g_ecx, p_at = vavodo_arg(0), s_out = vavodo_arg(1), t_out = vavodo_arg(2);
    const Vec4 a = load4(tri), b = load4(tri + 0x10), c = load4(tri + 0x20), p = load4(p_at);
    const Vec4 w = sub4(p, a), e1 = sub4(b, a), e2 = sub4(c, a);
    const float z = rdf(kZ), o = rdf(kO);

    float t = projection(reciprocal_length(e2), w, e2);
    if (t < z) t = z;
    else if (t > o) t = o;
    wrf(t_out, t);

    const Vec4 te2 = scale4(e2, t);
    const Vec4 foot = add4(a, te2), side = sub4(e1, te2);
    float s = projection(reciprocal_length(side), side, sub4(p, foot));
    if (s < z) s = 0.0f;
    else if (s > o) s = 1.0f;
    wrf(s_out, s);
    vavodo_ret(12);
}

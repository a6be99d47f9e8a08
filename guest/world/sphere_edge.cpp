// The moving sphere against one edge of a triangle: the edge point nearest
// to where the centre's path crosses the plane (limited to the edge), then
// the first time the moving centre is one radius from it.
#include <cmath>

#include "guest/world/collision_vector.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

const uint32_t kFactor = 0x00170334, kUnit = 0x0018AC38, kZ = 0x0018AC58, kAddend = 0x0018AC68,
               kDiscriminant = 0x00170444, kLower = 0x00170B50, kUpper = 0x00170B4C;

}  // namespace

// (N, P0, U, k, C0, r, M, &t): al 1 on a contact; t always written (1.0
// without one); pops 32.
void sub_00040280() {
    const Vec4 n = load4(vavodo_arg(0)), p0 = load4(vavodo_arg(1)), u = load4(vavodo_arg(2));
    const float k = vavodo_argf(3);
    const Vec4 c0 = load4(vavodo_arg(4));
    const float r = vavodo_argf(5);
    const Vec4 m = load4(vavodo_arg(6));
    const uint32_t t_out = vavodo_arg(7);

    const float nm = dot3(n, m), np = dot3(n, p0), nc = dot3(n, c0);
    const double t0 = rdf(kFactor) / static_cast<double>(nm) * (static_cast<double>(nc) - np);
    // H = C0 + t0 M: the x, z and w products pass through single-precision
    // slots of the frame, the y product stays on the x87 stack.
    const Vec4 h = {vavodo_f32(vavodo_f32(m.x * t0) + static_cast<double>(c0.x)),
                    vavodo_f32(m.y * t0 + c0.y),
                    vavodo_f32(vavodo_f32(m.z * t0) + static_cast<double>(c0.z)),
                    vavodo_f32(vavodo_f32(m.w * t0) + static_cast<double>(c0.w))};
    const float s = dot3(sub4(h, p0), u);
    const float bound = rdf(kUnit) / k;
    float x = s;
    if (s < rdf(kZ)) x = rdf(kZ);
    else if (s > bound) x = bound;
    const Vec4 p = add4(p0, scale4(u, x));
    const Vec4 w = sub4(c0, p);
    const float a = dot3(m, m), b = 2.0f * dot3(m, w), w2 = dot3(w, w);
    const double c = static_cast<double>(w2) - static_cast<double>(r) * r - rdf(kAddend);
    const float disc = vavodo_f32(static_cast<double>(b) * b - rdf(kDiscriminant) * (a * c));

    bool contact = false;
    double t = 0;
    if (a == rdf(kZ)) {
        t = -c / b;
        contact = true;
    } else if (disc < rdf(kZ)) {
        contact = false;
    } else if (disc == disc) {
        const double q = std::sqrt(static_cast<double>(disc)), f = rdf(kUnit) / (2.0 * a);
        const double t1 = vavodo_f32((q - b) * f), t2 = (-b - q) * f;
        t = t2 > t1 ? t1 : t2;
        contact = true;
    }
    if (contact && !(t >= rdf(kLower))) contact = false;
    if (contact && !(t <= rdf(kUpper))) contact = false;
    if (contact && t > rdf(kUnit)) t = rdf(kUnit);
    wrf(t_out, contact ? vavodo_f32(t) : 1.0f);
    g_eax = contact ? 1 : 0;
    vavodo_ret(32);
}

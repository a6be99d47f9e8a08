// The segment against triangle test: whether the segment S + t D crosses
// the triangle from its front side, and at which t. The unit normal is
// written before any test.
#include "guest/world/collision_vector.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using T = CollisionTriangle;

const uint32_t kFacing = 0x0018AC58, kFactor = 0x00170334, kLower = 0x00170B48, kUpper = 0x00170B44,
               kClamp = 0x0018AC38, kEdge = 0x00170B40;

}  // namespace

namespace world {

bool segment_crosses_triangle(uint32_t tri, uint32_t s_at, uint32_t d_at, uint32_t t_out, uint32_t n_out) {
    const Vec4 a = load4(tri + T::kA);
    const Vec4 n = triangle_unit_normal(tri);
    store4(n_out, n);

    const Vec4 s = load4(s_at), d = load4(d_at);
    const float nd = dot3(n, d);
    bool hit = false;
    const uint32_t mark = g_esp, locals = vavodo_locals(64, 16);
    do {
        if (!(nd < rdf(kFacing))) break;
        const float na = dot3(n, a), ns = dot3(n, s);
        const double t = rdf(kFactor) / static_cast<double>(nd) * (static_cast<double>(ns) - na);
        float tf = vavodo_f32(t);
        if (!(t >= rdf(kLower))) break;
        if (!(tf <= rdf(kUpper))) break;
        if (tf > rdf(kClamp)) tf = 1.0f;
        const Vec4 h = along4(s, tf, d);
        if (first_failing_edge(tri, n_out, h, rdf(kEdge), false, locals, 0x0003FD31) != 3) break;
        wrf(t_out, tf);
        hit = true;
    } while (false);
    vavodo_locals_release(mark);
    g_eax = hit ? 1 : 0;
    return hit;
}

}  // namespace world

// ecx triangle; (S, D, &t, &N): al 1 on a hit (t written), 0 otherwise;
// N always written; pops 16.
void sub_0003FD30() {
    segment_crosses_triangle(g_ecx, vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3));
    vavodo_ret(16);
}

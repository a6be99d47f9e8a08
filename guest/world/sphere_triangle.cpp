// The sphere tests against one triangle, both one-sided: a moving sphere
// (when it first touches the front face, edges handed to the edge test)
// and a resting sphere (whether a point lies within a squared distance of
// a triangle that faces against a direction). Both write the unit normal
// before any test.
#include "guest/world/collision_vector.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using T = CollisionTriangle;

const uint32_t kFacing = 0x0018AC58, kFactor = 0x00170334, kLower = 0x00170B50, kUpper = 0x00170B4C,
               kClamp = 0x0018AC38, kInside = 0x00170620;

}  // namespace

// ecx triangle; (C0, r, M, &t, &n): al 1 on a contact; t always written
// (1.0 without a contact), n always; pops 20.
void sub_00041450() {
    const uint32_t tri = g_ecx, c0_at = vavodo_arg(0), r_bits = vavodo_arg(1), m_at = vavodo_arg(2),
                   t_out = vavodo_arg(3), n_out = vavodo_arg(4);
    const float r = vavodo_argf(1);
    const Vec4 a = load4(tri + T::kA);
    const Vec4 n = triangle_unit_normal(tri);
    store4(n_out, n);
    const Vec4 c0 = load4(c0_at), m = load4(m_at);

    const uint32_t mark = g_esp, locals = vavodo_locals(64, 16);
    uint32_t flag = 0;
    bool decided = false;
    do {
        const float nm = dot3(n, m);
        if (!(nm < rdf(kFacing))) break;
        const Vec4 s = add4(c0, scale4(n, -r));
        const double t = rdf(kFactor) / static_cast<double>(nm) * (static_cast<double>(dot3(n, s)) - dot3(n, a));
        float tf = vavodo_f32(t);
        if (!(t >= rdf(kLower))) break;
        if (!(tf <= rdf(kUpper))) break;
        if (tf > rdf(kClamp)) tf = 1.0f;
        const Vec4 x = along4(s, tf, m);
        const int edge = first_failing_edge(tri, n_out, x, rdf(kInside), true, locals, 0x00041451);
        if (edge != 3) {
            // The edge decides: its start vertex, direction and reciprocal.
            const uint32_t v0 = tri + T::kA + 0x10 * static_cast<uint32_t>(edge);
            vavodo_call_args(sub_00040280, 0x00041459,
                             {n_out, v0, locals + 16, rd32(v0 + 0x0C), c0_at, r_bits, m_at, t_out});
            flag = g_eax & 0xFF;
            decided = true;
            break;
        }
        wrf(t_out, tf);
        flag = 1;
        decided = true;
    } while (false);
    vavodo_locals_release(mark);
    if (!decided) wrf(t_out, 1.0f);
    g_eax = flag;
    vavodo_ret(20);
}

// ecx triangle; (query (unused), P, r2, D, &n): al 1 when the triangle
// faces against D and its nearest point lies within r2 (squared) of P; n
// always written; pops 20.
void sub_00041BD0() {
    const uint32_t tri = g_ecx, p_at = vavodo_arg(1), d_at = vavodo_arg(3), n_out = vavodo_arg(4);
    const float r2 = vavodo_argf(2);
    const Vec4 n = triangle_unit_normal(tri);
    store4(n_out, n);
    uint32_t flag = 0;
    if (dot3(n, load4(d_at)) < rdf(kFacing)) {
        const uint32_t mark = g_esp, q_at = vavodo_locals(16, 16);
        g_ecx = tri;
        vavodo_call_args(sub_000406A0, 0x00041BD1, {p_at, q_at});
        const Vec4 rv = sub4(load4(q_at), load4(p_at));
        vavodo_locals_release(mark);
        flag = dot3(rv, rv) <= r2 ? 1 : 0;
    }
    g_eax = flag;
    vavodo_ret(20);
}

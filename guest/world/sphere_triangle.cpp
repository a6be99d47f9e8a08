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

float guest_dot(uint32_t a, uint32_t b, uint32_t ra) {
    vavodo_call_cdecl(sub_0001D800, ra, {a, b});
    return static_cast<float>(vavodo_fpop());
}

}  // namespace

// ecx triangle; (C0, r, M, &t, &n): al 1 on a contact; t always written
// (1.0 without a contact), n always; pops 20.
void sub_00041450() {
    const uint32_t tri = g_ecx, c0_at = vavodo_arg(0), r_bits = vavodo_arg(1), m_at = vavodo_arg(2),
                   t_out = vavodo_arg(3), n_out = vavodo_arg(4);
    const float r = vavodo_argf(1);
    const Vec4 a = load4(tri + T::kA), b = load4(tri + T::kB), c = load4(tri + T::kC);
    const Vec4 n = triangle_unit_normal(tri);
    store4(n_out, n);
    const Vec4 c0 = load4(c0_at), m = load4(m_at);

    const uint32_t mark = g_esp;
    // Guest locals: X − V0, U and the edge normal.
    const uint32_t d_at = vavodo_locals(48, 16), u_at = d_at + 16, e_at = d_at + 32;
    uint32_t flag = 0;
    bool decided = false;
    // The edge from V0 (at +v0 of the record) whose inside test failed:
    // the edge test decides.
    auto edge_test = [&](uint32_t v0, uint32_t ra) {
        vavodo_call_args(sub_00040280, ra,
                         {n_out, tri + v0, u_at, rd32(tri + v0 + 0x0C), c0_at, r_bits, m_at, t_out});
        flag = g_eax & 0xFF;
        decided = true;
    };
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
        const float inside = rdf(kInside);

        // A→B: its dot product inline.
        store4(u_at, scale4(sub4(b, a), a.w));
        vavodo_call_cdecl(sub_0001D840, 0x00041451, {e_at, n_out, u_at});
        if (!(dot3(load4(e_at), sub4(x, a)) > inside)) {
            edge_test(T::kA, 0x00041452);
            break;
        }
        // B→C.
        store4(u_at, scale4(sub4(c, b), b.w));
        vavodo_call_cdecl(sub_0001D840, 0x00041453, {e_at, n_out, u_at});
        store4(d_at, sub4(x, b));
        if (!(guest_dot(e_at, d_at, 0x00041454) > inside)) {
            edge_test(T::kB, 0x00041455);
            break;
        }
        // C→A: the differences and the scaling through the vector routines.
        store4(u_at, a);
        g_ecx = u_at;
        vavodo_call_args(sub_0001C4F0, 0x00041456, {tri + T::kC});
        g_ecx = u_at;
        vavodo_call_args(sub_0001D740, 0x00041457, {rd32(tri + T::kInvCA)});
        vavodo_call_cdecl(sub_0001D840, 0x00041458, {e_at, n_out, u_at});
        store4(d_at, x);
        g_ecx = d_at;
        vavodo_call_args(sub_0001C4F0, 0x00041459, {tri + T::kC});
        if (!(guest_dot(e_at, d_at, 0x0004145A) > inside)) {
            edge_test(T::kC, 0x0004145B);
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

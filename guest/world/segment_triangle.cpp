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

// s = G·Q, from the dot product routine; x87 popped.
float guest_dot(uint32_t a, uint32_t b, uint32_t ra) {
    vavodo_call_cdecl(sub_0001D800, ra, {a, b});
    return static_cast<float>(vavodo_fpop());
}

}  // namespace

// ecx triangle; (S, D, &t, &N): al 1 on a hit (t written), 0 otherwise;
// N always written; pops 16.
void sub_0003FD30() {
    const uint32_t tri = g_ecx, s_at = vavodo_arg(0), d_at = vavodo_arg(1), t_out = vavodo_arg(2),
                   n_out = vavodo_arg(3);
    const Vec4 a = load4(tri + T::kA), b = load4(tri + T::kB), c = load4(tri + T::kC);
    const Vec4 n = triangle_unit_normal(tri);
    store4(n_out, n);

    const Vec4 s = load4(s_at), d = load4(d_at);
    const float nd = dot3(n, d);
    bool hit = false;
    const uint32_t mark = g_esp;
    // Guest locals: H, L, Q and G (the cross product's output).
    const uint32_t h_at = vavodo_locals(64, 16), l_at = h_at + 16, q_at = h_at + 32, g_at = h_at + 48;
    do {
        if (!(nd < rdf(kFacing))) break;
        const float na = dot3(n, a), ns = dot3(n, s);
        const double t = rdf(kFactor) / static_cast<double>(nd) * (static_cast<double>(ns) - na);
        float tf = vavodo_f32(t);
        if (!(t >= rdf(kLower))) break;
        if (!(tf <= rdf(kUpper))) break;
        if (tf > rdf(kClamp)) tf = 1.0f;
        const Vec4 h = along4(s, tf, d);
        store4(h_at, h);
        const float edge = rdf(kEdge);

        // A→B: the dot product inline.
        store4(q_at, sub4(h, a));
        store4(l_at, scale4(sub4(b, a), a.w));
        g_ecx = tri;
        vavodo_call_cdecl(sub_0001D840, 0x0003FD31, {g_at, n_out, l_at});
        if (!(dot3(load4(g_at), load4(q_at)) >= edge)) break;

        // B→C.
        store4(q_at, sub4(h, b));
        store4(l_at, scale4(sub4(c, b), b.w));
        vavodo_call_cdecl(sub_0001D840, 0x0003FD32, {g_at, n_out, l_at});
        if (!(guest_dot(g_at, q_at, 0x0003FD33) >= edge)) break;

        // C→A: Q = H − C and L = (A − C) C.w through the vector routines.
        store4(q_at, h);
        g_ecx = q_at;
        vavodo_call_args(sub_0001C4F0, 0x0003FD34, {tri + T::kC});
        store4(l_at, a);
        g_ecx = l_at;
        vavodo_call_args(sub_0001C4F0, 0x0003FD35, {tri + T::kC});
        g_ecx = l_at;
        vavodo_call_args(sub_0001D740, 0x0003FD36, {rd32(tri + T::kInvCA)});
        vavodo_call_cdecl(sub_0001D840, 0x0003FD37, {g_at, n_out, l_at});
        if (!(guest_dot(g_at, q_at, 0x0003FD38) >= edge)) break;

        wrf(t_out, tf);
        hit = true;
    } while (false);
    vavodo_locals_release(mark);
    g_eax = hit ? 1 : 0;
    vavodo_ret(16);
}

// The edge walk the segment and moving-sphere triangle tests share.
#include "guest/vecmath/vector_steps.h"
#include "guest/world/collision_vector.h"

namespace world {

namespace {

// The walk's calls of the vector routines. Checked calls go through the
// calling protocol (tests see and may replace them); otherwise the routines'
// bodies run here with the same loads, stores, eax and x87 stack. The
// argument words and return addresses the calls would leave below esp are
// read by no one: neither routine reads below its own esp, the triangle
// tests and their callers read only their frames and the result pointers,
// and the alternative entries into the tests are entered by no caller.
void cross(uint32_t out, uint32_t a, uint32_t b, uint32_t ra) {
    if (g_vavodo_checked) vavodo_call_cdecl(sub_0001D840, ra, {out, a, b});
    else vecmath::cross_into(out, a, b);
}

float dot(uint32_t a, uint32_t b, uint32_t ra) {
    if (g_vavodo_checked) return guest_dot(a, b, ra);
    vecmath::dot_push(a, b);
    return static_cast<float>(vavodo_fpop());
}

void subtract(uint32_t a, uint32_t b, uint32_t ra) {
    g_ecx = a;
    if (g_vavodo_checked) vavodo_call_args(sub_0001C4F0, ra, {b});
    else vecmath::subtract_in_place(a, b);
}

// a *= the float at s_at.
void scale(uint32_t a, uint32_t s_at, uint32_t ra) {
    g_ecx = a;
    if (g_vavodo_checked) vavodo_call_args(sub_0001D740, ra, {rd32(s_at)});
    else vecmath::scale_in_place(a, rdf(s_at));
}

}  // namespace

int first_failing_edge(uint32_t tri, uint32_t normal, const Vec4& point, float threshold, bool strict,
                       uint32_t locals, uint32_t ra) {
    using T = CollisionTriangle;
    const uint32_t q_at = locals, l_at = locals + 16, g_at = locals + 32;
    const Vec4 a = load4(tri + T::kA), b = load4(tri + T::kB), c = load4(tri + T::kC);
    auto fails = [&](float s) { return strict ? !(s > threshold) : !(s >= threshold); };

    // Q is handed to no callee here: the inline dot product takes it from the host.
    const Vec4 q = sub4(point, a);
    store4(q_at, q);
    store4(l_at, scale4(sub4(b, a), a.w));
    cross(g_at, normal, l_at, ra);
    if (fails(dot3(load4(g_at), q))) return 0;

    store4(q_at, sub4(point, b));
    store4(l_at, scale4(sub4(c, b), b.w));
    cross(g_at, normal, l_at, ra + 1);
    if (fails(dot(g_at, q_at, ra + 2))) return 1;

    store4(q_at, point);
    subtract(q_at, tri + T::kC, ra + 3);
    store4(l_at, a);
    subtract(l_at, tri + T::kC, ra + 4);
    scale(l_at, tri + T::kInvCA, ra + 5);
    cross(g_at, normal, l_at, ra + 6);
    if (fails(dot(g_at, q_at, ra + 7))) return 2;
    return 3;
}

}  // namespace world

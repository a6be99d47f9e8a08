// The edge walk the segment and moving-sphere triangle tests share.
#include "guest/world/collision_vector.h"

namespace world {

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
    vavodo_call_cdecl(sub_0001D840, ra, {g_at, normal, l_at});
    if (fails(dot3(load4(g_at), q))) return 0;

    store4(q_at, sub4(point, b));
    store4(l_at, scale4(sub4(c, b), b.w));
    vavodo_call_cdecl(sub_0001D840, ra + 1, {g_at, normal, l_at});
    if (fails(guest_dot(g_at, q_at, ra + 2))) return 1;

    store4(q_at, point);
    g_ecx = q_at;
    vavodo_call_args(sub_0001C4F0, ra + 3, {tri + T::kC});
    store4(l_at, a);
    g_ecx = l_at;
    vavodo_call_args(sub_0001C4F0, ra + 4, {tri + T::kC});
    g_ecx = l_at;
    vavodo_call_args(sub_0001D740, ra + 5, {rd32(tri + T::kInvCA)});
    vavodo_call_cdecl(sub_0001D840, ra + 6, {g_at, normal, l_at});
    if (fails(guest_dot(g_at, q_at, ra + 7))) return 2;
    return 3;
}

}  // namespace world

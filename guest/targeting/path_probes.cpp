// The visited test over the branch tree, and the squared distance from a
// point to a segment.
#include <cmath>

#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {
constexpr uint32_t kHalf = 0x0018AC34;  // the midpoint factor
}  // namespace

// Visited test (branch node; path node p, goal): al 1 when a node on p's
// cell costs no more than p, ecx that node (or 0).
void sub_0005C0F0() {
    const uint32_t branch = g_ecx, p = vavodo_arg(0), goal = vavodo_arg(1) & 0xFFFF;
    auto answer = [](bool found, uint32_t node) {
        g_eax = (g_eax & ~0xFFu) | (found ? 1u : 0u);
        g_ecx = node;
        vavodo_ret(8);
    };
    uint32_t node = rd32(branch + BranchNode::kChain);
    const uint32_t cell = rd16(p + PathNode::kCell);
    if (node == 0 || cell == goal) return answer(false, 0);
    for (; node != 0; node = rd32(node + PathNode::kNext))
        if (rd16(node + PathNode::kCell) == cell)
            return answer(static_cast<int32_t>(rd32(p)) >= static_cast<int32_t>(rd32(node)), node);
    const uint32_t first = rd32(branch + BranchNode::kFirst), second = rd32(branch + BranchNode::kSecond);
    if (first != 0) {
        g_ecx = first;
        vavodo_call_args(sub_0005C0F0, 0x0005C0F1, {p, vavodo_arg(1)});
        if ((g_eax & 0xFF) != 0) return answer(true, g_ecx);
    }
    if (second != 0) {
        g_ecx = second;
        vavodo_call_args(sub_0005C0F0, 0x0005C0F2, {p, vavodo_arg(1)});
        return answer((g_eax & 0xFF) != 0, g_ecx);
    }
    answer(false, 0);
}

// Squared distance from C (esi) to the segment S1 (eax) S2 (ecx): x87.
void sub_0005AAF0() {
    const uint32_t s1 = g_eax, s2 = g_ecx, c = g_esi;
    const double g = rdf(kHalf);
    g_esp -= 32;
    const uint32_t d = g_esp, dir = g_esp + 16;
    float mid[4];
    for (uint32_t k = 0; k < 4; k++) {
        mid[k] = vavodo_f32(g * (static_cast<double>(rdf(s1 + 4 * k)) + rdf(s2 + 4 * k)));
        wrf(d + 4 * k, vavodo_f32(static_cast<double>(rdf(s1 + 4 * k)) - rdf(s2 + 4 * k)));
    }
    double dd = 0;
    for (uint32_t k = 0; k < 3; k++) dd += static_cast<double>(rdf(d + 4 * k)) * rdf(d + 4 * k);
    const float half = vavodo_f32(g * std::sqrt(dd));
    vavodo_call_args(sub_000FF0C2, 0x0005AAF1, {dir, d});
    float v[3];
    double t = 0;
    for (uint32_t k = 0; k < 3; k++) {
        v[k] = vavodo_f32(static_cast<double>(rdf(c + 4 * k)) - mid[k]);
        t += static_cast<double>(rdf(dir + 4 * k)) * v[k];
    }
    if (t < -static_cast<double>(half)) t = -static_cast<double>(half);
    if (t > half) t = half;
    double ee = 0;
    for (uint32_t k = 0; k < 3; k++) {
        const float e = vavodo_f32(v[k] - t * rdf(dir + 4 * k));
        ee += static_cast<double>(e) * e;
    }
    g_esp += 32;
    g_esi = c;
    vavodo_fpush(ee);
    vavodo_ret();
}
void sub_0005AAEB() { vavodo_jump(sub_0005AAF0); }  // five bytes that fall into it

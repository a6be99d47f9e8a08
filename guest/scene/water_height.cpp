// Whether a point lies over a water surface listed this frame, and the
// surface's height there: the per-surface test (box overlap, flatness of
// both edges, the planar height) and the query over a hint and the lists.
#include "guest/scene/water.h"
#include "runtime/vavodo.h"

using namespace scene;

namespace {

using C = WaterConstants;
using S = WaterSurface;

void copy_vector(uint32_t to, uint32_t from) {
    for (uint32_t o = 0; o < 16; o += 4) wr32(to + o, rd32(from + o));
}

// The surface test's verdict, its calls from the test's own start.
bool covers(uint32_t s, uint32_t out, uint32_t point, float min_a, float min_b, float max_a, float max_b) {
    if (!(rdf(s + S::kMaxA) >= min_a)) return false;
    if (!(rdf(s + S::kMinA) <= max_a)) return false;
    if (!(rdf(s + S::kMaxB) >= min_b)) return false;
    if (!(rdf(s + S::kMinB) <= max_b)) return false;
    const uint32_t mark = g_esp, a = vavodo_locals(32, 16), b = a + 16;
    copy_vector(a, s + S::kEdge1);
    copy_vector(b, s + S::kEdge2);
    vavodo_call_args(sub_000FF0C2, 0x00049371, {a, a});
    vavodo_call_args(sub_000FF0C2, 0x00049372, {b, b});
    bool flat = false;
    double ah = rdf(a + 8);
    if (ah < rdf(C::kZero)) ah = -ah;
    if (ah < rdf(C::kFlatness)) {
        vavodo_call_cdecl(sub_0003C3E0, 0x00049373, {rd32(b + 8)});
        flat = vavodo_fpop() < rdf(C::kFlatness);
    }
    if (flat) {
        const double da = static_cast<double>(rdf(point)) - rdf(s + S::kOriginA);
        const double db = static_cast<double>(rdf(point + 4)) - rdf(s + S::kOriginB);
        const double height = rdf(s + S::kOriginHeight) +
                              static_cast<double>(rdf(a + 8)) * (rdf(a) * da + rdf(a + 4) * db) +
                              static_cast<double>(rdf(b + 8)) * (rdf(b) * da + rdf(b + 4) * db);
        wrf(out, vavodo_f32(height));
    }
    vavodo_locals_release(mark);
    return flat;
}

// The surface test called as the query calls it (thiscall, pops 24).
bool test_surface(uint32_t s, uint32_t ra) {
    g_ecx = s;
    vavodo_call_args(sub_00049370, ra,
                     {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), vavodo_arg(5)});
    return (g_eax & 0xFF) != 0;
}

}  // namespace

// ecx surface; (out height, point, first min, second min, first max, second
// max): al 1 with the height written, else al 0; pops 24.
void sub_00049370() {
    const bool found = covers(g_ecx, vavodo_arg(0), vavodo_arg(1), vavodo_argf(2), vavodo_argf(3), vavodo_argf(4),
                              vavodo_argf(5));
    vavodo_set_al(found ? 1 : 0);
    vavodo_ret(24);
}

// (out height, point, box of four floats, hint): the hint when it is listed
// and covers the box, else the first covering surface of the lists not of
// kind 1; eax the surface or 0. Reflection off: 0, nothing written. ecx kept.
void sub_000494B0() {
    const uint32_t ecx = g_ecx, hint = vavodo_arg(6);
    uint32_t found = 0;
    if (hint != 0 && (rd32(hint + S::kFlags) & S::kListed) != 0) {
        if (rd8(Water::kReflectOn) == 0) goto done;
        if (test_surface(hint, 0x000494B1)) {
            found = hint;
            goto done;
        }
    }
    for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(rd32(Water::kListCount)); k++) {
        if (k >= Water::kKeyCapacity) break;
        const uint32_t key = rd32(Water::kListKeys + 4 * k);
        if (key >= Water::kKeyCapacity) continue;
        for (uint32_t node = rd32(Water::kListHeads + 4 * key); node != 0; node = rd32(node + WaterListNode::kNext)) {
            const uint32_t s = rd32(node + WaterListNode::kSurface);
            if ((rd32(s + S::kFlags) & S::kKindMask) == S::kKindIgnored) continue;
            if (rd8(Water::kReflectOn) == 0) goto done;
            if (test_surface(s, 0x000494B2)) {
                found = s;
                goto done;
            }
        }
    }
done:
    g_eax = found;
    g_ecx = ecx;
    vavodo_ret();
}

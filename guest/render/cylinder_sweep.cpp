// Clipping a segment to a plane and the moving sphere against an upright
// cylinder: the guest's calling forms around the shared arithmetic.
#include "guest/render/collision_primitives.h"
#include "runtime/vavodo.h"

using namespace render::collide;

namespace {

constexpr uint32_t kZero = 0x0018AC58, kFactor = 0x00170444, kOne = 0x0018AC38;

}  // namespace

// (normal, d, segment, out) cdecl: eax = vectors written to out (0 to 2).
void sub_000DE150() {
    const uint32_t segment = vavodo_arg(2), out = vavodo_arg(3);
    const ClippedSegment kept = clip_segment(load_vec4(vavodo_arg(0)), vavodo_argf(1), load_vec4(segment),
                                             load_vec4(segment + 16), rdf(kZero), rdf(kOne));
    for (uint32_t i = 0; i < kept.count; i++) store_vec4(out + 16 * i, kept.points[i]);
    g_eax = kept.count;
    vavodo_ret();
}

// eax start, ecx motion, esi limits {bottom, top, radius}, edi axis point;
// (radius, unread, out) cdecl: al = 1 on contact. *out holds the fraction
// whenever one was found, also past the end of the path.
void sub_000DF430() {
    const uint32_t limits = g_esi, out = vavodo_arg(2);
    const UprightCylinder cylinder{rdf(limits), rdf(limits + 4), rdf(limits + 8), load_vec4(g_edi)};
    const QuadraticConstants k{rdf(kZero), rdf(kFactor), rdf(kOne)};
    const CylinderSweep sweep = cylinder_sweep(load_vec4(g_eax), load_vec4(g_ecx), vavodo_argf(0), cylinder, k);
    if (sweep.written) wrf(out, sweep.t);
    vavodo_set_al(sweep.hit ? 1 : 0);
    vavodo_ret();
}

// The render view's perspective: the projection builder, the perspective
// setter (whose plain name a host replacement takes) and its variant fitted
// to points, and the small glue to the view volume: corner projection, the
// sphere test, the visibility step and the debug hook for three vectors.
#include "guest/scene/render_view.h"
#include "guest/scene/view_math.h"
#include "runtime/vavodo.h"

using scene::element;
using scene::kOneBits;
using scene::RenderView;

namespace {

// Image constants.
constexpr uint32_t kHalf = 0x18AC34;          // h: half-angle factor
constexpr uint32_t kOne = 0x18AC38;           // k
constexpr uint32_t kProjectionFar = 0x171314;
constexpr uint32_t kBoundsMaxStart = 0x171318, kBoundsMinStart = 0x17131C;
constexpr uint32_t kDebugRecord = 0x4B8328;   // holds the debug switches' record

constexpr uint32_t kMinusOne = 0xBF800000;    // an immediate of the guest code
constexpr double kTangentLimit = 1000000.0;   // below it, tan as sine over cosine

constexpr uint32_t kTransformProjection = 1;  // the library's transform number

// The projection into the view and on to the library, as both setters end.
void project_and_hand_over(uint32_t view, uint32_t args, uint32_t ra) {
    g_ecx = view + RenderView::kProjection;
    vavodo_call_args(sub_0004E3A0, ra, {rd32(args), rd32(args + 4), rd32(args + 8), rd32(kProjectionFar)});
    vavodo_call_args(sub_00117230, ra + 1, {kTransformProjection, view + RenderView::kProjection});
}

}  // namespace

// this = output matrix; (fov, aspect, near, far): the projection, depth over
// w from 1 at near to 0 at far; eax of the product; pops 16.
void sub_0004E3A0() {
    const uint32_t out = g_ecx;
    const double fov = vavodo_argf(0), aspect = vavodo_argf(1), near = vavodo_argf(2), far = vavodo_argf(3);
    const double angle = fov * rdf(kHalf);
    const double t = std::fabs(angle) < kTangentLimit ? rc_sin(angle) / rc_cos(angle) : rc_tan(angle);
    scene::set_identity(out);
    const double c = rdf(kOne) / t;
    const double q = far / (far - near);
    wrf(element(out, 0, 0), vavodo_f32(c / aspect));
    wrf(element(out, 1, 1), vavodo_f32(c));
    wrf(element(out, 2, 2), vavodo_f32(q));
    wr32(element(out, 2, 3), kOneBits);
    wrf(element(out, 3, 2), vavodo_f32(-q * near));
    wr32(element(out, 3, 3), 0);
    const uint32_t mark = g_esp;
    const uint32_t flip = vavodo_locals(64, 16);
    scene::set_identity(flip);
    wr32(element(flip, 2, 2), kMinusOne);
    wr32(element(flip, 3, 2), kOneBits);
    scene::multiply_into(out, out, flip, 0x0004E3A1);
    vavodo_locals_release(mark);
    vavodo_ret(16);
}

// this = view; (fov, aspect, near, far): the perspective. The arguments are
// read from their stack slots at each use: the host replacement in front of
// this body may rewrite them. The projection always takes the image's far
// distance; pops 16.
void sub_0004E890_gen() {
    const uint32_t view = g_ecx, args = g_esp + 4;
    wr32(view + RenderView::kNear, rd32(args + 8));
    wr32(view + RenderView::kFar, rd32(args + 12));
    g_ecx = view + RenderView::kVolume;
    vavodo_call_args(sub_000F6630, 0x0004E891, {rd32(args), rd32(args + 4), rd32(args + 8), rd32(args + 12)});
    project_and_hand_over(view, args, 0x0004E892);
    vavodo_ret(16);
}

// this = view; (fov, aspect, near, far, count, points, extra): the caller's
// points are moved into camera space and onto the plane y = 1 in place, and
// the view volume is fitted to their box; pops 28.
void sub_0004E8E0() {
    const uint32_t view = g_ecx, args = g_esp + 4;
    const int32_t count = static_cast<int32_t>(rd32(args + 16));
    const uint32_t points = rd32(args + 20);
    wr32(view + RenderView::kNear, rd32(args + 8));
    wr32(view + RenderView::kFar, rd32(args + 12));
    const uint32_t mark = g_esp;
    const uint32_t moved = vavodo_locals(48, 16), low = moved + 16, high = moved + 32;
    for (int32_t i = 0; i < count; i++) {
        const uint32_t p = points + 16 * static_cast<uint32_t>(i);
        vavodo_call_args(sub_000FF13D, 0x0004E8E1, {moved, p, view + RenderView::kView});
        guest_copy_words(p, moved, 3);
        wr32(p + 12, kOneBits);
        const double s = rdf(kOne) / rdf(p + 4);
        for (uint32_t c = 0; c < 4; c++) wrf(p + 4 * c, vavodo_f32(rdf(p + 4 * c) * s));
    }
    float max_x = rdf(kBoundsMaxStart), max_z = max_x;
    float min_x = rdf(kBoundsMinStart), min_z = min_x;
    for (int32_t i = 0; i < count; i++) {
        const uint32_t p = points + 16 * static_cast<uint32_t>(i);
        const float x = rdf(p), z = rdf(p + 8);
        if (x > max_x) max_x = x;  // NaN compares unordered and changes nothing
        if (z > max_z) max_z = z;
        if (x < min_x) min_x = x;
        if (z < min_z) min_z = z;
    }
    const uint32_t bounds[2][4] = {{vavodo_bits(min_x), kOneBits, vavodo_bits(min_z), kOneBits},
                                   {vavodo_bits(max_x), kOneBits, vavodo_bits(max_z), kOneBits}};
    for (uint32_t i = 0; i < 4; i++) {
        wr32(low + 4 * i, bounds[0][i]);
        wr32(high + 4 * i, bounds[1][i]);
    }
    g_ecx = view + RenderView::kVolume;
    vavodo_call_args(sub_000F6760, 0x0004E8E2, {rd32(args + 8), rd32(args + 12), low, high, rd32(args + 24)});
    vavodo_locals_release(mark);
    project_and_hand_over(view, args, 0x0004E8E3);
    vavodo_ret(28);
}

// this = view; (out: 8 x 4 f32): the view volume's corners put onto the
// plane y = 1; eax = out; pops 4.
void sub_0004ECB0() {
    const uint32_t view = g_ecx, out = vavodo_arg(0);
    for (uint32_t i = 0; i < 8; i++) {
        const uint32_t corner = view + RenderView::kVolume + scene::ViewVolume::kCorners + 16 * i;
        const double s = rdf(kOne) / rdf(corner + 4);
        for (uint32_t c = 0; c < 4; c++) wrf(out + 16 * i + 4 * c, vavodo_f32(rdf(corner + 4 * c) * s));
    }
    g_eax = out;
    vavodo_ret(4);
}

// this = view; (obj): the object's bounding sphere (centre +0xE0, radius
// +0x128) against the view volume; eax of the test; pops 4.
void sub_0004E870() {
    const uint32_t view = g_ecx, object = vavodo_arg(0);
    g_ecx = view + RenderView::kVolume;
    vavodo_call_args(sub_000F7690, 0x0004E871, {object + 0xE0, rd32(object + 0x128)});
    vavodo_ret(4);
}

// this = view: the view volume's visibility step with the caller's three
// arguments, which it pops.
void sub_0004EC00() {
    g_ecx += RenderView::kVolume;
    vavodo_jump(sub_000F7DD0);
}

// this = view; (a, b, c: 4 f32 each): with the debug byte on, the three
// vectors go by value to an empty hook; no effect either way; pops 12.
void sub_0004EC10() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1), c = vavodo_arg(2);
    if (rd8(rd32(kDebugRecord) + 5) != 0) {
        g_esp -= 48;
        guest_copy_words(g_esp, a, 4);
        guest_copy_words(g_esp + 16, b, 4);
        guest_copy_words(g_esp + 32, c, 4);
        vavodo_call(sub_000E47D0, 0x0004EC11);
        g_esp += 48;
    }
    vavodo_ret(12);
}

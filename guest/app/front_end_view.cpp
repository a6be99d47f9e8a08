// The front-end views: construction with their perspective parameters,
// the set-up before a screen draws through one, and a screen point turned
// into a world position at a depth (menu effects and placed characters).
// Methods on the view in ecx, callee-popped.
#include <cstdint>

#include "guest/app/front_end_room.h"
#include "guest/scene/view_math.h"
#include "runtime/vavodo.h"

using app::FrontEndView;

namespace {

constexpr uint32_t kTangentAngle = 0x0017B520;  // f64: the tangent term's angle
constexpr uint32_t kCurrentView = 0x004B8328;   // the device view object
constexpr uint32_t kScaleX = 0x0017B514, kScaleY = 0x0017B518, kOne = 0x0018AC38;  // f32

}  // namespace

// The view's base set-up and its perspective parameters; eax = the view.
void sub_000CB060() {
    const uint32_t view = g_ecx;
    vavodo_call(sub_0004F330, 0x000CB061);
    wr32(view + FrontEndView::kFov, 0x3F490FD8);     // a little below pi / 4
    wr32(view + FrontEndView::kAspect, 0x3FAAAAAB);  // 4 / 3
    wr32(view + FrontEndView::kNear, 0x40000000);    // 2.0
    wr32(view + FrontEndView::kFar, 0x43960000);     // 300.0
    wrf(view + FrontEndView::kTangent, vavodo_f32(rc_tan(rdd(kTangentAngle))));
    g_eax = view;
    vavodo_ret();
}

// (x, y, z): base set-up on the device view, the perspective from the
// view's parameters, the eye at (x, y, z), the members initialised. Pops 12.
void sub_000CAE90() {
    const uint32_t view = g_ecx, x = vavodo_arg(0), y = vavodo_arg(1), z = vavodo_arg(2);
    vavodo_call_args(sub_0004F110, 0x000CAE91, {rd32(kCurrentView)});
    g_ecx = view;
    vavodo_call_args(sub_0004E890, 0x000CAE92,
                     {rd32(view + FrontEndView::kFov), rd32(view + FrontEndView::kAspect),
                      rd32(view + FrontEndView::kNear), rd32(view + FrontEndView::kFar)});
    g_ecx = view;
    vavodo_call_args(sub_0004E7C0, 0x000CAE93, {x, y, z});
    g_ecx = view;
    vavodo_call(sub_0004F310, 0x000CAE94);
    vavodo_ret(12);
}

// (sx, sy, out, depth): the screen point's view-space point at depth,
// turned by the inverse of the view matrix into out (four floats). Pops 16.
void sub_000CAEF0() {
    const uint32_t view = g_ecx, out = vavodo_arg(2);
    const double sx = static_cast<int32_t>(vavodo_arg(0)), sy = static_cast<int32_t>(vavodo_arg(1));
    const double depth = vavodo_argf(3);
    const double t = rdf(view + FrontEndView::kTangent), s = rdf(view + FrontEndView::kNear);
    const double a = rdf(view + FrontEndView::kAspect);
    const double p = rdf(kScaleX), q = rdf(kScaleY), u = rdf(kOne);
    const uint32_t mark = g_esp;
    const uint32_t point = vavodo_locals(16 + 64 + 64, 16), identity = point + 16, inverse = identity + 64;
    wrf(point, vavodo_f32(depth * t * s * ((p * sx - u) / a)));
    wrf(point + 4, vavodo_f32(depth * t * (u - q * sy)));
    wrf(point + 8, vavodo_f32(depth));
    wr32(point + 12, scene::kOneBits);
    vavodo_call(sub_0004EAF0, 0x000CAEF1);
    const uint32_t matrix = g_eax;
    scene::set_identity(identity);
    vavodo_call_args(sub_000FF246, 0x000CAEF2, {inverse, identity, matrix});
    g_ecx = inverse;
    vavodo_call(sub_000B8370, 0x000CAEF3);
    vavodo_call_args(sub_000FF200, 0x000CAEF4, {out, point, inverse});
    vavodo_locals_release(mark);
    vavodo_ret(16);
}

// The framing handlers (a field of view, or an eye distance, that makes the
// framing size fill the picture) and the cutscene camera, which follows the
// playing cutscene's camera.
#include <cmath>

#include "guest/cameras/handler_steps.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

constexpr uint32_t kFrameSize = 0x5C, kFrameByFov = 0x60;
constexpr uint32_t kNumerator = 0x001711FC, kUnit = 0x00170570, kPi = 0x00172468, kFovCap = 0x00171084;
constexpr uint32_t kZero = 0x0018AC58, kFitFactor = 0x0042071C;

bool by_fov(const Handler& h) { return double(rd8(h.camera + kFrameByFov)) != double(rdf(kZero)); }
bool framing_on(const Handler& h) { return h.param(kFrameSize) > rdf(kZero); }

// The field of view fitting the framing size at the pair's distance. An
// argument past +-1 (an object too large for its distance) is held at the
// bound: the widest fit instead of no number.
double fitted_fov(const Handler& h, uint32_t ra) {
    const double d = distance(h.eye, h.target, ra);
    double x = double(rdf(kNumerator)) / h.param(kFrameSize) / d;
    if (x > 1.0) x = 1.0;
    if (x < -1.0) x = -1.0;
    vavodo_fpush(x);
    vavodo_call(sub_000FF698, ra + 1);
    return double(rdf(kUnit)) / rdf(kPi) * vavodo_fpop();
}

}  // namespace

// Field-of-view fit, capped; only with the selector set.
void sub_00064EF0() {
    const Handler h = Handler::at_entry();
    if (!by_fov(h) || !framing_on(h)) return handler_return(false);
    double fov = fitted_fov(h, 0x00064EF1);
    if (fov > rdf(kFovCap)) fov = rdf(kFovCap);
    wrf(h.camera + Camera::kFieldOfView, vavodo_f32(fov));
    pass_pair(h);
    handler_return(true);
}

// Plain field-of-view fit: no selector, no cap.
void sub_00065170() {
    const Handler h = Handler::at_entry();
    if (!framing_on(h)) return handler_return(false);
    wrf(h.camera + Camera::kFieldOfView, vavodo_f32(fitted_fov(h, 0x00065171)));
    pass_pair(h);
    handler_return(true);
}

// Distance fit: the eye on the line from the home eye through the target,
// where the framing size fills the present field of view.
void sub_00065020() {
    const Handler h = Handler::at_entry();
    if (by_fov(h) || !framing_on(h)) return handler_return(false);
    const double r = double(rdf(kNumerator)) / h.param(kFrameSize) /
                     rc_sin(double(rdf(kFitFactor)) * h.param(Camera::kFieldOfView));
    const uint32_t mark = g_esp;
    const uint32_t w = vavodo_locals(16, 16);
    sub_vec(w, h.target, h.camera + Camera::kHomeEye);
    unit_vector(w, w, 0x00065021);
    for (uint32_t o = 0; o < 16; o += 4) wrf(h.out_eye + o, vavodo_f32(rdf(h.target + o) - r * rdf(w + o)));
    copy_vec(h.out_target, h.target);
    vavodo_locals_release(mark);
    handler_return(true);
}

// Cutscene camera: in the view's cutscene mode, the playing cutscene's eye,
// look direction and field of view.
void sub_000640D0() {
    const Handler h = Handler::at_entry();
    if (rd8(active_view() + CameraView::kCutsceneMode) == 0) return handler_return(false);
    const uint32_t mark = g_esp;
    const uint32_t rotation = vavodo_locals(64 + 48, 16), m = rotation + 16, forward = m + 64, f = m + 80;
    vavodo_call_cdecl(sub_000188F0, 0x000640D1, {h.out_eye});
    vavodo_call_cdecl(sub_00018970, 0x000640D2, {rotation});
    g_ecx = rotation;
    vavodo_call_args(sub_000F8080, 0x000640D3, {m});
    set_vec(forward, 0.0f, 1.0f, 0.0f, 1.0f);
    g_ecx = m;
    vavodo_call_args(sub_0002F710, 0x000640D4, {f, forward});
    add_vec(h.out_target, h.out_eye, f);
    vavodo_call(sub_00017680, 0x000640D5);
    wrf(h.camera + Camera::kFieldOfView, vavodo_f32(vavodo_fpop()));
    vavodo_locals_release(mark);
    handler_return(true);
}

// Small camera math: an angle step with wrap-around and a dead zone, a
// vector negation and the home eye copy.
#include "guest/cameras/camera.h"
#include "guest/cameras/camera_steps.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

constexpr uint32_t kPi = 0x00172468, kDeadZone = 0x00170580, kZero = 0x0018AC58;

// One correction each way into [-pi, pi].
double wrap(double angle, double pi) {
    if (angle > pi) angle -= 2.0 * pi;
    if (angle < -pi) angle += 2.0 * pi;
    return angle;
}

}  // namespace

// Angle step (from, to, step, scale), caller pops: x87 the new angle.
void sub_00063120() {
    const double from = vavodo_argf(0), to = vavodo_argf(1), step = vavodo_argf(2), scale = vavodo_argf(3);
    const double pi = rdf(kPi);
    const double k = step * scale;
    const double c = wrap(from, pi), a = wrap(to, pi);
    double d = a - c;
    const double size = d < double(rdf(kZero)) ? -d : d;
    if (size < double(rdf(kDeadZone)) * step) {
        vavodo_fpush(c);
    } else {
        d = wrap(d, pi);
        vavodo_fpush(c + k * d);
    }
    vavodo_ret();
}

// Negate (out): ecx the input; pops 4; eax = out. The top bit of each word
// flipped, so zeros and non-numbers negate exactly.
void sub_000630F0() {
    const uint32_t in = g_ecx, out = vavodo_arg(0);
    for (uint32_t w = 0; w < 16; w += 4) wr32(out + w, rd32(in + w) - 0x80000000u);
    g_eax = out;
    vavodo_ret(4);
}

// Home eye (out): ecx the camera; pops 4; eax = out.
void sub_00063200() {
    copy_vec(vavodo_arg(0), g_ecx + Camera::kHomeEye);
    g_eax = vavodo_arg(0);
    vavodo_ret(4);
}

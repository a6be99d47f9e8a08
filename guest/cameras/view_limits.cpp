// The view-direction limits: a cone about the home orientation's forward
// axis and a limit on how steeply the view may point down. Both turn the
// direction onto the edge of what is allowed and keep the target's distance.
#include <cmath>

#include "guest/cameras/handler_steps.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

constexpr uint32_t kHalf = 0x0018AC34, kTurnUnit = 0x00172464, kDownFactor = 0x00170580;
constexpr uint32_t kDownLimit = 0x004206D8, kDownLimitSet = 0x004206DC;

double dot3(uint32_t a, uint32_t b) {
    return double(rdf(a)) * rdf(b) + double(rdf(a + 4)) * rdf(b + 4) + double(rdf(a + 8)) * rdf(b + 8);
}

double arc_cosine(double x, uint32_t ra) {
    vavodo_fpush(x);
    vavodo_call(sub_000FF834, ra);
    return vavodo_fpop();
}

// The view of the handler's pair: v = target - eye, u its unit direction.
void view_of(const Handler& h, uint32_t v, uint32_t u, uint32_t ra) {
    sub_vec(v, h.target, h.eye);
    unit_vector(u, v, ra);
}

// Turns u by `delta` about u x axis (toward the axis when positive) and
// puts the target at the view's old length along it.
void turn_view(const Handler& h, uint32_t v, uint32_t u, uint32_t axis, float delta, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64 + 32, 16), x = m + 64, r = m + 80;
    const double ux = rdf(u), uy = rdf(u + 4), uz = rdf(u + 8), ax = rdf(axis), ay = rdf(axis + 4), az = rdf(axis + 8);
    wrf(x, vavodo_f32(uy * az - uz * ay));
    wrf(x + 4, vavodo_f32(uz * ax - ux * az));
    wrf(x + 8, vavodo_f32(ux * ay - uy * ax));
    wrf(x + 12, 1.0f);
    unit_vector(x, x, ra);
    identity(m);
    g_ecx = m;
    vavodo_call_args(sub_0004E250, ra + 1, {x, vavodo_bits(delta)});
    g_ecx = m;
    vavodo_call_args(sub_0002F710, ra + 2, {r, u});
    const double length = std::sqrt(dot3(v, v));
    for (uint32_t w = 0; w < 16; w += 4) wrf(h.out_target + w, vavodo_f32(rdf(h.eye + w) + length * rdf(r + w)));
    vavodo_locals_release(mark);
}

}  // namespace

// Cone: the view kept within half the cone angle of the home forward axis.
void sub_000641A0() {
    const Handler h = Handler::at_entry();
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64 + 64, 16), forward = m + 64, axis = m + 80, v = m + 96, u = m + 112;
    identity(m);
    const uint32_t home = h.camera + Camera::kHomeRotation;
    g_ecx = m;
    vavodo_call_args(sub_00025800, 0x000641A1, {rd32(home), rd32(home + 4), rd32(home + 8)});
    set_vec(forward, 0.0f, 1.0f, 0.0f, 1.0f);
    vavodo_call_args(sub_000FF200, 0x000641A2, {axis, forward, m});
    view_of(h, v, u, 0x000641A3);
    const double a = arc_cosine(dot3(axis, u), 0x000641A4);
    const double half = double(rdf(h.camera + Camera::kConeAngle)) * rdf(kHalf);
    if (a > half) {
        turn_view(h, v, u, axis, vavodo_f32(a - half), 0x000641A5);
    } else {
        copy_vec(h.out_target, h.target);
    }
    copy_vec(h.out_eye, h.eye);
    vavodo_locals_release(mark);
    handler_return(true);
}

// Down limit: the view kept at least the limit away from straight down;
// the limit is worked out on the first call and kept.
void sub_000648B0() {
    const Handler h = Handler::at_entry();
    if ((rd32(kDownLimitSet) & 1) == 0) {
        wr32(kDownLimitSet, rd32(kDownLimitSet) | 1);
        wrf(kDownLimit, vavodo_f32(double(rdf(kTurnUnit)) * rdf(kDownFactor)));
    }
    const uint32_t mark = g_esp;
    const uint32_t down = vavodo_locals(48, 16), v = down + 16, u = down + 32;
    set_vec(down, 0.0f, 0.0f, -1.0f, 1.0f);
    view_of(h, v, u, 0x000648B1);
    const double a = arc_cosine(dot3(down, u), 0x000648B2);
    const double limit = rdf(kDownLimit);
    if (a < limit) {
        turn_view(h, v, u, down, vavodo_f32(a - limit), 0x000648B3);
    } else {
        copy_vec(h.out_target, h.target);
    }
    copy_vec(h.out_eye, h.eye);
    vavodo_locals_release(mark);
    handler_return(true);
}

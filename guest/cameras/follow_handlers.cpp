// The follow cameras' placing handlers: the look-ahead target, the eye's
// height band, the fixed-angle line from the head, the orbit turn and the
// two holds of the last shot.
#include "guest/cameras/handler_steps.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

constexpr uint32_t kMomentum = 0x0043B150;
constexpr uint32_t kZero = 0x0018AC58;
constexpr uint32_t kOrbitMode = 7;

}  // namespace

// Look-ahead target: eased toward a point ahead of the head along the
// player's heading; nothing while combat framing runs.
void sub_00063230() {
    const Handler h = Handler::at_entry();
    if (rd8(h.camera + Camera::kCombatFraming) != 0) return handler_return(false);
    const uint32_t mark = g_esp;
    const uint32_t head = vavodo_locals(32, 16), ahead = head + 16;
    const uint32_t hero = player();
    head_point(head, hero);
    const float d = vavodo_f32(2.0 * rdf(kMomentum) + h.param(Camera::kLookAhead));
    along_heading(ahead, head, d, rdf(hero + 0xE8), 0x00063231);
    blend(h.target, ahead, vavodo_f32(double(h.param(Camera::kTargetRate)) * h.dt), h.out_target, 0x00063232);
    copy_vec(h.out_eye, h.eye);
    vavodo_locals_release(mark);
    handler_return(true);
}

// Height band: an eye above the ceiling or below the floor is cut to it at
// once; inside the band it sinks toward the floor.
void sub_00063770() {
    const Handler h = Handler::at_entry();
    const double floor = double(rdf(player() + 0xF0 + 8)) + h.param(Camera::kEyeHeight);
    const double ceiling = floor + h.param(Camera::kHeightRange);
    const double z = rdf(h.eye + 8);
    copy_vec(h.out_target, h.target);
    if (z > ceiling || z < floor) {
        wr32(h.out_eye, rd32(h.eye));
        wr32(h.out_eye + 4, rd32(h.eye + 4));
        wrf(h.out_eye + 8, vavodo_f32(z > ceiling ? ceiling : floor));
        wrf(h.out_eye + 12, 1.0f);
        return handler_return(true);
    }
    const uint32_t mark = g_esp;
    const uint32_t goal = vavodo_locals(16, 16);
    wr32(goal, rd32(h.eye));
    wr32(goal + 4, rd32(h.eye + 4));
    wrf(goal + 8, vavodo_f32(floor));
    wrf(goal + 12, 1.0f);
    blend(h.eye, goal, vavodo_f32(double(h.param(Camera::kHeightRate)) * h.dt), h.out_eye, 0x00063771);
    vavodo_locals_release(mark);
    handler_return(true);
}

// Fixed-angle line: the eye keeps its height on the line of fixed direction
// through the head, the target lies on the far side of the head; both move
// half-way per call. A pitch whose sine is 0 (or not a number) has no such
// line: the walk keeps the pair it had.
void sub_00064610() {
    const Handler h = Handler::at_entry();
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64 + 4 * 16, 16), dir = m + 64, n = m + 80, head = m + 96, goal = m + 112;
    identity(m);
    g_ecx = m;
    vavodo_call_args(sub_00025800, 0x00064611,
                     {rd32(h.camera + Camera::kFixedPitch), vavodo_bits(0.0f), rd32(h.camera + Camera::kFixedYaw)});
    set_vec(n, 0.0f, 1.0f, 0.0f, 1.0f);
    vavodo_call_args(sub_000FF200, 0x00064612, {dir, n, m});
    unit_vector(n, dir, 0x00064613);
    head_point(head, player());
    const double sine = rc_sin(rdf(h.camera + Camera::kFixedPitch));
    if (!(sine < 0.0 || sine > 0.0)) {
        VAVODO_LOG_ONCE("[CAM] fixed pitch with sine 0\n");
        vavodo_locals_release(mark);
        return handler_return(false);
    }
    const double v = (double(rdf(h.eye + 8)) - rdf(head + 8)) / sine;
    for (uint32_t w = 0; w < 16; w += 4) wrf(goal + w, vavodo_f32(rdf(head + w) + v * rdf(n + w)));
    blend(h.eye, goal, 0.5f, h.out_eye, 0x00064614);
    wrf(n + 8, 0.0f);
    const double k = h.param(Camera::kLookAhead);
    for (uint32_t w = 0; w < 16; w += 4) {
        const double along = w == 8 ? double(rdf(kZero)) : double(rdf(n + w));
        wrf(goal + w, vavodo_f32(rdf(head + w) - k * along));
    }
    blend(h.target, goal, 0.5f, h.out_target, 0x00064615);
    vavodo_locals_release(mark);
    handler_return(true);
}

// Orbit turn: in the view's orbit mode the eye turns about the target by
// the view's orbit angle.
void sub_000635D0() {
    const Handler h = Handler::at_entry();
    const uint32_t view = active_view();
    if (rd32(view + CameraView::kViewMode) != kOrbitMode) return handler_return(false);
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64 + 32, 16), offset = m + 64, turned = m + 80;
    sub_vec(offset, h.eye, h.target);
    wrf(offset + 12, 1.0f);
    identity(m);
    g_ecx = m;
    vavodo_call_args(sub_0002B680, 0x000635D1, {rd32(view + CameraView::kOrbitAngle)});
    g_ecx = m;
    vavodo_call_args(sub_0002F710, 0x000635D2, {turned, offset});
    add_vec(h.out_eye, turned, h.target);
    copy_vec(h.out_target, h.target);
    vavodo_locals_release(mark);
    handler_return(true);
}

// Hold eye: the camera's last eye with the input target.
void sub_00063C30() {
    const Handler h = Handler::at_entry();
    copy_vec(h.out_eye, h.camera + Camera::kEye);
    copy_vec(h.out_target, h.target);
    handler_return(true);
}

// Hold target: the camera's last target with the input eye.
void sub_00063C90() {
    const Handler h = Handler::at_entry();
    copy_vec(h.out_target, h.camera + Camera::kTarget);
    copy_vec(h.out_eye, h.eye);
    handler_return(true);
}

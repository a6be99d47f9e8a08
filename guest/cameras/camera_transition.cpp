// Camera transitions: the record's initialise, prepare, begin and step, the
// run of both cameras' lists, the cut and the two blends; the point and
// scalar blends the behaviour handlers share; the settle of an entered
// camera at the player.
#include "guest/cameras/camera.h"
#include "guest/cameras/camera_steps.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

#include <bit>
#include <cmath>

using namespace cameras;

namespace {

using T = CameraTransition;

constexpr uint32_t kEaseScale = 0x0018AC34, kEaseAngle = 0x0017245C, kOneConst = 0x0018AC38;
constexpr uint32_t kHeadingOffset = 0x00172364, kTargetLift = 0x0017044C;

using Query = CollisionQuery;

// out = a x (1 - s) + b x s over x, y and z; w = 1.0.
void blend_points(uint32_t a, uint32_t b, double s, uint32_t out) {
    const double one = rdf(kOneConst);
    for (uint32_t w = 0; w < 12; w += 4) wrf(out + w, vavodo_f32(double(rdf(a + w)) * (one - s) + double(rdf(b + w)) * s));
    wrf(out + 12, 1.0f);
}

double eased(double t) {
    return double(rdf(kEaseScale)) * (double(rdf(kOneConst)) - rc_cos(t * double(rdf(kEaseAngle))));
}

// The blend factor of a step: elapsed / duration, or 1.0 (the entered
// camera) when the duration is not above 0, so a zero or unordered duration
// lands on the entered camera instead of blending with a NaN.
float blend_factor(uint32_t transition) {
    const float duration = rdf(transition + T::kDuration);
    if (!(duration > 0.0f)) return 1.0f;
    return vavodo_f32(double(rdf(transition + T::kElapsed)) / duration);
}

// One blend step through the routine pair of the kind (points, scalar).
void blend_step(uint32_t points, uint32_t scalar, uint32_t ra) {
    const uint32_t transition = g_ecx;
    const uint32_t s = vavodo_bits(blend_factor(transition));
    vavodo_call_cdecl(points == 0x00062CB0 ? sub_00062CB0 : sub_00062C30, ra,
                      {transition + T::kFromEye, transition + T::kToEye, s, transition + T::kEye});
    if (points == 0x00062CB0) vavodo_fpop();  // the eased blend also leaves out z on the x87 stack
    vavodo_call_cdecl(points == 0x00062CB0 ? sub_00062CB0 : sub_00062C30, ra + 1,
                      {transition + T::kFromTarget, transition + T::kToTarget, s, transition + T::kTarget});
    if (points == 0x00062CB0) vavodo_fpop();
    const uint32_t from_fov = rd32(rd32(transition + T::kFromCamera) + Camera::kFieldOfView);
    const uint32_t to_fov = rd32(rd32(transition + T::kToCamera) + Camera::kFieldOfView);
    vavodo_call_cdecl(scalar == 0x00062C00 ? sub_00062C00 : sub_00062BE0, ra + 2, {from_fov, to_fov, s});
    wrf(transition + T::kFieldOfView, vavodo_f32(vavodo_fpop()));
    vavodo_ret(4);
}

}  // namespace

// Initialise: ecx the transition.
void sub_00061A40() {
    const uint32_t transition = g_ecx;
    for (uint32_t w = 0; w < 22; w++) wr32(transition + T::kParams + 4 * w, 0);
    unit_point(transition + T::kEye);
    unit_point(transition + T::kTarget);
    wr8(transition + T::kActive, 0);
    wr32(transition + T::kElapsed, 0);
    wr8(transition + T::kFinished, 0);
    wr32(transition + T::kArea, 0xFFFFFFFFu);
    vavodo_ret();
}

// Prepare (kind, duration, from, to, area): ecx the transition; pops 20.
// Every pair starts at the camera left's last view; a null camera changes
// nothing.
void sub_00061AB0() {
    const uint32_t transition = g_ecx, kind = vavodo_arg(0), duration = vavodo_arg(1);
    const uint32_t from = vavodo_arg(2), to = vavodo_arg(3), area = vavodo_arg(4);
    if (from != 0 && to != 0) {
        wr32(transition + T::kToCamera, to);
        wr32(transition + T::kFromCamera, from);
        wr32(transition + T::kKind, kind);
        for (uint32_t eye : {T::kEye, T::kFromEye, T::kToEye}) copy_vec(transition + eye, from + Camera::kEye);
        for (uint32_t target : {T::kTarget, T::kFromTarget, T::kToTarget}) copy_vec(transition + target, from + Camera::kTarget);
        wr32(transition + T::kFieldOfView, rd32(from + Camera::kFieldOfView));
        wr32(transition + T::kArea, area);
        wr8(transition + T::kActive, 0);
        wr32(transition + T::kElapsed, 0);
        wr8(transition + T::kFinished, 0);
        wr32(transition + T::kDuration, duration);
    }
    vavodo_ret(20);
}

// Begin: ecx the transition. Active from elapsed 0, then a step of 0.
void sub_00061F90() {
    const uint32_t transition = g_ecx;
    wr8(transition + T::kActive, 1);
    wr8(transition + T::kFinished, 0);
    wr32(transition + T::kElapsed, 0);
    vavodo_call_args(sub_00061EF0, 0x00061F91, {0});
    g_ecx = transition;
    vavodo_ret();
}
void sub_00061F88() { vavodo_jump(sub_00061F90); }

// Step (dt): ecx the transition; pops 4; al 0 when inactive, else the
// finished byte after the step.
void sub_00061EF0() {
    const uint32_t transition = g_ecx, dt = vavodo_arg(0);
    if (rd8(transition + T::kActive) == 0) {
        vavodo_set_al(0);
        vavodo_ret(4);
        return;
    }
    if (rd8(transition + T::kFinished) != 0) {
        vavodo_set_al(rd8(transition + T::kFinished));
        vavodo_ret(4);
        return;
    }
    g_ecx = transition;
    vavodo_call_args(sub_00061C40, 0x00061EF1, {dt});
    g_ecx = transition;
    switch (rd32(transition + T::kKind)) {
    case kCut:
        vavodo_call_args(sub_00061D10, 0x00061EF2, {dt});
        wr8(transition + T::kActive, 0);
        wr8(transition + T::kFinished, 1);
        break;
    case kEased: vavodo_call_args(sub_00061DD0, 0x00061EF3, {dt}); break;
    case kLinear: vavodo_call_args(sub_00061E60, 0x00061EF4, {dt}); break;
    default: break;
    }
    const float elapsed = rdf(transition + T::kElapsed);
    if (elapsed < rdf(transition + T::kDuration)) {
        wrf(transition + T::kElapsed, vavodo_f32(double(elapsed) + std::bit_cast<float>(dt)));
    } else {
        wr8(transition + T::kFinished, 1);
        wr8(transition + T::kActive, 0);
    }
    g_ecx = transition;
    vavodo_set_al(rd8(transition + T::kFinished));
    vavodo_ret(4);
}

// Run both cameras (dt): ecx the transition; pops 4. Each camera's list
// walk from its running pair into the same pair.
void sub_00061C40() {
    const uint32_t transition = g_ecx, dt = vavodo_arg(0);
    const uint32_t sides[2][3] = {{T::kFromCamera, T::kFromEye, T::kFromTarget}, {T::kToCamera, T::kToEye, T::kToTarget}};
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t eye = transition + sides[i][1], target = transition + sides[i][2];
        g_ecx = rd32(transition + sides[i][0]);
        vavodo_call_args(sub_000607C0, 0x00061C41 + i,
                         {rd32(eye), rd32(eye + 4), rd32(eye + 8), rd32(eye + 12), rd32(target), rd32(target + 4),
                          rd32(target + 8), rd32(target + 12), eye, target, dt});
    }
    g_ecx = transition;
    vavodo_ret(4);
}

// Cut (dt, not read): ecx the transition; pops 4. The camera left ends its
// shot, the entered one settles, and its parameters, eye and target are
// taken.
void sub_00061D10() {
    const uint32_t transition = g_ecx;
    g_ecx = rd32(transition + T::kFromCamera);
    vavodo_call(sub_00060710, 0x00061D11);
    const uint32_t to = rd32(transition + T::kToCamera);
    g_ecx = to;
    vavodo_call(sub_00060190, 0x00061D12);
    for (uint32_t w = 0; w < 22; w++) wr32(transition + T::kParams + 4 * w, rd32(to + Camera::kTypeParams + 4 * w));
    copy_vec(transition + T::kEye, to + Camera::kEye);
    copy_vec(transition + T::kTarget, to + Camera::kTarget);
    wr8(transition + T::kActive, 0);
    g_ecx = transition;
    vavodo_ret(4);
}

// Eased blend (dt, not read): ecx the transition; pops 4.
void sub_00061DD0() { blend_step(0x00062CB0, 0x00062C00, 0x00061DD1); }
void sub_00061DCA() { vavodo_jump(sub_00061DD0); }

// Linear blend (dt, not read): ecx the transition; pops 4.
void sub_00061E60() { blend_step(0x00062C30, 0x00062BE0, 0x00061E61); }

// Linear point blend (a, b, t, out), caller pops: eax = out; t capped at
// 1.0 from above only.
void sub_00062C30() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1), out = vavodo_arg(3);
    double t = vavodo_argf(2);
    const float one = rdf(kOneConst);
    if (t > one) t = one;
    blend_points(a, b, t, out);
    g_eax = out;
    vavodo_ret();
}

// Eased point blend (a, b, t, out), caller pops: eax = out, x87 out z.
void sub_00062CB0() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1), out = vavodo_arg(3);
    blend_points(a, b, eased(vavodo_argf(2)), out);
    g_eax = out;
    vavodo_fpush(rdf(out + 8));
    vavodo_ret();
}

// Linear scalar blend (a, b, t), caller pops: x87 b t + a (1 - t).
void sub_00062BE0() {
    const double a = vavodo_argf(0), b = vavodo_argf(1), t = vavodo_argf(2);
    vavodo_fpush(b * t + a * (double(rdf(kOneConst)) - t));
    vavodo_ret();
}

// Eased scalar blend (a, b, t), caller pops: x87 b s + a (1 - s).
void sub_00062C00() {
    const double a = vavodo_argf(0), b = vavodo_argf(1), s = eased(vavodo_argf(2));
    vavodo_fpush(b * s + a * (double(rdf(kOneConst)) - s));
    vavodo_ret();
}

// Settle at the player: ecx the camera. Type 0 puts the eye above and
// ahead of the player; types 1 and 5 run their first handlers once from
// the player and re-seat the eye's area along the move.
void sub_00060190() {
    const uint32_t camera = g_ecx, type = rd32(camera + Camera::kType);
    const uint32_t player = rd32(kPlayerWord);
    if ((type != 0 && type != 1 && type != 5) || player == 0) {
        // No player to settle at (types 1 and 5 as type 0).
        vavodo_ret();
        return;
    }
    const uint32_t eye = camera + Camera::kEye, target = camera + Camera::kTarget;
    if (type == 0) {
        copy_vec(target, player + game_object::kPosition);
        copy_vec(eye, target);
        wrf(eye + 8, vavodo_f32(double(rdf(target + 8)) + rdf(camera + Camera::kTypeParams)));
        const uint32_t esi = g_esi, edi = g_edi;
        g_esi = eye;
        g_edi = eye;
        const float heading = vavodo_f32(double(rdf(player + game_object::kHeading)) + rdf(kHeadingOffset));
        vavodo_call_cdecl(sub_000B6090, 0x00060191, {0x3F800000, vavodo_bits(heading)});  // 1.0 ahead
        g_esi = esi;
        g_edi = edi;
        vavodo_ret();
        return;
    }
    copy_vec(camera + Camera::kHomeEye, eye);
    copy_vec(target, player + game_object::kPosition);
    wrf(target + 8, vavodo_f32(double(rdf(player + game_object::kPosition + 8)) + rdf(kTargetLift)));
    const uint32_t mark = g_esp;
    const uint32_t frame = vavodo_locals(0x40 + 0x70, 16);
    const uint32_t in_eye = frame, in_target = frame + 16, out_eye = frame + 32, out_target = frame + 48, query = frame + 64;
    vavodo_fn const type1[] = {sub_00063230, sub_000641A0, sub_00065020}, type5[] = {sub_00063230, sub_00063CF0};
    vavodo_fn const* handlers = type == 1 ? type1 : type5;
    const uint32_t count = type == 1 ? 3 : 2;
    for (uint32_t h = 0; h < count; h++) {
        copy_vec(in_eye, eye);
        copy_vec(in_target, target);
        g_ecx = camera;
        vavodo_call_cdecl(handlers[h], 0x00060192 + h, {in_eye, in_target, out_eye, out_target, 0x3F800000, camera});  // dt 1.0
        if ((g_eax & 0xFF) != 0) {
            copy_vec(eye, out_eye);
            copy_vec(target, out_target);
        }
    }
    // The eye's move from its home, through the areas it crosses.
    for (uint32_t w = 0; w < 0x70; w += 4) wr32(query + w, 0);
    copy_vec(query + Query::kStart, camera + Camera::kHomeEye);
    copy_vec(query + Query::kEnd, eye);
    for (uint32_t w = 0; w < 16; w += 4)
        wrf(query + Query::kDelta + w, vavodo_f32(double(rdf(eye + w)) - rdf(camera + Camera::kHomeEye + w)));
    vavodo_call_cdecl(sub_00043B00, 0x00060195, {rd32(camera + Camera::kEyeArea), query});
    if (rd32(query + Query::kFlags) & 1) wr32(camera + Camera::kEyeArea, rd32(query + Query::kArea));
    vavodo_locals_release(mark);
    vavodo_ret();
}

// The arena cameras: type 14 behind the player away from the subject and
// inside the rail's quadrilateral, the corner push that rounds its corners,
// and the type-13 ring about the world's vertical axis.
#include "guest/cameras/arena_steps.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

constexpr uint32_t kArenaDistance = 0x001712F8, kArenaRate = 0x00170448, kMargin = 0x001705A4, kPushScale = 0x001711FC;
constexpr uint32_t kRingRadius = 0x00171080, kEaseAngle = 0x0017245C;
constexpr uint32_t kHalf = 0x0018AC34, kOne = 0x0018AC38, kLift = 0x0018AC50, kZero = 0x0018AC58;
constexpr float kRingHeight = 12.0f;

// out = base + k dir, four components.
void along(uint32_t out, uint32_t base, double k, uint32_t dir) {
    for (uint32_t w = 0; w < 16; w += 4) wrf(out + w, vavodo_f32(rdf(base + w) + k * rdf(dir + w)));
}

// The grown corner i: one margin outward on x and y, w + one.
void grown_corner(uint32_t out, uint32_t corner, uint32_t i, double m) {
    static constexpr int kSigns[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    wrf(out, vavodo_f32(rdf(corner) + kSigns[i][0] * m));
    wrf(out + 4, vavodo_f32(rdf(corner + 4) + kSigns[i][1] * m));
    wr32(out + 8, rd32(corner + 8));
    wrf(out + 12, vavodo_f32(double(rdf(corner + 12)) + rdf(kOne)));
}

}  // namespace

namespace cameras {

uint32_t camera_subject(uint32_t camera, uint32_t ra) {
    g_ecx = camera;
    vavodo_call(sub_000609C0, ra);
    return g_eax;
}

void settle_in_arena(const Handler& h, uint32_t wanted, uint32_t head, uint32_t subject_point, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t dir = vavodo_locals(16 * 8, 16), goal = dir + 16, z = dir + 32, grown = dir + 48, pushed = dir + 64;
    sub_vec(dir, wanted, head);
    unit_vector(dir, dir, ra);
    wrf(dir + 8, 0.0f);
    const double k = rdf(kArenaDistance);
    along(goal, head, k, dir);
    wrf(goal + 8, vavodo_f32(rdf(head + 8) + k * rdf(kZero)));
    const uint32_t c0 = h.camera + Camera::kRail + CameraRail::kCorners;
    vavodo_call_cdecl(sub_00062030, ra + 1, {goal, c0, c0 + 16, c0 + 32, c0 + 48, z});
    const float m = rdf(kMargin);
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t corner = c0 + 16 * i;
        if (!(distance(corner, z, ra + 2) < m)) continue;
        grown_corner(grown, corner, i, m);
        vavodo_call_cdecl(sub_00062EC0, ra + 3,
                          {pushed, corner, grown, head, subject_point, z, vavodo_bits(m), rd32(kPushScale)});
        break;
    }
    blend(h.eye, z, vavodo_f32(double(rdf(kArenaRate)) * h.dt), h.out_eye, ra + 4);
    vavodo_locals_release(mark);
}

}  // namespace cameras

// Corner push (out, P, Q, H, unread, Z, r, s), caller pops: Z pulled onto
// the circle of radius r about the outer corner Q, then, with the head
// near the corner P, eased out along Q -> P; eax = out = Z.
void sub_00062EC0() {
    const uint32_t out = vavodo_arg(0), p = vavodo_arg(1), q = vavodo_arg(2), head = vavodo_arg(3), z = vavodo_arg(5);
    const double r = vavodo_argf(6), s = vavodo_argf(7);
    const uint32_t mark = g_esp;
    const uint32_t n = vavodo_locals(16, 16);
    if (distance(z, q, 0x00062EC1) > r) {
        sub_vec(n, q, z);
        unit_vector(n, n, 0x00062EC2);
        along(z, q, -r, n);
    }
    if (distance(p, head, 0x00062EC3) < r) {
        const double one = rdf(kOne), half = rdf(kHalf);
        double ratio = distance(q, head, 0x00062EC4) / r;
        if (ratio > one) ratio = one;
        const double w = half * (one - rc_cos(double(rdf(kEaseAngle)) * ratio * ratio));
        const double k = double(rdf(kZero)) * (one - w) + w;
        sub_vec(n, p, q);
        unit_vector(n, n, 0x00062EC5);
        const double ks = k * s;
        wrf(z, vavodo_f32(rdf(p) + rdf(n) * ks));
        wrf(z + 4, vavodo_f32(rdf(p + 4) + rdf(n + 4) * ks));
        wrf(z + 8, vavodo_f32(rdf(p + 8) + half * ks));
        wrf(z + 12, vavodo_f32(rdf(p + 12) + rdf(n + 12) * ks));
    }
    copy_vec(out, z);
    vavodo_locals_release(mark);
    g_eax = out;
    vavodo_ret();
}

// Arena camera (type 14): behind the head, away from the subject, kept in
// the arena. Without a subject the pair passes through unchanged.
void sub_00065920() {
    const Handler h = Handler::at_entry();
    const uint32_t subject = camera_subject(h.camera, 0x00065921);
    if (subject == 0) {
        VAVODO_LOG_ONCE("[CAM] arena camera without subject\n");
        pass_pair(h);
        return handler_return(true);
    }
    const uint32_t mark = g_esp;
    const uint32_t head = vavodo_locals(64, 16), point = head + 16, dir = head + 32, eased = head + 48;
    head_point(head, player());
    head_point(point, subject);
    wrf(point + 8, vavodo_f32(double(rdf(point + 8)) + rdf(kLift)));
    wrf(point + 12, vavodo_f32(double(rdf(point + 12)) + rdf(kOne)));
    sub_vec(dir, head, point);
    unit_vector(dir, dir, 0x00065922);
    along(dir, head, rdf(kArenaDistance), dir);
    blend(h.eye, dir, vavodo_f32(double(rdf(kArenaRate)) * h.dt), eased, 0x00065923);
    const double one = rdf(kOne);
    wr32(h.out_target, rd32(head));
    wr32(h.out_target + 4, rd32(head + 4));
    wrf(h.out_target + 8, vavodo_f32(rdf(head + 8) + one));
    wrf(h.out_target + 12, vavodo_f32(rdf(head + 12) + one));
    settle_in_arena(h, eased, head, point, 0x00065924);
    vavodo_locals_release(mark);
    handler_return(true);
}

// Ring camera (type 13): on the circle about the vertical axis through the
// origin, at a fixed height, on the eye's side of the target.
void sub_000657E0() {
    const Handler h = Handler::at_entry();
    const uint32_t mark = g_esp;
    const uint32_t dir = vavodo_locals(32, 16), v = dir + 16;
    sub_vec(dir, h.eye, h.target);
    unit_vector(dir, dir, 0x000657E1);
    along(v, h.target, rdf(kArenaDistance), dir);
    unit_vector(v, v, 0x000657E2);
    const double radius = rdf(kRingRadius);
    wrf(h.out_eye, vavodo_f32(rdf(v) * radius));
    wrf(h.out_eye + 4, vavodo_f32(rdf(v + 4) * radius));
    wrf(h.out_eye + 8, kRingHeight);
    wrf(h.out_eye + 12, vavodo_f32(rdf(v + 12) * radius));
    copy_vec(h.out_target, h.target);
    vavodo_locals_release(mark);
    handler_return(true);
}

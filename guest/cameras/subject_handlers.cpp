// The subject cameras: type 7 from beyond the subject, type 12 past the
// hero toward it, and the type-15 chase that swings the eye round at a
// limited rate inside the arena.
#include "guest/cameras/arena_steps.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

constexpr uint32_t kHeightAdded = 0x0C, kDistance = 0x30;
constexpr uint32_t kTurn = 0x00172464, kOne = 0x0018AC38, kZero = 0x0018AC58;
constexpr uint32_t kChaseDistance = 0x001712F8, kRate = 0x00170448, kSpan = 0x001707A8;
constexpr uint32_t kPeriod = 0x004206E0, kBound = 0x00172468, kUnits = 0x004206EC;

// Types 7 and 12: the eye at the camera's distance from `from` along h
// plus the turn, raised by the camera's height; the target the hero's head.
void beyond(const Handler& h, uint32_t from, double heading, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t p = vavodo_locals(16, 16);
    along_heading(p, from, h.param(kDistance), vavodo_f32(heading + rdf(kTurn)), ra);
    wr32(h.out_eye, rd32(p));
    wr32(h.out_eye + 4, rd32(p + 4));
    wrf(h.out_eye + 8, vavodo_f32(double(rdf(p + 8)) + h.param(kHeightAdded)));
    wrf(h.out_eye + 12, vavodo_f32(double(rdf(p + 12)) + rdf(kOne)));
    vavodo_locals_release(mark);
}

// Both types without a subject: ahead of the hero's head along his heading.
void without_subject(const Handler& h, uint32_t head, uint32_t ra) {
    along_heading(h.out_eye, head, h.param(kDistance), vavodo_f32(double(rdf(player() + 0xE8)) + rdf(kTurn)), ra);
}

template <bool kFromSubject>
void subject_camera(uint32_t ra) {
    const Handler h = Handler::at_entry();
    const uint32_t subject = camera_subject(h.camera, ra);
    const uint32_t hero = player();
    const uint32_t mark = g_esp;
    const uint32_t head = vavodo_locals(16, 16);
    head_point(head, hero);
    copy_vec(h.out_target, head);
    if (subject == 0) {
        without_subject(h, head, ra + 1);
    } else {
        const uint32_t s = subject + 0xF0, p = hero + 0xF0;
        if (kFromSubject) {
            const double a = heading_of(vavodo_f32(double(rdf(s)) - rdf(p)), vavodo_f32(double(rdf(p + 4)) - rdf(s + 4)), ra + 2);
            beyond(h, s, a, ra + 3);
        } else {
            const double a = heading_of(vavodo_f32(double(rdf(p)) - rdf(s)), vavodo_f32(double(rdf(s + 4)) - rdf(p + 4)), ra + 2);
            beyond(h, p, a, ra + 3);
        }
    }
    vavodo_locals_release(mark);
    handler_return(true);
}

// A heading brought into [-bound, bound] by one period each way.
double in_range(double a) {
    const double bound = rdf(kBound), period = rdf(kPeriod);
    if (a > bound) a -= period;
    if (a < -bound) a += period;
    return a;
}

}  // namespace

void sub_00066370() { subject_camera<true>(0x00066371); }
void sub_00066580() { subject_camera<false>(0x00066581); }

// Subject chase (type 15, run twice a walk): the eye swings toward the
// point beyond the hero away from the subject, faster the further its
// heading is off, then settles in the arena. Without a subject the pair
// passes through unchanged.
void sub_00067340() {
    const Handler h = Handler::at_entry();
    const uint32_t subject = camera_subject(h.camera, 0x00067341);
    if (subject == 0) {
        VAVODO_LOG_ONCE("[CAM] subject chase without subject\n");
        pass_pair(h);
        return handler_return(true);
    }
    const uint32_t mark = g_esp;
    const uint32_t head = vavodo_locals(16 * 5, 16), other = head + 16, n = head + 32, chase = head + 48, wanted = head + 64;
    head_point(head, player());
    head_point(other, subject);
    sub_vec(n, head, other);
    unit_vector(n, n, 0x00067342);
    const double reach = rdf(kChaseDistance);
    copy_vec(chase, head);
    for (uint32_t w = 0; w < 12; w += 4) wrf(chase + w, vavodo_f32(rdf(head + w) + reach * rdf(n + w)));
    const double a = in_range(heading_of(vavodo_f32(-double(rdf(n))), rdf(n + 4), 0x00067343));
    sub_vec(n, h.eye, head);
    unit_vector(n, n, 0x00067344);
    const double b = in_range(heading_of(vavodo_f32(-double(rdf(n))), rdf(n + 4), 0x00067345));
    double off = (a - b) * rdf(kUnits);
    if (off < 0) off = -off;
    if (off < reach) {
        copy_vec(wanted, h.eye);
    } else {
        double u = (off - (reach + rdf(kRate))) / rdf(kSpan);
        if (u < rdf(kZero)) u = rdf(kZero);
        if (u > rdf(kOne)) u = rdf(kOne);
        const double t = double(h.dt) * rdf(kRate) * (double(rdf(kOne)) + 2.0 * u);
        blend(h.eye, chase, vavodo_f32(t), wanted, 0x00067346);
    }
    copy_vec(h.out_target, head);
    settle_in_arena(h, wanted, head, other, 0x00067347);
    vavodo_locals_release(mark);
    handler_return(true);
}

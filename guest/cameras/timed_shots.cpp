// The timed shots (types 17 to 21): an orbit, the death shot with its fade,
// the pair shot, the damage shot circling an object and the attached shot.
// Each places its pair from the progress t = phase time / phase length,
// counts the phase time up and ends through the camera's end routine once
// the time has passed the length.
#include "guest/cameras/handler_steps.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

constexpr uint32_t kTurnUnit = 0x00172464, kHalf = 0x0018AC34, kOne = 0x0018AC38, kLift = 0x0018AC50;
constexpr uint32_t kPairDistance = 0x0018AC54, kZero = 0x0018AC58, kOrbitStep = 0x0018AC68;
constexpr uint32_t kPairSpread = 0x001705A4, kAttachedFovRate = 0x001712F8, kAttachedStep = 0x001712FC;
constexpr uint32_t kAttachedStepRate = 0x001706A4, kPairStep = 0x001706A8, kPairFov = 0x001707A4;
constexpr uint32_t kAttachedFov = 0x001702F0, kDamageLift = 0x00170994, kPairFovRate = 0x00171080;
constexpr uint32_t kFullTurn = 0x00420704;
constexpr uint32_t kOrbitDistance = 0x2C;
constexpr uint32_t kAnchorA = 0x408, kAnchorB = 0x428, kBody = 0x3D0;
constexpr uint32_t kEndState = 5;

// The view's screen fade record.
struct Fade {
    static constexpr uint32_t kState = 0, kAmount = 4, kSpeed = 8;
};

uint32_t fade_record() { return active_view() + CameraView::kFade; }

void step_request(double value, uint32_t ra) {
    vavodo_call_cdecl(sub_000E3510, ra, {vavodo_bits(vavodo_f32(value))});
}

void sound_value(float t, uint32_t ra) { vavodo_call_cdecl(sub_000E94E0, ra, {vavodo_bits(t)}); }

// The fade to black the death and damage shots start on their first update.
void start_fade(uint32_t speed_bits, uint32_t ra) {
    const uint32_t fade = fade_record();
    wr32(fade + Fade::kState, 3);
    wrf(fade + Fade::kAmount, 1.0f);
    wr32(fade + Fade::kSpeed, speed_bits);
    g_ecx = fade;
    vavodo_call_args(sub_0003EBE0, ra, {0, 0, 0});
}

bool sound_idle(uint32_t ra) {
    vavodo_call(sub_000E94D0, ra);
    return uint8_t(g_eax) == 0;
}

void end_state(uint32_t ra) {
    g_ecx = rd32(kSceneWord);
    vavodo_call_args(sub_000F1230, ra, {kEndState});
}

// The shared frame: nothing once the shot is over (or, where `needs_object`,
// without a phase object); `place` puts the pair from t; the phase time
// then grows by dt and the end routine runs once it passes the length,
// followed by `at_end`.
template <typename Place, typename AtEnd>
void timed_shot(bool needs_object, uint32_t ra, Place place, AtEnd at_end) {
    const Handler h = Handler::at_entry();
    const uint32_t camera = h.camera;
    if (rd8(camera + Camera::kShotOver) != 0) return handler_return(false);
    if (needs_object && rd32(camera + Camera::kPhaseObject) == 0) return handler_return(false);
    const double time = rdf(camera + Camera::kPhaseTime);
    const float t = vavodo_f32(time / rdf(camera + Camera::kPhaseLength));
    place(h, t, time);
    const float later = vavodo_f32(time + h.dt);
    wrf(camera + Camera::kPhaseTime, later);
    if (later > rdf(camera + Camera::kPhaseLength)) {
        g_ecx = camera;
        vavodo_call(sub_00060710, ra);
        at_end();
    }
    handler_return(true);
}

}  // namespace

// Orbit (type 17): round the orbit centre from the start angle, lifted.
void sub_00064C10() {
    timed_shot(false, 0x00064C11, [](const Handler& h, float t, double) {
        const double unit = rdf(kTurnUnit);
        double a = rdf(h.camera + Camera::kPhaseAngle) + double(t) * unit;
        if (a > rdf(kFullTurn)) a -= rdf(kFullTurn);
        const uint32_t centre = h.camera + Camera::kOrbitCentre;
        copy_vec(h.out_target, centre);
        along_heading(h.out_eye, centre, h.param(kOrbitDistance), vavodo_f32(a), 0x00064C12);
        wrf(h.out_eye + 8, vavodo_f32(rdf(h.out_eye + 8) + double(rdf(kLift)) + rc_sin(double(t) * unit)));
        wrf(h.out_eye + 12, 1.0f);
        step_request(double(rdf(kOrbitStep)) + double(rdf(kHalf)) * t, 0x00064C13);
    }, [] {});
}

// Death shot (type 18): the pair as the transition left it; the fade, the
// sound value and the slowing clock; the level's end state after it.
void sub_00064D40() {
    timed_shot(false, 0x00064D41, [](const Handler& h, float t, double time) {
        if (time == double(rdf(kZero))) {
            start_fade(0x3DCCCCCD, 0x00064D42);  // speed 0.1
            if (sound_idle(0x00064D43)) {
                vavodo_call(sub_000E9200, 0x00064D44);
                vavodo_call(sub_000C38A0, 0x00064D45);
            }
        }
        sound_value(t, 0x00064D46);
        pass_pair(h);
        const double half = rdf(kHalf);
        step_request(half - half * t, 0x00064D47);
    }, [] {
        wr32(fade_record() + Fade::kState, 2);
        end_state(0x00064D48);
    });
}

// Pair shot (type 19): the player and the partner (the phase object) from
// a random side, drawing back as the shot runs, the view narrowing.
void sub_00065270() {
    timed_shot(true, 0x00065271, [](const Handler& h, float t, double) {
        const uint32_t partner = rd32(h.camera + Camera::kPhaseObject), hero = player();
        const uint32_t mark = g_esp;
        const uint32_t mid = vavodo_locals(32, 16), p = mid + 16;
        const double half = rdf(kHalf), one = rdf(kOne);
        for (uint32_t w = 0; w < 16; w += 4)
            wrf(mid + w, vavodo_f32(half * (double(rdf(hero + 0xF0 + w)) + rdf(partner + 0xF0 + w))));
        vavodo_call(sub_00098780, 0x00065272);
        const double turn = vavodo_fpop();
        const float a = vavodo_f32(double(rdf(partner + 0xE8)) + rdf(kTurnUnit) + turn);
        const float d = vavodo_f32(double(rdf(kPairDistance)) + double(rdf(kPairSpread)) * t);
        along_heading(p, mid, d, a, 0x00065273);
        vavodo_call(sub_000987C0, 0x00065274);
        const double lift = vavodo_fpop();
        for (uint32_t w = 0; w < 16; w += 4) {
            const double extra = w == 8 ? lift : w == 12 ? one : 0.0;
            wrf(h.out_eye + w, vavodo_f32(rdf(p + w) + 2.0 * rdf(kHeadOffset + w) + extra));
        }
        wr32(h.out_target, rd32(mid));
        wr32(h.out_target + 4, rd32(mid + 4));
        wrf(h.out_target + 8, vavodo_f32(double(rdf(mid + 8)) + rdf(kLift)));
        wrf(h.out_target + 12, vavodo_f32(rdf(mid + 12) + one));
        wrf(h.camera + Camera::kFieldOfView, vavodo_f32(double(rdf(kPairFov)) - double(rdf(kPairFovRate)) * t));
        step_request(double(rdf(kPairStep)) - half * t, 0x00065275);
        vavodo_locals_release(mark);
    }, [] {});
}

// Damage shot (type 20): once round the object (the phase object) at a
// fixed lift, with a fade; the level's end state after it.
void sub_000654A0() {
    timed_shot(true, 0x000654A1, [](const Handler& h, float t, double time) {
        const uint32_t object = rd32(h.camera + Camera::kPhaseObject);
        if (time == double(rdf(kZero))) {
            start_fade(0x3E4CCCCD, 0x000654A2);  // speed 0.2
            if (sound_idle(0x000654A3)) vavodo_call(sub_000E9200, 0x000654A4);
        }
        sound_value(t, 0x000654A5);
        copy_vec(h.out_target, object + 0xF0);
        along_heading(h.out_eye, object + 0xF0, 1.0f, vavodo_f32(2.0 * t * rdf(kFullTurn)), 0x000654A6);
        wrf(h.out_eye + 8, vavodo_f32(double(rdf(h.out_eye + 8)) + rdf(kDamageLift)));
        wrf(h.out_eye + 12, vavodo_f32(double(rdf(h.out_eye + 12)) + rdf(kOne)));
    }, [] {
        end_state(0x000654A7);
        wr32(fade_record() + Fade::kState, 2);
    });
}

// Attached shot (type 21): the eye beyond the anchor's second point, the
// target on node 1 of the phase object's model; either kept without them.
void sub_000655F0() {
    timed_shot(false, 0x000655F1, [](const Handler& h, float t, double) {
        pass_pair(h);
        const uint32_t anchor = rd32(h.camera + Camera::kAnchorObject);
        if (anchor != 0) {
            for (uint32_t w = 0; w < 16; w += 4) {
                const double v = 2.0 * rdf(anchor + kAnchorB + w) - rdf(anchor + kAnchorA + w);
                wrf(h.out_eye + w, vavodo_f32(w == 8 ? v + rdf(kOne) : v));
            }
        }
        const uint32_t object = rd32(h.camera + Camera::kPhaseObject);
        if (object != 0) {
            g_ecx = rd32(object + kBody);
            vavodo_call_args(sub_00026650, 0x000655F2, {1});
            const uint32_t node = g_eax;
            wr32(h.out_target, rd32(node + 0x30));
            wr32(h.out_target + 4, rd32(node + 0x34));
            wr32(h.out_target + 8, rd32(node + 0x38));
            wrf(h.out_target + 12, 1.0f);
        }
        step_request(double(rdf(kAttachedStep)) + double(rdf(kAttachedStepRate)) * t, 0x000655F3);
        wrf(h.camera + Camera::kFieldOfView, vavodo_f32(double(rdf(kAttachedFov)) + double(rdf(kAttachedFovRate)) * t));
    }, [] {});
}

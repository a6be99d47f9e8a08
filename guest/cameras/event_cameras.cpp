// The special cameras' start and the shake start from the current camera's
// shake settings.
#include "guest/cameras/camera.h"
#include "guest/cameras/camera_steps.h"
#include "guest/cameras/handler_steps.h"
#include "guest/cameras/view_transition_steps.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

using V = CameraView;
using S = Shake;
using T = CameraTransition;

constexpr uint32_t kSpecialFov = 0x00172550, kDeathCheckHeight = 0x00171080, kOneConst = 0x0018AC38;
constexpr uint32_t kLevelStateDeath = 5;

constexpr uint32_t kPairRetries = 0x0019D260, kPairOffset = 0x004249B8, kPairOffsetOnce = 0x004249C8;
constexpr uint32_t kPairFovExtra = 0x001712F8, kPairHeadingTurn = 0x00172548;
constexpr uint32_t kThrownPartner = 0x4B8;

constexpr uint32_t kShakeFloor = 0x0018AC58;
constexpr uint32_t kShakeStrength = 0x40, kShakeAmplitude = 0x44, kShakeFrames = 0x50, kShakePeriod = 0x54,
                   kShakeCap = 0x58;

// The runtime's truncating conversion of an f32 field; the low word.
uint32_t to_int(uint32_t field, uint32_t ra) {
    vavodo_fpush(double(rdf(field)));
    vavodo_call(sub_000FF7BC, ra);
    return g_eax;
}

// The special cameras' start: push the current camera, set up `camera` of
// `type` at the view's eye and target, hand a running transition over, and
// start the transition to it; `area` is its start area and the transition's.
// The caller sets the camera's own fields through `fill` before the
// transition starts.
template <typename Fill>
void start_special(uint32_t view, uint32_t camera, uint32_t type, uint32_t kind, uint32_t time, uint32_t area,
                   uint32_t ra, Fill fill) {
    const uint32_t tr = view + V::kTransition;
    g_ecx = view;
    vavodo_call(sub_000683A0, ra);
    g_ecx = camera;
    vavodo_call(sub_00060A00, ra + 1);
    g_ecx = camera;
    vavodo_call_args(sub_00060E40, ra + 2, {type});
    set_camera_eye(camera, view + V::kEye, ra + 3);
    copy_vec(camera + Camera::kTarget, view + V::kTarget);
    wr32(camera + Camera::kFieldOfView, rd32(kSpecialFov));
    wr32(camera + Camera::kEyeArea, area);
    fill();
    if (rd8(tr + T::kActive) != 0) {
        copy_vec(view + V::kEye, tr + T::kEye);
        copy_vec(view + V::kTarget, tr + T::kTarget);
        g_ecx = view;
        vavodo_call(sub_00067E50, ra + 4);
    }
    begin_transition(view, kind, time, camera, area, ra + 5);
    if (rd8(tr + T::kFinished) != 0) {
        g_ecx = view;
        vavodo_call(sub_00067E50, ra + 8);
    }
    g_ecx = view;
    vavodo_call_args(sub_00068DC0, ra + 9, {0});
}

}  // namespace

// Death camera (kind, time, where): ecx the view; pops 12. Without the
// special cameras the level state goes to 5; with a brain target the check
// point above `where` must be in sight, or nothing changes.
void sub_00069130_gen() {
    const uint32_t view = g_ecx, kind = vavodo_arg(0), time = vavodo_arg(1), where = vavodo_arg(2);
    if (rd8(view + V::kSpecialMayStart) == 0) {
        g_ecx = rd32(kSceneWord);
        vavodo_call_args(sub_000F1230, 0x00069131, {kLevelStateDeath});
        g_ecx = view;
        return vavodo_ret(12);
    }
    const uint32_t brain = rd32(rd32(kPlayerWord) + 0x494);
    if (rd32(brain + 0x98) != 0) {
        const uint32_t mark = g_esp;
        const uint32_t check = vavodo_locals(16, 16);
        copy_vec(check, where);
        wrf(check + 8, vavodo_f32(double(rdf(where + 8)) + rdf(kDeathCheckHeight)));
        wrf(check + 12, vavodo_f32(double(rdf(where + 12)) + rdf(kOneConst)));
        vavodo_call_cdecl(sub_00062D30, 0x00069132, {where, check});
        vavodo_locals_release(mark);
        if (uint8_t(g_eax) == 0) {
            g_ecx = view;
            return vavodo_ret(12);
        }
    }
    start_special(view, kDeathCamera, 18, kind, time, rd32(view + V::kArea), 0x00069133, [] {});
    g_ecx = view;
    vavodo_ret(12);
}

// Pair camera (kind, time, one dword not read): ecx the view; pops 12.
// Framing the hero with the partner he threw; each failed start after the
// first three counts a retry, a start clears the count.
void sub_00069310() {
    const uint32_t view = g_ecx, kind = vavodo_arg(0), time = vavodo_arg(1);
    const auto leave = [view] {
        g_ecx = view;
        vavodo_ret(12);
    };
    const auto retry = [&] {
        wr32(kPairRetries, rd32(kPairRetries) + 1);
        leave();
    };
    if (int32_t(rd32(kPairRetries)) < 3) return retry();
    if (rd8(view + V::kPairMayStart) == 0) return leave();
    const uint32_t current = rd32(view + V::kCurrent), entering = rd32(view + V::kTransition + T::kToCamera);
    if (current != 0 && rd32(current + Camera::kType) == 19) return leave();
    if (rd8(view + V::kTransition + T::kActive) != 0 && entering != 0 && rd32(entering + Camera::kType) == 19)
        return leave();
    const uint32_t hero = rd32(kPlayerWord), partner = rd32(hero + kThrownPartner);
    if (partner == 0) return retry();
    if ((rd32(kPairOffsetOnce) & 1) == 0) {
        wr32(kPairOffsetOnce, rd32(kPairOffsetOnce) | 1);
        wrf(kPairOffset, 0.0f);
        wrf(kPairOffset + 4, 0.0f);
        wrf(kPairOffset + 8, 4.0f);
        wrf(kPairOffset + 12, 1.0f);
    }
    const uint32_t mark = g_esp;
    const uint32_t sum = vavodo_locals(64, 16), mid = sum + 16, eye = sum + 32, target = sum + 48;
    g_ecx = hero + 0xF0;
    vavodo_call_args(sub_0001CB90, 0x00069311, {sum, partner + 0xF0});
    g_ecx = sum;
    vavodo_call_args(sub_0001D770, 0x00069312, {mid, vavodo_bits(0.5f)});
    vavodo_call(sub_00098780, 0x00069313);
    const double turn = vavodo_fpop();
    const float heading = vavodo_f32(double(rdf(partner + 0xE8)) + turn + rdf(kPairHeadingTurn));
    along_heading(eye, mid, 16.0f, heading, 0x00069314);
    vavodo_call(sub_000987C0, 0x00069315);
    const double lift = vavodo_fpop();
    for (uint32_t w = 0; w < 16; w += 4) {
        const double extra = w == 8 ? lift : w == 12 ? 1.0 : 0.0;
        wrf(eye + w, vavodo_f32(rdf(eye + w) + 2.0 * rdf(kPairOffset + w) + extra));
        wrf(target + w, vavodo_f32(rdf(mid + w) + (w == 8 ? 3.0 : w == 12 ? 1.0 : 0.0)));
    }
    vavodo_call_cdecl(sub_00086BE0, 0x00069316, {partner});
    const bool three_segment = uint8_t(g_eax) != 0;
    vavodo_call_cdecl(sub_00062D30, 0x00069317, {target, eye});
    const bool clear = uint8_t(g_eax) != 0;
    vavodo_locals_release(mark);
    if (!clear) return retry();
    wr32(kPairRetries, 0);
    start_special(view, kPairCamera, 19, kind, time, 0xFFFFFFFFu, 0x00069318, [&] {
        if (three_segment)
            wrf(kPairCamera + Camera::kFieldOfView, vavodo_f32(double(rdf(kSpecialFov)) + rdf(kPairFovExtra)));
    });
    leave();
}

// Damage camera (object, kind, time, one dword not read): ecx the view;
// pops 16. Only while the special cameras may start.
void sub_000695F0_gen() {
    const uint32_t view = g_ecx, object = vavodo_arg(0), kind = vavodo_arg(1), time = vavodo_arg(2);
    if (rd8(view + V::kSpecialMayStart) != 0)
        start_special(view, kDamageCamera, 20, kind, time, 0xFFFFFFFFu, 0x000695F1,
                      [&] { wr32(kDamageCamera + Camera::kPhaseObject, object); });
    g_ecx = view;
    vavodo_ret(16);
}

// Shake start: ecx the view. Only for a current camera whose strength is
// above the floor (unordered is not above).
void sub_000685E0_gen() {
    const uint32_t view = g_ecx, camera = rd32(view + V::kCurrent);
    if (camera == 0 || !(rdf(camera + kShakeStrength) > rdf(kShakeFloor))) return vavodo_ret();
    wr32(S::kRequestStrength, rd32(camera + kShakeStrength));
    wr32(S::kRequestFrames, to_int(camera + kShakeFrames, 0x000685E1));
    wr32(S::kRequestCap, to_int(camera + kShakeCap, 0x000685E2));
    wr32(S::kRequestPeriod, to_int(camera + kShakePeriod, 0x000685E3));
    for (uint32_t w = 0; w < 12; w += 4) wr32(S::kRequestAmplitude + w, rd32(camera + kShakeAmplitude + w));
    vavodo_call(sub_00061A30, 0x000685E4);
    g_ecx = view;
    vavodo_ret();
}

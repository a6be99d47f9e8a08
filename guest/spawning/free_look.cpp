// The free look turns the look point of the player's camera record from two
// angles the stick rates drive; the look baseline is taken once for the
// camera code and again after a reset request.
#include "guest/cameras/camera.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_controls.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

using namespace player_controls;
using guest_words::f;
using View = cameras::CameraView;

namespace {
constexpr uint32_t kThreshold = 0x0018AC68;       // f32
constexpr uint32_t kLookW = 0x0018AC38;           // f32, added to the eye's w
constexpr uint32_t kPitch = 0x0043B3C8, kYaw = 0x0043B3C4;  // f32
constexpr uint32_t kFrameStepA = 0x004B8B84;      // dword
constexpr uint32_t kBaseDeflection = 0x0043B100, kBaseAngle = 0x0043B108;
}  // namespace

// (dt): above the threshold, the two angles turned by the stick rates and
// the look point set one unit from the eye along them; pops 0.
void sub_00098130() {
    if (!(f(kDeflection) > f(kThreshold))) {
        vavodo_ret();
        return;
    }
    const uint32_t view = rd32(player_state::kCameraView);
    if (view == 0) {
        // The level start leaves no record when its allocation failed.
        VAVODO_LOG_ONCE("[PLAYER] no camera record\n");
        vavodo_ret();
        return;
    }
    double step = vavodo_argf(0);
    if (rd32(kFrameStepA) != 0 || rd32(cameras::kFixedStepFlag) != 0) step = f(cameras::kFixedStep);
    wrf(kPitch, vavodo_f32(f(kPitch) - f(kLeftY) * step * 2.0));
    wrf(kYaw, vavodo_f32(f(kYaw) - f(kLeftX) * step * 2.0));
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64 + 32, 16), unit = m + 64, v = m + 80;
    for (uint32_t i = 0; i < 16; i++) wrf(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    g_ecx = m;
    vavodo_call_args(sub_00025800, 0x00098131, {rd32(kPitch), 0, rd32(kYaw)});
    guest_words::put4(unit, 0, vavodo_bits(1.0f), 0, 0);
    vavodo_call_args(sub_000FF13D, 0x00098132, {v, unit, m});
    const uint32_t target = view + View::kOverrideTarget, eye = view + View::kOverrideEye;
    for (uint32_t k = 0; k < 12; k += 4) wrf(target + k, vavodo_f32(f(eye + k) + f(v + k)));
    wrf(target + 12, vavodo_f32(f(eye + 12) + f(kLookW)));
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (): the look baseline taken once (the view's heading, the stick's angle
// and deflection), then dropped when a reset was requested; al 0; pops 0.
void sub_00097E10() {
    if (rd8(kYawLatched) == 0) {
        wr8(kYawLatched, 1);
        wr32(kLatchedYaw, rd32(rd32(player_state::kCameraView) + View::kHeading));
        wr32(kBaseAngle, rd32(kStickAngle));
        wr32(kBaseDeflection, rd32(kDeflection));
    }
    if (rd8(kLatchRelease) != 0) {
        wr8(kYawLatched, 0);
        wr8(kLatchRelease, 0);
    }
    vavodo_set_al(0);
    vavodo_ret();
}

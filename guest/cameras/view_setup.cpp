// The camera view's reset, its player and level set-ups on the shared play
// camera, and the small accessors hero code and script commands use.
#include "guest/cameras/camera.h"
#include "guest/cameras/camera_steps.h"
#include "guest/cameras/camera_view.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

using V = CameraView;

constexpr uint32_t kTargetHeight = 0x00170448, kOneConst = 0x0018AC38, kEyeHeading = 0x00172548;

void empty_stack() {
    for (uint32_t i = 0; i < CameraStack::kSlots; i++) wr32(CameraStack::kEntries + 4 * i, 0);
    wr32(CameraStack::kCount, 0);
}

void init_play_camera(uint32_t type, uint32_t ra) {
    g_ecx = kPlayCamera;
    vavodo_call(sub_00060A00, ra);
    g_ecx = kPlayCamera;
    vavodo_call_args(sub_00060E40, ra + 1, {type});
}

}  // namespace

// Reset: ecx the view; eax = the view.
void sub_00068700() {
    const uint32_t view = g_ecx;
    wr32(view + V::kArea, 0xFFFFFFFFu);
    wr32(view + V::kCutsceneArea, 0xFFFFFFFFu);
    wr8(view + V::kUseOverride, 0);
    wr8(view + V::kUseOverride + 1, 0);
    g_ecx = view + V::kTransition;
    vavodo_call(sub_00061A40, 0x00068701);
    wr8(view + V::kCutsceneMode, 0);
    wr8(view + V::kFirstResult, 0);
    wr8(view + V::kSettled, 0);
    wr32(view + V::kFade, 2);
    g_eax = view;
    vavodo_ret();
}

// Player set-up: ecx the view. The play camera of type 0 behind the hero
// at its distance, the shake, stack and queue emptied.
void sub_00068750() {
    const uint32_t view = g_ecx, hero = rd32(kPlayerWord);
    init_play_camera(0, 0x00068751);
    wr32(kPlayCamera + Camera::kEyeArea, 0);
    wr32(view + V::kCurrent, kPlayCamera);
    const uint32_t target = view + V::kTarget, eye = view + V::kEye;
    wr32(target, rd32(hero + 0xF0));
    wr32(target + 4, rd32(hero + 0xF4));
    wrf(target + 8, vavodo_f32(double(rdf(hero + 0xF8)) + rdf(kTargetHeight)));
    wrf(target + 12, vavodo_f32(double(rdf(hero + 0xFC)) + rdf(kOneConst)));
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(16, 16);
    const uint32_t esi = g_esi, edi = g_edi;
    g_esi = local;
    g_edi = target;
    const float heading = vavodo_f32(double(rdf(hero + 0xE8)) + rdf(kEyeHeading));
    vavodo_call_cdecl(sub_000B6090, 0x00068753, {rd32(kPlayCamera + Camera::kOrbitDistance), vavodo_bits(heading)});
    g_esi = esi;
    g_edi = edi;
    copy_vec(eye, local);
    vavodo_locals_release(mark);
    g_ecx = kPlayCamera;
    vavodo_call_args(sub_00060750, 0x00068754, {rd32(eye), rd32(eye + 4), rd32(eye + 8), rd32(eye + 12)});
    copy_vec(kPlayCamera + Camera::kTarget, target);
    wr32(view + V::kWantedFov, rd32(kDefaultFov));
    g_ecx = view;
    vavodo_call(sub_00068410, 0x00068755);
    copy_vec(view + V::kPrevEye, eye);
    copy_vec(view + V::kPrevTarget, target);
    wr8(view + V::kCutsceneMode, 0);
    vavodo_call(sub_00061750, 0x00068756);
    empty_stack();
    wr8(view + V::kFirstResult, 0);
    wr8(view + V::kSettled, 0);
    wr8(view + V::kPairMayStart, 1);
    wr8(view + V::kSpecialMayStart, 1);
    wr8(view + V::kSpecialMayStart + 1, 0);
    empty_switch_queue(view + V::kSwitchQueue);
    g_ecx = view;
    vavodo_ret();
}

// Level set-up: ecx the view. The play camera of type 16 in cutscene mode.
void sub_00068920() {
    const uint32_t view = g_ecx;
    const uint32_t eye = view + V::kEye, target = view + V::kTarget;
    unit_point(eye);
    unit_point(target);
    wr32(target + 4, 0x3F800000);  // (0, 1.0, 0, 1.0)
    init_play_camera(16, 0x00068921);
    copy_vec(kPlayCamera + Camera::kEye, eye);
    copy_vec(kPlayCamera + Camera::kTarget, target);
    wr32(view + V::kCurrent, kPlayCamera);
    wr32(view + V::kWantedFov, rd32(kDefaultFov));
    copy_vec(view + V::kPrevEye, eye);
    copy_vec(view + V::kPrevTarget, target);
    wr8(view + V::kCutsceneMode, 1);
    wr32(view + V::kCutsceneArea, 0xFFFFFFFFu);
    empty_stack();
    wr8(view + V::kFirstResult, 0);
    wr8(view + V::kSettled, 0);
    empty_switch_queue(view + V::kSwitchQueue);
    g_ecx = view;
    vavodo_ret();
}

// View mode (value): ecx the view; pops 4; eax = value.
void sub_00068400() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + V::kViewMode, g_eax);
    vavodo_ret(4);
}

// Current camera's type: ecx the view; eax the type, -1 without a camera.
void sub_00067CF0() {
    const uint32_t camera = rd32(g_ecx + V::kCurrent);
    g_eax = camera == 0 ? 0xFFFFFFFFu : rd32(camera + Camera::kType);
    vavodo_ret();
}

// Owner of the current camera, or of the entered one while a transition
// runs: ecx the view; eax the object.
void sub_00067D00() {
    const uint32_t view = g_ecx;
    uint32_t camera = rd32(view + V::kCurrent);
    const uint32_t entered = rd32(view + V::kTransition + CameraTransition::kToCamera);
    if (rd8(view + V::kTransition + CameraTransition::kActive) != 0 && entered != 0) camera = entered;
    g_eax = rd32(camera + Camera::kOwner);
    vavodo_ret();
}

// Camera target (x, y, z, w): ecx the camera; pops 16.
void sub_00067CC0() {
    for (uint32_t w = 0; w < 4; w++) wr32(g_ecx + Camera::kTarget + 4 * w, vavodo_arg(w));
    vavodo_ret(16);
}

// Copies of the 16 bytes at +0x80 and +0x90 (out): pops 4; eax = out.
void sub_00067C60() {
    copy_vec(vavodo_arg(0), g_ecx + 0x80);
    g_eax = vavodo_arg(0);
    vavodo_ret(4);
}
void sub_00067C90() {
    copy_vec(vavodo_arg(0), g_ecx + 0x90);
    g_eax = vavodo_arg(0);
    vavodo_ret(4);
}

// Switches of a camera view to a camera object's camera: the transition
// start, the switch that freezes a running transition in the play camera,
// the immediate switch that completes at once, and the cutscene camera.
#include "guest/cameras/camera.h"
#include "guest/cameras/camera_steps.h"
#include "guest/cameras/view_transition_steps.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

using V = CameraView;
using T = CameraTransition;

// Camera object fields.
constexpr uint32_t kObjKind = 0x3D4, kObjCamera = 0x3E0, kObjFixedPoint = 0xEE8, kObjTime = 0xEF8;
constexpr uint32_t kConeWord = 0x0042499C;
// The eye and target the cutscene start leaves for the cutscene players.
constexpr uint32_t kCutsceneEye = 0x004249A0, kCutsceneTarget = 0x0042125C;

// The view's eye, target and wanted field of view from the transition.
void take_blend(uint32_t view) {
    copy_vec(view + V::kEye, view + V::kTransition + T::kEye);
    copy_vec(view + V::kTarget, view + V::kTransition + T::kTarget);
    wr32(view + V::kWantedFov, rd32(view + V::kTransition + T::kFieldOfView));
}

void complete(uint32_t view, uint32_t ra) {
    g_ecx = view;
    vavodo_call(sub_00067E50, ra);
}

}  // namespace

// Transition start (object, area): ecx the view; pops 8.
void sub_00067D60() {
    const uint32_t view = g_ecx, obj = vavodo_arg(0), area = vavodo_arg(1);
    const uint32_t tr = view + V::kTransition;
    begin_transition(view, rd32(obj + kObjKind), rd32(obj + kObjTime), obj + kObjCamera, area, 0x00067D61);
    if (rd32(obj + kObjKind) == kCut) {
        vavodo_call(sub_00097E10, 0x00067D64);
        if (rd8(tr + T::kFinished) != 0) {
            const uint32_t entered_area = rd32(tr + T::kArea);
            if (entered_area != 0xFFFFFFFFu) wr32(view + V::kArea, entered_area);
            take_blend(view);
        }
    }
    g_ecx = view;
    vavodo_ret(8);
}

// Switch (object, area): ecx the view; pops 8. A switch to the camera
// already current or being entered changes nothing; one during a running
// transition freezes the blended view in the play camera (type 1) first.
void sub_00068A60() {
    const uint32_t view = g_ecx, obj = vavodo_arg(0), area = vavodo_arg(1);
    const uint32_t tr = view + V::kTransition;
    if (obj == 0) return vavodo_ret(8);
    const uint32_t camera = obj + kObjCamera;
    if (rd8(tr + T::kActive) != 0) {
        if (rd32(tr + T::kToCamera) == camera) return vavodo_ret(8);
        copy_vec(view + V::kEye, tr + T::kEye);
        copy_vec(view + V::kTarget, tr + T::kTarget);
        complete(view, 0x00068A61);
        wr32(view + V::kCurrent, kPlayCamera);
        g_ecx = rd32(kSceneWord);
        vavodo_call(sub_000F24F0, 0x00068A62);
        g_ecx = kPlayCamera;
        vavodo_call_args(sub_00060E40, 0x00068A63, {1});
        set_camera_eye(kPlayCamera, view + V::kEye, 0x00068A64);
        copy_vec(kPlayCamera + Camera::kTarget, view + V::kTarget);
        wr32(kPlayCamera + Camera::kConeAngle, rd32(kConeWord));
        wr32(kPlayCamera + Camera::kEyeArea, 0xFFFFFFFFu);
    } else if (rd32(view + V::kCurrent) == camera) {
        return vavodo_ret(8);
    }
    set_camera_eye(camera, obj + game_object::kPosition, 0x00068A65);
    copy_vec(camera + Camera::kTarget, obj + kObjFixedPoint);
    g_ecx = view;
    vavodo_call_args(sub_00067D60, 0x00068A66, {obj, area});
    if (rd32(tr + T::kKind) != kCut) copy_vec(view + V::kPrevEye, view + V::kEye);
    take_blend(view);
    if (rd32(tr + T::kKind) != kCut) {
        g_ecx = view;
        vavodo_call(sub_000684C0, 0x00068A67);
    }
    if (rd8(tr + T::kFinished) != 0) complete(view, 0x00068A68);
    g_ecx = view;
    vavodo_ret(8);
}

// Immediate switch (object, area): ecx the view; pops 8. The switch, its
// completion and one view update at once, then the latch and the queue
// emptied.
void sub_00069070() {
    const uint32_t view = g_ecx, obj = vavodo_arg(0), area = vavodo_arg(1);
    vavodo_call_args(sub_00068A60, 0x00069071, {obj, area});
    complete(view, 0x00069072);
    g_ecx = view;
    vavodo_call_args(sub_00068DC0, 0x00069073, {0});
    const uint32_t current = rd32(view + V::kCurrent);
    copy_vec(view + V::kEye, current + Camera::kEye);
    copy_vec(view + V::kTarget, current + Camera::kTarget);
    wr8(view + V::kFirstResult, 0);
    wr8(view + V::kSettled, 0);
    empty_switch_queue(view + V::kSwitchQueue);
    g_ecx = view;
    vavodo_ret(8);
}

// Cutscene start (kind, time, keep): ecx the view; pops 12. The play camera
// of type 16 at the view's eye and target becomes current at once, the
// current camera pushed first unless keep's low byte is set.
void sub_00069760() {
    const uint32_t view = g_ecx, kind = vavodo_arg(0), time = vavodo_arg(1);
    const uint8_t keep = uint8_t(vavodo_arg(2));
    const uint32_t tr = view + V::kTransition;
    if (rd8(tr + T::kActive) != 0) complete(view, 0x00069761);
    if (keep == 0) {
        g_ecx = view;
        vavodo_call(sub_000683A0, 0x00069762);
    }
    g_ecx = kPlayCamera;
    vavodo_call(sub_00060A00, 0x00069763);
    g_ecx = kPlayCamera;
    vavodo_call_args(sub_00060E40, 0x00069764, {16});
    set_camera_eye(kPlayCamera, view + V::kEye, 0x00069765);
    copy_vec(kPlayCamera + Camera::kTarget, view + V::kTarget);
    wr32(kPlayCamera + Camera::kEyeArea, 0xFFFFFFFFu);
    begin_transition(view, kind, time, kPlayCamera, 0xFFFFFFFFu, 0x00069766);
    complete(view, 0x00069769);
    const uint32_t current = rd32(view + V::kCurrent);
    copy_vec(view + V::kEye, current + Camera::kEye);
    copy_vec(view + V::kTarget, current + Camera::kTarget);
    copy_vec(kCutsceneEye, view + V::kEye);
    copy_vec(kCutsceneTarget, view + V::kTarget);
    wr8(view + V::kFirstResult, 0);
    wr8(view + V::kSettled, 0);
    wr8(view + V::kCutsceneMode, 1);
    vavodo_call(sub_00017630, 0x0006976A);
    wr32(view + V::kCutsceneArea, g_eax);
    wr32(view + V::kArea, g_eax);
    g_ecx = view;
    vavodo_call_args(sub_00068DC0, 0x0006976B, {0});
    g_ecx = view;
    vavodo_ret(12);
}

// Completion of a camera switch: the entered camera becomes current; after
// a cut the previous points are reset and the eye's area is seated afresh.
#include "guest/cameras/camera.h"
#include "guest/cameras/camera_steps.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

using V = CameraView;

constexpr uint32_t kReseatTable = 0x00068380, kReseatIndex = 0x0006838A;

}  // namespace

// Complete the switch: ecx the view.
void sub_00067E50() {
    const uint32_t view = g_ecx;
    const uint32_t transition = view + V::kTransition;
    const uint32_t camera = rd32(transition + CameraTransition::kToCamera);
    wr32(view + V::kCurrent, camera);
    wr32(view + V::kWantedFov, rd32(camera + Camera::kFieldOfView));
    g_ecx = rd32(kSceneWord);
    vavodo_call(sub_000F24F0, 0x00067E51);
    if (rd32(kFixedStepFlag) != 0) vavodo_call(sub_000E3600, 0x00067E52);
    if (rd32(transition + CameraTransition::kKind) != kCut) {
        g_ecx = view;
        vavodo_ret();
        return;
    }
    copy_vec(view + V::kPrevEye, view + V::kEye);
    copy_vec(view + V::kPrevTarget, view + V::kTarget);
    wr32(view + V::kPrevHeading, rd32(view + V::kHeading));
    const int32_t given = int32_t(rd32(transition + CameraTransition::kArea));
    wr32(view + V::kArea, given >= 0 ? uint32_t(given) : rd32(camera + Camera::kEyeArea));
    const uint32_t type = rd32(camera + Camera::kType);
    if (type < 2 || type > 13) {
        g_ecx = view;
        vavodo_ret();
        return;
    }
    // The path and straight walks are continuations of this routine that
    // the game's table picks by type; they are reached through it.
    g_ecx = view;
    vavodo_ijump(rd32(kReseatTable + 4 * rd8(kReseatIndex + (type - 2))));
}

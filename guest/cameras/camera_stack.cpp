// The camera stack: the push of the current camera, the pop back to the
// object camera below, and leaving cutscene mode through the pop.
#include "guest/cameras/camera.h"
#include "guest/cameras/camera_view.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

using V = CameraView;
using T = CameraTransition;

constexpr uint32_t kObjectTime = 0xEF8;  // f32; the kind at +0x3D4 goes through its setter

// The stack count as stored; a count outside 0..8 is refused as empty for
// a pop and as full for a push, so no entry outside the eight is touched.
bool count_in_range(uint32_t count) {
    if (count <= CameraStack::kSlots) return true;
    VAVODO_LOG_ONCE("[CAMERA] camera stack count %u refused (8 at most)\n", count);
    return false;
}

}  // namespace

// Push: ecx the view. A running shot is retired first (its end-of-shot
// call), then the entered camera of a running transition, or the current
// one, goes on top; with eight entries the push is dropped.
void sub_000683A0() {
    const uint32_t view = g_ecx;
    const uint32_t entered = rd32(view + V::kTransition + T::kToCamera);
    if (rd8(view + V::kTransition + T::kActive) != 0 && entered != 0) {
        g_ecx = entered;
        vavodo_call(sub_00060710, 0x000683A1);
    }
    g_ecx = rd32(view + V::kCurrent);
    vavodo_call(sub_00060710, 0x000683A2);
    const uint32_t count = rd32(CameraStack::kCount);
    if (count_in_range(count) && count < CameraStack::kSlots) {
        uint32_t camera = rd32(view + V::kCurrent);
        if (rd8(view + V::kTransition + T::kActive) != 0) {
            g_ecx = view;
            vavodo_call(sub_00067E50, 0x000683A3);
            camera = rd32(view + V::kTransition + T::kToCamera);
        }
        wr32(CameraStack::kEntries + 4 * count, camera);
        wr32(CameraStack::kCount, count + 1);
    }
    g_ecx = view;
    vavodo_ret();
}

// Pop (kind, time, area): ecx the view; pops 12; eax = the count left. An
// object camera on top is switched back to with the given kind and time; a
// global camera only leaves the stack.
void sub_00068D30() {
    const uint32_t view = g_ecx, kind = vavodo_arg(0), time = vavodo_arg(1), area = vavodo_arg(2);
    uint32_t count = rd32(CameraStack::kCount);
    if (count == 0 || !count_in_range(count)) {
        g_eax = 0;
        vavodo_ret(12);
        return;
    }
    count--;
    wr32(CameraStack::kCount, count);
    const uint32_t camera = rd32(CameraStack::kEntries + 4 * count);
    const uint32_t owner = camera == 0 ? 0 : rd32(camera + Camera::kOwner);
    if (owner != 0) {
        g_ecx = owner;
        vavodo_call_args(sub_00060F50, 0x00068D31, {kind});
        wr32(owner + kObjectTime, time);
        g_ecx = view;
        vavodo_call_args(sub_00068A60, 0x00068D32, {owner, area});
    }
    count = rd32(CameraStack::kCount);
    if (count_in_range(count) && count < CameraStack::kSlots) wr32(CameraStack::kEntries + 4 * count, 0);
    g_eax = count;
    vavodo_ret(12);
}

// Leave cutscene mode (kind, time): ecx the view; pops 8. Only with a
// player character: mode off, area to be reported, pop, latch released.
void sub_00068D90() {
    const uint32_t view = g_ecx, kind = vavodo_arg(0), time = vavodo_arg(1);
    if (rd32(kPlayerWord) != 0) {
        wr8(view + V::kCutsceneMode, 0);
        wr32(view + V::kCutsceneArea, 0xFFFFFFFFu);
        g_ecx = view;
        vavodo_call_args(sub_00068D30, 0x00068D91, {kind, time, 0xFFFFFFFFu});
        vavodo_call(sub_00098470, 0x00068D92);
    }
    g_ecx = view;
    vavodo_ret(8);
}

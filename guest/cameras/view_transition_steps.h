// Steps the view's camera changes share: a camera's eye through its
// setter, and a transition reset, set up and started on the view.
#pragma once
#include <cstdint>

#include "guest/cameras/camera.h"
#include "runtime/vavodo.h"

namespace cameras {

inline void set_camera_eye(uint32_t camera, uint32_t from, uint32_t ra) {
    g_ecx = camera;
    vavodo_call_args(sub_00060750, ra, {rd32(from), rd32(from + 4), rd32(from + 8), rd32(from + 12)});
}

// Return addresses ra, ra + 1 and ra + 2.
inline void begin_transition(uint32_t view, uint32_t kind, uint32_t time, uint32_t entered, uint32_t area,
                             uint32_t ra) {
    const uint32_t tr = view + CameraView::kTransition;
    g_ecx = tr;
    vavodo_call(sub_00061A40, ra);
    g_ecx = tr;
    vavodo_call_args(sub_00061AB0, ra + 1, {kind, time, rd32(view + CameraView::kCurrent), entered, area});
    g_ecx = tr;
    vavodo_call(sub_00061F90, ra + 2);
}

}  // namespace cameras

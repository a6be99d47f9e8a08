// The arena cameras' shared last steps: from a wanted eye, the point at the
// arena distance from the head kept inside the rail's quadrilateral with its
// corners rounded, and the eye eased toward it.
#pragma once
#include <cstdint>

#include "guest/cameras/handler_steps.h"

namespace cameras {

// `wanted`, `head` and `subject_point` are vectors in the caller's frame;
// writes the handler's output eye. Return addresses ra .. ra + 7.
void settle_in_arena(const Handler& h, uint32_t wanted, uint32_t head, uint32_t subject_point, uint32_t ra);

// The camera's subject (its cached or found object), or 0.
uint32_t camera_subject(uint32_t camera, uint32_t ra);

}  // namespace cameras

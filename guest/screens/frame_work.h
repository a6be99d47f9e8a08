// The frame work a front-end screen's frame starts with.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "runtime/vavodo.h"

namespace screens {

// The menus' tick, the render pass set-up, the clear with the screen's own
// arguments (a screen pushes three or four words), the frame step and the
// controller-port bookkeeping; return addresses ra to ra + 4.
inline void frame_work(std::initializer_list<uint32_t> clear, uint32_t ra) {
    vavodo_call(sub_000E00E0, ra);
    vavodo_call(sub_000E01E0, ra + 1);
    vavodo_call_cdecl(sub_000E0370, ra + 2, clear);
    vavodo_call(sub_000E3540, ra + 3);
    vavodo_call(sub_000E8B20, ra + 4);
}

}  // namespace screens

// What the HUD's per-frame routines repeat: a value through the runtime's
// float-to-integer conversion and an item's alpha byte.
#pragma once
#include <cstdint>

#include "guest/app/menu_element.h"
#include "runtime/vavodo.h"

namespace app {

inline int32_t hud_integer(double x, uint32_t ra) {
    vavodo_fpush(x);
    vavodo_call(sub_000FF7BC, ra);
    return static_cast<int32_t>(g_eax);
}

inline void set_alpha(uint32_t item, int32_t alpha) {
    wr8(item + MenuElement::kColour + 3, static_cast<uint8_t>(alpha));
}

}  // namespace app

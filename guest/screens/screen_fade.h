// ScreenFade: the fade every front-end screen keeps in its record, stepped
// by the screen's frame and drawn over it.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace screens {

struct ScreenFade {
    static constexpr uint32_t kState = 0x00;   // u32
    static constexpr uint32_t kAmount = 0x04;  // f32
    static constexpr uint32_t kSpeed = 0x08;   // f32
    static constexpr uint32_t kColour = 0x0C;  // three bytes
};

// A screen's fade at `fade` started out to black (state 3 from 1.0) or in
// from it (state 1 from 0.0).
inline void start_fade_out(uint32_t fade) {
    wr32(fade + ScreenFade::kState, 3);
    wrf(fade + ScreenFade::kAmount, 1.0f);
}

inline void start_fade_in(uint32_t fade) {
    wr32(fade + ScreenFade::kState, 1);
    wrf(fade + ScreenFade::kAmount, 0.0f);
}

}  // namespace screens

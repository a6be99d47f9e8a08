// ScreenFade: the fade every front-end screen keeps in its record, stepped
// by the screen's frame and drawn over it.
#pragma once
#include <cstdint>

namespace screens {

struct ScreenFade {
    static constexpr uint32_t kState = 0x00;   // u32
    static constexpr uint32_t kAmount = 0x04;  // f32
    static constexpr uint32_t kSpeed = 0x08;   // f32
    static constexpr uint32_t kColour = 0x0C;  // three bytes
};

}  // namespace screens

// Headings in the game's ground plane (x-y, z is height): a heading h points
// along (-sin h, cos h); the half turn that wraps them is an image constant.
#pragma once
#include <cstdint>

namespace actors {

constexpr uint32_t kHalfTurn = 0x0017AF58;  // f32

}  // namespace actors

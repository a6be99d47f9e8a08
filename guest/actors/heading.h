// Headings in the game's ground plane (x-y, z is height): a heading h points
// along (-sin h, cos h); the half turn that wraps them is an image constant.
#pragma once
#include <cstdint>

#include "guest/actors/actor_layout.h"
#include "runtime/vavodo.h"

namespace actors {

constexpr uint32_t kHalfTurn = 0x0017AF58;  // f32

// A heading difference wrapped once each way by the half turn, then made
// positive when below the game's zero (a difference beyond three half
// turns stays outside after the single step).
inline double heading_gap(double d, uint32_t half_turn = kHalfTurn) {
    const double half = rdf(half_turn);
    if (d > half) d -= half + half;
    if (d < -half) d += half + half;
    if (d < rdf(kZeroConstant)) d = -d;
    return d;
}

}  // namespace actors

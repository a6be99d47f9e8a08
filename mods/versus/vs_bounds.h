// Arena bounds (the leash, the walkable ground, the towers' summits, the
// arena radius) and level 4's gates, which take both heroes behind them.
#pragma once
#include <cstdint>

// A gate of the arena: the level it belongs to, its circle and where it
// takes the heroes, facing (radians) the way they walk on.
struct VsGate {
    int32_t level;
    float x, y, radius;
    float dest_x, dest_y, dest_z;
    float facing;
};
static_assert(sizeof(VsGate) == 32);

constexpr int kVsGates = 2;
extern const VsGate vs_gate_tab[kVsGates];

// Holds the fighters on the arena: the leash between players 1 and 2, the
// walkable ground (a kick may throw a player over its edge), the summits of
// levels 13 and 12 and the arena radius of MK_VS_ARENAR.
void vs_leash();
// Level 4: a player walking into a gate takes everyone to its destination.
void vs_gates();

// Tests: the leash's and the gates' memories.
void vs_bounds_reset_for_tests();

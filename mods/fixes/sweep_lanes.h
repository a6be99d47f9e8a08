// The troll's mace sweep in lanes and the weapon tip points of the extra
// heroes' blades: the sweep test runs once per lane of the mace, and the
// sweep test's two transforms place the samples on the extra hero's own
// weapon.
#pragma once
#include <cstdint>

// The lane being swept on this thread (-1 outside a lane loop) and the
// troll weapon of the running loop.
extern thread_local int32_t s_sweep_lane;
extern thread_local uint32_t s_sweep_weapon;

// How many lanes the sweep of `record` takes: 5 for the troll's mace (the
// weapon then kept in s_sweep_weapon), else 1.
int mk_sweep_lanes(uint32_t record);
void mk_sweep_lane(int32_t lane);

// 1 when it wrote the three floats at `out` for the sweep test's transform
// of `in` by `matrix` called from `return_address`; 0 lets the game's run.
int mk_wvec(uint32_t out, uint32_t in, uint32_t matrix, uint32_t return_address);

// The point of the mace's lane 1 to 4 at blade height y (-2 to 6): 1 and
// {x, y, z} in out, or 0.
int troll_mace_point(float y, int32_t lane, float out[3]);

// Tests only: the switches mk_wvec keeps read again.
void sweep_lanes_reset();

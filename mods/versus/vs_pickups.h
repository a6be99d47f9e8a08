// Versus pickups: the level's dynamic pickup objects laid again by versus
// (the round's health and ammunition, the shield, co-op's test pickup) and
// taken by the fighters who walk onto them and need them. The pickups out
// are in vs_state.h; the level's noted pickups in coop_state.h. Game thread
// only.
#pragma once
#include <cstdint>

// Lays one of the level's free dynamic pickups at (x, y, z) as `kind`: its
// guest address, 0 when none could be used (no scratch block, a new level
// instance, no free pickup).
uint32_t vs_pk_spawn(float x, float y, float z, uint32_t kind);
// Lays a pickup on the ground under (x, y) near z with its glow copies
// (MK_VS_PKGLOW pickups in all, 3 unset), each 0.02 above the one before.
void vs_pk_spawn_bright(float x, float y, float z, uint32_t kind);
// The round's pickups, laid at "FIGHT!": the previous round's put away, the
// health pickup in the middle, two ammunition pickups beside it from level
// 2 on, and health pickups spread over the open ground.
void vs_round_pickups();
// Step 18 of the versus frame: a fighter on a pickup he needs takes it.
void vs_pickups_frame();

// The 64-byte guest block that hands a position and a rotation to the
// game's pickup set-up; 0 until it is allocated (shared with co-op's potions).
extern uint32_t vs_pk_mem;

// Tests: the scratch block forgotten and the pickups' log counter back to its start.
void vs_pickups_reset_for_tests();

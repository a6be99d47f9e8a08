// Small versus services: the knock-back glide's start (and the tower's
// ring-out), a character's pathmap index after he was moved, the ground
// under a point, the points mode and player 1's kept hero record.
#pragma once
#include <cstdint>

// Starts player p's (0..3) knock-back glide away from the character `from`;
// on level 12 a kick beyond the ring's radius pushes him over the edge.
void vs_push_start(int p, uint32_t from);
// Points the character's pathmap index at the grid under (x, y) and his height.
void mk_vs_set_pm(uint32_t character, float x, float y);
// The ground height under (x, y) from z down to z - depth, a quiet NaN when
// nothing is met there. Exported for scripts and diagnostics.
float mk_vs_ground_below(float x, float y, float z, float depth);
// The blocked height under the vertical segment from `top` down to `bottom`
// at (x, y), bisected to 0.1 with every probe from the top (at most 16
// halvings); a quiet NaN when the whole segment is clear.
float vs_ground_between(float x, float y, float top, float bottom);
// The game's positional sound `id` at `volume` at the point whose three
// coordinates' bits are `at` (pitch 0, distances 1 and -1), through the
// game's routine with the caller's registers kept; its eax.
uint32_t vs_game_sound_at(uint32_t id, float volume, const uint32_t at[3]);
// 1 in a versus match scored by points (the menu's mode 1), else 0.
int vs_shield_mode();
// Puts back player 1's hero record that the match replaced, once play is left.
void mk_vs_exp_restore();

// Tests: the knock-back log counter of the live slot.
void vs_helpers_reset_for_tests();

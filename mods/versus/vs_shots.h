// Shots of one versus player at another, the versus side of the game's
// projectile hit pass, and the two small helpers of explosive props. A shot
// is queued in vs_shot (vs_state.h) when it is let go; the frame judges it
// when it is due. Game thread only.
#pragma once
#include <cstdint>

// The launch hook's note after every launch: the owner character and the
// projectile type. Queues a hit when the shot is aimed at another player.
void mk_vs_shot_launched(uint32_t shooter, uint32_t type);
// The damage of a shot of projectile type `type`.
int32_t vs_shot_dmg(int32_t type);
// The other player's character when the projectile belongs to player 1 or
// player 2, else 0.
uint32_t mk_vs_proj_foe(uint32_t projectile);
// 1 when obj is an explosive prop: the breakable-prop class, kind 7 and
// "BOMB" (any case) in its name at one of the first 60 characters.
int mk_vs_is_bomb(uint32_t obj);
// Notes that player `player` hit the explosive prop `prop`; the time written.
uint32_t mk_vs_bomb_hit(uint32_t prop, int32_t player);

// Tests: the log counters of this file back to 0.
void vs_shots_reset_for_tests();

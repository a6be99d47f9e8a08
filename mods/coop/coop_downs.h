// Downs and game over: a co-op player whose health runs out goes down at 1
// health until his respawn; when every player is down the last to fall dies
// the game's own death. Also the overrides of the hero's die method, the
// level's end-state setter, the death camera command and the camera's
// player-died method. Game thread only.
#pragma once
#include <cstdint>

// The extra player's weapon flags (+0x110 AND 0x21000) of his first 16
// objects at his fall, and how many objects he had (per player).
extern uint32_t coop_p2w_vis[16];
extern int coop_p2w_vis_n;

// The respawn wait in ms: by the co-op difficulty, MK_COOP_RESPAWN instead,
// 0xFFFFFFFF (never) in versus. The second name is the same function.
uint32_t coop_respawn_wait();
uint32_t coop_respawn_wait_x();
// How long the downed player has been down: the live extra player when he
// is down, else player 1, else 0.
uint32_t coop_down_time();
// 1 once the game over began.
uint8_t coop_is_gameover();

// Player 1 goes down while an extra player is up.
void coop_p1_down_now();
// The live slot's extra player goes down; may begin the game over.
void coop_p2_down_now();
// Begins the game over and runs the real death in player 1's context (queued
// while another context is live). Keeps the guest esp, eax, ecx and edx.
void coop_p1_real_death();
// For a die-method call on player 1 in clone mode: 1 skips the game's death.
int coop_p1_die_hook();

// The overrides (this-call, ecx as the game passes it).
void sub_000838E0();  // the hero die method
void sub_000F1230();  // the level end-state setter
void sub_000A3DE0();  // the death camera script command
void sub_00069130();  // the camera's player-died method

void coop_downs_reset_for_tests();

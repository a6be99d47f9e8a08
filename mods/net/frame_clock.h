// The frame-step override and the host clocks the modifications use in place
// of the wall clock: the lockstep clock, the game clock and the level clock,
// with the small clock and game-state queries built on them.
#pragma once
#include <cstdint>

// Game time in ms: the corrected whole-millisecond frames of 1 to 99 ms.
extern uint32_t mk_game_ms;
// Level time in ms: as mk_game_ms, back to 0 after a measured frame of 100 ms
// or more (a level load).
extern uint32_t mk_lvl_ms;
// This frame's time in ms as the game measured it, before any correction.
extern float mk_real_ms;
// Frames of play (counted by the frame hash).
extern uint32_t mk_sim_frame;

// The lockstep clock in ms: every frame adds its rounded time; never reset.
uint32_t mk_net_ms();
// 1 while lockstep is on: MK_LOCKSTEP set (read once) or an online game.
int mk_net_lockstep();
// 1 when MK_FAKE_FRAME_MS asks for frames of a fixed length (above 0; read
// once, from any thread): the fast clock.
int mk_fixed_frames();
// The frame length MK_FAKE_FRAME_MS asks for in ms, 0 for none (game thread).
float mk_fixed_frame_ms();
// The modifications' time base: the lockstep clock + 1000000 under lockstep
// or with frames of a fixed length (MK_FAKE_FRAME_MS), else the runtime's
// millisecond clock. The low 32 bits are the 32-bit value.
uint64_t mk_sim_tick();
uint64_t mk_sim_tick64();
// A seed the same on every machine under lockstep (and in every run with
// frames of a fixed length), else the tick count.
uint32_t mk_rand_time();
// The pad scripts' clock: the level clock with MK_PADCLOCK_LVL, else the game
// clock, each with the frames of the play screen's pause added, in which the
// game's clock stands still.
uint32_t mk_game_clock();
// 1 while a scene runs in play without the HUD (more than 300 ms since its
// last draw), else the co-op director's scene camera test.
int mk_net_scene_now();
// The step length: MK_NET_STEPMS, else the running step's, else 16.666666.
float mk_net_step_ms();
// The game's screen id, whether a level is loaded, the current level.
uint32_t mk_net_screen();
int mk_net_level_loaded();
uint32_t mk_net_level_now();

// Tests only: every clock, switch and list of the frame step back to its
// start, and the lockstep clock set.
void frame_clock_reset_for_tests();
void mk_net_ms_set_for_tests(uint32_t ms);
// Tests only: the carry the frame step holds.
double frame_clock_carry_for_tests();

// The frame hook's developer switches: logs that watch the player, his
// weapon, ladders and effects, and test tools that move the player, start
// effects, unlock levels or dump screenshots. Each is off unless its
// environment variable is set; game thread only, once per drawn frame.
#pragma once

// The frame hook's sections, in the hook's order: the yaw search log; the
// effect test and the level unlock; the animation probe; the position log;
// and the last section (effect bank dump, ladder logs, player position log,
// teleports, screenshot series, slot and head logs).
void yaw_search_frame();
void effect_test_frame();
void anim_probe_frame();
void position_log_frame();
void diagnostics_frame();

// Tests only: every counter, snapshot and cached switch back to its start
// (the last section's alone, and all of them).
void frame_diagnostics_reset();
void frame_switches_reset();

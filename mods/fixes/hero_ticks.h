// The per-frame hero ticks the frame step runs after the game's own step
// (declared for it in mods/mods_calls.h): the troll slam sound, and the hero
// health scaling with the developers' text and memory scans.
#pragma once

void mk_troll_slam_tick();
void mk_hero_hp_tick();

// Tests only: the ticks' state back to its start.
void hero_ticks_reset();

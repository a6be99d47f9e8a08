// Trigger events of the extra players and the damage planes they entered
// (the message poster's override), and the bookkeeping of the object
// database's registration. Game thread only.
#pragma once
#include <cstdint>

// Notes that player number `player` (2 to 4) entered the damage plane
// `plane` with `character`: a new plane is appended (the oldest of eight
// dropped), a known one keeps the farthest distance from its middle. The
// records of a level before coop_level_n are emptied first.
void coop_dmgbox_note(int player, uint32_t plane, uint32_t character);

// Tests: the program-wide switch cache and log counts back to their start
// (the per-player ones go back with the slots).
void trigger_events_reset_for_tests();

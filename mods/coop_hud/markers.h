// The player markers: a "P1" ... "P4" label over each player's hero, placed
// by the screen projection, dimmed (or left out) while the presenter's depth
// probe finds something in front of the hero's head.
#pragma once
#include <cstdint>

// The four marker elements (guest address, 0 until made; global).
constexpr uint32_t kTagItems = 4;
extern uint32_t coop_tag_el;
// Each player's marker counted as hidden by the depth probe (for the logs).
extern int coop_tag_hidden[kTagItems];

void coop_hud_markers_reset_for_tests();

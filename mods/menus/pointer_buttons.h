// The pointer on buttons, rows and sliders, and the fixed click areas: the
// rules the pointer's frame runs for them and the queries they use.
#pragma once
#include "mods/menus/pointer.h"

// 1 when it acted (the frame ends).
int gallery_rule(const pointer_input& in);
int pause_clicks_rule(const pointer_input& in);
int difficulty_rule(const pointer_input& in);
int buttons_rule(const pointer_input& in);

// The menu entry under the pointer (an item index, -1 none): a member of a
// group with a selection that the pointer hits, else (`exact` 1) the entry
// of the selected member's column on the pointer's line, with x the raw
// s_gx.
int target_at(float x, float y, int* exact);
// The d-pad bit from item `from` towards (x, y): down or up when y lies
// beyond half its height from its centre, else right or left.
uint32_t dir_to(int from, float x, float y);
// The value items standing right of row `row` (0 to 8, their item indexes in
// `out`); `pos` the index in `out` of the value a marker shows, -1 none.
int row_values(int row, int out[8], int* pos);
// The slider knob's centre of row `row`, -1 without a bar or a knob; the
// bar's x range (-1 each without one).
float row_knob(int row, float* bar_x, float* bar_end);
// The group (its index) holding item `item`, -1 none.
int group_of(int item);
// The main menu's and Load Game's cursor moved straight to `target` (item
// indexes): 1 when moved (or already there).
int mm_jump_to(int selected, int target);
int load_jump_to(int selected, int target);
// The versus pause's restart (a round, else the match), asked once.
void vs_restart_ask(int round, const char* how);
// Co-op's player 2 teleport switched over from the pause.
void coop_tele_toggle(const char* how);

// Tests: this file's counters back to their start.
void pointer_buttons_reset_for_tests();

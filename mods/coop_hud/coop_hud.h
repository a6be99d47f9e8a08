// The co-op HUD's host functions: the pass around the game's HUD draw (its
// two entries, mk_coop_hud_pre and mk_coop_hud_post, are declared where the
// HUD draw override finds them), its steps, the element helpers, the
// per-player health swords and the empty steps that later work fills in.
#pragma once
#include <cstdint>

#include "mods/coop_hud/hud_model.h"

// --- element helpers and boss bars (hud_elements.cpp) -------------------------------

// Gives the HUD item at `element` the text: in the text pool (one slot of
// 127 units per element) or inline.
void coop_el_text(uint32_t element, const char* text);
// Draws the item now through the game's element draw when it is shown,
// leaving the guest registers as they were.
void coop_el_draw(uint32_t element);
// 1 when list `n` is a boss's health bar (its portrait piece recorded in
// coop_bb_face[n]), else 0.
int coop_is_bossbar(int n);
// 1 when moving is allowed and one of lists 2 to 20 is a boss bar.
int coop_bossbar_any();
extern int32_t coop_bb_face[24];

// --- moved top-right elements and boss bars (hud_moves.cpp) -------------------------

// 1 unless MK_COOP_HUDNOMOVE is set (read once).
int coop_hud_move_on();
void coop_hud_move_top_right();  // the pass's step 13
void coop_hud_move_boss_bars();  // the pass's step 16

// --- player 2's sword strip, teeth and message (p2_strip.cpp, hud_message.cpp) ------

void coop_hud_p2_strip();  // the pass's step 9
void coop_hud_p2_teeth();  // the pass's step 17
void coop_hud_message();   // the pass's step 10

// --- health swords per player (sword_update.cpp; sub_000CCF30 is its override) ------

// A strip set: the player's 27 strip items and the twelve strip words, the
// level for which the strip was last rebuilt and whether it was updated in
// the last HUD frame. Global, not per player.
constexpr uint32_t kStripWords = 12;
extern uint8_t coop_sw_p2a[HudModel::kStripBytes];
extern uint32_t coop_sw_p2s[kStripWords];
extern int32_t coop_sw_lv;
extern int32_t coop_p2_sword_ok;
extern uint8_t coop_sw_xa[2][HudModel::kStripBytes];  // players 3 and 4
extern uint32_t coop_sw_xs[2][kStripWords];
extern int32_t coop_sw_xlv[2];
extern int32_t coop_sw_xok[2];

// Updates the live slot's player with the given strip set.
void coop_sword_one(uint8_t* strip, uint32_t* words, int32_t* stamp, int32_t* drawn);
// Player 2's strip: bit k set when item k (0 to 23) is shown; the word at a
// byte offset of item k; item k's shown flag.
uint32_t coop_p2_sword_shown();
uint32_t coop_p2_sword_el(int k, uint32_t offset);
int coop_p2_sword_vis(int k);

// --- the later steps of the pass, each in the file it names -------------------------

void coop_hud_p2_gauge();  // step 11: player 2's gauge, meter, glow and popups (p2_gauge.cpp)
void coop_hud_quiver();    // step 12: the quiver and ammo count (quiver_dots.cpp)
void coop_aimdot_draw();   // step 15: aim dots (quiver_dots.cpp)
void coop_px_swords();     // step 18: the swords of players 3 and 4 (px_panels.cpp)
void coop_tags();          // step 19: player markers (markers.cpp)
void vs_results_panel();   // step 20: the versus results screen (results.cpp)

// --- the program-wide state of each file back to its start --------------------------

void coop_hud_pass_reset_for_tests();
void coop_hud_elements_reset_for_tests();
void coop_hud_moves_reset_for_tests();
void coop_hud_strip_reset_for_tests();
void coop_hud_message_reset_for_tests();
void coop_hud_swords_reset_for_tests();
// All of the above and the model's.
void coop_hud_reset_for_tests();

// --- player 2's gauge, meter, glow and popups (p2_gauge.cpp) ------------------------

// The glow's block forgotten (the per-player notes go with the slots).
void coop_hud_gauge_reset_for_tests();

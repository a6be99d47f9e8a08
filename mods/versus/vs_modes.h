// Versus modes, player counts, sides and the match-state queries every other
// piece of versus, co-op, the HUD and the hero hooks asks; the pad rules of
// players 1 and 2, the movie skip, the pickup notes, the results overlay item
// and the new game turned into a match. Game thread only.
#pragma once
#include <cstdint>

#include "gpu/present_hooks.h"

// --- modes and counts ---------------------------------------------------------
// 1 while versus runs: clone co-op (or the co-op menu with MK_COOP unset) and
// MK_VERSUS or the Versus menu's flag.
int mk_vs_on();
// A match of more than two players (team or free-for-all).
int mk_vs_tdm();
// A free-for-all match.
int mk_vs_ffa();
// The players of a free-for-all: 3 or 4.
int mk_vs_ffa_n();
// Side of player number n (1 to 4): n - 1 in free-for-all, else (n - 1) AND 1.
int vs_side_of(int n);
// Player index 0 to 3 whose character is `character`, -1 none.
int vs4_player_of(uint32_t character);
// The nearest live opponent of player i within r (horizontal), -1 none; the
// later index wins a tie.
int vs4_foe_near(int i, float r);

// --- state queries (0 while versus is off unless said) ------------------------
int mk_vs_round_live();
int mk_vs_round_fresh();
int mk_vs_frozen();
int mk_vs_results_shown();
int mk_vs_no_blows();
// Damage percentage for player v (0 or 1): 133 or 100 (also with versus off).
int mk_vs_dmg_scale_pct(int v);
// The banner's text while it shows, else null.
const char* mk_vs_banner();
// Shows `text` (at most 47 characters) for `ms`; works with versus off.
void vs_say(const char* text, uint32_t ms);
// Runs the versus camera when it is in charge of a set-up match: 1, else 0.
int mk_vs_camera_after();
int mk_vs_enemies_on();
// The two opening levels (no versus check).
int mk_vs_no_ranged();
// The level number (no versus check).
int mk_vs_level_index();

// --- names --------------------------------------------------------------------
// Skin key of player p (0 player 1, 1 player 2).
const char* vs_skin_name(int p);
// 1 when "CAM" (any case) begins at one of the first 40 characters.
int vs_name_has_cam(const char* name);

// --- records for other subsystems ----------------------------------------------
// Notes a pickup object and its level record; the new count (64 when full).
int mk_vs_note_pickup(uint32_t obj, uint32_t rec);
// The results picture as one overlay item: 1 when written, else 0.
int mk_vs_res_overlay(xbox_overlay_item* item);

// --- pads and movies ------------------------------------------------------------
// The rules on the pad packet at guest `pad` of player p (0 or 1).
void vs_pad_rules(int p, uint32_t pad);
// Forgets every pad packet the rules saw: no press, trigger or stick.
void vs_pads_release();
// Installs vs_skip_movies into the kernel's movie hook when it is empty.
void mk_vs_install();
// The movie hook: 1 (skip) during a Versus-menu match.
int vs_skip_movies();

// Tests: the counters and notes of this file back to their start.
void vs_modes_reset_for_tests();

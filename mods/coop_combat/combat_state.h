// The co-op combat's shared state: everything one piece of the combat code
// writes and another piece (or the co-op model, frame director, versus or
// HUD) reads, declared once. Per-player variables live in the per-player
// section (coop_pp.h) and switch with the slot; another slot's value is read
// with coop_slot_peek. The rest is one copy for all players. The threat
// records, the last-damage ring, the weapon lists and the replay's
// hand-over bytes belong to the co-op model (mods/coop/coop_state.h) and are
// used from there. Game thread only.
#pragma once
#include <cstdint>

// --- hits by the live extra player (program-wide) --------------------------------

// A ring of 16; coop_p2hit_i counts the records written (the next goes to
// coop_p2hit_i mod 16).
struct coop_p2hit {
    uint32_t victim;
    uint32_t time;  // co-op clock | 1
};
static_assert(sizeof(coop_p2hit) == 8);
constexpr int kCoopP2Hits = 16;
extern coop_p2hit coop_p2hits[kCoopP2Hits];
extern uint32_t coop_p2hit_i;

// --- projectile code marks (program-wide) ----------------------------------------

// One bit per translated projectile routine running now, and the projectile
// whose update runs; both 0 between frames.
extern uint32_t coop_proj_mark;
extern uint32_t coop_proj_cur;

// --- machine records and brain message counts (program-wide) ---------------------

// Per level: the machine each character was given, table 0 for animation
// machines, table 1 for brain machines; their entry counts and the level
// counter (coop_level_n) they belong to.
struct coop_machine_note {
    uint32_t character;  // the message's recipient
    uint32_t machine;    // the message's sender
    uint32_t parameter;
};
static_assert(sizeof(coop_machine_note) == 12);
constexpr int kCoopMachineNotes = 64;
extern coop_machine_note coop_mev[2][kCoopMachineNotes];
extern int32_t coop_mevn[2];
extern uint32_t coop_mev_lv;
// Brain messages by context (coop_depth: 0 player 1's, 1 an extra player's)
// and type (< 64); the co-op frame prints and clears them.
extern uint32_t coop_bm[2][64];

// --- script routing for the twin (program-wide) ----------------------------------

// Notifications of the twin's event source, messages routed for the twin,
// and messages seen in clone mode by sender (player 1's character, the
// twin, other). The twin flag itself is coop_twin_ev (coop_state.h).
extern uint32_t coop_twin_ev_n;
extern uint32_t coop_twin_bm_n;
extern uint32_t coop_bm_src[3];

// --- damage planes entered (program-wide) ----------------------------------------

// Per player number 0 to 4 (only 2 to 4 filled): up to eight planes with the
// farthest distance from the plane's middle at which he was seen entering;
// valid while coop_dmgbox_lv equals coop_level_n.
struct coop_plane_note {
    uint32_t plane;
    float distance;
};
static_assert(sizeof(coop_plane_note) == 8);
constexpr int kCoopPlaneNotes = 8;
extern coop_plane_note coop_dmgbox[5][kCoopPlaneNotes];
extern int32_t coop_ndmgbox[5];
extern uint32_t coop_dmgbox_lv;

// --- object registration (program-wide) ------------------------------------------

// Registered objects, each once, in order, with their type bucket; the count
// (mk_nallobj) and the last one registered (coop_last_obj) are coop_state.h's.
constexpr int kAllObjects = 4096;
extern uint32_t mk_allobj[kAllObjects];
extern uint32_t mk_allobj_t[kAllObjects];

// --- versus hit memory and hits on props (program-wide) --------------------------

// By the struck player's number - 1: who hit him last (player number, 0
// none) and when (co-op clock | 1).
extern int32_t vs4_hit_by[4];
extern uint32_t vs4_hit_t[4];
// A ring of 16 bomb hits; vs_bomb_hit_i counts the records written.
struct vs_bomb_hit {
    uint32_t bomb;
    uint32_t time;   // co-op clock | 1
    uint32_t by_p2;  // 1 when the hitter was the extra player (coop_p2)
};
static_assert(sizeof(vs_bomb_hit) == 12);
constexpr int kVsBombHits = 16;
extern vs_bomb_hit vs_bomb_hits[kVsBombHits];
extern uint32_t vs_bomb_hit_i;
// The player character whose hit last reached a prop in clone mode, and the
// co-op clock of it.
extern uint32_t coop_prop_hit_by;
extern uint32_t coop_prop_hit_t;

// --- attack boxes and contact tests (program-wide) -------------------------------

// Box tests of player 1's character ([0]) and the twin ([1]): boxes tested,
// tested with the attacker's +0x49C bit 0x100, with his +0x466 set, sweep
// queries, queries with a hit, boxes with +0x28 set after the test.
extern uint32_t coop_bt[2][6];
// Whose box is being tested: 0 player 1's character, 1 the twin, -1 other.
extern int32_t coop_bt_who;
// The last box made by player 1's character ([0]) and by the twin ([1]).
extern uint32_t coop_box[2];
// The troll the bot watches, and the co-op clock | 1 of its last box test.
extern uint32_t coop_troll_seen;
extern uint32_t coop_troll_box_t;
// 1 while an oriented-box test command runs, and the object it looked up.
extern uint8_t coop_in_obb;
extern uint32_t coop_obb_obj;

// --- script-command lookups and weapon commands (program-wide) -------------------

// A ring of the last 64 lookups; coop_lkn counts them.
struct coop_lookup {
    uint32_t ra;  // the lookup's return address
    uint32_t object;
    uint32_t argument;
};
static_assert(sizeof(coop_lookup) == 12);
constexpr int kCoopLookups = 64;
extern coop_lookup coop_lk[kCoopLookups];
extern uint32_t coop_lkn;
// The IsPlayerWeapon command: 1 while it runs, the player pointer a lookup
// replaced (0 none), the uses of that rule, the command's runs.
extern uint8_t coop_in_ispw;
extern uint32_t coop_ispw_saved;
extern uint32_t coop_ispw_p2;
extern uint32_t coop_ispw_all;
// The SetWeaponID log: on for the command running, the first weapon object
// its lookups found and a copy of that object's first 2048 bytes.
constexpr int kCoopWeaponSnapBytes = 2048;
extern uint8_t coop_wid_on;
extern uint32_t coop_wid_obj;
extern unsigned char coop_wid_snap[kCoopWeaponSnapBytes];
// Lookups redirected by the twin-events rule.
extern uint32_t coop_twin_ev_redir;

// --- weapon copies and weapon to hand (program-wide) -----------------------------

// The model and texture to force on the next copy (0 none), set around one
// copy's build.
extern uint32_t coop_force_model;
extern uint32_t coop_force_tex;
// 1 while the weapon-to-hand override calls itself.
extern uint8_t coop_take_nested;

// --- the extra player's extra weapons (per player) -------------------------------

// Ranged pairs (his copies of the level's ranged weapons) with their level
// stamp, his hero's ranged model, his arrow copy and the bow attached at his
// set-up, each with its stamp.
constexpr int kCoopRangedPairs = 8;
extern int32_t coop_rng_lv;
extern int32_t coop_rng_n;
extern uint32_t coop_rng_orig[kCoopRangedPairs];
extern uint32_t coop_rng_copy[kCoopRangedPairs];
extern uint32_t coop_p2_rng_pm;
extern int32_t coop_p2_arrow_lv;
extern uint32_t coop_p2_arrow_c;
extern int32_t coop_p2_bow_lv;
extern uint32_t coop_p2_bow_att;

// --- the bot (per player) --------------------------------------------------------

// The co-op clock at which the bot last drove his pad, until which it holds
// its aim, 1 while the aiming test aims, and the target the bot holds on
// his brain with the time it holds till.
extern uint32_t coop_bot_drove_t;
extern uint32_t coop_bot_aim_until;
extern int32_t coop_p2aim_on;
extern uint32_t coop_bot_tgt_hold;
extern uint32_t coop_bot_tgt_until;

// --- threat pass counters (program-wide) -----------------------------------------

// Times a threat record's target turned to player index i, and the brain
// target changes the pass made.
extern uint32_t coop_thr_switch[4];
extern uint32_t coop_thr_set;

// --- tests -------------------------------------------------------------------------

// Every program-wide variable above back to its start (the per-player ones go
// back with coop_slot_fresh).
void combat_state_reset_for_tests();

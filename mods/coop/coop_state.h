// Every co-op variable that more than one file reads or the level reset
// clears, declared once and grouped by the piece of the co-op code that owns
// it. Per-player ones live in the per-player section (coop_pp.h): their one
// live copy is the live slot's; another slot's value is read with
// coop_slot_peek or the player queries (coop_queries.h), never by index.
// All of it belongs to the game thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "mods/coop/pad_script.h"

// --- the guest player context -------------------------------------------------

// A player's image of the swapped guest bytes: the ranges from 0, the hero
// record area from kCoopRecordAt.
constexpr uint32_t kCoopS2Bytes = 2048;
constexpr uint32_t kCoopRecordAt = 1024;
constexpr uint32_t kCoopRecordBytes = 840;
// Per player: his image while his context is not live.
extern unsigned char coop_s2[kCoopS2Bytes];
// Player 1's image while an extra player's context is live.
extern unsigned char coop_s1[kCoopS2Bytes];
// The live player's hero record (guest address, 0 none): swapped with the ranges.
extern uint32_t coop_rec_addr;
// Bit 0: an extra player's context is live.
extern uint8_t coop_depth;
// Set by a scene command that already gave player 1's bytes back.
extern uint8_t coop_ctx_out;
// The guest function the live context was entered for (0 none), and the
// extra player's position (+0xF0, +0xF4, +0xF8) at entry.
extern uint32_t coop_cur_fn;
extern float coop_pre[3];
// The phase of the player method running (0 none, 1 for player 1's weapon,
// 2 for a copy), and the phase counters: one row of eleven per phase.
extern uint32_t coop_phase;
constexpr uint32_t kCoopPhases = 3, kCoopTraced = 11;
extern uint32_t coop_tn[kCoopPhases * kCoopTraced];

// --- the extra player, his twin and his weapons (per player) -------------------

// His character (0 until he took his twin over), his twin, and the co-op
// clock of the take-over (0 before).
extern uint32_t coop_p2;
extern uint32_t coop_twin;
extern uint32_t coop_p2_t0;
// Weapon pairs: player 1's weapon objects and his copies of them.
constexpr int kCoopWeapons = 4;
extern int coop_nwpn;
extern uint32_t coop_wpn_orig[kCoopWeapons];
extern uint32_t coop_wpn_copy[kCoopWeapons];
// Further objects of his and the attach slot each was built for.
constexpr int kCoopP2Objects = 16;
extern int coop_np2w;
extern uint32_t coop_p2w[kCoopP2Objects];
extern int32_t coop_p2w_slot[kCoopP2Objects];
// His own camera (0 none; level memory), and the ally picked in ally mode.
extern uint32_t coop_cam;
extern uint32_t coop_p2_ally;
// Placement: a start-of-play check armed (1), writes still to do.
extern int coop_start_place;
extern int coop_place_frames;
// His hero pick: the skin name (null none) and the name picked in versus.
extern const char* mk_coop_p2_char_now;
extern char mk_coop_p2_selected[32];
// The popups handed over to his side of the HUD: the experience popup's end
// (co-op clock) and text, the special move's name (on, text, time, move
// number, his hero's own wording or 0).
extern uint32_t coop_p2pop_until;
extern uint32_t coop_p2pop_txt;
extern uint32_t coop_p2name_on;
extern uint32_t coop_p2name_txt;
extern uint32_t coop_p2name_t;
extern uint32_t coop_p2name_id;
extern uint32_t coop_pxname_b;
// The level experience kept by the level reset for the next take-over.
extern int coop_kept;
extern uint32_t coop_kept_level;
extern float coop_kept_p1_90;
extern float coop_kept_p2_90;
extern unsigned char coop_kept_p2blk[32];
// The rating meter's last drain inside his context (clock OR 1), the time
// his weapons stay shown until, and 1 while his record is mirrored into his
// hero record area.
extern uint32_t coop_p2_drain_t;
extern uint32_t coop_p2_reshow_until;
extern uint32_t coop_p2rec_ok;

// --- the level's population (program-wide) -------------------------------------

// Player 1's character, his placement record and the world it was loaded
// into, and the character the record loader made last.
extern uint32_t coop_first_char;
extern uint32_t coop_rec;
extern uint32_t coop_world;
extern uint32_t coop_last_char;
// Levels played, advanced by each level reset.
extern uint32_t coop_level_n;
// Hero-class characters and weapon objects seen in the level.
constexpr int kCoopChars = 256, kCoopWeaponObjects = 512;
extern uint32_t coop_chars[kCoopChars];
extern int coop_nchars;
extern uint32_t coop_wobjs[kCoopWeaponObjects];
extern int coop_nwobjs;
// Copies of enemies: entries in use, the entry whose weapon event runs and
// the one being replayed (-1 none), 1 while copies replay.
extern int coop_noc;
extern int32_t coop_oc_fi;
extern int32_t coop_oc_cur;
extern int coop_oc_replaying;
// Record keys: entries in use, and the first of this level.
extern int coop_nreckey;
extern int coop_reckey_lv0;
// Bit 0 while the extra players' objects are being built.
extern uint32_t s_oc_building;
// Pickups: pool records and touched pickups in use.
extern int coop_npool;
extern int coop_npick;
// Every object seen (entries in use), and the one registered last.
extern int32_t mk_nallobj;
extern uint32_t coop_last_obj;
// Nonzero once the extra weapons were made in this level.
extern int32_t coop_extra_done;
// The script replay's notes: a child seen without a bone, a weapon made
// now, and player 1's main-hand weapon name.
extern int coop_attach_child_seen;
extern int coop_new_weapon_now;
extern uint32_t coop_p2_wpnarg_p1;

// --- the ladder orcs' watch (program-wide) ----------------------------------------

// The script's ladder orc and the extra ladder orc sent after it (0 none),
// each with the co-op clock of its ClimbLadder command: the object lookup
// logs the commands that name them for 15 s after it.
extern uint32_t coop_lad_watch;
extern uint32_t coop_lad_watch_t;
extern uint32_t coop_lad_watch2;
extern uint32_t coop_lad_watch2_t;

// --- the script-command replay's hand-over bytes (program-wide) -----------------

// Read by the command-argument lookup while one command runs: 1 while a
// command is replayed for an extra player, the lookup resolved an object
// (to the twin or a copy) and resolved player 1's own, an AttachToBone runs,
// it saw a bone argument, the command's name is a head command, and 1 while
// the twin's own event runs.
extern uint8_t coop_replaying;
extern uint8_t coop_resolved;
extern uint8_t coop_resolved_p1;
extern uint8_t coop_in_attach;
extern uint8_t coop_attach_bone_seen;
extern uint8_t coop_head_cmd;
extern uint8_t coop_twin_ev;

// --- downs and game over (program-wide) -----------------------------------------

extern uint8_t coop_gameover;
extern uint32_t coop_gameover_t;
extern int coop_end_seen;
extern int coop_real_death_pending;
extern int coop_real_death_done;
extern int coop_last_p2;

// --- combat (program-wide) --------------------------------------------------------

// The threat table, entry j for the character coop_chars[j].
struct coop_threat {
    uint32_t character;
    uint32_t hit_t;  // co-op clock of the last hit by a player
    uint32_t own8, own12;
    int32_t health_prev;  // health seen at the previous frame
    float threat[4];      // of players 1 to 4
    int32_t last_hitter;  // player number, 0 none
    int32_t target;       // the player index attacked, -1 none
    uint32_t own44;
};
static_assert(sizeof(coop_threat) == 48);
extern coop_threat coop_thr[kCoopChars];
// Damage notes, a ring of 64.
struct coop_damage_note {
    uint32_t character;
    uint32_t t;      // co-op clock
    int32_t player;  // 1 to 4
};
extern coop_damage_note coop_lastdmg[64];
extern int coop_lastdmg_i;
// The extra player's hits on the boss since the level began.
extern uint32_t coop_grosk_p2_hits;

// --- HUD and cameras (program-wide) -------------------------------------------------

extern int coop_ammo_dirty;  // bit 0: the ammunition picture is built
// The render thread's overlay reads these two (the pictures: pictures.h).
extern std::atomic<uint32_t> coop_ring_on[2];
extern std::atomic<uint32_t> coop_hud_show;
extern uint32_t coop_persp_obj;  // the view object of the last perspective call, 0 none
extern float coop_cam_zoom;       // 1.0: the game's own field of view
extern float coop_persp_applied;

// --- hero picks and virtual pads ----------------------------------------------------

// Per player: he keeps player 1's weapons (his copies stay player 1's kind).
extern int coop_p2_p1wpn;
// The level is the story level whose picks keep player 1's weapons.
extern int coop_on_crowhill;
// The co-op menu's choices for players 3 and 4 (index 1 and 2 at [index - 1]).
extern char mk_coop_px_selected[2][32];
// The extra players' pad script (one for all, each timed from his own
// take-over): its entries, their count (-1 until the first virtual pad's
// poll read it) and the file's text.
extern coop_pad_entry coop_ps[kCoopPadEntries];
extern int coop_psn;
extern char coop_pad2_txt[kCoopPadTextBytes];
// The idle test pad's right stick Y and left trigger, for player 1's dump.
extern int32_t coop_p1pad_ry;
extern int32_t coop_p1pad_lt;

// --- player 1's moves (program-wide) ----------------------------------------------

struct coop_move_count {
    uint32_t fn;
    uint32_t calls;
    float sum;  // of squared moves
};
extern coop_move_count coop_p1mv[40];
extern int coop_p1mvn;

// --- the level load: record keys, copies, the copies' own memory, pickups -------

// The key each level record was loaded with (program-wide).
constexpr int kCoopRecKeys = 8192;
struct coop_reckey_entry {
    uint32_t record, key;
};
extern coop_reckey_entry coop_reckey[kCoopRecKeys];
// The copies of enemies (program-wide): original, copy, their weapons,
// whether the copy follows and came beside its original, 8 bytes of zero.
constexpr int kCoopCopies = 160;
struct coop_oc_entry {
    uint32_t original, copy;
    uint32_t weapon, weapon_copy;
    uint32_t weapon2, weapon2_copy;
    int32_t follows, came;
    uint32_t zero[2];
};
static_assert(sizeof(coop_oc_entry) == 40);
extern coop_oc_entry coop_oc[kCoopCopies];
extern uint32_t coop_oc_world;  // the world the copies were loaded into
// The copies' own memory: its guest address (0 none) and size, its 16-byte
// control block {bytes left, next free}, 1 while switched into the pool, the
// pool's flag byte, next free and control block saved meanwhile, and the
// level it was last emptied for.
extern uint32_t s_oc_arena;
extern uint32_t s_oc_size;
extern uint32_t s_oc_word;
extern uint8_t s_oc_on;
extern uint32_t s_oc_sv[3];
extern uint32_t s_oc_lv;
// Record words swapped for a twin's own model while he is built.
struct coop_skin_swap {
    uint32_t address, word;
};
extern coop_skin_swap coop_skin_sw[8];
extern int coop_skin_nsw;
// The level's placed pickups (object and record) and the level they are of.
constexpr int kVsPickups = 64;
extern uint32_t vs_pk[kVsPickups];
extern uint32_t vs_pk_rec[kVsPickups];
extern int vs_npk;
extern uint32_t vs_pk_level;
// Versus keeps: the seed of each rule, the level it was made for and the
// records kept so far in that level.
struct coop_vs_keep {
    uint32_t seed, level;
    int kept;
};
extern coop_vs_keep vs_bomb_keep;
extern coop_vs_keep vs_foe_keep;

// --- the twin take-over (per player unless said) -------------------------------

// The checkpoint note and the level experience history the take-over reads.
extern int coop_ck_valid;
extern int coop_ck_level;
extern float coop_ck_p1;
extern float coop_ck_p2;
extern unsigned char coop_ck_p2blk[32];
constexpr int kCoopXph = 256;
struct coop_xph_pair {
    float p1, px;  // player 1's level experience, the extra player's
};
extern coop_xph_pair coop_xph[kCoopXph];
extern int coop_xph_n;

// --- experience and kill credit (per player) ---------------------------------------

// The level number the experience history belongs to.
extern uint32_t coop_xph_level;

// --- companions replaced by heroes (program-wide) ------------------------------

// A companion taken out of play for an extra player who plays its hero: its
// flags word as it was, the player number (1 for player 2) and up to four of
// its weapons with their flags words as they were.
constexpr int kCoopReplaced = 8, kCoopReplacedWeapons = 4;
struct coop_rep_entry {
    uint32_t companion, flags;
    int32_t player;
    uint32_t weapon[kCoopReplacedWeapons], weapon_flags[kCoopReplacedWeapons];
    int32_t nweapons;
};
static_assert(sizeof(coop_rep_entry) == 48);
extern coop_rep_entry coop_rep[kCoopReplaced];
extern int coop_nrep;

// Every element of a state array back to zero (the resets).
template <class T, size_t N>
void coop_zero(T (&a)[N]) {
    for (T& x : a) x = T{};
}
template <class T, size_t N>
void coop_zero(std::atomic<T> (&a)[N]) {
    for (std::atomic<T>& x : a) x.store(T{});
}

// --- tests ------------------------------------------------------------------------

// Every co-op static back to its start: slot 0 live, the three slot blocks
// pristine, the slot stack empty, the mode and switch caches unread, the
// range table as initialised, the state zeroed.
void coop_reset_for_tests();
// The switch caches alone back to unread (a test that changes a switch).
void coop_caches_reset_for_tests();
// The parts of that reset kept beside the state they reset.
void coop_context_reset_for_tests();
void coop_wrappers_reset_for_tests();
void coop_level_load_reset_for_tests();
void coop_take_reset_for_tests();
void coop_pads_reset_for_tests();
void coop_companions_reset_for_tests();
void coop_file_machine_reset_for_tests();
void coop_replay_reset_for_tests();

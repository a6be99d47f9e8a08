// The definitions of coop_state.h.
#include "mods/coop/coop_state.h"

#include <cstddef>
#include <cstring>

#include "mods/coop/closing_tests.h"
#include "mods/coop/coop_cameras.h"
#include "mods/coop/coop_copies.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_experience.h"
#include "mods/coop/coop_frame_driver.h"
#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_level.h"
#include "mods/coop/coop_listeners.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pickups.h"
#include "mods/coop/coop_picks.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_probe_frame.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_rating.h"
#include "mods/coop/coop_upgrades.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_spawners.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_step_notes.h"
#include "mods/coop/coop_threat.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/pad_poll.h"
#include "mods/coop/status_report.h"
#include "mods/coop/panel_p2.h"
#include "mods/coop/panels_px.h"
#include "mods/coop/pictures.h"
#include "mods/coop/placement.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_hud/meters.h"
#include "mods/menus/pointer_overlay.h"

// --- the guest player context -------------------------------------------------

COOP_PP_GLOBAL(unsigned char, coop_s2[kCoopS2Bytes], {});
// One image is enough for all slots, because it holds player 1's bytes whichever extra player is
// live; it stays outside the per-player section so that a slot switch doesn't replace it.
unsigned char coop_s1[kCoopS2Bytes];
uint32_t coop_rec_addr;
uint8_t coop_depth;
uint8_t coop_ctx_out;
uint32_t coop_cur_fn;
float coop_pre[3];
uint32_t coop_phase;
// A flat table of 3 x 11 = 33 counters: the row of phase 2 starts at element 22.
uint32_t coop_tn[kCoopPhases * kCoopTraced];

// --- the extra player, his twin and his weapons (per player) -------------------

COOP_PP_GLOBAL(uint32_t, coop_p2, 0);
// Guest addresses are kept as plain 32-bit numbers, so a slot switch can copy them byte for byte;
// the guest objects they name are not copied.
COOP_PP_GLOBAL(uint32_t, coop_twin, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2_t0, 0);
COOP_PP_GLOBAL(int, coop_nwpn, 0);
// Entry i here pairs with entry i of coop_wpn_copy, and coop_nwpn counts the pairs. All three sit
// in the section so that a switch exchanges them together.
COOP_PP_GLOBAL(uint32_t, coop_wpn_orig[kCoopWeapons], {});
COOP_PP_GLOBAL(uint32_t, coop_wpn_copy[kCoopWeapons], {});
COOP_PP_GLOBAL(int, coop_np2w, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2w[kCoopP2Objects], {});
COOP_PP_GLOBAL(int32_t, coop_p2w_slot[kCoopP2Objects], {});
COOP_PP_GLOBAL(uint32_t, coop_cam, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2_ally, 0);
COOP_PP_GLOBAL(int, coop_start_place, 0);
COOP_PP_GLOBAL(int, coop_place_frames, 0);
// A slot switch carries only this pointer, not the characters, so the name it points to has to
// stay valid while the slot is away. The array after it travels with its text.
COOP_PP_GLOBAL(const char*, mk_coop_p2_char_now, nullptr);
COOP_PP_GLOBAL(char, mk_coop_p2_selected[32], {});
COOP_PP_GLOBAL(uint32_t, coop_p2pop_until, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2pop_txt, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2name_on, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2name_txt, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2name_t, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2name_id, 0);
COOP_PP_GLOBAL(uint32_t, coop_pxname_b, 0);
COOP_PP_GLOBAL(int, coop_kept, 0);
COOP_PP_GLOBAL(uint32_t, coop_kept_level, 0);
COOP_PP_GLOBAL(float, coop_kept_p1_90, 0.0f);
COOP_PP_GLOBAL(float, coop_kept_p2_90, 0.0f);
COOP_PP_GLOBAL(unsigned char, coop_kept_p2blk[32], {});
// The stamp has bit 0 set, so a drain at clock 0 is stored as 1 and stays distinct from the 0 that
// means no drain yet.
COOP_PP_GLOBAL(uint32_t, coop_p2_drain_t, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2_reshow_until, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2rec_ok, 0);

// --- the level's population (program-wide) -------------------------------------

uint32_t coop_first_char;
uint32_t coop_rec;
uint32_t coop_world;
uint32_t coop_last_char;
uint32_t coop_level_n;
uint32_t coop_chars[kCoopChars];
int coop_nchars;
uint32_t coop_wobjs[kCoopWeaponObjects];
int coop_nwobjs;
int coop_noc;
// 0 is a valid entry of the copies table, so none has to be -1, for this and the next index.
int32_t coop_oc_fi = -1;
int32_t coop_oc_cur = -1;
int coop_oc_replaying;
int coop_nreckey;
int coop_reckey_lv0;
uint32_t s_oc_building;
int coop_npool;
int coop_npick;
int32_t mk_nallobj;
uint32_t coop_last_obj;
int32_t coop_extra_done;
int coop_attach_child_seen;
int coop_new_weapon_now;
uint32_t coop_p2_wpnarg_p1;

// --- the ladder orcs' watch (program-wide) ----------------------------------------

uint32_t coop_lad_watch;
uint32_t coop_lad_watch_t;
uint32_t coop_lad_watch2;
uint32_t coop_lad_watch2_t;

// --- downs and game over (program-wide) -----------------------------------------

uint8_t coop_gameover;
uint32_t coop_gameover_t;
int coop_end_seen;
int coop_real_death_pending;
int coop_real_death_done;
int coop_last_p2;

// --- combat (program-wide) --------------------------------------------------------

coop_threat coop_thr[kCoopChars];
coop_damage_note coop_lastdmg[64];
int coop_lastdmg_i;
uint32_t coop_grosk_p2_hits;

// --- HUD and cameras (program-wide) -------------------------------------------------

int coop_ammo_dirty;
// Atomic because the overlay on the render thread reads these two while the game thread writes
// them.
std::atomic<uint32_t> coop_ring_on[2];
std::atomic<uint32_t> coop_hud_show;
uint32_t coop_persp_obj;
// The neutral value is 1.0, not 0, so both this and the applied value need an explicit start here
// and in the reset.
float coop_cam_zoom = 1.0f;
float coop_persp_applied = 1.0f;

// --- hero picks and virtual pads ----------------------------------------------------

COOP_PP_GLOBAL(int, coop_p2_p1wpn, 0);
int coop_on_crowhill;
// Outside the section, so both choices can be read whichever slot is live: player 3's is at [0],
// player 4's at [1].
char mk_coop_px_selected[2][32];
coop_pad_entry coop_ps[kCoopPadEntries];
// -1 says the pad script has not been read yet, which a count of 0 could not tell from a script
// without entries.
int coop_psn = -1;
char coop_pad2_txt[kCoopPadTextBytes];
int32_t coop_p1pad_ry;
int32_t coop_p1pad_lt;

// --- player 1's moves (program-wide) ----------------------------------------------

coop_move_count coop_p1mv[40];
int coop_p1mvn;

// --- experience and kill credit (per player) ---------------------------------------

COOP_PP_GLOBAL(uint32_t, coop_xph_level, 0);

// --- tests ------------------------------------------------------------------------

namespace {

// The program-wide state back to its start.
void reset_program_state() {
    // Variables made with COOP_PP_GLOBAL are left out on purpose: they live in the section, and
    // coop_slot_fresh puts them back for every slot. A new program-wide variable defined above
    // needs its own line here.
    coop_zero(coop_s1);
    coop_rec_addr = 0;
    coop_depth = coop_ctx_out = 0;
    coop_cur_fn = 0;
    coop_zero(coop_pre);
    coop_phase = 0;
    coop_zero(coop_tn);
    coop_first_char = coop_rec = coop_world = coop_last_char = 0;
    coop_level_n = 0;
    coop_zero(coop_chars);
    coop_nchars = 0;
    coop_zero(coop_wobjs);
    coop_nwobjs = 0;
    coop_noc = 0;
    // These two go back to -1; zeroing them like their neighbours would name the first copy as the
    // one in use.
    coop_oc_fi = coop_oc_cur = -1;
    coop_oc_replaying = 0;
    coop_nreckey = coop_reckey_lv0 = 0;
    s_oc_building = 0;
    coop_npool = coop_npick = 0;
    mk_nallobj = 0;
    coop_last_obj = 0;
    coop_extra_done = 0;
    coop_attach_child_seen = coop_new_weapon_now = 0;
    coop_p2_wpnarg_p1 = 0;
    coop_lad_watch = coop_lad_watch_t = coop_lad_watch2 = coop_lad_watch2_t = 0;
    coop_gameover = 0;
    coop_gameover_t = 0;
    coop_end_seen = coop_real_death_pending = coop_real_death_done = coop_last_p2 = 0;
    coop_zero(coop_thr);
    coop_zero(coop_lastdmg);
    coop_lastdmg_i = 0;
    coop_grosk_p2_hits = 0;
    coop_ammo_dirty = 0;
    // Picks the coop_zero overload for atomics, which stores into each element.
    coop_zero(coop_ring_on);
    coop_hud_show = 0;
    coop_persp_obj = 0;
    coop_cam_zoom = coop_persp_applied = 1.0f;
    coop_zero(coop_p1mv);
    coop_p1mvn = 0;
    coop_zero(coop_p2rec_mem_);
}

// Player 1's halves of the slot pieces (the extra player's travel with the slot).
void reset_player1_pieces() {
    // The [1] halves are pieces of the slot blocks, so the full reset has already restored them
    // through coop_slot_fresh by the time this runs.
    coop_zero(coop_snap[0]);
    coop_zero(coop_csnap[0]);
    coop_down[0] = coop_down_t[0] = coop_upwatch[0] = coop_herohits[0] = coop_hpmax_set[0] = 0;
    coop_zero(coop_sk[0]);
}

}  // namespace

// The shared state of the picks, the virtual pads and the helpers, then
// their files' own.
void coop_pads_reset_for_tests() {
    coop_on_crowhill = 0;
    // coop_zero can't take this array: its elements are themselves arrays, which can't be
    // assigned. The memset clears both rows, 2 x 32 = 64 bytes.
    std::memset(mk_coop_px_selected, 0, sizeof mk_coop_px_selected);
    coop_zero(coop_ps);
    // Back to unread rather than empty, so that the next test's first virtual pad poll reads the
    // script again.
    coop_psn = -1;
    coop_zero(coop_pad2_txt);
    coop_p1pad_ry = coop_p1pad_lt = 0;
    coop_picks_reset_for_tests();
    coop_pad_poll_reset_for_tests();
    coop_helpers_reset_for_tests();
}

// Callable alone by a test that changes a switch midway, without losing the rest of the co-op
// state; the full reset goes through it too.
void coop_caches_reset_for_tests() {
    coop_mode_reset_for_tests();
    coop_ticks_reset_for_tests();
}

void coop_reset_for_tests() {
    // With slot 0 live, the loop's first pass reloads the live bytes and the other two rewrite the
    // blocks of slots 1 and 2. Whatever this switch saved into the old slot's block is overwritten
    // there.
    coop_slot_set(0);
    for (int n = 0; n < 3; n++) coop_slot_fresh(n);
    // The live slot's block too, though stale while it is live.
    std::memcpy(coop_slot_mem[0], coop_slot_init, coop_slot_state_bytes());
    // An entry left over from a test that ended inside a nested context would otherwise make a
    // later pop switch slots.
    coop_slot_sp = 0;
    coop_zero(coop_slot_ret);
    reset_player1_pieces();
    reset_program_state();
    coop_level_reset_for_tests();
    coop_caches_reset_for_tests();
    coop_context_reset_for_tests();
    coop_pictures_reset();
    pointer_overlay_reset_for_tests();
    coop_wrappers_reset_for_tests();
    coop_level_load_reset_for_tests();
    coop_take_reset_for_tests();
    // Covers the picks, the pad poll and the helpers as well, which is why those three have no
    // call of their own in this list.
    coop_pads_reset_for_tests();
    coop_player_update_reset_for_tests();
    coop_step_reset_for_tests();
    coop_guest_step_reset_for_tests();
    coop_control_locks_reset_for_tests();
    coop_twin_phase_reset_for_tests();
    coop_unstick_reset_for_tests();
    coop_hud_frame_reset_for_tests();
    coop_px_hud_frame_reset_for_tests();
    coop_cameras_reset_for_tests();
    coop_place_target_reset_for_tests();
    coop_trail_reset_for_tests();
    coop_sector_wake_reset_for_tests();
    coop_place_diag_reset_for_tests();
    coop_rating_reset_for_tests();
    coop_downs_reset_for_tests();
    coop_experience_reset_for_tests();
    coop_step_notes_reset_for_tests();
    coop_closing_tests_reset_for_tests();
    coop_pickups_reset_for_tests();
    coop_respawn_reset_for_tests();
    // reset_program_state has only set the count coop_npool to 0; the pool records and the ladder
    // tables are emptied here.
    coop_spawners_reset_for_tests();
    coop_upgrades_reset_for_tests();
    coop_companions_reset_for_tests();
    coop_file_machine_reset_for_tests();
    coop_replay_reset_for_tests();
    coop_copies_reset_for_tests();
    coop_listeners_reset_for_tests();
    coop_threat_reset_for_tests();
    coop_frame_driver_reset_for_tests();
    coop_probe_frame_reset_for_tests();
    coop_status_report_reset_for_tests();
    // The combat's shared tables, which the co-op code reads and writes too.
    combat_state_reset_for_tests();
}

// The definitions of coop_state.h.
#include "mods/coop/coop_state.h"

#include "mods/coop/coop_pp.h"

// --- the guest player context -------------------------------------------------

COOP_PP_GLOBAL(unsigned char, coop_s2[kCoopS2Bytes], {});
unsigned char coop_s1[kCoopS2Bytes];
uint32_t coop_rec_addr;
uint8_t coop_depth;
uint8_t coop_ctx_out;
uint32_t coop_cur_fn;
float coop_pre[3];
uint32_t coop_phase;
uint32_t coop_tn[kCoopPhases * kCoopTraced];

// --- the extra player, his twin and his weapons (per player) -------------------

COOP_PP_GLOBAL(uint32_t, coop_p2, 0);
COOP_PP_GLOBAL(uint32_t, coop_twin, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2_t0, 0);
COOP_PP_GLOBAL(int, coop_nwpn, 0);
COOP_PP_GLOBAL(uint32_t, coop_wpn_orig[kCoopWeapons], {});
COOP_PP_GLOBAL(uint32_t, coop_wpn_copy[kCoopWeapons], {});
COOP_PP_GLOBAL(int, coop_np2w, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2w[kCoopP2Objects], {});
COOP_PP_GLOBAL(int32_t, coop_p2w_slot[kCoopP2Objects], {});
COOP_PP_GLOBAL(uint32_t, coop_cam, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2_ally, 0);
COOP_PP_GLOBAL(int, coop_start_place, 0);
COOP_PP_GLOBAL(int, coop_place_frames, 0);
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
uint32_t coop_ring_on[2];
uint32_t coop_hud_show;
uint32_t coop_persp_obj;
float coop_cam_zoom = 1.0f;
float coop_persp_applied = 1.0f;

// --- player 1's moves (program-wide) ----------------------------------------------

coop_move_count coop_p1mv[40];
int coop_p1mvn;

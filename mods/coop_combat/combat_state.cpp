#include "mods/coop_combat/combat_state.h"

#include <cstring>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_state.h"

coop_p2hit coop_p2hits[kCoopP2Hits];  // not per player
uint32_t coop_p2hit_i;                // not per player

uint32_t coop_proj_mark;  // not per player
uint32_t coop_proj_cur;   // not per player

coop_machine_note coop_mev[2][kCoopMachineNotes];  // not per player
int32_t coop_mevn[2];                              // not per player
uint32_t coop_mev_lv;                              // not per player
uint32_t coop_bm[2][64];                           // not per player

uint32_t coop_twin_ev_n;  // not per player
uint32_t coop_twin_bm_n;  // not per player
uint32_t coop_bm_src[3];  // not per player

coop_plane_note coop_dmgbox[5][kCoopPlaneNotes];  // not per player
int32_t coop_ndmgbox[5];                          // not per player
uint32_t coop_dmgbox_lv;                          // not per player

uint32_t mk_allobj[kAllObjects];    // not per player
uint32_t mk_allobj_t[kAllObjects];  // not per player

int32_t vs4_hit_by[4];                   // not per player
uint32_t vs4_hit_t[4];                   // not per player
vs_bomb_hit vs_bomb_hits[kVsBombHits];  // not per player
uint32_t vs_bomb_hit_i;                  // not per player
uint32_t coop_prop_hit_by;               // not per player
uint32_t coop_prop_hit_t;                // not per player

uint32_t coop_bt[2][6];     // not per player
int32_t coop_bt_who = -1;   // not per player: no box under test
uint32_t coop_box[2];       // not per player
uint32_t coop_troll_seen;   // not per player
uint32_t coop_troll_box_t;  // not per player
uint8_t coop_in_obb;        // not per player
uint32_t coop_obb_obj;      // not per player

coop_lookup coop_lk[kCoopLookups];                  // not per player
uint32_t coop_lkn;                                  // not per player
uint8_t coop_in_ispw;                               // not per player
uint32_t coop_ispw_saved;                           // not per player
uint32_t coop_ispw_p2;                              // not per player
uint32_t coop_ispw_all;                             // not per player
uint8_t coop_wid_on;                                // not per player
uint32_t coop_wid_obj;                              // not per player
unsigned char coop_wid_snap[kCoopWeaponSnapBytes];  // not per player
uint32_t coop_twin_ev_redir;                        // not per player

uint32_t coop_force_model;  // not per player
uint32_t coop_force_tex;    // not per player
uint8_t coop_take_nested;   // not per player

COOP_PP_GLOBAL(int32_t, coop_rng_lv, 0);
COOP_PP_GLOBAL(int32_t, coop_rng_n, 0);
COOP_PP_GLOBAL(uint32_t, coop_rng_orig[kCoopRangedPairs], {});
COOP_PP_GLOBAL(uint32_t, coop_rng_copy[kCoopRangedPairs], {});
COOP_PP_GLOBAL(uint32_t, coop_p2_rng_pm, 0);
COOP_PP_GLOBAL(int32_t, coop_p2_arrow_lv, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2_arrow_c, 0);
COOP_PP_GLOBAL(int32_t, coop_p2_bow_lv, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2_bow_att, 0);

COOP_PP_GLOBAL(uint32_t, coop_bot_drove_t, 0);
COOP_PP_GLOBAL(uint32_t, coop_bot_aim_until, 0);
COOP_PP_GLOBAL(int32_t, coop_p2aim_on, 0);
COOP_PP_GLOBAL(uint32_t, coop_bot_tgt_hold, 0);
COOP_PP_GLOBAL(uint32_t, coop_bot_tgt_until, 0);

uint32_t coop_thr_switch[4];  // not per player
uint32_t coop_thr_set;        // not per player

void combat_state_reset_for_tests() {
    coop_zero(coop_p2hits);
    coop_p2hit_i = 0;
    coop_proj_mark = coop_proj_cur = 0;
    std::memset(coop_mev, 0, sizeof coop_mev);
    coop_zero(coop_mevn);
    coop_mev_lv = 0;
    std::memset(coop_bm, 0, sizeof coop_bm);
    coop_twin_ev_n = coop_twin_bm_n = 0;
    coop_zero(coop_bm_src);
    std::memset(coop_dmgbox, 0, sizeof coop_dmgbox);
    coop_zero(coop_ndmgbox);
    coop_dmgbox_lv = 0;
    coop_zero(mk_allobj);
    coop_zero(mk_allobj_t);
    coop_zero(vs4_hit_by);
    coop_zero(vs4_hit_t);
    coop_zero(vs_bomb_hits);
    vs_bomb_hit_i = 0;
    coop_prop_hit_by = coop_prop_hit_t = 0;
    std::memset(coop_bt, 0, sizeof coop_bt);
    coop_bt_who = -1;
    coop_zero(coop_box);
    coop_troll_seen = coop_troll_box_t = 0;
    coop_in_obb = 0;
    coop_obb_obj = 0;
    coop_zero(coop_lk);
    coop_lkn = 0;
    coop_in_ispw = 0;
    coop_ispw_saved = coop_ispw_p2 = coop_ispw_all = 0;
    coop_wid_on = 0;
    coop_wid_obj = 0;
    coop_zero(coop_wid_snap);
    coop_twin_ev_redir = 0;
    coop_force_model = coop_force_tex = 0;
    coop_take_nested = 0;
    coop_zero(coop_thr_switch);
    coop_thr_set = 0;
}

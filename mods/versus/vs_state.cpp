// The versus statics, each with its start value, and their reset for tests.
#include "mods/versus/vs_state.h"

#include "mods/versus/vs_geometry.h"

#include <cstring>
#include <type_traits>

#include "mods/versus/vs_aim.h"
#include "mods/versus/vs_bombs.h"
#include "mods/versus/vs_bounds.h"
#include "mods/versus/vs_credits.h"
#include "mods/versus/vs_cues.h"
#include "mods/versus/vs_cinder.h"
#include "mods/versus/vs_downs.h"
#include "mods/versus/vs_edge.h"
#include "mods/versus/vs_enemies.h"
#include "mods/versus/vs_foes.h"
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_frame.h"
#include "mods/versus/vs_guard.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_judge.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_music.h"
#include "mods/versus/vs_opening.h"
#include "mods/versus/vs_pushloop.h"
#include "mods/versus/vs_pickups.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_seams.h"
#include "mods/versus/vs_setup.h"
#include "mods/versus/vs_shots.h"
#include "mods/versus/vs_stuck.h"
#include "mods/versus/vs_sylvar.h"
#include "mods/versus/vs_swing.h"
#include "mods/versus/vs_tests.h"
#include "mods/versus/vs_troll_records.h"
#include "mods/versus/vs_voices.h"
#include "mods/versus/vs_walkto.h"

int32_t vs_state;          // not per player
uint32_t vs_t;             // not per player
uint32_t vs_round_t0;      // not per player
uint8_t vs_have;           // not per player
int32_t vs_level_n;        // not per player
int32_t vs_round;          // not per player
int32_t vs_score[2];       // not per player
int32_t vs_last_win = -1;  // not per player
int32_t vs_carrier = -1;   // not per player
char vs_text[48];          // not per player
uint32_t vs_banner_until;  // not per player
VsStats mk_vs_st[2];       // not per player
int32_t mk_vs_res_win;        // not per player
int32_t mk_vs_res_score[2];   // not per player
int32_t mk_vs_ffa_score[4];   // not per player
int32_t mk_vs_kills[4];       // not per player
int32_t mk_vs_deaths[4];      // not per player
int32_t mk_vs_res_award[2][2] = {{-1, 0}, {-1, 0}};  // not per player
int32_t mk_vs_trec_new[3];    // not per player
int32_t mk_vs_return;      // not per player
int32_t mk_vs_restart_req; // not per player
int32_t mk_vs_played;      // not per player

float vs_spot[2][3];        // not per player
uint8_t vs_lost_down;       // not per player
int32_t vs_fell[4];         // not per player
int32_t vs_stab_n[4];       // not per player
uint32_t vs_kicked_t[4];    // not per player
int32_t vs_kick_by[4] = {-1, -1, -1, -1};  // not per player
int32_t vs_px_placed[3];    // not per player
uint32_t vs_shield;         // not per player
float vs_sh_x, vs_sh_y;     // not per player
int32_t vs_shp[4];          // not per player
int32_t vs_taken0[2];       // not per player
float vs_rs_pos[4][3];      // not per player
uint8_t vs_rs_ok;           // not per player
VsFoe0 vs_foe0[kVsFoe0];    // not per player
int32_t vs_nfoe0 = -1, vs_foe0_level = -1;  // not per player
uint32_t vs_jig_until[2];   // not per player

float vs_safe[4][3];                     // not per player
int32_t vs_safe_ok[4];                   // not per player
uint32_t vs_wt[4][kVsHeightSamples];     // not per player
float vs_wz[4][kVsHeightSamples];        // not per player
int32_t vs_wi[4];                        // not per player
uint32_t vs_back_t[4];                   // not per player
float mk_walk_fall[3];                   // not per player

VsSwing vs_sw[2];                  // not per player
VsSwing4 vs_sw4[4];                // not per player
VsShot vs_shot[kVsShots];          // not per player
int32_t vs_real_lvl;               // not per player
int32_t vs_real_ok[2];             // not per player
uint32_t vs_realhit_t[2];          // not per player
uint32_t vs_kb_in_t[4];            // not per player
uint32_t mk_vs_shot_t[2];          // not per player
uint32_t vs_bolt_t[2];             // not per player
uint32_t vs_sh_broke_t;            // not per player
uint32_t vs_foe_be[kVsFoeBoxes];   // not per player
uint32_t vs_foe_bt[kVsFoeBoxes];   // not per player
int32_t vs_box_k4[2];              // not per player
int32_t vs_box_k2[2];              // not per player
int32_t vs_k2p[4];                 // not per player

uint32_t vs_atk_t[4];     // not per player
uint8_t mk_vs_lt[4];      // not per player
VsStick mk_vs_stick[4];   // not per player

uint32_t vs_pk_out[kVsPkOut];  // not per player
int32_t vs_pk_kind[kVsPkOut];  // not per player
int32_t vs_pk_main[kVsPkOut];  // not per player
int32_t vs_npk_out;            // not per player

uint32_t vs_xrec;                  // not per player
int32_t vs_x6c, vs_x78;            // not per player
float vs_x90;                      // not per player
uint32_t mk_vs_cinder_free[2];     // not per player
float mk_vs_cinder_want[2][3];     // not per player
int mk_vs_cinder_placing;          // not per player
VsPushLoop vs_pl[kVsPushRecords];  // not per player

VsPush vs_push[4];                 // not per player
uint32_t vs_music_g;               // not per player
float vs_cam_dx = 0.0f, vs_cam_dy = -1.0f;  // not per player
int vs_cam_ours;                   // not per player
uint32_t vs_imp_v[kVsImpacts];     // not per player
uint32_t vs_imp_t[kVsImpacts];     // not per player
int32_t vs_imp_i;                  // not per player
int32_t mk_vs_spot_force = -1;     // not per player

namespace {

// Every byte of a static zero (all of these are plain data).
template <class T>
void zero(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memset(&value, 0, sizeof value);
}

}  // namespace

void vs_reset_for_tests() {
    zero(vs_state);
    zero(vs_t);
    zero(vs_round_t0);
    zero(vs_have);
    zero(vs_level_n);
    zero(vs_round);
    zero(vs_score);
    vs_last_win = -1;
    vs_carrier = -1;
    zero(vs_text);
    zero(vs_banner_until);
    zero(mk_vs_st);
    zero(mk_vs_res_win);
    zero(mk_vs_res_score);
    zero(mk_vs_ffa_score);
    zero(mk_vs_kills);
    zero(mk_vs_deaths);
    for (int32_t(&award)[2] : mk_vs_res_award) award[0] = -1, award[1] = 0;
    zero(mk_vs_trec_new);
    zero(mk_vs_return);
    zero(mk_vs_restart_req);
    zero(mk_vs_played);

    zero(vs_spot);
    zero(vs_lost_down);
    zero(vs_fell);
    zero(vs_stab_n);
    zero(vs_kicked_t);
    for (int32_t& by : vs_kick_by) by = -1;
    zero(vs_px_placed);
    zero(vs_shield);
    zero(vs_sh_x);
    zero(vs_sh_y);
    zero(vs_shp);
    zero(vs_taken0);
    zero(vs_rs_pos);
    zero(vs_rs_ok);
    zero(vs_foe0);
    vs_nfoe0 = vs_foe0_level = -1;
    zero(vs_jig_until);

    zero(vs_safe);
    zero(vs_safe_ok);
    zero(vs_wt);
    zero(vs_wz);
    zero(vs_wi);
    zero(vs_back_t);
    zero(mk_walk_fall);

    zero(vs_sw);
    zero(vs_sw4);
    zero(vs_shot);
    zero(vs_real_lvl);
    zero(vs_real_ok);
    zero(vs_realhit_t);
    zero(vs_kb_in_t);
    zero(mk_vs_shot_t);
    zero(vs_bolt_t);
    zero(vs_sh_broke_t);
    zero(vs_foe_be);
    zero(vs_foe_bt);
    zero(vs_box_k4);
    zero(vs_box_k2);
    zero(vs_k2p);

    zero(vs_atk_t);
    zero(mk_vs_lt);
    zero(mk_vs_stick);

    zero(vs_pk_out);
    zero(vs_pk_kind);
    zero(vs_pk_main);
    zero(vs_npk_out);

    zero(vs_xrec);
    zero(vs_x6c);
    zero(vs_x78);
    zero(vs_x90);
    zero(mk_vs_cinder_free);
    zero(mk_vs_cinder_want);
    zero(mk_vs_cinder_placing);
    zero(vs_pl);

    zero(vs_push);
    zero(vs_music_g);
    vs_cam_dx = 0.0f;
    vs_cam_dy = -1.0f;
    zero(vs_cam_ours);
    zero(vs_imp_v);
    zero(vs_imp_t);
    zero(vs_imp_i);
    mk_vs_spot_force = -1;

    // The other versus files' own statics and switch caches: one call each
    // below, added with the file.
    vs_modes_reset_for_tests();
    vs_helpers_reset_for_tests();
    vs_camera_reset_for_tests();
    vs_four_reset_for_tests();
    vs_frame_reset_for_tests();
    vs_downs_reset_for_tests();
    vs_setup_reset_for_tests();
    vs_round_reset_for_tests();
    vs_edge_reset_for_tests();
    vs_bounds_reset_for_tests();
    vs_guard_reset_for_tests();
    vs_foes_reset_for_tests();
    vs_shots_reset_for_tests();
    vs_sylvar_reset_for_tests();
    vs_aim_reset_for_tests();
    vs_swing_reset_for_tests();
    vs_judge_reset_for_tests();
    vs_music_reset_for_tests();
    vs_troll_records_reset_for_tests();
    vs_voices_reset_for_tests();
    vs_cues_reset_for_tests();
    vs_credits_reset_for_tests();
    vs_seams_reset_for_tests();
    vs_opening_reset_for_tests();
    vs_cinder_reset_for_tests();
    vs_bombs_reset_for_tests();
    vs_enemies_reset_for_tests();
    vs_tests_reset_for_tests();
    vs_stuck_reset_for_tests();
    vs_pushloop_reset_for_tests();
    vs_walkto_reset_for_tests();
    vs_pickups_reset_for_tests();
}

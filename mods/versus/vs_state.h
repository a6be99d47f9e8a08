// The versus match's state: every static the versus rules share, declared
// once with its width, so that each rule adds work rather than state. None
// of it is per player: every slot sees the one copy. Times are milliseconds
// of the modification clock; most stored times keep bit 0 set (time OR 1) so
// that 0 means never.
#pragma once
#include <cstdint>

// The per-side match statistics, twelve words in the results screen's order.
struct VsStats {
    int32_t hits;         // hits landed
    int32_t dealt;        // damage dealt
    int32_t taken;        // damage taken, blows of level enemies too
    int32_t shots;        // shots fired
    int32_t ranged_hits;  // hits of shots
    int32_t rounds_won;
    int32_t rounds_lost;
    int32_t biggest_hit;  // the biggest single hit
    int32_t spare;        // cleared, nothing else writes it
    int32_t fastest_win;  // the fastest round win in ms, 0 none yet
    int32_t swings;       // swings made while a round is fought
    int32_t heavy_hits;   // hits of 300 damage or more
};
static_assert(sizeof(VsStats) == 48);

// A shot in flight toward a player, judged when due.
struct VsShot {
    uint32_t due;     // +0: launch + 25 ms per unit of distance + 1; 0 free
    uint32_t target;  // +4: the target character
    int32_t shooter;  // +8: player index (duel: 0 player 1, 1 player 2)
    int32_t damage;   // +12
    int32_t type;     // +16: the projectile type the game launched
    int32_t target_p; // +20: the target's player index (not written in a duel)
    float target_x;   // +24: where the target stood at the launch
    float target_y;   // +28
};
static_assert(sizeof(VsShot) == 32);

// A duel blow of one player at the other.
struct VsSwing {
    uint32_t due;    // when the blow lands, 0 none
    uint32_t last;   // the last swing accepted for judging
    int32_t damage;  // -1 a knock-back (kick)
};
static_assert(sizeof(VsSwing) == 12);

// A blow of a team or free-for-all match.
struct VsSwing4 {
    uint32_t due, last;
    int32_t damage;
    int32_t target;  // the victim's player index
    float reach;     // the reach that picked him
};
static_assert(sizeof(VsSwing4) == 20);

// A knock-back glide of one player; t0 = 0 idle.
struct VsPush {
    uint32_t t0;
    float dir_x, dir_y;
    float done;   // the distance glided so far
    float total;  // the distance to glide
};
static_assert(sizeof(VsPush) == 20);

// A level enemy as the match found it, for restarts.
struct VsFoe0 {
    uint32_t character;
    uint32_t class_word;
    float x, y, z;
    int32_t max_health;  // passed back as the revive argument
};
static_assert(sizeof(VsFoe0) == 24);

// The push-loop watch of one hero (found by character, 0 = free), shared
// with the co-op combat's character message handler, which counts small
// pushes and reads the stuck mark.
struct VsPushLoop {
    uint32_t character;     // +0
    uint32_t window_t;      // +4: start of the current 500 ms window (co-op clock)
    uint32_t pushes;        // +8: small pushes in the current window
    uint32_t pushes_prev;   // +12: in the previous window
    uint32_t frames;        // +16: frames in the current window (the versus frame counts them)
    uint32_t frames_prev;   // +20: in the previous window
    uint32_t caught_t;      // +24: caught since (0 not caught)
    uint32_t sunk_t;        // +28: sunk since (0 not sunk)
    uint32_t stuck_t;       // +32: last time the caught rule held (co-op clock | 1, 0 never)
    uint32_t ground_t;      // +36: last good ground taken into the history
    uint32_t state10_t;     // +40: last time in state 10
    uint32_t walk_t;        // +44: start of the walking-on-the-spot watch (0 off)
    uint32_t expired_sent;  // +48: the input-expired message sent while caught
    float ground[3];        // +52: latest good ground
    float candidate[3];     // +64: candidate good ground
    float window_pos[2];    // +76: position (x, y) at the window's start
    float moved;            // +84: x-y distance moved over the previous window (99 after a gap)
    float history[4][3];    // +88: good grounds, newest first
    float walk_pos[2];      // +136: reference position of the walk watch
    uint32_t ground_ok;     // +144
    uint32_t candidate_ok;  // +148
    uint32_t history_n;     // +152: 0 to 4
};
static_assert(sizeof(VsPushLoop) == 156);

// The left stick of a pad's last packet.
struct VsStick {
    int16_t x, y;
};

constexpr int kVsShots = 16;
constexpr int kVsFoe0 = 48;
constexpr int kVsPkOut = 48;
constexpr int kVsFoeBoxes = 16;
constexpr int kVsImpacts = 8;
constexpr int kVsHeightSamples = 8;
constexpr int kVsPushRecords = 6;

// Match state.
extern int32_t vs_state;  // 3 countdown, 0 a round fought, 1 round decided, 2 match decided
extern uint32_t vs_t;       // the last change of vs_state to 3, 1 or 2
extern uint32_t vs_round_t0;  // "FIGHT!" of the current round
extern uint8_t vs_have;       // bit 0: the match is set up on this level instance
extern int32_t vs_level_n;  // the level instance the match belongs to
extern int32_t vs_round;    // counted from 1; 0 before the first
extern int32_t vs_score[2];
extern int32_t vs_last_win;  // -1 none
extern int32_t vs_carrier;   // shield mode: the side carrying the shield, -1 none
extern char vs_text[48];     // the banner text, empty none
extern uint32_t vs_banner_until;
extern VsStats mk_vs_st[2];  // per side
// The results screen's figures: the winner (side or player, from 0), the
// two sides' rounds, rounds per player in free-for-all, kills and deaths per
// player, the two awards ({kind or -1, side}) and the troll records beaten.
extern int32_t mk_vs_res_win;
extern int32_t mk_vs_res_score[2];
extern int32_t mk_vs_ffa_score[4];
extern int32_t mk_vs_kills[4];
extern int32_t mk_vs_deaths[4];
extern int32_t mk_vs_res_award[2][2];
extern int32_t mk_vs_trec_new[3];
extern int32_t mk_vs_return;       // 1: control goes back to the Versus menu
extern int32_t mk_vs_restart_req;  // the pause menu: 1 match, 2 round
extern int32_t mk_vs_played;       // 1 on every frame the driver runs a match

// Round records.
extern float vs_spot[2][3];  // the start spots of side 0 and side 1
extern uint8_t vs_lost_down;
extern int32_t vs_fell[4];
extern int32_t vs_stab_n[4];
extern uint32_t vs_kicked_t[4];
extern int32_t vs_kick_by[4];  // -1 none
extern int32_t vs_px_placed[3];
extern uint32_t vs_shield;
extern float vs_sh_x, vs_sh_y;
extern int32_t vs_shp[4];
extern int32_t vs_taken0[2];
extern float vs_rs_pos[4][3];
extern uint8_t vs_rs_ok;
extern VsFoe0 vs_foe0[kVsFoe0];
extern int32_t vs_nfoe0, vs_foe0_level;  // -1 at the start
extern uint32_t vs_jig_until[2];

// Safe ground and falls.
extern float vs_safe[4][3];
extern int32_t vs_safe_ok[4];
extern uint32_t vs_wt[4][kVsHeightSamples];
extern float vs_wz[4][kVsHeightSamples];
extern int32_t vs_wi[4];
extern uint32_t vs_back_t[4];
extern float mk_walk_fall[3];  // x, y, flag (1.0 after player 1 was put back)

// Blows, shots and notes of the game's own hits.
extern VsSwing vs_sw[2];
extern VsSwing4 vs_sw4[4];
extern VsShot vs_shot[kVsShots];
extern int32_t vs_real_lvl;
extern int32_t vs_real_ok[2];
extern uint32_t vs_realhit_t[2];
extern uint32_t vs_kb_in_t[4];
extern uint32_t mk_vs_shot_t[2];
extern uint32_t vs_bolt_t[2];
extern uint32_t vs_sh_broke_t;
extern uint32_t vs_foe_be[kVsFoeBoxes];
extern uint32_t vs_foe_bt[kVsFoeBoxes];
// The attack box's arguments per hero (0 player 1, 1 the live extra
// player): the blow kind (3 a kick) and the second argument (6 a kill
// move); the second argument again per player index 0 to 3.
extern int32_t vs_box_k4[2];
extern int32_t vs_box_k2[2];
extern int32_t vs_k2p[4];

// Pad notes (0 player 1, 1 player 2).
extern uint32_t vs_atk_t[4];
extern uint8_t mk_vs_lt[4];
extern VsStick mk_vs_stick[4];

// The pickups laid this round.
extern uint32_t vs_pk_out[kVsPkOut];
extern int32_t vs_pk_kind[kVsPkOut];
extern int32_t vs_pk_main[kVsPkOut];  // -1 a pickup of its own, else the one it copies
extern int32_t vs_npk_out;

// Player 1's hero record saved at a match (0 none) and its experience,
// level and level value to put back.
extern uint32_t vs_xrec;
extern int32_t vs_x6c, vs_x78;
extern float vs_x90;

// The volcano arena: the players (1 and 2) the versus frame moves itself,
// where it wants them, and the flag of its own placement.
extern uint32_t mk_vs_cinder_free[2];
extern float mk_vs_cinder_want[2][3];
extern int mk_vs_cinder_placing;

extern VsPushLoop vs_pl[kVsPushRecords];

// Glides, music, camera heading, impacts, the spot test.
extern VsPush vs_push[4];
extern uint32_t vs_music_g;  // the track name, 0 before the music first started
extern float vs_cam_dx, vs_cam_dy;  // 0, -1 at the start
extern int vs_cam_ours;  // 1 while the versus camera owns the view
extern uint32_t vs_imp_v[kVsImpacts];
extern uint32_t vs_imp_t[kVsImpacts];
extern int32_t vs_imp_i;
extern int32_t mk_vs_spot_force;  // -1 none

// Tests: every versus static, switch cache and per-slot static back to its start.
void vs_reset_for_tests();

// The placement step of an extra player (placement.cpp): its per-player
// record, which its diagnostics and test switches (placement_diag.cpp) read
// and write too, and those diagnostics, one function each, in the order the
// step runs them. Game thread only, with the extra player's slot live and no
// guest context live.
#pragma once
#include <cstdint>

// One extra player's placement state (the per-player section). Timers hold 0
// while stopped and start at the co-op clock OR 1.
struct coop_place_record {
    // The running placement: its target (found once per placement, in the
    // level counted by place_lv), the target's offset from player 1, 1 once
    // an offset exists, 1 while waiting for player 1 to stand on a pathmap.
    int place_have;
    uint32_t place_lv;
    float place_x, place_y;
    float place_ox, place_oy;
    int place_off_ok;
    int place_nopm;
    // After-write lines still due.
    int after;
    // The fall rule's timer.
    uint32_t low_t;
    // The edge fix: timer, stage (0 or 1), the spot it holds him at.
    uint32_t t0;
    int step;
    float sx, sy;
    // Player 1's character and plane position at the previous call.
    uint32_t prev_p1;
    float lx, ly;
    // The last cutscene-follow line.
    uint32_t lt2;
    // The start-of-play check's and the catch-up's timers; the under-the-level
    // test's start, which holds the catch-up.
    uint32_t play_t, far_t, void_t;
    // The stuck rule: timer and spot.
    uint32_t st_t;
    float st_x, st_y;
    // The twin and his type word at the last twin refresh.
    uint32_t refresh_twin, refresh_type;
};
extern coop_place_record coop_place_state;

// The go-to test of the step's closing phases: co-op clock OR 1 of its last
// move of the extra player, 0 none (program-wide).
extern uint32_t coop_goto_t;

// --- diagnostics and tests (placement_diag.cpp), by phase ---------------------------

// Pathmap probe, test teleports and pathmap log.
void coop_pm_probe();
void coop_pm_teleports();
void coop_pm_log();
// State lines (on by default), aim, camera and word watches.
void coop_state_lines();
void coop_aim_head();
void coop_aim_state();
void coop_cam_jump();
void coop_p2_words();
// Health drops of both players.
void coop_vs_hp_log();
// Unseen watch (on by default) and the sector log.
void coop_unseen_watch();
void coop_sector_log();
// Player 1's test track and the park test.
void coop_p1_track();
void coop_test_park();
// Goal scan and player 1's trace.
void coop_goal_scan();
void coop_p1_trace();
// After-write lines (on by default) and the place probe.
void coop_after_write_log();
void coop_place_probe();
// The catch-up's distance tests and its go-to hold (true: hold it now).
void coop_test_far();
void coop_test_drop();
void coop_test_void();
bool coop_goto_hold();

// Tests: the diagnostics' program-wide state back to start-up (the
// per-player state starts over with the slots).
void coop_place_diag_reset_for_tests();

// The co-op road of one frame: the player and world update overrides, the
// extra player's step with its phases in order, and the phases themselves.
// Game thread only, inside the world update; no locks.
#pragma once
#include <cstdint>

// --- the player and world updates (player_update.cpp) -------------------------

// Player 1's camera while the view step shows another player's camera in the
// guest camera pointer; 0 = nothing held.
extern uint32_t coop_view_p1cam;
// The camera the view step put into the guest camera pointer in its place:
// player 1's is written back only while the pointer still holds this one.
extern uint32_t coop_view_put;
// Replace the game's player update (0x0009C380) and world update (0x000F2FF0)
// for every caller.
void sub_0009C380();
void sub_000F2FF0();
// The once-a-second "[COOPGATE]" line of a step: index 1 player 1's, 2 any
// extra player's (one second shared by all of them).
void coop_gate_log(int index);
// 1 and *value = the draw bit the render wrapper last recorded for `object`
// at or after `since`; else 0 and *value untouched.
int coop_rend_since(uint32_t object, uint32_t since, uint32_t* value);

// --- the extra player's step (extra_step.cpp) ----------------------------------

// One extra player's step: every phase in order. Precondition and
// postcondition: his slot live, no guest context live, guest memory player 1's.
void coop_9c380_after();
// Extra players' own player updates run so far (all slots).
extern uint32_t coop_n_step;

// The phases the step calls, in its order; a test puts recording fakes in
// their place (coop_step_reset_for_tests puts the phases back).
struct coop_step_phase_fns {
    void (*floor_follow)();
    void (*trigger_watch)();
    int (*scene_cam)();
    void (*scene_hiding)(int scene);
    void (*hud_vis_log)();
    void (*place)();
    void (*listener_watch)();
    void (*sync_listeners)();
    void (*p2_target)();
    void (*p2_axe_hand)();
    void (*threat_track)();
    void (*hp_scale)();
    void (*death_preamble)();
    void (*vs_step)();
    void (*death_frame)();
    void (*replace_allies)();
    void (*hud_frame)();
    void (*p2_unstick)();
    void (*p2_meter)();
    void (*exp_frame)();
    void (*ring_frame)();
    void (*px_hud_frame)();
    void (*closing_phases)();
    void (*p1_ctl_back)();
    void (*ctl_logs)();
    void (*lock_mirror)();
    void (*twin_phase)(uint32_t p1);
    void (*guest_step)(uint32_t p1);
    void (*turn_speed)();
    void (*turn_log)();
};
extern coop_step_phase_fns coop_step_phases;

// --- phases, by the file that holds them ----------------------------------------

// floor_follow.cpp: 1, 2, 4, 5.
void coop_floor_follow();
void coop_trigger_watch();
void coop_scene_hiding(int scene);
void coop_hud_vis_log();
// placement.cpp: 6.
void coop_place();
// listeners.cpp: 7 to 9.
void coop_listener_watch();
void coop_sync_listeners();
void coop_p2_target();
// threat.cpp: 11 (slot 0 only).
void coop_threat_track();
// health_scale.cpp: 12.
void coop_hp_scale();
// death_frame.cpp: 13, 15.
void coop_death_preamble();
void coop_death_frame();
// versus_step.cpp: 14.
void coop_vs_step();
// companions.cpp: 16 for slot 0.
void coop_replace_allies();
// panel_p2.cpp, meter.cpp, rings.cpp, panels_px.cpp: 17, 19 to 21 (slot 0 only).
void coop_hud_frame();
void coop_p2_meter();
void coop_exp_frame();
void coop_ring_frame();
void coop_px_hud_frame();
// unstick.cpp: 16 for slots 1 and 2, 18 for slot 0.
void coop_p2_unstick();
// extra_step.cpp: 22, the closing diagnostics, dumps and tests in their order.
void coop_closing_phases();
// The pieces of 22, by the file that holds them.
// step_notes.cpp: the stance multipliers, the experience history, the
// checkpoint watch.
void coop_stance_read();
void coop_xph_history();
void coop_ckpt_watch();
// closing_tests.cpp: the test switches, one function each.
void coop_test_end();        // MK_COOP_TESTEND
void coop_test_p1_lock();    // MK_COOP_P1LOCKOBJ
void coop_test_p1_goto();    // MK_COOP_P1GOTO
void coop_test_p2_to_prop(); // MK_COOP_P2TOPROP, MK_COOP_TESTPROPHIT and the prop's status line
void coop_test_p2_goto();    // MK_COOP_P2GOTO
void coop_test_ckpt();       // MK_COOP_TESTCKPT
void coop_test_xp12();       // MK_COOP_TESTXP12
void coop_test_xp12b();      // MK_COOP_TESTXP12B
void coop_test_exp1();       // MK_COOP_TESTEXP1
void coop_test_ammo();       // MK_COOP_TESTAMMO
void coop_test_down();       // MK_COOP_TESTDOWN
void coop_test_upg();        // MK_COOP_TESTUPG
void coop_test_p1_zero();    // MK_COOP_TESTP1ZERO
void coop_test_p1_hold();    // MK_COOP_TESTP1HOLD
void coop_test_hp1();        // MK_COOP_TESTHP1
void coop_test_hp2();        // MK_COOP_TESTHP2
// closing_logs.cpp: the diagnostic logs and dumps, one function each.
void coop_wpn_scan_log();    // MK_COOP_WPNSCAN
void coop_near_log();        // MK_COOP_NEARLOG
void coop_p2_diff_log();     // MK_COOP_P2DIFF
void coop_char_dump_log();   // MK_COOP_CHARDUMP
void coop_lock_log();        // MK_COOP_LOCKLOG
void coop_p1w_dump();        // MK_COOP_P1WDUMP
void coop_boss_log();        // MK_COOP_BOSSLOG
void coop_p1_dump();         // MK_COOP_P1DUMP
void coop_share_dump();      // MK_COOP_SHAREDUMP
void coop_troll_log();       // MK_COOP_TROLLLOG
void coop_swing_count();     // the weapon pairs' swing counters
void coop_mid_walk_diff();   // the one comparison of player 1 and player 2 in mid-walk
// control_locks.cpp: 23 to 25.
void coop_p1_ctl_back();
void coop_ctl_logs();
void coop_lock_mirror();
// twin_phase.cpp: 26, with p1 = the guest player pointer read after the lock
// mirror (only while the slot has no character).
void coop_twin_phase(uint32_t p1);
// guest_step.cpp: 27 (the same p1; coop_p2 is read again), 28.
void coop_guest_step(uint32_t p1);
void coop_turn_speed();
// closing_logs.cpp: 29.
void coop_turn_log();

// Tests: each file's program-wide remembered state back to start-up (the
// per-player statics start over with the slots).
void coop_player_update_reset_for_tests();
void coop_step_reset_for_tests();
void coop_guest_step_reset_for_tests();
void coop_control_locks_reset_for_tests();
void coop_twin_phase_reset_for_tests();
void coop_unstick_reset_for_tests();

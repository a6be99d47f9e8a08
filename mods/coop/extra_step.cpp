// One extra player's step: the phases in their order.
#include "mods/coop/coop_step.h"

#include "mods/coop/coop_cameras.h"
#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/own_machines.h"
#include "mods/versus/vs_modes.h"
#include "runtime/guest_memory.h"

uint32_t coop_n_step;

namespace {

constexpr coop_step_phase_fns kPhases = {
    coop_floor_follow,
    coop_trigger_watch,
    coop_scene_cam,
    coop_scene_hiding,
    coop_hud_vis_log,
    coop_place,
    coop_listener_watch,
    coop_sync_listeners,
    coop_p2_target,
    coop_p2_axe_hand,
    coop_threat_track,
    coop_hp_scale,
    coop_death_preamble,
    coop_vs_step,
    coop_death_frame,
    coop_replace_allies,
    coop_hud_frame,
    coop_p2_unstick,
    coop_p2_meter,
    coop_exp_frame,
    coop_ring_frame,
    coop_px_hud_frame,
    coop_closing_phases,
    coop_p1_ctl_back,
    coop_ctl_logs,
    coop_lock_mirror,
    coop_twin_phase,
    coop_guest_step,
    coop_turn_speed,
    coop_turn_log,
};

}  // namespace

coop_step_phase_fns coop_step_phases = kPhases;

// Every phase runs on every call and skips itself by its own tests; only the
// panels, meter and rings (17 to 21) belong to player 2's step alone.
void coop_9c380_after() {
    const coop_step_phase_fns& p = coop_step_phases;
    p.floor_follow();                 // 1
    p.trigger_watch();                // 2
    const int scene = p.scene_cam();  // 3
    p.scene_hiding(scene);            // 4
    p.hud_vis_log();                  // 5
    p.place();                        // 6
    p.listener_watch();               // 7
    p.sync_listeners();               // 8
    p.p2_target();                    // 9
    p.p2_axe_hand();                  // 10
    p.threat_track();                 // 11: player 2's step only, by its own test
    p.hp_scale();                     // 12
    p.death_preamble();               // 13
    if (mk_vs_on())
        p.vs_step();  // 14
    else
        p.death_frame();  // 15
    if (coop_slot_cur == 0) {
        p.replace_allies();  // 16
        p.hud_frame();       // 17
        p.p2_unstick();      // 18
        p.p2_meter();        // 19
        p.exp_frame();
        p.ring_frame();    // 20
        p.px_hud_frame();  // 21
    } else {
        p.p2_unstick();  // 16, then on at 22
    }
    p.closing_phases();  // 22
    p.p1_ctl_back();     // 23
    p.ctl_logs();        // 24
    p.lock_mirror();     // 25
    // The player pointer once, after the lock mirror: the twin phase and the
    // guest step see the same one.
    const uint32_t p1 = rd32(coop_words::kPlayer);
    p.twin_phase(p1);  // 26
    p.guest_step(p1);  // 27: reads coop_p2 again, so a twin taken over in 26 is stepped now
    p.turn_speed();    // 28
    p.turn_log();      // 29
}

// The closing phases in the order that keeps each one after what it reads.
void coop_closing_phases() {
    coop_test_end();
    coop_stance_read();
    coop_test_p1_lock();
    coop_test_p1_goto();
    coop_test_p2_to_prop();
    coop_test_p2_goto();
    coop_xph_history();
    coop_wpn_scan_log();
    coop_near_log();
    coop_p2_diff_log();
    coop_char_dump_log();
    coop_lock_log();
    coop_p1w_dump();
    coop_boss_log();
    coop_p1_dump();
    coop_test_ckpt();
    coop_ckpt_watch();
    coop_test_xp12();
    coop_test_xp12b();
    coop_test_exp1();
    coop_test_ammo();
    coop_test_down();
    coop_test_upg();
    coop_test_p1_zero();
    coop_test_p1_hold();
    coop_test_hp1();
    coop_test_hp2();
    if (coop_mode() == 3) coop_watch50("9C380");
    coop_share_dump();
    coop_troll_log();
    coop_swing_count();
    coop_mid_walk_diff();
}

void coop_step_reset_for_tests() {
    coop_n_step = 0;
    coop_step_phases = kPhases;
}

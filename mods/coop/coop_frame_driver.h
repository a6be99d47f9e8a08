// The co-op frame driver: the co-op work of every drawn frame that belongs to
// no one extra player's step. The HUD draw calls it once per drawn frame,
// after the co-op probe and before it stamps the HUD clock, with slot 0 live.
// Game thread only.
#pragma once

// One drawn frame's co-op work: the control log, the controls given back
// after a cutscene, the netplay memory diff, the extra players' pickups and,
// once a second in co-op, the status report.
void mk_coop_frame();

// The driver's diagnostics and test switches, each called at its place in
// the frame (mods/coop/status_tests.cpp; the report: mods/coop/status_report.cpp).
void coop_ctl_test();        // every frame, before the give-back watch
void coop_test_atbomb();     // every frame, after the watch
void coop_test_p1tele();
void coop_test_move_name();  // every frame, after the pickups
void coop_test_kills();
void coop_status_report();   // once a second in co-op, with its switches

// Tests: the driver's statics back to start-up.
void coop_frame_driver_reset_for_tests();

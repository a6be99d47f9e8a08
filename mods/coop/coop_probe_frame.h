// The co-op probe's per-frame report (MK_COOPPROBE): the HUD draw calls it
// once per drawn frame, before the co-op frame driver. It watches the player
// pointer, offers the one-time health test and, every two seconds of probe
// time, writes the probe's counters and the player's line. Game thread only.
#pragma once
#include <cstdint>

void mk_coopprobe_frame();

// Tests: the report's statics and its time base back to start-up.
void coop_probe_frame_reset_for_tests();

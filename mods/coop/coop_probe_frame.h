// The co-op probe's per-frame report (MK_COOPPROBE): the HUD draw calls it
// once per drawn frame, before the co-op frame driver. It watches the player
// pointer, offers the one-time health test (MK_PROBE_HP) and, every two
// seconds of probe time, writes the probe's counters and the player's line.
// Game thread only.
#pragma once
#include <cstdint>

void mk_coopprobe_frame();

// Probe time: milliseconds of the system tick count (not the co-op clock)
// since the first call.
uint32_t coop_ms();

// Tests: the report's statics and the probe's time base back to start-up.
void coop_probe_frame_reset_for_tests();

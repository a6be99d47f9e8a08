// The co-op probe's counting side (MK_COOPPROBE): which code asks the
// controller (a table of (query, caller) pairs) and which character methods
// run on which character (55 method counters), with the three reports the
// probe's per-frame step writes every two seconds. Game thread only.
#pragma once
#include <cstdint>

// MK_COOPPROBE, read once and shared by every probe.
bool coop_probe_enabled();

// One call of guest function `fn` from the return address `ra` with ecx
// `self`: counted in the (query, caller) table when the probe is on.
void mk_coopprobe_query(uint32_t fn, uint32_t ra, uint32_t self);
// One call of method counter `k` (0 to 54) on `self`, when the probe is on.
void coop_probe_method(int k, uint32_t self);

// The reports: the method counters called in the window (`window` HUD
// frames), the (query, caller) pairs, and the camera line. Each starts the
// next window afresh.
void mk_coopprobe_count_dump(uint32_t window);
void mk_coopprobe_input_dump();
void mk_coopprobe_cam_dump();

// Calls of the co-op camera code since the last camera report.
extern uint32_t coop_cam_calls;

// Tests only: every table, count and the cached switch back to the start.
void coop_probe_reset();

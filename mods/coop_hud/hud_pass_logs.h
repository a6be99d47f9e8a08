// The co-op HUD pass's diagnostics, each behind its own switch: the HUD
// list dump, the sword and strip logs of the pre pass and the gauge probe
// of the post pass. They only read guest memory and write log lines.
#pragma once
#include <cstdint>

// MK_COOP_HUDLISTDUMP: the lists and their items at the times it names.
void coop_hudlist_dump(uint32_t now);
// MK_COOP_SWORDLOG: player 1's health and strip items every 400 ms.
void coop_sword_logs(uint32_t now);
// MK_VS_STRIPLOG / MK_VS_STRIPDUMP: the strip items and whole words.
void coop_strip_logs(uint32_t now);
// MK_COOP_GAUGEPROBE: the gauge array whenever it changed.
void coop_gauge_probe(uint32_t now);

// Tests: the dumps' program-wide marks back to their start.
void coop_hud_pass_logs_reset_for_tests();

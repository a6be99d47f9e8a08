// Small co-op services several parts share: whether a cutscene runs, the
// leash radius, the heroes' health percent, an enemy's revival, the god-mode
// test tick and the dump of who moved player 1. Game thread only.
#pragma once
#include <cstdint>

// 1 while a cutscene runs in play: the play screen, no film, and the HUD not
// drawn for more than 300 ms.
int mk_in_scene();
// MK_COOP_LEASH in world units (default 28, at least 2), read once.
float coop_leash_radius();
// The heroes' health percent in co-op: MK_HPPCT or 125.
int32_t mk_hp_pct();
// Gives a dead enemy back to the fight with `health` (its maximum below 1).
void mk_foe_revive(uint32_t enemy, int32_t health);
// The co-op part of the god-mode test, run every frame while MK_GOD is set.
void mk_coop_god_tick();
// Logs and empties the table of callers that moved player 1.
void mk_coop_p1_dump();

// Tests: the cached switches back to unread.
void coop_ticks_reset_for_tests();

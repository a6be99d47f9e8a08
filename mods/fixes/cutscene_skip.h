// The cutscene players' tick and start: a running scene skipped with Start or
// Back (MK_SCENESKIP), a scene already played on Thicketmere since the level
// loaded run to its end, and the cutscene logs.
#pragma once
#include <cstdint>

// Scenes started on the level since it loaded; the co-op level reset sets
// the count to 0 at every level load.
extern uint32_t mk_bramble_played[16];
extern int mk_bramble_nplayed;

// 1 while the play screen is current and one of the four players plays a scene.
int mk_cine_active();
// Logs a player and the first event records of its scene, once per scene.
void mk_cine_dump(uint32_t player, const char* name);

// Tests only: the replay guard, the skip buttons, the logs' counters back to
// their start.
void cutscene_skip_reset();

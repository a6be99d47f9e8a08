// Phases of the extra player's step whose logic is not built yet: each does
// nothing, so the step runs every phase in its place.
#include "mods/coop/coop_step.h"

void coop_ring_frame() {}
void coop_px_hud_frame() {}
void coop_turn_log() {}

void coop_wpn_scan_log() {}
void coop_near_log() {}
void coop_p2_diff_log() {}
void coop_char_dump_log() {}
void coop_lock_log() {}
void coop_p1w_dump() {}
void coop_boss_log() {}
void coop_p1_dump() {}
void coop_share_dump() {}
void coop_troll_log() {}
void coop_swing_count() {}
void coop_mid_walk_diff() {}

// Phases of the extra player's step whose logic is not built yet: each does
// nothing, so the step runs every phase in its place.
#include "mods/coop/coop_step.h"

void coop_listener_watch() {}
void coop_sync_listeners() {}
void coop_p2_target() {}
void coop_threat_track() {}
void coop_hp_scale() {}
void coop_death_preamble() {}
void coop_death_frame() {}
void coop_vs_step() {}
void coop_replace_allies() {}
void coop_hud_frame() {}
void coop_p2_meter() {}
void coop_exp_frame() {}
void coop_ring_frame() {}
void coop_px_hud_frame() {}
void coop_turn_log() {}

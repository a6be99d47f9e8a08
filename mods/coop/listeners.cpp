// The listener watch, the listener copy and the auto-target: three phases
// of the extra player's step, run with his slot live and outside his guest
// context.
#include <cstdint>

#include "mods/coop/coop_listeners.h"
#include "mods/coop/coop_step.h"

uint32_t coop_p2tgt_set = 0;

void coop_listener_watch() {}
void coop_sync_listeners() {}
void coop_p2_target() {}

void coop_listeners_reset_for_tests() { coop_p2tgt_set = 0; }

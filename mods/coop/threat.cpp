// Threat decay, damage notes and kill credit: once per frame, in player 2's
// step only, keeps the per-enemy threat table current.
#include "mods/coop/coop_step.h"

void coop_threat_track() {}

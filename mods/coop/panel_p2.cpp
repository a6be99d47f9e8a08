// Player 2's panel picture: his health, maximum and the respawn countdown
// while he is down, redrawn only when one of them changes.
#include "mods/coop/coop_step.h"

void coop_hud_frame() {}

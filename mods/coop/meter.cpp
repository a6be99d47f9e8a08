// Player 2's rating meter (his health losses answered by the game's rating
// response inside his context) and his hero record area.
#include "mods/coop/coop_step.h"

void coop_p2_meter() {}
void coop_exp_frame() {}

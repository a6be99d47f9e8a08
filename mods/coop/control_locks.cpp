// Control locks: player 1's control bit put back, the control logs, and the
// lock mirror from player 1 to the extra player.
#include "mods/coop/coop_step.h"

void coop_p1_ctl_back() {}
void coop_ctl_logs() {}
void coop_lock_mirror() {}

void coop_control_locks_reset_for_tests() {}

// Phases of the extra player's step whose logic is not built yet: each does
// nothing, so the step runs every phase in its place.
#include "mods/coop/coop_step.h"

void coop_test_end() {}
void coop_test_p1_lock() {}
void coop_test_p1_goto() {}
void coop_test_p2_to_prop() {}
void coop_test_p2_goto() {}
void coop_test_ckpt() {}
void coop_test_xp12() {}
void coop_test_xp12b() {}
void coop_test_exp1() {}
void coop_test_ammo() {}
void coop_test_down() {}
void coop_test_upg() {}
void coop_test_p1_zero() {}
void coop_test_p1_hold() {}
void coop_test_hp1() {}
void coop_test_hp2() {}

// Player 2's own animation machines, drawn weapons and axe hand.
#include "mods/coop_combat/own_machines.h"

void coop_own_machines_x() {}
void coop_p2_show_hands(uint32_t) {}
void coop_p2_axe_hand() {}

// Empty until written.
#include "mods/heroes/heroes_reset.h"

void coop_pairs_reset_for_tests() {}

// Empty until written.
#include "mods/heroes/heroes_reset.h"

void hero_pick_reset_for_tests() {}

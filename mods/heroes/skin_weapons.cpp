// Empty until written.
#include "mods/heroes/heroes_reset.h"

void skin_weapons_reset_for_tests() {}

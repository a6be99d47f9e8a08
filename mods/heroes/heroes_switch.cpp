// Empty until written.
#include "mods/heroes/heroes_reset.h"

void heroes_switch_reset_for_tests() {}

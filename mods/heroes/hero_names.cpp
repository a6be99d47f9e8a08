// Empty until written.
#include "mods/heroes/heroes_reset.h"

void hero_names_reset_for_tests() {}

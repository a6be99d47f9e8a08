// Empty until written.
#include "mods/heroes/heroes_reset.h"

void hero_records_reset_for_tests() {}

// Empty until written.
#include "mods/heroes/heroes_reset.h"

void hero_voices_reset_for_tests() {}

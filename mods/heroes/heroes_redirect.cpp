// Empty until written.
#include "mods/heroes/heroes_reset.h"

void heroes_redirect_reset_for_tests() {}

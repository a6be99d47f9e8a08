// Empty until written.
#include "mods/heroes/heroes_redirect.h"

#include "mods/heroes/heroes_reset.h"

const char* heroes_redirect(const char*) { return nullptr; }
void heroes_redirect_reset_for_tests() {}

// The tests' reset of the player context and of the wrapper family, until
// their own files keep it beside their state.
#include "mods/coop/coop_state.h"

void coop_wrappers_reset_for_tests() {}

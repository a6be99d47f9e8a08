// The words that cross the front end's Parts (settings, element hooks,
// option pages, online menu, main menu, pad filter, pointer), declared here
// once; each is defined in the file of the Part that owns it.
#pragma once

// The co-op and versus settings and their accessors (coop_settings.cpp).
#include "mods/menus/coop_settings.h"

// Tests: every static of the front end back to its start.
void front_end_reset_for_tests();

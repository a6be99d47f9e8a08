// The pointer on the level map and the character select: the rules the
// pointer's frame runs there.
#pragma once
#include "mods/menus/pointer.h"

// 1 when it acted (the frame ends).
int map_rule(const pointer_input& in);
int charsel_rule(const pointer_input& in);

// The level the co-op character select is for: the level the hero hooks
// noted for hero 4's quest check when one, else the game's current level.
int mk_coop_select_level();

// The pointer on the level map and the character select: the place hit
// test, the path test, the map cursor's direct jump, the queued steps of the
// character select and the rules the pointer's frame runs there. Game
// thread; nothing here is per player.
#pragma once
#include "mods/menus/pointer.h"

// The map place (0 to 27) at guest (x, y), or -1: a place's own box first
// (the nearest centre, or with MK_MAP_SMALLEST the smallest box), else the
// place nearest to a map picture under the pointer.
int map_node_at(float x, float y);
// 1 when (x, y) lies in one of the place's boxes, else 0 (0 for a place
// outside 0 to 27 or with a bad box record).
int map_box_has(int place, float x, float y);
// The direction (0 to 3) of the first step from `from` towards `to` along
// the game's paths, or -1 (unreachable, the same place, or a place outside
// 0 to 27).
int map_route(int from, int to);
// The map cursor moved to `place` through the level screen's own show-level
// routine, with the place sounds; a place outside 0 to 27 is refused.
void map_jump(int place);
// The level the co-op character select is for: the level the level-byte
// hook was asked last, else the game's current level number.
int mk_coop_select_level();

// 1 when it acted (the frame ends).
int map_rule(const pointer_input& in);
int charsel_rule(const pointer_input& in);

// Tests: this file's statics back to their start.
void pointer_map_reset_for_tests();

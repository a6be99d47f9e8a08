// The pointer on lists, leaves and tabs: the hit tests and the rules the
// pointer's frame runs for them.
#pragma once
#include "mods/menus/pointer.h"

// The pointer's x (s_px_frame) in the space of an item centred at cx on
// line y.
float pointer_x_for(float cx, float y);
// 1 when the pointer lies on the item: its x converted at the item's
// centre, y as given.
bool hit(const pointer_item& item, float y);
// The leaf label of side 0 or 1 (its element), 0 none.
uint32_t leaf_label(int side);
// The leaf tints for the upgrade and character screens, once a frame; both
// tints cleared.
void leaf_tints();
void leaf_tints_clear();
// The leaves and tabs rule and the list rows rule: 1 when it acted (the
// frame ends).
int leaves_rule(const pointer_input& in);
int lists_rule(const pointer_input& in);

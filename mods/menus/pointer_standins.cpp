// Until the pointer's list, map and button files land: the calls the
// pointer's frame makes, doing nothing.
#include "mods/menus/pointer_buttons.h"
#include "mods/menus/pointer_lists.h"
#include "mods/menus/pointer_map.h"
#include "runtime/placeholders.h"

float pointer_x_for(float, float) { return s_gx; }
uint32_t leaf_label(int) { return 0; }
void leaf_tints() {}
void leaf_tints_clear() {}
int leaves_rule(const pointer_input&) { return 0; }
int lists_rule(const pointer_input&) { return 0; }
int map_rule(const pointer_input&) { return 0; }
int charsel_rule(const pointer_input&) { return 0; }
int gallery_rule(const pointer_input&) { return 0; }
int pause_clicks_rule(const pointer_input&) { return 0; }
int difficulty_rule(const pointer_input&) { return 0; }
int buttons_rule(const pointer_input&) { return 0; }

// Until the pointer's list, map and button files land: the calls the
// pointer's frame makes, doing nothing.
#include "mods/menus/pointer_buttons.h"
#include "runtime/placeholders.h"

int gallery_rule(const pointer_input&) { return 0; }
int pause_clicks_rule(const pointer_input&) { return 0; }
int difficulty_rule(const pointer_input&) { return 0; }
int buttons_rule(const pointer_input&) { return 0; }

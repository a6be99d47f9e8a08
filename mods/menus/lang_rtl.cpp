// Right-to-left lines: each drawn line reordered into visual order for the
// draw and put back after it.
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"

void lang_rtl_reset_for_tests() {}

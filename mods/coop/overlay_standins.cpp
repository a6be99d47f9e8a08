/*
 * Forwards the co-op test reset to the pointer overlay, keeping no state here.
 */
#include "mods/coop/overlay_standins.h"

#include "mods/menus/pointer_overlay.h"

void coop_overlay_standins_reset_for_tests() {
    pointer_overlay_reset_for_tests();
}

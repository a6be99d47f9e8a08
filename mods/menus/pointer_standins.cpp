// Until the pointer's list, map, button, overlay and aiming files land:
// the calls the pointer's frame makes, doing nothing (the overlay entry is
// the runtime's forwarder, which keeps the chain of callbacks).
#include "mods/menus/mouse_aim.h"
#include "mods/menus/pointer_overlay.h"
#include "runtime/placeholders.h"

void aim_frame() {}
void aim_reset() {}
void steer_frame() {}
void steer_reset() {}
int mouse_script(float*, float*, uint32_t*) { return 0; }
void ptr_picture_build() {}
void ptr_overlay_install() { coop_overlay_forwarder_install(); }

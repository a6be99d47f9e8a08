// Until the pointer's list, map, button, overlay and aiming files land:
// the calls the pointer's frame makes, doing nothing (the overlay entry is
// the runtime's forwarder, which keeps the chain of callbacks).
#include "mods/menus/mouse_aim.h"
#include "mods/menus/pointer_lists.h"
#include "mods/menus/pointer_map.h"
#include "mods/menus/pointer_overlay.h"
#include "runtime/placeholders.h"

float pointer_x_for(float, float) { return s_gx; }
// The plain rectangle (the lists' file adds the main menu's narrower range).
bool hit(const pointer_item& it, float y) {
    const float x = pointer_x_for(static_cast<float>(it.x) + static_cast<float>(it.w) / 2,
                                  static_cast<float>(it.y) + static_cast<float>(it.h) / 2);
    return x >= static_cast<float>(it.x) && x < static_cast<float>(it.x) + static_cast<float>(it.w) &&
           y >= static_cast<float>(it.y) && y < static_cast<float>(it.y) + static_cast<float>(it.h);
}
uint32_t leaf_label(int) { return 0; }
void leaf_tints() {}
void leaf_tints_clear() {}
int leaves_rule(const pointer_input&) { return 0; }
int lists_rule(const pointer_input&) { return 0; }
int map_rule(const pointer_input&) { return 0; }
int charsel_rule(const pointer_input&) { return 0; }
void aim_frame() {}
void aim_reset() {}
void steer_frame() {}
void steer_reset() {}
int mouse_script(float*, float*, uint32_t*) { return 0; }
void ptr_picture_build() {}
void ptr_overlay_install() { coop_overlay_forwarder_install(); }

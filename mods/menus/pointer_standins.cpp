// Until the pointer's list, map, button, overlay and aiming files land:
// the calls the pointer's frame makes, doing nothing (the overlay entry is
// the runtime's forwarder, which keeps the chain of callbacks).
#include "mods/menus/mouse_aim.h"
#include "mods/menus/pointer_lists.h"
#include "mods/menus/pointer_map.h"
#include "mods/menus/pointer_overlay.h"
#include "mods/menus/front_end.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/placeholders.h"

float pointer_x_for(float, float) { return s_gx; }
// The list file's hit test, as the buttons' rule needs it until that file
// lands.
bool hit(int i, float y) {
    const pointer_item& it = s_ptr.it[i];
    const float cx = static_cast<float>(it.x) + static_cast<float>(it.w) / 2;
    const float px = pointer_x_for(cx, static_cast<float>(it.y) + static_cast<float>(it.h) / 2);
    float lo = static_cast<float>(it.x), hi = static_cast<float>(it.x + it.w);
    if (rd32(front_end::kScreenId) == front_end::kScreenMenu && rd32(front_end::kMmState) == front_end::kMmList &&
        it.w > 300 && !mk_getenv("MK_MM_WIDEHIT")) {
        lo = cx - 95;
        hi = cx + 95;
    }
    return px >= lo && px < hi && y >= static_cast<float>(it.y) && y < static_cast<float>(it.y + it.h);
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

// Until the pointer's list, map, button, overlay and aiming files land:
// the calls the pointer's frame makes, doing nothing (the overlay entry is
// the runtime's forwarder, which keeps the chain of callbacks).
#include "mods/menus/mouse_aim.h"
#include "mods/menus/pointer_buttons.h"
#include "mods/menus/pointer_lists.h"
#include "mods/menus/pointer_map.h"
#include "mods/menus/pointer_overlay.h"
#include "mods/fixes/hero_overrides.h"
#include "runtime/guest_memory.h"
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
void aim_frame() {}
void aim_reset() {}
void steer_frame() {}
void steer_reset() {}
int mouse_script(float*, float*, uint32_t*) { return 0; }
void ptr_picture_build() {}
void ptr_overlay_install() { coop_overlay_forwarder_install(); }

// The co-op select's neighbours until the map and overlay files land: its
// level (the hook's level when one was noted, else the game's current level)
// and the Ready picture's slot.
int mk_coop_select_level() {
    const int level = mk_heroes_q14_level();
    return level >= 0 && level < 15 ? level : static_cast<int>(rd32(0x001BB2A4));
}
uint32_t s_rd_px[kReadyMaxW * kReadyMaxH];  // not per player
std::atomic<int> s_rd_w, s_rd_h, s_rd_ok;    // not per player
std::atomic<uint64_t> s_rd_show_t;           // not per player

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

// The Ready picture's slot the co-op select fills, until the overlay file lands.
uint32_t s_rd_px[kReadyMaxW * kReadyMaxH];  // not per player
std::atomic<int> s_rd_w, s_rd_h, s_rd_ok;    // not per player
std::atomic<uint64_t> s_rd_show_t;           // not per player

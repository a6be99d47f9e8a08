// Stand-in for the HUD state's shared words and setting reads that the
// texture observer uses (texture_observer.h), until hud_state.cpp defines
// them; deleted then.
#include <atomic>
#include <cstdint>

#include "input/gfx_settings.h"
#include "mods/hud/texture_observer.h"

std::atomic<uint32_t> s_pickup_tex[kPickupTexMax];
std::atomic<uint32_t*> s_face[kHudHeroes];
std::atomic<int32_t> s_face_w[kHudHeroes], s_face_h[kHudHeroes], s_face_ver[kHudHeroes];
std::atomic<int32_t> s_face_tried[kHudHeroes];
std::atomic<int32_t> s_l10_icon_on;

namespace {
// The overlay item's row, looked up once (-2 until then, -1 when missing).
uint32_t item_now(std::atomic<int32_t>& row, const char* key) {
    int32_t r = row.load(std::memory_order_relaxed);
    if (r == -2) {
        r = xbox_GfxFind(key);
        row.store(r, std::memory_order_relaxed);
    }
    return r >= 0 ? xbox_GfxGet(r) : 0;
}
std::atomic<int32_t> s_hud_row{-2}, s_pickups_row{-2};
}  // namespace

int32_t e3_hud_on() { return item_now(s_hud_row, "e3_hud") ? 1 : 0; }
int32_t e3_pickups_on() { return item_now(s_pickups_row, "e3_pickups") ? 1 : 0; }

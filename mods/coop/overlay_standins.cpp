#include "mods/coop/overlay_standins.h"

#include <cstdio>

#include "input/gfx_settings.h"
#include "kernel/file_services.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pictures.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/placeholders.h"

namespace {

// A ring stays on screen this long after the last pass that kept it current,
// a panel of players 3 and 4 one millisecond longer.
constexpr uint32_t kRingShownMs = 249, kPanelShownMs = 250;
constexpr uint32_t kRingIds[2] = {9100, 109100};
constexpr uint32_t kRingPlaces[2] = {XBOX_OVERLAY_LEFT, XBOX_OVERLAY_RIGHT};
constexpr float kRingX[2] = {82.5f, 557.5f};
// With a full-screen resolution chosen the rings sit a little further out and lower.
constexpr float kRingXMoved[2] = {81.9f, 558.1f};
constexpr float kRingYMoved = 404.0f;
constexpr uint32_t kPanelId = 9000;
constexpr uint32_t kPxIds[2] = {9500, 109500};
constexpr float kPxBarX[2] = {176.0f, 324.0f}, kPxBarY = 438.0f, kPxBarW = 140.0f, kPxBarH = 34.0f;
constexpr float kPxNameX[2] = {23.0f, 517.0f}, kPxNameY = 124.0f, kPxNameW = 90.0f, kPxNameH = 22.0f;
constexpr uint32_t kPxNameFlags[2] = {0x80u << 24, 0x40u << 24};

// One item of a picture as published now; false (nothing written) while
// none was published.
bool put(xbox_overlay_item& item, coop_picture& picture, uint32_t id_base, uint32_t flags, float x, float y, float w,
         float h) {
    uint32_t version = 0;
    const uint32_t* pixels = coop_pic_take(picture, &version);
    if (!pixels) return false;
    item = {pixels, picture.width, picture.height, (version + id_base) | flags, x, y, w, h, 0};
    return true;
}

// A stamp (co-op clock | 1, 0 never) is fresh while at most `limit` ms old.
bool fresh(uint32_t stamp, uint32_t limit) { return stamp != 0 && coop_age(coop_now(), stamp) <= limit; }

}  // namespace

int mk_coop_px_overlay(xbox_overlay_item* items, int room) {
    if (!items || room <= 0 || !fresh(coop_px_t.load(), kPanelShownMs)) return 0;
    const bool bar = mk_getenv("MK_COOP_NOPXSWORD") != nullptr;
    if (!bar && !mk_getenv("MK_COOP_PXNAMES")) return 0;
    int n = 0;
    for (int i = 0; i < 2 && n < room; i++) {
        if (coop_px_on[i].load() != 1) continue;
        const bool put_one = bar ? put(items[n], coop_px_px[i], kPxIds[i], 0, kPxBarX[i], kPxBarY, kPxBarW, kPxBarH)
                                 : put(items[n], coop_px_px[i], kPxIds[i], kPxNameFlags[i], kPxNameX[i], kPxNameY,
                                       kPxNameW, kPxNameH);
        n += put_one;
    }
    return n;
}

int coop_overlay(xbox_overlay_item* items, int count) {
    if (!items || count <= 0 || xbox_MoviePlaying()) return 0;
    int n = 0;
    const bool rings = fresh(coop_ring_t.load(), kRingShownMs);
    const bool moved = xbox_GfxGet(GFX_FS_RESOLUTION) != 0;
    const float r = coop_ring_r.load();
    const float cy = moved ? kRingYMoved : coop_ring_y.load();
    for (int p = 0; p < 2 && n < count; p++) {
        if (!rings || coop_ring_on[p].load() != 1) continue;
        const float cx = moved ? kRingXMoved[p] : kRingX[p];
        n += put(items[n], coop_ring_px[p], kRingIds[p], kRingPlaces[p], cx - r, cy - r, 2 * r, 2 * r);
    }
    if (n < count && coop_hud_show.load() == 1) n += put(items[n], coop_hud_px, kPanelId, 0, 470, 14, 160, 40);
    if (n < count) n += mk_coop_px_overlay(items + n, count - n);
    return n;
}

void coop_overlay_standins_reset_for_tests() {
    coop_overlay_forwarder_reset_for_tests();
}

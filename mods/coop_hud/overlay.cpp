// The co-op pictures handed to the presenter's overlay on the render thread.
// The frame director's pictures come through their publication (pictures.h),
// which gives buffer and version together; the respawn strips and the
// results picture are read through relaxed atomic words, so a picture
// repainted while the presenter copies it shows for one frame until its
// version changes.
#include "mods/coop_hud/overlay.h"

#include <cstdlib>

#include "input/gfx_settings.h"
#include "kernel/file_services.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pictures.h"
#include "mods/coop_hud/hud_pass.h"
#include "mods/coop_hud/results.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kAcquire = std::memory_order_acquire;

// A ring and a respawn strip stay on screen this long after the last pass
// that kept them current, a panel of players 3 and 4 one millisecond longer.
constexpr uint32_t kRingShownMs = 249, kStripShownMs = 249, kPanelShownMs = 250;

constexpr uint32_t kRingKeys[2] = {9100, 109100};
constexpr uint32_t kRingEdges[2] = {XBOX_OVERLAY_LEFT, XBOX_OVERLAY_RIGHT};
constexpr float kRingX[2] = {81.9f, 558.1f};
// With a full-screen resolution chosen the rings sit a little further in and lower.
constexpr float kRingXMoved[2] = {82.5f, 557.5f};
constexpr float kRingYMoved = 404.0f;

constexpr uint32_t kStripKey = 9700, kStripKeyStep = 100000;
constexpr float kStripX = 225, kStripStep = 17, kStripLift = 13.571428f, kStripW = 190, kStripH = 46.142857f;
constexpr float kStripDy = 42;

constexpr uint32_t kTextKey = 9000;
constexpr float kTextX = 470, kTextY = 14, kTextW = 160, kTextH = 40;

constexpr uint32_t kPanelKeys[2] = {9500, 109500};
constexpr float kPanelBarX[2] = {176, 324}, kPanelBarY = 438, kPanelBarW = 140, kPanelBarH = 34;
constexpr float kPanelNameX[2] = {23, 517}, kPanelNameY = 124, kPanelNameW = 90, kPanelNameH = 22;
constexpr uint32_t kPanelNameEdges[2] = {XBOX_OVERLAY_LEFT, XBOX_OVERLAY_RIGHT};

// A stamp (co-op clock | 1, 0 never) is fresh while at most `limit` ms old.
bool fresh(uint32_t stamp, uint32_t limit) { return stamp != 0 && coop_age(coop_now(), stamp) <= limit; }

// One item of a published picture; false (nothing written) while none was published.
bool put_published(xbox_overlay_item& item, coop_picture& picture, uint32_t key_base, uint32_t edge, float x, float y,
                   float w, float h) {
    uint32_t version = 0;
    const uint32_t* pixels = coop_pic_take(picture, &version);
    if (!pixels) return false;
    item = {pixels, picture.width, picture.height, (version + key_base) | edge, x, y, w, h, 0};
    return true;
}

float strip_dy() {
    const char* set = mk_getenv("MK_COOP_RSDY");
    return set ? static_cast<float>(std::atof(set)) : kStripDy;
}

}  // namespace

int mk_coop_px_overlay(xbox_overlay_item* items, int room) {
    if (!items || room <= 0 || !fresh(coop_px_t.load(kAcquire), kPanelShownMs)) return 0;
    const bool bottom = mk_getenv("MK_COOP_NOPXSWORD") != nullptr;
    if (!bottom && !mk_getenv("MK_COOP_PXNAMES")) return 0;
    int n = 0;
    for (int i = 0; i < 2 && n < room; i++) {
        if (coop_px_on[i].load(kAcquire) != 1) continue;
        n += bottom ? put_published(items[n], coop_px_px[i], kPanelKeys[i], 0, kPanelBarX[i], kPanelBarY, kPanelBarW,
                                    kPanelBarH)
                    : put_published(items[n], coop_px_px[i], kPanelKeys[i], kPanelNameEdges[i], kPanelNameX[i],
                                    kPanelNameY, kPanelNameW, kPanelNameH);
    }
    return n;
}

int coop_overlay(xbox_overlay_item* items, int room) {
    if (!items || room <= 0 || xbox_MoviePlaying()) return 0;
    int n = 0;
    n += mk_vs_res_overlay(&items[n]);

    const bool rings = fresh(coop_ring_t.load(kAcquire), kRingShownMs);
    const bool moved = xbox_GfxGet(GFX_FS_RESOLUTION) != 0;
    const float r = coop_ring_r.load(kRelaxed);
    const float cy = moved ? kRingYMoved : coop_ring_y.load(kRelaxed);
    for (int p = 0; p < 2 && n < room; p++) {
        if (!rings || coop_ring_on[p].load(kAcquire) != 1) continue;
        const float cx = moved ? kRingXMoved[p] : kRingX[p];
        n += put_published(items[n], coop_ring_px[p], kRingKeys[p], kRingEdges[p], cx - r, cy - r, 2 * r, 2 * r);
    }

    if (n < room) n += mk_coop_px_overlay(items + n, room - n);

    const int strips = coop_rs_n.load(kRelaxed);
    if (strips > 0 && n < room && fresh(coop_rs_t.load(kRelaxed), kStripShownMs)) {
        const uint32_t version = static_cast<uint32_t>(coop_rs_ver.load(kRelaxed));
        const float base = static_cast<float>(coop_rs_y.load(kRelaxed)) + strip_dy();
        for (int i = 0; i < strips && i < kCoopRsMore && n < room; i++)
            items[n++] = {coop_rs_px[i],
                          kCoopRsWidth,
                          kCoopRsHeight,
                          version + kStripKey + kStripKeyStep * static_cast<uint32_t>(i),
                          kStripX,
                          base + kStripStep * static_cast<float>(i) - kStripLift,
                          kStripW,
                          kStripH,
                          0};
    }

    if (n < room && coop_hud_show.load(kAcquire) == 1)
        n += put_published(items[n], coop_hud_px, kTextKey, 0, kTextX, kTextY, kTextW, kTextH);
    return n;
}

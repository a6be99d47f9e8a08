// The tower level's framing point: the tower's axis stands on the world
// origin, so the camera frames the players on their weighted mean bearing
// round it (player 1 counting twice), at their weighted mean distance.
#include "mods/coop_combat/tower_framing.h"

#include <cmath>
#include <cstdint>

#include "mods/coop/coop_cameras.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/fixes/game_progress.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

constexpr int32_t kTowerLevel = 12;
constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4;
// Closer than this to the axis a player has no bearing; bearings that
// cancel below this share of the weight leave player 1's.
constexpr float kNearAxis = 0.5f, kCancelled = 0.15f;

COOP_PP(uint32_t, s_camz_t, 0);

struct sums {
    float a = 0.0f;            // weighted distance
    float cx = 0.0f, cy = 0.0f;  // weighted unit bearings
    float w = 0.0f;            // weight
    void add(float x, float y, float weight) {
        const float r = std::sqrt(x * x + y * y);
        if (!(r >= kNearAxis)) return;
        a += weight * r;
        cx += weight * x / r;
        cy += weight * y / r;
        w += weight;
    }
};

bool counts(int n) { return coop_hero_n(n) >= 0x10000u && coop_hero_down_n(n) == 0; }

}  // namespace

void coop_obsi_frame(uint32_t target, const coop_cam_frame* saved) {
    if (static_cast<int32_t>(rd32(fixes::kLevelNumber)) != kTowerLevel || mk_getenv("MK_COOP_OBSIMID")) return;
    if (saved == nullptr || !coop_read_ok(target, kPosX, 8)) return;
    sums s;
    if (counts(0)) s.add(saved->x, saved->y, 2.0f);
    const int players = coop_mode() == 3 ? mk_coop_nplayers() : 2;
    for (int i = 1; i < players; i++) {
        const uint32_t c = coop_hero_n(i);
        if (counts(i) && coop_read_ok(c, kPosX, 8)) s.add(rdf(c + kPosX), rdf(c + kPosY), 1.0f);
    }
    if (!(s.w > 0.0f)) return;
    float dx = s.cx, dy = s.cy;
    float length = std::sqrt(dx * dx + dy * dy);
    if (!(length >= kCancelled * s.w)) {
        dx = saved->x;
        dy = saved->y;
        length = std::sqrt(dx * dx + dy * dy);
        if (!(length >= kNearAxis)) return;
    }
    const float out = s.a / s.w;
    const float x = out * dx / length, y = out * dy / length;
    wrf(target + kPosX, x);
    wrf(target + kPosY, y);
    if (mk_getenv("MK_CAMZLOG") && coop_cam_log_due(&s_camz_t, 1001))
        mk_dbg("[CAMZ] Obsidan: framed at %.1f %.1f (%.1f out)\n", static_cast<double>(x), static_cast<double>(y),
               static_cast<double>(out));
}

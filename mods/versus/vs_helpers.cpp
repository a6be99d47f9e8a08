// Small versus services: knock-back start, pathmap choice, ground probe,
// the points mode and player 1's record put back.
#include "mods/versus/vs_helpers.h"

#include <cmath>
#include <cstdlib>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_progress.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"
#include "runtime/placeholders.h"

namespace {

constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4;
constexpr uint32_t kFacingX = 0x70, kFacingY = 0x74;
constexpr int32_t kTowerLevel = 12;
constexpr int kKnockLines = 20;
constexpr float kShortest = 0.01f;

COOP_PP(int, s_knock_lines, 0);  // "knocked back" lines logged in this slot

// A number switch, or the default when unset.
float switch_float(const char* name, float fallback) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::strtod(v, nullptr)) : fallback;
}

uint32_t player_character(int p) {
    if (p == 0) return coop_first_char;
    if (p == 1) return coop_p2;
    return coop_hero_n(p);
}

}  // namespace

void vs_push_start(int p, uint32_t from) {
    if (p < 0 || p > 3) return;
    const uint32_t v = player_character(p);
    if (v < 0x10000 || from < 0x10000 || mk_getenv("MK_VS_NOKNOCKPUSH")) return;
    float dx = rdf(v + kPosX) - rdf(from + kPosX);
    float dy = rdf(v + kPosY) - rdf(from + kPosY);
    float l = std::sqrt(dx * dx + dy * dy);
    if (!(l >= kShortest)) {
        // Standing on the victim: the push follows the kicker's facing.
        dx = rdf(from + kFacingX);
        dy = rdf(from + kFacingY);
        l = std::sqrt(dx * dx + dy * dy);
        if (!(l >= kShortest)) return;
    }
    VsPush& push = vs_push[p];
    push = {};
    push.t0 = coop_now() | 1;
    push.dir_x = dx / l;
    push.dir_y = dy / l;
    if (static_cast<int32_t>(rd32(fixes::kLevelNumber)) == kTowerLevel && !mk_getenv("MK_VS_NORINGOUT")) {
        const float vx = rdf(v + kPosX), vy = rdf(v + kPosY);
        if (std::sqrt(vx * vx + vy * vy) > switch_float("MK_VS_RINGR", 24.0f)) {
            push.total = switch_float("MK_VS_RINGOUT", 12.0f);
            mk_dbg("[VS] P%d kicked at the edge: over it\n", p + 1);
        }
    }
    if (s_knock_lines < kKnockLines) {
        s_knock_lines++;
        mk_dbg("[VS] P%d knocked back\n", p + 1);
    }
}

int vs_shield_mode() { return mk_vs_on() && mk_vs_mode() == 1 ? 1 : 0; }

void mk_vs_exp_restore() {
    if (!vs_xrec || rd32(fixes::kGameApp) == fixes::kScreenPlay) return;
    wr32(vs_xrec + fixes::kRecExperience, static_cast<uint32_t>(vs_x6c));
    wr32(vs_xrec + fixes::kRecLevel, static_cast<uint32_t>(vs_x78));
    wrf(vs_xrec + fixes::kRecLevelValue, vs_x90);
    mk_dbg("[VS] player 1's record %08X put back (experience %d, level %d)\n", vs_xrec, vs_x6c, vs_x78);
    vs_xrec = 0;
}

void vs_helpers_reset_for_tests() { s_knock_lines = 0; }

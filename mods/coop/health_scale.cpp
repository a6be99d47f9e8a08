// The co-op players' maximum health scaled by difficulty: when the game
// gives player 1 or the live slot's player a new maximum (a level start, an
// upgrade, a take-over), the maximum is scaled once and the health follows
// in proportion, the hero's health-upgrade bonus counted on both sides.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_round.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/coop_upgrades.h"
#include "mods/coop/coop_words.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kHealth = 0x2FC, kMaximum = 0x300;

// A switch's number in single precision; beyond the float range its
// infinity (the conversion itself would be undefined).
float to_single(double v) {
    constexpr double most = std::numeric_limits<float>::max();
    if (v > most) return std::numeric_limits<float>::infinity();
    if (v < -most) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// The scaled maximum: M × s + 0.5 in single precision, cut toward zero;
// below 2 gives 1. A scale too large for the int range gives its bound.
int32_t scaled_maximum(int32_t maximum, float s) {
    const float v = static_cast<float>(maximum) * s + 0.5f;
    const int32_t n = coop_trunc_sat(v);
    return n < 2 ? 1 : n;
}

// Writes the new maximum and rescales the health (above 1) by
// (N + B) / (M + B); a living player keeps at least 1 and at most N + B.
void apply(uint32_t c, int player, int32_t maximum, int32_t n, int32_t bonus, float s) {
    wr32(c + kMaximum, static_cast<uint32_t>(n));
    const int32_t before = static_cast<int32_t>(rd32(c + kHealth));
    int32_t after = before;
    if (before > 1) {
        const uint64_t top = static_cast<uint64_t>(n) + static_cast<uint64_t>(bonus);
        const uint64_t bottom = static_cast<uint64_t>(maximum) + static_cast<uint64_t>(bonus);
        uint64_t hp = top * static_cast<uint64_t>(before) / bottom;
        hp = std::clamp<uint64_t>(hp, 1, std::min<uint64_t>(top, std::numeric_limits<int32_t>::max()));
        after = static_cast<int32_t>(hp);
        wr32(c + kHealth, static_cast<uint32_t>(after));
    }
    mk_dbg("[COOPLEVEL] P%d max health %d -> %d (x%.2f), health %d -> %d\n", player, maximum, n,
           static_cast<double>(s), before, after);
}

int32_t maximum_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kMaximum)); }

bool old_rule() { return mk_getenv("MK_COOP_OLDHPSCALE") != nullptr; }

void scale_player1(float s) {
    const uint32_t p = rd32(coop_words::kPlayer);
    if (p < 0x10000) return;
    const int32_t m = maximum_of(p);
    if (m < 1 || m == coop_hpmax_set[0]) return;
    const int32_t n = scaled_maximum(m, s);
    coop_hpmax_set[0] = n;
    if (n == m) return;
    apply(p, 1, m, n, old_rule() ? 0 : coop_hp_upg_extra(0), s);
}

void scale_extra_player(float s) {
    const uint32_t c = coop_p2;
    if (c < 0x10000) return;
    const int32_t m = maximum_of(c);
    if (m < 1 || m == coop_hpmax_set[1]) return;
    // A twin copied from player 1 after his scaling already has the scaled
    // maximum: noted, not scaled twice.
    if (coop_hpmax_set[1] == 0 && m == coop_hpmax_set[0]) {
        coop_hpmax_set[1] = m;
        return;
    }
    const int32_t n = scaled_maximum(m, s);
    coop_hpmax_set[1] = n;
    if (n == m) return;
    apply(c, 2, m, n, old_rule() ? 0 : coop_hp_upg_extra(1), s);
}

}  // namespace

void coop_hp_scale() {
    // The scale by the co-op difficulty: Easy, Normal, Expert (Impossible as Expert).
    static constexpr float f[3] = {1.5f, 1.0f, 0.75f};
    const bool vs = mk_vs_on() != 0;
    float s;
    if (const char* text = mk_getenv("MK_COOP_HPSCALE")) {
        s = to_single(std::atof(text));
    } else if (vs) {
        s = 1.0f;
    } else {
        const int d = mk_coop_setting(0);
        s = f[d >= 0 && d <= 2 ? d : d == 3 ? 2 : 1];
    }
    if (!vs) s = s * static_cast<float>(mk_hp_pct()) / 100.0f;
    if (coop_mode() != 3) return;
    scale_player1(s);
    scale_extra_player(s);
}

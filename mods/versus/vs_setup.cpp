// The match set-up of a new level instance: the wait for the level's opening
// scene, the two start spots every round start uses, the match cleared and
// round 1 begun; and the late start of players 3 and 4 who came into the
// level after the round began.
#include "mods/versus/vs_setup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/file_services.h"
#include "mods/coop/bomb_objects.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_progress.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/achievement_triggers.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kLevelWord = 0x001BB2A4;
constexpr uint32_t kPos = 0xF0, kFacing = 0x70;
constexpr uint32_t kHudGoneMs = 300;       // the HUD not drawn this long: a scene plays
constexpr uint32_t kSceneWaitMs = 10000;   // the longest wait for it
constexpr uint32_t kLateStartMs = 4999;    // after "FIGHT!", a late player is still started
constexpr uint32_t kSpotSeedMix = 0x9E3779B1u;
constexpr float kTowerRadius = 20.0f, kChordMost = 0.95f;
constexpr float kHalfPi = 1.5707963267948966f;
constexpr int kAchMatchSetUp = 6;
constexpr uint32_t kPickupBytes = 0x118;  // the words logged, to +0x114
constexpr uint32_t kRecordName = 8, kPickupNameChars = 20;
constexpr float kBesideBomb = 3.0f, kAboveBomb = 1.0f;  // a start beside the test's bomb

// The scene wait: the level instance waited on and when the wait began.
bool s_waiting = false;   // not per player
uint32_t s_wait_lv = 0;   // not per player
uint32_t s_wait_t = 0;    // not per player

bool set(const char* name) { return mk_getenv(name) != nullptr; }

float switch_float(const char* name, float fallback) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::atof(v)) : fallback;
}

int level() { return static_cast<int32_t>(rd32(kLevelWord)); }

void spot_of(float* spot, uint32_t c) {
    if (!fixes::there(c + kPos, 12)) return;
    for (uint32_t i = 0; i < 3; i++) spot[i] = rdf(c + kPos + 4 * i);
}

// While the level's opening scene plays (the play screen without a movie
// and without the HUD), the set-up waits, at most 10 s unless told to wait on.
bool scene_holds(uint32_t now) {
    if (!s_waiting || s_wait_lv != coop_level_n) {
        s_waiting = true;
        s_wait_lv = coop_level_n;
        s_wait_t = now;
    }
    const bool scene = rd32(fixes::kGameApp) == fixes::kScreenPlay && !xbox_MoviePlaying() &&
                       static_cast<uint32_t>(now - static_cast<uint32_t>(mk_hud_drawn_ms)) > kHudGoneMs;
    if (!scene) return false;
    if (now - s_wait_t < kSceneWaitMs || set("MK_VS_WAITSCENE")) return true;
    mk_dbg("[VS] the level's scene still on after 10 s: the match begins anyway\n");
    return false;
}

// Player 2's spot moved away from player 1's until they stand S apart.
void spread_spots(uint32_t p1) {
    float* a = vs_spot[0];
    float* b = vs_spot[1];
    const float s = vs_spacing(), lift = vs_lift();
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float d = std::sqrt(dx * dx + dy * dy);
    if (!(d < s) || set("MK_VS_NOSPREAD")) return;
    float out[3];
    bool found = false;
    if (mk_vs_tdm()) {
        found = set("MK_VS_OLDTDMSPOT") ? mk_vs_spot_from(a[0], a[1], s, 1.5f * s, 3.0f * s, out)
                                        : mk_vs_spot_from_good(a[0], a[1], 0.7f * s, s, 1.6f * s, out);
    }
    if (!found) found = mk_vs_spot_from(a[0], a[1], 0.6f * s, s, 1.7f * s, out);
    if (found) {
        b[0] = out[0], b[1] = out[1], b[2] = out[2] + 0.5f * lift;
        return;
    }
    float ux = dx, uy = dy;
    if (!(d > 0.1f)) ux = -rdf(p1 + kFacing), uy = -rdf(p1 + kFacing + 4);
    vs_free_spot(p1, a[0], a[1], ux, uy, s, &b[0], &b[1]);
    b[2] = (a[2] > b[2] ? a[2] : b[2]) + lift;
}

// The test switch's explosive prop: the (MK_VS_ATBOMBN + 1)-th of the level
// (its label holding MK_VS_ATBOMBNAME when set); player 1 starts beside it,
// and player 2 on its other side with MK_VS_ATBOMB2.
void spots_at_bomb() {
    const char* which = mk_getenv("MK_VS_ATBOMBN");
    const long n = which ? std::atol(which) : 0;
    char name[64];
    const uint32_t bomb = coop_bomb_object(n, mk_getenv("MK_VS_ATBOMBNAME"), name);
    if (!bomb) {
        mk_dbg("[VS] test: no bomb %ld to start beside\n", n);
        return;
    }
    const bool both = set("MK_VS_ATBOMB2");
    const float x = rdf(bomb + kPos), y = rdf(bomb + kPos + 4), z = rdf(bomb + kPos + 8);
    for (int p = 0; p < (both ? 2 : 1); p++) {
        vs_spot[p][0] = x + (p == 0 ? kBesideBomb : -kBesideBomb);
        vs_spot[p][1] = y;
        vs_spot[p][2] = z + kAboveBomb;
    }
    mk_dbg("[VS] test: %s beside bomb %ld %08X '%s' at %.1f %.1f %.1f\n", both ? "both heroes" : "player 1", n, bomb,
           name, static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
}

// The start spots: where the players stand, a random spot of the arena for
// both, spread apart; the summit's circle; the test switch's six numbers.
void choose_spots(uint32_t p1, uint32_t p2) {
    spot_of(vs_spot[0], p1);
    spot_of(vs_spot[1], p2);
    const int lv = level();
    if (!set("MK_VS_FIXEDSTART") && lv != 12 && lv != 13) {
        const uint32_t seed = mk_rand_time() ^ (coop_level_n * kSpotSeedMix);
        float out[3];
        const int found = mk_vs_tdm() ? mk_vs_random_good(out, seed) : mk_vs_random_spot(out, seed);
        if (found) {
            const float lift = vs_lift();
            for (float* spot : vs_spot) spot[0] = out[0], spot[1] = out[1], spot[2] = out[2] + lift;
        }
    }
    spread_spots(p1);
    if (lv == 12 && !set("MK_VS_OBSISTART")) {
        const float r = switch_float("MK_VS_OBSIR", kTowerRadius);
        float chord = vs_spacing() / (2.0f * r);
        if (!(chord < kChordMost)) chord = kChordMost;
        const float a = static_cast<float>(rc_asin(chord));
        const float angle[2] = {-kHalfPi - a, a - kHalfPi};
        for (int p = 0; p < 2; p++) {
            vs_spot[p][0] = r * rc_cosf(angle[p]);
            vs_spot[p][1] = r * rc_sinf(angle[p]);
        }
    }
    if (const char* v = mk_getenv("MK_VS_SPOTS")) {
        float f[6];
        if (std::sscanf(v, "%f,%f,%f,%f,%f,%f", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) == 6)
            for (int i = 0; i < 6; i++) vs_spot[i / 3][i % 3] = f[i];
    }
    if (set("MK_VS_ATBOMB")) spots_at_bomb();
}

// The level's noted pickups, as the match found them.
void log_planned_pickups() {
    if (!set("MK_VS_PICKLOG") || vs_pk_level != coop_level_n) return;
    const int n = vs_npk < kVsPickups ? vs_npk : kVsPickups;
    for (int i = 0; i < n; i++) {
        const uint32_t obj = vs_pk[i], rec = vs_pk_rec[i];
        const bool alive = fixes::there(obj, kPickupBytes);
        char name[kPickupNameChars + 1] = {};
        if (fixes::there(rec + kRecordName, kPickupNameChars))
            for (uint32_t j = 0; j < kPickupNameChars; j++) name[j] = static_cast<char>(rd8(rec + kRecordName + j));
        mk_dbg("[VSPICK] %s: %d %08X vt %08X \"%.20s\" +110 %08X +114 %08X%s\n", "at the start", i, obj,
               alive ? rd32(obj) : 0u, name, alive ? rd32(obj + 0x110) : 0u, alive ? rd32(obj + 0x114) : 0u,
               alive ? "" : " (not there)");
    }
}

}  // namespace

void vs_match_setup() {
    const uint32_t now = coop_now();
    if (scene_holds(now)) return;
    choose_spots(coop_first_char, coop_p2);
    mk_ach_vs_event(kAchMatchSetUp, 0, 0, 0, nullptr);
    vs_have = 1;
    vs_score[0] = vs_score[1] = 0;
    for (int32_t& score : mk_vs_ffa_score) score = 0;
    vs_round = 0;
    std::memset(mk_vs_st, 0, sizeof mk_vs_st);
    vs_carrier = -1;
    mk_dbg("[VS] match: player 1 at %.1f %.1f, player 2 at %.1f %.1f\n", double(vs_spot[0][0]),
           double(vs_spot[0][1]), double(vs_spot[1][0]), double(vs_spot[1][1]));
    log_planned_pickups();
    vs_round_start();
}

void vs_late_starts() {
    if (!mk_vs_tdm()) return;
    const bool early_fight = vs_state == 0 && coop_now() - vs_round_t0 <= kLateStartMs;
    if (vs_state != 3 && !early_fight) return;
    for (int slot = 1; slot <= 2 && slot <= mk_coop_nplayers() - 2; slot++) {
        if (vs_px_placed[slot] || coop_slot_actor(slot) < 0x10000u) continue;
        vs_px_placed[slot] = vs_px_start(slot);
        if (vs_px_placed[slot])
            mk_dbg("[VS] P%d at his start late (he came into the level after the round began)\n", slot + 2);
    }
}

void vs_setup_reset_for_tests() {
    s_waiting = false;
    s_wait_lv = 0;
    s_wait_t = 0;
}

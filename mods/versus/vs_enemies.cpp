// The level's own enemies in versus: where they stand, who slew them, and
// the hit sound on a blow the game showed no effect for.
#include "mods/versus/vs_enemies.h"

#include <cmath>
#include <cstdlib>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/achievement_triggers.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_sylvar.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

// Characters' fields.
constexpr uint32_t kPos = 0xF0, kKind = 0x114, kHealth = 0x2FC;
constexpr uint32_t kCharacterBytes = kHealth + 4;
constexpr uint32_t kEnemyKind = 3;
constexpr uint32_t kSetPosition = 0x000865D0;

constexpr int kListMax = 64;          // list entries versus reads
constexpr int kAreasMax = 8;
constexpr int kSpotTries = 200;
constexpr uint32_t kSeedMul = 0x85EBCA77u, kSeedAdd = 7, kTryStep = 0x9E37;
constexpr float kFromPlayers = 18.0f, kBetweenAreas = 30.0f;
constexpr float kPairRadius = 1.8f, kLift = 0.5f, kHalfTurn = 3.14159f;
constexpr uint32_t kAfterFightMs = 300;
constexpr float kCreditReach = 10.0f;
constexpr int kHitPairs = 32;
constexpr uint32_t kImpactMs = 300;

// The spread: the level instance it was made on.
bool s_placed;           // not per player
uint32_t s_placed_lv;    // not per player
// Per list index the enemy seen alive last frame, for the level instance s_alive_lv.
uint32_t s_alive[kListMax];  // not per player
bool s_alive_set;            // not per player
uint32_t s_alive_lv;         // not per player
// The hit-sound pairs {enemy, last health}, for the level instance s_hit_lv.
uint32_t s_hit_e[kHitPairs];  // not per player
int32_t s_hit_h[kHitPairs];   // not per player
bool s_hit_set;               // not per player
uint32_t s_hit_lv;            // not per player

bool set(const char* name) { return mk_getenv(name) != nullptr; }

bool readable(uint32_t c) { return c >= 0x10000u && fixes::there(c, kCharacterBytes); }

bool is_enemy(uint32_t c) { return readable(c) && rd32(c + kKind) == kEnemyKind; }

int32_t health_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }

int list_count() { return coop_nchars < 0 ? 0 : coop_nchars < kListMax ? coop_nchars : kListMax; }

float horizontal(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

// The horizontal distance from a player's character to (x, y); -1 when he is absent.
float player_distance(uint32_t c, float x, float y) {
    if (c < 0x10000u || !fixes::there(c + kPos, 12)) return -1.0f;
    return horizontal(rdf(c + kPos), rdf(c + kPos + 4), x, y);
}

void put(uint32_t enemy, float x, float y, float z) {
    const uint32_t args[3] = {vavodo_bits(x), vavodo_bits(y), vavodo_bits(z)};
    mk_gcall_at(kSetPosition, VAVODO_GCALL_RETURN, enemy, 3, args);
    wrf(enemy + kPos, x);
    wrf(enemy + kPos + 4, y);
    wrf(enemy + kPos + 8, z);
    mk_vs_set_pm(enemy, x, y);
}

// A spot counts as a new area far enough from both players and from every area taken.
bool far_enough(const float* spot, const float (*areas)[3], int n) {
    for (const uint32_t c : {coop_first_char, coop_p2}) {
        const float d = player_distance(c, spot[0], spot[1]);
        if (d >= 0.0f && d < kFromPlayers) return false;
    }
    for (int i = 0; i < n; i++)
        if (horizontal(spot[0], spot[1], areas[i][0], areas[i][1]) < kBetweenAreas) return false;
    return true;
}

void spread() {
    s_placed = true;
    s_placed_lv = coop_level_n;
    float areas[kAreasMax][3];
    int n = 0;
    const uint32_t r = mk_rand_time() * kSeedMul + kSeedAdd;
    for (uint32_t t = 0; t < kSpotTries && n < kAreasMax; t++) {
        float spot[3];
        if (!mk_vs_random_spot(spot, r + t * kTryStep)) continue;
        if (!far_enough(spot, areas, n)) continue;
        for (int i = 0; i < 3; i++) areas[n][i] = spot[i];
        n++;
    }
    int moved = 0;
    if (n > 0) {
        const char* near = mk_getenv("MK_VS_FOENEAR");
        const uint32_t beside = near && std::atoi(near) == 2 ? coop_p2 : coop_first_char;
        for (int i = 0; i < list_count(); i++) {
            const uint32_t e = coop_chars[i];
            if (!is_enemy(e) || health_of(e) <= 0) continue;
            const int k = moved++;
            const int a = (k / 2) % n;
            const float angle = static_cast<float>(k % 2) * kHalfTurn + static_cast<float>(k / 2);
            float x = areas[a][0] + kPairRadius * std::cos(angle);
            float y = areas[a][1] + kPairRadius * std::sin(angle);
            float z = areas[a][2] + kLift;
            if (near && k < 2 && fixes::there(beside + kPos, 12)) {
                x = rdf(beside + kPos) + 3.0f + 2.0f * static_cast<float>(k);
                y = rdf(beside + kPos + 4);
                z = rdf(beside + kPos + 8) + kLift;
            }
            put(e, x, y, z);
            mk_dbg("[VSFOE] enemy %08X to %.1f %.1f %.1f (area %d of %d)\n", e, double(x), double(y), double(z), a, n);
        }
    }
    mk_dbg("[VSFOE] %d enemies spread over %d areas\n", moved, n);
}

bool spread_due(uint32_t now) {
    if (s_placed && s_placed_lv == coop_level_n) return false;
    if (!(vs_have & 1) || vs_state != 0 || now - vs_round_t0 <= kAfterFightMs) return false;
    return mk_vs_enemies_on() != 0;
}

// The player who slew an enemy at (x, y): the nearer within reach, player 2
// only when strictly nearer; -1 for nobody.
int slayer(float x, float y) {
    const float d1 = player_distance(coop_first_char, x, y), d2 = player_distance(coop_p2, x, y);
    const bool in1 = d1 >= 0.0f && d1 <= kCreditReach, in2 = d2 >= 0.0f && d2 <= kCreditReach;
    if (in2 && (!in1 || d2 < d1)) return 1;
    return in1 ? 0 : -1;
}

void slain_credit() {
    if (!s_alive_set || s_alive_lv != coop_level_n) {
        for (uint32_t& a : s_alive) a = 0;
        s_alive_set = true;
        s_alive_lv = coop_level_n;
    }
    for (int i = 0; i < list_count(); i++) {
        const uint32_t e = coop_chars[i];
        if (!is_enemy(e)) continue;
        const int32_t h = health_of(e);
        if (s_alive[i] == e && h < 1) {
            const int p = slayer(rdf(e + kPos), rdf(e + kPos + 4));
            if (p >= 0) {
                mk_ach_vs_foe_kill(p);
                mk_dbg("[VSFOE] enemy %08X slain by P%d\n", e, p + 1);
            }
        }
        s_alive[i] = h >= 1 ? e : 0;
    }
}

bool impact_noted(uint32_t enemy, uint32_t now) {
    for (int i = 0; i < kVsImpacts; i++)
        if (vs_imp_v[i] == enemy && vs_imp_t[i] && now - vs_imp_t[i] < kImpactMs) return true;
    return false;
}

}  // namespace

void vs_foes_frame() {
    const uint32_t now = coop_now();
    if (spread_due(now)) spread();
    if (s_placed && s_placed_lv == coop_level_n) slain_credit();
}

void vs_foes_hit_frame() {
    if (set("MK_VS_NOFOEHITSND")) return;
    if (!s_hit_set || s_hit_lv != coop_level_n) {
        for (int i = 0; i < kHitPairs; i++) s_hit_e[i] = 0, s_hit_h[i] = 0;
        s_hit_set = true;
        s_hit_lv = coop_level_n;
    }
    const uint32_t now = coop_now();
    for (int i = 0; i < list_count(); i++) {
        const uint32_t e = coop_chars[i];
        if (!is_enemy(e) || e == coop_first_char || e == coop_p2) continue;
        int at = -1;
        for (int j = 0; j < kHitPairs && at < 0; j++)
            if (s_hit_e[j] == e || s_hit_e[j] == 0) at = j;
        if (at < 0) continue;
        const int32_t h = health_of(e);
        if (s_hit_e[at] == e && h < s_hit_h[at] && vs_state == 0 && !impact_noted(e, now)) vs_impact(e);
        s_hit_e[at] = e;
        s_hit_h[at] = h;
    }
}

void vs_enemies_reset_for_tests() {
    s_placed = false;
    s_placed_lv = 0;
    for (uint32_t& a : s_alive) a = 0;
    s_alive_set = false;
    s_alive_lv = 0;
    for (int i = 0; i < kHitPairs; i++) s_hit_e[i] = 0, s_hit_h[i] = 0;
    s_hit_set = false;
    s_hit_lv = 0;
}

// Safe ground, falls and ring-outs: every fighter's last steady ground, the
// height history that tells a fall from a slope, the put-back after a fall
// and the ring-out credited when a kick caused it; the tower levels' summits.
#include "mods/versus/vs_edge.h"

#include <cmath>
#include <cstdlib>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_progress.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kPos = 0xF0, kPrevPos = 0x90, kState = 0x408;
constexpr int kPlayers = 4;
constexpr int32_t kRingLevel = 12, kSquareLevel = 13;

constexpr uint32_t kSampleMs = 50;
constexpr float kSteadyDrop = 2.5f;      // a drop below this over the window is standing
constexpr float kLyingBelow = 25.0f;     // steady this far below the safe ground: he was thrown down
constexpr float kFarBelow = 40.0f;
constexpr float kFallenBelow = 150.0f;
constexpr float kProbeUp = 2.0f, kProbeDown = 10.0f;
constexpr uint32_t kCreditMs = 3999;     // a kick at most this long ago owns the fall
constexpr uint32_t kRepeatMs = 3000, kRepeatRunMs = 8000, kBesideMs = 2999;
constexpr int kRepeatsToStart = 3;
constexpr float kBesideX = 1.5f, kBesideUp = 3.0f, kSafeUp = 0.5f, kStartUp = 1.0f;

// The square summit: spots above this height, a drop below them or a step
// past the half side puts the player back on his side's spot.
constexpr float kSquareSpotZ = 100.0f, kSquareDrop = 12.0f, kSquareHalf = 17.5f;
constexpr float kSquareTaken = 9.0f;  // squared: the opponent stands on the spot
// The ring summit: below its floor or outside radius 38, back at radius 20.
constexpr float kRingOut2 = 1444.0f, kRingBack = 20.0f, kRingCentre = 1.0f, kRingUp = 1.0f;

int32_t s_lv = -1;                 // not per player: the level instance of vs_safe_ok
uint32_t s_again_t[kPlayers];      // not per player: the last repeated fall
int32_t s_again_n[kPlayers];       // not per player: repeated falls in a run

bool on(const char* name) { return mk_getenv(name) != nullptr; }

float switch_float(const char* name, float fallback) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::strtod(v, nullptr)) : fallback;
}

uint32_t switch_ms(const char* name, uint32_t fallback) {
    const char* v = mk_getenv(name);
    return v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

// Player p's character when its fields up to the state word can be read.
uint32_t character_of(int p) {
    const uint32_t c = p == 0 ? coop_first_char : p == 1 ? coop_p2 : coop_hero_n(p);
    return fixes::there(c, kState + 4) ? c : 0u;
}

struct Point {
    float x, y, z;
};

Point position(uint32_t c) { return {rdf(c + kPos), rdf(c + kPos + 4), rdf(c + kPos + 8)}; }

int level_number() { return static_cast<int32_t>(rd32(fixes::kLevelNumber)); }

void clear_samples(int p) {
    for (uint32_t& t : vs_wt[p]) t = 0;
}

void set_safe(int p, float x, float y, float z) {
    vs_safe[p][0] = x;
    vs_safe[p][1] = y;
    vs_safe[p][2] = z;
}

// Puts the character at the target and the previous frame there too, so
// that the game does not sweep him back.
void put_at(uint32_t c, const Point& target) {
    const float point[3] = {target.x, target.y, target.z};
    vs_place(c, point);
    wrf(c + kPrevPos, target.x);
    wrf(c + kPrevPos + 4, target.y);
    wrf(c + kPrevPos + 8, target.z);
}

// A fall within four seconds of a kick is the kicker's ring-out.
void credit_ring_out(int p, uint32_t now) {
    if (vs_state != 0 || on("MK_VS_NOFALLLOSS")) return;
    if (vs_kicked_t[p] == 0 || now - vs_kicked_t[p] > kCreditMs || vs_fell[p]) return;
    vs_kicked_off(p, coop_now());
}

// The square summit: true when the player had left it and was brought back.
bool square_summit(int p, uint32_t c, const Point& at, uint32_t now) {
    const float* s = vs_spot[p & 1];
    if (!(s[2] > kSquareSpotZ)) return false;
    if (!(at.z < s[2] - kSquareDrop || std::fabs(at.x) > kSquareHalf || std::fabs(at.y) > kSquareHalf)) return false;
    Point target{s[0], s[1], s[2] + kStartUp};
    const uint32_t other = character_of((p & 1) ? 0 : 1);
    if (other) {
        const float dx = rdf(other + kPos) - s[0], dy = rdf(other + kPos + 4) - s[1];
        if (dx * dx + dy * dy < kSquareTaken) {
            // His own spot is taken by the opponent: the other one.
            target.x = vs_spot[(p & 1) ^ 1][0];
            target.y = vs_spot[(p & 1) ^ 1][1];
        }
    }
    set_safe(p, target.x, target.y, s[2]);
    put_at(c, target);
    clear_samples(p);
    mk_dbg("[VS] Obsidan's summit: P%d off it at %.1f %.1f %.1f -- back at %.1f %.1f %.1f\n", p + 1, double(at.x),
           double(at.y), double(at.z), double(target.x), double(target.y), double(target.z));
    credit_ring_out(p, now);
    return true;
}

// The ring summit: true when the player had left it and was brought back.
bool ring_summit(int p, uint32_t c, const Point& at, uint32_t now) {
    if (!(at.z < switch_float("MK_VS_OBSIFLOOR", -6.0f) || at.x * at.x + at.y * at.y > kRingOut2)) return false;
    const float r = std::sqrt(at.x * at.x + at.y * at.y);
    Point target{kRingBack, 0.0f, kRingUp};
    if (r > kRingCentre) {
        target.x = at.x * kRingBack / r;
        target.y = at.y * kRingBack / r;
    }
    set_safe(p, target.x, target.y, 0.0f);
    put_at(c, target);
    clear_samples(p);
    mk_dbg("[VS] Obsidan: P%d off the summit at %.1f %.1f %.1f -- back at %.1f %.1f\n", p + 1, double(at.x),
           double(at.y), double(at.z), double(target.x), double(target.y));
    credit_ring_out(p, now);
    return true;
}

// One height sample every 50 ms (or at once when the clock went back).
void sample_height(int p, float z, uint32_t now) {
    const int slot = static_cast<int>(static_cast<uint32_t>(vs_wi[p]) % kVsHeightSamples);
    const uint32_t newest = vs_wt[p][(slot + kVsHeightSamples - 1) % kVsHeightSamples];
    if (now - newest < kSampleMs && now >= newest) return;
    vs_wt[p][slot] = now;
    vs_wz[p][slot] = z;
    vs_wi[p] = (slot + 1) % kVsHeightSamples;
}

// The drop from the highest recent sample, scanned in slot order up to the
// first one older than the window; *full when all eight were recent.
float window_drop(int p, float z, uint32_t now, bool* full) {
    const uint32_t window = switch_ms("MK_VS_SAFEWIN", 1000);
    float top = z;
    *full = true;
    for (int i = 0; i < kVsHeightSamples; i++) {
        if (now - vs_wt[p][i] > window) {
            *full = false;
            break;
        }
        if (vs_wz[p][i] > top) top = vs_wz[p][i];
    }
    if (!*full && now - vs_wt[p][0] > window) return 0.0f;
    return top - z;
}

// States of a player lying or thrown: no new safe ground in them.
bool unsteady_state(uint32_t state) {
    return state == 44 || state == 45 || state == 46 || state == 49 || state == 52;
}

// What the fall tests make of the player: the turn ends unless he fell.
bool has_fallen(int p, const Point& at, float drop, uint32_t now) {
    const float safe_z = vs_safe[p][2];
    const bool old_fall = on("MK_VS_OLDFALL");
    if (drop < kSteadyDrop) {
        // Steady below his safe ground: thrown down onto something.
        if (at.z > safe_z - kFarBelow) {
            if (at.z < safe_z - kLyingBelow) credit_ring_out(p, now);
            return false;
        }
        if (!old_fall && at.z > vs_floor(at.x, at.y)) {
            credit_ring_out(p, now);
            return false;
        }
    }
    if (old_fall) return at.z < safe_z - switch_float("MK_VS_FALLDROP", 60.0f);
    const float floor = vs_floor(at.x, at.y);
    if (at.z >= floor) return at.z < safe_z - kFallenBelow;
    if (on("MK_VS_OLDFLOOR")) return true;
    // Under the map's floor: fallen unless something is right beneath him.
    if (vs_los(at.x, at.y, at.z + kProbeUp, at.x, at.y, at.z - kProbeDown)) return true;
    return at.z < safe_z - kFallenBelow;
}

// The partner a fallen player is put beside: his index, or -1.
int partner_of(int p) {
    if (mk_vs_tdm() && !on("MK_VS_OLDBACK")) return mk_vs_ffa() ? -1 : p ^ 2;
    return p == 0 ? 1 : 0;
}

// The partner's number in the log lines (also when there is none).
int partner_number(int p, int q) { return q >= 0 ? q + 1 : (p < 2 ? (p ^ 1) + 1 : (p ^ 2) + 1); }

// The partner stands on ground of the arena one may be put beside.
bool partner_has_ground(int q, uint32_t partner) {
    if (!partner) return false;
    const Point at = position(partner);
    return at.z > vs_floor(at.x, at.y) && at.z > vs_safe[q][2] - 4.0f && vs_union_walk(at.x, at.y) == 1;
}

void put_back(int p, uint32_t c, const Point& at, uint32_t now) {
    const int q = partner_of(p);
    const uint32_t partner = q >= 0 ? character_of(q) : 0u;
    Point target{vs_safe[p][0], vs_safe[p][1], vs_safe[p][2] + kSafeUp};
    bool to_start = false;
    if (vs_back_t[p] != 0 && now - vs_back_t[p] < kRepeatMs) {
        s_again_n[p] = s_again_t[p] != 0 && now - s_again_t[p] < kRepeatRunMs ? s_again_n[p] + 1 : 1;
        s_again_t[p] = now | 1;
        if ((s_again_n[p] >= kRepeatsToStart || !partner_has_ground(q, partner)) && !on("MK_VS_OLDBACK")) {
            to_start = true;
            const float* r = vs_rs_ok ? vs_rs_pos[p] : vs_spot[p & 1];
            set_safe(p, r[0], r[1], r[2]);
            target = {r[0], r[1], r[2] + kStartUp};
            mk_dbg("[VS] P%d fell again (%d), P%d no ground to stand by: back where the round began, %.1f %.1f %.1f\n",
                   p + 1, s_again_n[p], partner_number(p, q), double(target.x), double(target.y), double(target.z));
        }
    } else {
        s_again_n[p] = 0;
    }
    if (!to_start && vs_back_t[p] != 0 && partner && now - vs_back_t[p] <= kBesideMs) {
        const Point by = position(partner);
        target = {by.x + kBesideX, by.y, by.z + kBesideUp};
        set_safe(p, by.x + kBesideX, by.y, by.z);
        mk_dbg("[VS] P%d fell again from where he was put: beside P%d\n", p + 1, partner_number(p, q));
    }
    vs_back_t[p] = now | 1;
    put_at(c, target);
    clear_samples(p);
    mk_dbg("[VS] P%d fell off the map at %.1f %.1f %.1f: back at %.1f %.1f %.1f\n", p + 1, double(at.x), double(at.y),
           double(at.z), double(target.x), double(target.y), double(target.z));
    if (p == 0) {
        mk_walk_fall[0] = at.x;
        mk_walk_fall[1] = at.y;
        mk_walk_fall[2] = 1.0f;
    }
    if (vs_state != 0) return;
    if (!on("MK_VS_NOFALLLOSS") && vs_kicked_t[p] != 0 && now - vs_kicked_t[p] < switch_ms("MK_VS_KICKFALLMS", 4000))
        vs_kicked_off(p, coop_now());
    else
        mk_dbg("[VS] P%d fell on his own: put back, no point\n", p + 1);
}

void guard(int p, uint32_t c, uint32_t now) {
    const Point at = position(c);
    const bool summits = (vs_have & 1) && !on("MK_VS_OBSINOWALL");
    const int level = level_number();
    if (summits && level == kSquareLevel && square_summit(p, c, at, now)) return;
    if (summits && level == kRingLevel && ring_summit(p, c, at, now)) return;
    if (!(vs_have & 1) || !vs_safe_ok[p]) {
        // Before the match the safe ground follows the player.
        set_safe(p, at.x, at.y, at.z);
        vs_safe_ok[p] = 1;
        return;
    }
    sample_height(p, at.z, now);
    bool full = false;
    const float drop = window_drop(p, at.z, now, &full);
    if (full && drop < kSteadyDrop && !unsteady_state(rd32(c + kState))) {
        set_safe(p, at.x, at.y, at.z);
        return;
    }
    if (!has_fallen(p, at, drop, now) || on("MK_VS_NOEDGEGUARD")) return;
    put_back(p, c, at, now);
}

}  // namespace

void vs_edge_guard() {
    const int32_t instance = static_cast<int32_t>(coop_level_n);
    if (instance != s_lv) {
        s_lv = instance;
        for (int32_t& ok : vs_safe_ok) ok = 0;
    }
    const uint32_t now = coop_now();
    const int players = mk_vs_tdm() ? kPlayers : 2;
    for (int p = 0; p < players; p++) {
        const uint32_t c = character_of(p);
        if (!c || (p >= 2 && coop_hero_down_n(p))) continue;
        guard(p, c, now);
    }
}

void vs_edge_reset_for_tests() {
    s_lv = -1;
    for (int p = 0; p < kPlayers; p++) {
        s_again_t[p] = 0;
        s_again_n[p] = 0;
    }
}

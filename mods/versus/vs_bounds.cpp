// Arena bounds and gates: the fighters are held where the arena ends before
// the fall rules look at them, and level 4's gates carry both heroes on.
#include "mods/versus/vs_bounds.h"

#include <cmath>
#include <cstdlib>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_progress.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

const VsGate vs_gate_tab[kVsGates] = {
    {4, 564.5f, -376.8f, 5.0f, 246.1f, -404.3f, -3.0f, 3.13f},
    {4, 282.0f, -398.0f, 3.5f, 560.0f, -366.0f, -56.0f, 1.57f},
};

namespace {

constexpr uint32_t kPos = 0xF0, kPrevPos = 0x90, kPathmapIndex = 0x2EC, kState = 0x408;
constexpr uint32_t kPathmapTable = 0x004204B0, kPmMinZ = 0x50, kPmMaxZ = 0x60;
constexpr int kPlayers = 4;
constexpr int32_t kGateLevel = 4, kRingLevel = 12, kSquareLevel = 13;
constexpr float kPi = 3.14159265358979f;

constexpr float kLeashSlack = 0.001f;
constexpr uint32_t kKickFreeMs = 2000;  // a kick this recent may throw a player over the edge
// The square summit: players this high, within the tower's half side and
// beyond the summit's, are clamped onto it.
constexpr float kSquareTop = 700.0f, kSquareHalf = 17.5f;
constexpr uint32_t kRingKickMs = 1999;  // kicked this recently he may leave the ring summit
constexpr float kRingInside = 0.02f;
// The gates: squared radii of the test, the partner's distance from the
// walker's destination, players 3 and 4's, and the arrival circles.
constexpr float kGateIn2[kVsGates] = {25.0f, 12.25f};
constexpr float kGateArrive2[kVsGates] = {64.0f, 42.25f};
constexpr float kPartnerGap = 2.0f, kOthersGap = 2.5f;
constexpr int kFlagsPerPlayer = 8;

constexpr uint32_t kPosLogMs = 300, kWallLogMs = 101, kObsiPosMs = 700;
constexpr int kObsiLines = 60;

// The leash's memories, all of them for one level instance.
int32_t s_lvl = -1;             // not per player: the level instance of the positions
float s_px[2], s_py[2];         // not per player: players 1 and 2 at the end of the last frame
float s_wx[kPlayers], s_wy[kPlayers];  // not per player: players 3 and 4 at the last check
int32_t s_was_walk[kPlayers];   // not per player: on walkable ground at the last check
float s_ax[kPlayers], s_ay[kPlayers];  // not per player: players 3 and 4 for the arena radius
int32_t s_aok[kPlayers];        // not per player: s_ax, s_ay hold a position
// Diagnostic line timers.
uint32_t s_pos_t;               // not per player
uint32_t s_wall_t[2];           // not per player
int32_t s_wall_last[2] = {-2, -2};  // not per player: the walkable result logged last (-2 none)
uint32_t s_obsi_t[2];           // not per player
int32_t s_obsi_lines;           // not per player
// The gates: who stands in which (player 1 from 0, player 2 from 8).
int32_t s_in[16];               // not per player
int32_t s_lv = -1;              // not per player: the level instance of s_in

bool on(const char* name) { return mk_getenv(name) != nullptr; }

float switch_float(const char* name, float fallback) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::strtod(v, nullptr)) : fallback;
}

// Player p's character when its fields up to the state word can be read.
uint32_t character_of(int p) {
    const uint32_t c = p == 0 ? coop_first_char : p == 1 ? coop_p2 : coop_hero_n(p);
    return fixes::there(c, kState + 4) ? c : 0u;
}

float pos_x(uint32_t c) { return rdf(c + kPos); }
float pos_y(uint32_t c) { return rdf(c + kPos + 4); }
float pos_z(uint32_t c) { return rdf(c + kPos + 8); }

float distance(float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

int level_number() { return static_cast<int32_t>(rd32(fixes::kLevelNumber)); }

bool kicked_within(int p, uint32_t ms, uint32_t now) { return vs_kicked_t[p] != 0 && now - vs_kicked_t[p] <= ms; }

// Back where he stood, and the previous frame there too, so that the game
// does not sweep him on.
void hold_at(uint32_t c, float x, float y) {
    wrf(c + kPos, x);
    wrf(c + kPos + 4, y);
    wrf(c + kPrevPos, x);
    wrf(c + kPrevPos + 4, y);
}

void place_at(uint32_t c, float x, float y, float z) {
    const float point[3] = {x, y, z};
    vs_place(c, point);
    wrf(c + kPrevPos, x);
    wrf(c + kPrevPos + 4, y);
}

void remember(uint32_t p1, uint32_t p2) {
    s_px[0] = pos_x(p1);
    s_py[0] = pos_y(p1);
    s_px[1] = pos_x(p2);
    s_py[1] = pos_y(p2);
}

void log_positions(uint32_t p1, uint32_t p2, uint32_t now) {
    if (!on("MK_VS_POSLOG") || now - s_pos_t <= kPosLogMs) return;
    s_pos_t = now;
    mk_dbg("[POS] P1 %.1f %.1f %.1f st %u | P2 %.1f %.1f %.1f\n", double(pos_x(p1)), double(pos_y(p1)),
           double(pos_z(p1)), rd32(p1 + kState), double(pos_x(p2)), double(pos_y(p2)), double(pos_z(p2)));
}

void log_wall(int p, uint32_t c, int walk, uint32_t now) {
    if (p >= 2 || !on("MK_VS_WALLLOG") || walk == s_wall_last[p] || now - s_wall_t[p] < kWallLogMs) return;
    s_wall_last[p] = walk;
    s_wall_t[p] = now;
    mk_dbg("[VSWALL] P%d at %.1f %.1f ground %d\n", p + 1, double(pos_x(c)), double(pos_y(c)), walk);
}

void log_ring(int p, uint32_t c, float r, float limit, uint32_t now) {
    if (!on("MK_VS_OBSILOG")) return;
    if (now - s_obsi_t[p] >= kObsiPosMs) {
        s_obsi_t[p] = now;
        const uint32_t k = rd32(c + kPathmapIndex);
        float lo = 0.0f, hi = 0.0f;
        if (k < 256 && vs_pm_usable(static_cast<int>(k))) {
            const uint32_t pm = rd32(kPathmapTable + 4 * k);
            lo = rdf(pm + kPmMinZ);
            hi = rdf(pm + kPmMaxZ);
        }
        mk_dbg("[OBSIPOS] P%d %.1f %.1f %.1f pm %u z %.1f..%.1f\n", p + 1, double(pos_x(c)), double(pos_y(c)),
               double(pos_z(c)), k, double(lo), double(hi));
    }
    if (r > limit - 0.5f && s_obsi_lines < kObsiLines) {
        s_obsi_lines++;
        const float was = std::sqrt(s_px[p] * s_px[p] + s_py[p] * s_py[p]);
        mk_dbg("[OBSI] t %u P%d r %.2f (was %.2f) z %.1f 90 %.1f %.1f\n", now, p + 1, double(r), double(was),
               double(pos_z(c)), double(rdf(c + kPrevPos)), double(rdf(c + kPrevPos + 4)));
    }
}

// A player who walked off the walkable ground goes back, unless a kick
// threw him or he came from off it.
void walkable_ground(int players, uint32_t now) {
    const bool wall = !on("MK_VS_NOMAPWALL");
    for (int p = 0; p < players; p++) {
        const uint32_t c = character_of(p);
        if (!c) continue;
        const int walk = vs_union_walk(pos_x(c), pos_y(c));
        log_wall(p, c, walk, now);
        if (walk != 1 && s_was_walk[p] && wall && !coop_hero_down_n(p) && !kicked_within(p, kKickFreeMs - 1, now)) {
            if (p < 2) hold_at(c, s_px[p], s_py[p]);
            else hold_at(c, s_wx[p], s_wy[p]);
        } else {
            s_was_walk[p] = walk == 1;
        }
        if (p >= 2) {
            s_wx[p] = pos_x(c);
            s_wy[p] = pos_y(c);
        }
    }
}

void square_summit(const uint32_t* heroes) {
    const float q = switch_float("MK_VS_OBSISQ", 15.8f);
    for (int p = 0; p < 2; p++) {
        const uint32_t c = heroes[p];
        if (coop_hero_down_n(p)) continue;
        const float x = pos_x(c), y = pos_y(c), z = pos_z(c);
        if (!(z >= kSquareTop) || !(std::fabs(x) <= kSquareHalf && std::fabs(y) <= kSquareHalf)) continue;
        if (!(std::fabs(x) > q || std::fabs(y) > q)) continue;
        place_at(c, std::fmin(std::fmax(x, -q), q), std::fmin(std::fmax(y, -q), q), z);
    }
}

void ring_summit(const uint32_t* heroes, uint32_t now) {
    const float limit = switch_float("MK_VS_OBSIMAX", 33.0f);
    for (int p = 0; p < 2; p++) {
        const uint32_t c = heroes[p];
        const float x = pos_x(c), y = pos_y(c);
        const float r = std::sqrt(x * x + y * y);
        log_ring(p, c, r, limit, now);
        if (!(r > limit) || coop_hero_down_n(p)) continue;
        if (kicked_within(p, kRingKickMs, now) && !on("MK_VS_NORINGOUT")) continue;
        const float k = (limit - kRingInside) / r;
        place_at(c, x * k, y * k, pos_z(c));
    }
}

// No step farther out beyond radius A of the start spots' midpoint.
void arena_radius(const uint32_t* heroes, float a) {
    const float cx = (vs_spot[0][0] + vs_spot[1][0]) * 0.5f, cy = (vs_spot[0][1] + vs_spot[1][1]) * 0.5f;
    for (int p = 0; p < 2; p++) {
        const uint32_t c = heroes[p];
        const float d = distance(cx, cy, pos_x(c), pos_y(c));
        if (d > a && d > distance(cx, cy, s_px[p], s_py[p])) hold_at(c, s_px[p], s_py[p]);
    }
    if (!mk_vs_tdm()) return;
    for (int p = 2; p < kPlayers; p++) {
        const uint32_t c = character_of(p);
        if (!c || c == heroes[0] || c == heroes[1]) {
            s_aok[p] = 0;
            continue;
        }
        if (s_aok[p]) {
            const float d = distance(cx, cy, pos_x(c), pos_y(c));
            if (d > a && d > distance(cx, cy, s_ax[p], s_ay[p])) hold_at(c, s_ax[p], s_ay[p]);
        }
        s_ax[p] = pos_x(c);
        s_ay[p] = pos_y(c);
        s_aok[p] = 1;
    }
}

// Puts the character at a gate's destination with his pathmap index there.
void carry(uint32_t c, float x, float y, float z) {
    place_at(c, x, y, z);
    int index = 0;
    if (vs_pm_walk_at(x, y, &index)) wr32(c + kPathmapIndex, static_cast<uint32_t>(index));
}

void fire_gate(int g, int walker, const uint32_t* heroes) {
    const VsGate& t = vs_gate_tab[g];
    const float a = t.facing, z = t.dest_z + vs_lift();
    const float spots[2][2] = {{t.dest_x, t.dest_y},
                               {t.dest_x + kPartnerGap * std::cos(a + kPi / 2), t.dest_y + kPartnerGap * std::sin(a + kPi / 2)}};
    for (int p = 0; p < 2; p++) {
        carry(heroes[p], spots[p][0], spots[p][1], z);
        vs_safe[p][0] = spots[p][0];
        vs_safe[p][1] = spots[p][1];
        vs_safe[p][2] = t.dest_z;
        vs_back_t[p] = 0;
        for (uint32_t& s : vs_wt[p]) s = 0;
    }
    const int players = mk_coop_nplayers();
    if (!on("MK_VS_GATEP12") && coop_mode() == 3 && players >= 3) {
        const float angles[2] = {a - kPi / 2, a + kPi};
        for (int p = 2; p < kPlayers && p < players; p++) {
            const uint32_t c = character_of(p);
            if (!c || c == heroes[0] || c == heroes[1] || coop_hero_down_n(p)) continue;
            const float ang = angles[p - 2];
            carry(c, t.dest_x + kOthersGap * std::cos(ang), t.dest_y + kOthersGap * std::sin(ang), z);
        }
    }
    // Arriving inside a gate does not fire it.
    for (int i = 0; i < kVsGates; i++) {
        const float dx = t.dest_x - vs_gate_tab[i].x, dy = t.dest_y - vs_gate_tab[i].y;
        s_in[i] = s_in[kFlagsPerPlayer + i] = dx * dx + dy * dy < kGateArrive2[i];
    }
    vs_cam_dx = std::cos(a);
    vs_cam_dy = std::sin(a);
    mk_dbg("[VS] P%d walked into the gate at %.0f %.0f: both heroes to %.0f %.0f %.0f\n", walker + 1, double(t.x),
           double(t.y), double(t.dest_x), double(t.dest_y), double(t.dest_z));
}

}  // namespace

void vs_leash() {
    const uint32_t heroes[2] = {character_of(0), character_of(1)};
    if (!heroes[0] || !heroes[1]) return;
    const uint32_t now = coop_now();
    log_positions(heroes[0], heroes[1], now);
    const int32_t instance = static_cast<int32_t>(coop_level_n);
    if (instance != s_lvl || vs_state == 3) {
        // A new arena or the players placed for a round: only remember.
        s_lvl = instance;
        remember(heroes[0], heroes[1]);
        for (int32_t& w : s_was_walk) w = 0;
        return;
    }

    const float leash = switch_float("MK_VS_LEASH", 1e9f);
    const float d = distance(pos_x(heroes[0]), pos_y(heroes[0]), pos_x(heroes[1]), pos_y(heroes[1]));
    const float d0 = distance(s_px[0], s_py[0], s_px[1], s_py[1]);
    if (d > leash && d > d0 && !on("MK_VS_NOLEASH")) {
        for (int p = 0; p < 2; p++) {
            const uint32_t c = heroes[p];
            if (distance(pos_x(c), pos_y(c), s_px[p ^ 1], s_py[p ^ 1]) > d0 + kLeashSlack) hold_at(c, s_px[p], s_py[p]);
        }
    }

    const bool have = (vs_have & 1) != 0;
    if (have) walkable_ground(mk_vs_tdm() ? kPlayers : 2, now);
    const int level = level_number();
    const bool summits = have && !on("MK_VS_OBSINOWALL");
    if (summits && level == kSquareLevel) square_summit(heroes);
    if (summits && level == kRingLevel) ring_summit(heroes, now);
    const float a = switch_float("MK_VS_ARENAR", 0.0f);
    if (a > 0.0f && have) arena_radius(heroes, a);
    remember(heroes[0], heroes[1]);
}

void vs_gates() {
    const uint32_t heroes[2] = {character_of(0), character_of(1)};
    if (on("MK_VS_NOGATES") || !(vs_have & 1) || vs_state != 0 || !heroes[0] || !heroes[1]) return;
    const int32_t instance = static_cast<int32_t>(coop_level_n);
    if (instance != s_lv) {
        s_lv = instance;
        for (int32_t& f : s_in) f = 0;
    }
    if (level_number() != kGateLevel) return;
    for (int p = 0; p < 2; p++) {
        const uint32_t c = heroes[p];
        for (int g = 0; g < kVsGates; g++) {
            const float dx = pos_x(c) - vs_gate_tab[g].x, dy = pos_y(c) - vs_gate_tab[g].y;
            const bool inside = dx * dx + dy * dy < kGateIn2[g] && !coop_hero_down_n(p);
            int32_t& flag = s_in[kFlagsPerPlayer * p + g];
            if (inside && !flag) {
                fire_gate(g, p, heroes);
                return;
            }
            if (!inside) flag = 0;
        }
    }
}

void vs_bounds_reset_for_tests() {
    s_lvl = -1;
    s_lv = -1;
    for (int p = 0; p < kPlayers; p++) {
        s_wx[p] = s_wy[p] = s_ax[p] = s_ay[p] = 0.0f;
        s_was_walk[p] = s_aok[p] = 0;
    }
    for (int p = 0; p < 2; p++) {
        s_px[p] = s_py[p] = 0.0f;
        s_wall_t[p] = s_obsi_t[p] = 0;
        s_wall_last[p] = -2;
    }
    s_pos_t = 0;
    s_obsi_lines = 0;
    for (int32_t& f : s_in) f = 0;
}

// Shots between versus players and the explosive props' helpers: the aim
// test at the launch, the queue record it leaves for the frame, the opponent
// a player's projectile may count as an enemy, the explosive-prop test and
// the ring that credits a player with a prop he hit.
#include "mods/versus/vs_shots.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kPropClass = 0x00174980;
constexpr uint32_t kName = 0x18, kFacingX = 0x70, kFacingY = 0x74, kPosX = 0xF0, kPosY = 0xF4, kPosZ = 0xF8;
constexpr uint32_t kKind = 0x114, kOwner = 0x11C, kBrain = 0x494, kLock = 0x98;
constexpr uint32_t kPropKind = 7;
constexpr uint32_t kGuestLow = 0x10000, kGuestEnd = 0x88000000u;
constexpr int kBombNameLead = 60;  // "BOMB" must begin within these characters
constexpr int32_t kBolt = 15, kHeavyBolt = 16, kLightShot = 10;
constexpr float kReach = 40.0f, kNearest = 0.3f, kNoFacing = 0.001f;
constexpr float kDefaultCone = 0.610865f;  // 35 degrees
constexpr float kDegree = 0.0174533f;
constexpr float kMsPerUnit = 25.0f;
constexpr int kLines = 20, kLaunchLines = 30, kProjCalls = 400;

int s_launch_lines;  // not per player
int s_none_lines;    // not per player
int s_away_lines;    // not per player
int s_lock_lines;    // not per player
int s_shoot_lines;   // not per player
int s_proj_calls;    // not per player

bool guest_address(uint32_t p) { return p >= kGuestLow && p < kGuestEnd; }

// A character whose fields up to his brain word may be read, else 0.
uint32_t readable_character(uint32_t c) { return fixes::there(c, kBrain + 4) ? c : 0u; }

// Player 1's (0) or player 2's (1) character, whichever slot is live.
uint32_t duel_player(int p) { return coop_hero_n(p); }

// The lock-on target of the character's targeting component; `has` tells
// whether the component exists.
uint32_t lock_of(uint32_t c, bool* has) {
    const uint32_t brain = rd32(c + kBrain);
    *has = fixes::there(brain, kLock + 4);
    return *has ? rd32(brain + kLock) : 0u;
}

// The first `cap` characters of the guest text at `p`, stopping early at its
// terminator or where mapped guest memory ends.
int read_name(uint32_t p, char* out, int cap) {
    int n = 0;
    for (; n < cap; n++) {
        const uint32_t at = p + static_cast<uint32_t>(n);
        if (!guest_address(at) || !fixes::readable(at)) break;
        const char c = static_cast<char>(rd8(at));
        if (!c) break;
        out[n] = c;
    }
    out[n] = 0;
    return n;
}

bool budget(int& lines, int cap) {
    if (lines >= cap) return false;
    lines++;
    return true;
}

float shot_cone() {
    const char* v = mk_getenv("MK_VS_SHOTCONE");
    return v ? static_cast<float>(std::strtod(v, nullptr)) * kDegree : kDefaultCone;
}

// Horizontal offset from a to b.
struct Offset {
    float x, y;
    float length() const { return std::sqrt(x * x + y * y); }
};
Offset offset(uint32_t a, uint32_t b) { return {rdf(b + kPosX) - rdf(a + kPosX), rdf(b + kPosY) - rdf(a + kPosY)}; }

// The cosine between the shooter's facing and d (d not of zero length).
float aim_cosine(float fx, float fy, const Offset& d) {
    return (fx * d.x + fy * d.y) / (std::sqrt(fx * fx + fy * fy) * d.length());
}

bool other_side(int i, int j) { return vs_side_of(j + 1) != vs_side_of(i + 1); }

// The team target of shooter s (player i): the best aimed player on another
// side, the locked one first; -1 none.
int team_target(uint32_t s, int i) {
    bool has = false;
    const uint32_t lock = lock_of(s, &has);
    int locked = -1;
    if (has) {
        const int j = vs4_player_of(lock);
        if (j >= 0 && j != i && other_side(i, j) && !coop_hero_down_n(j)) locked = j;
    }
    if (mk_getenv("MK_VS_OLDAIM4")) return locked >= 0 ? locked : vs4_foe_near(i, kReach);
    const float fx = rdf(s + kFacingX), fy = rdf(s + kFacingY);
    const float floor_cos = std::cos(shot_cone());
    int best = -1;
    float best_score = 0.0f;
    if (std::sqrt(fx * fx + fy * fy) > kNoFacing) {
        for (int j = 0; j < 4; j++) {
            if (j == i || !other_side(i, j) || coop_hero_down_n(j)) continue;
            const uint32_t c = readable_character(coop_hero_n(j));
            if (!c) continue;
            const Offset d = offset(s, c);
            const float len = d.length();
            if (len > kReach || len < kNearest) continue;
            const float cosine = aim_cosine(fx, fy, d);
            if (cosine < floor_cos) continue;
            const float score = cosine + (j == locked ? 1.0f : 0.0f);
            if (best < 0 || score > best_score) {  // equal scores: the lower index
                best = j;
                best_score = score;
            }
        }
    }
    if (best < 0 && budget(s_none_lines, kLines))
        mk_dbg("[VS] P%d shoots at no one (no other player in his aim)\n", i + 1);
    return best;
}

// The duel target of shooter s (player i, 0 or 1): the other player when
// the shot may hit him, else 0.
uint32_t duel_target(uint32_t s, int i, uint32_t o) {
    mk_vs_st[i].shots += 1;
    const Offset d = offset(s, o);
    const float len = d.length();
    if (len > kReach) return 0;
    const float fx = rdf(s + kFacingX), fy = rdf(s + kFacingY);
    if (!mk_getenv("MK_VS_OLDAIM4") && len > kNearest && std::sqrt(fx * fx + fy * fy) > kNoFacing &&
        aim_cosine(fx, fy, d) < std::cos(shot_cone())) {
        if (budget(s_away_lines, kLines)) mk_dbg("[VS] P%d shoots away from the other: no hit\n", i + 1);
        return 0;
    }
    bool has = false;
    const uint32_t lock = lock_of(s, &has);
    if (has && lock != o) {
        if (budget(s_lock_lines, kLines))
            mk_dbg("[VS] P%d shoots without his lock on the other (%08X)\n", i + 1, lock);
        return 0;
    }
    return o;
}

// Queues the hit of shooter i on player j (character c); false when the
// queue is full.
bool queue_shot(int i, int j, uint32_t s, uint32_t c, int32_t type, bool team) {
    for (VsShot& r : vs_shot) {
        if (r.due != 0) continue;
        const float len = offset(s, c).length();
        r.damage = vs_shot_dmg(type);
        r.type = type;
        r.due = coop_now() + static_cast<uint32_t>(static_cast<int32_t>(kMsPerUnit * len)) + 1;
        r.target = c;
        r.target_x = rdf(c + kPosX);
        r.target_y = rdf(c + kPosY);
        r.shooter = i;
        if (team) r.target_p = j;
        if (budget(s_shoot_lines, kLines))
            mk_dbg("[VS] P%d shoots at P%d, %.1f away\n", i + 1, j + 1, static_cast<double>(len));
        return true;
    }
    return false;
}

}  // namespace

void mk_vs_shot_launched(uint32_t s, uint32_t type) {
    if (!mk_vs_on() || s < kGuestLow || mk_getenv("MK_VS_NOVSHOTS")) return;
    const uint32_t p1 = duel_player(0), p2 = duel_player(1);
    if (mk_getenv("MK_VS_AIMLOG") && budget(s_launch_lines, kLaunchLines))
        mk_dbg("[VS] launch by %08X (P1 %08X P2 %08X) state %d\n", s, p1, p2, vs_state);
    const int mine = s == p1 ? 0 : s == p2 ? 1 : -1;
    if (mine >= 0) mk_vs_shot_t[mine] = coop_now() | 1;
    if (vs_state != 0) return;
    const uint32_t shooter = readable_character(s);
    if (!shooter) return;
    const int32_t kind = static_cast<int32_t>(type);
    if (mk_vs_tdm()) {
        const int i = vs4_player_of(shooter);
        if (i < 0) return;
        const int j = team_target(shooter, i);
        if (j < 0) return;
        const uint32_t c = readable_character(coop_hero_n(j));
        if (c) queue_shot(i, j, shooter, c, kind, true);
        return;
    }
    if (mine < 0) return;
    const uint32_t o = readable_character(mine == 0 ? p2 : p1);
    if (!o || !duel_target(shooter, mine, o)) return;
    if (queue_shot(mine, mine ^ 1, shooter, o, kind, false) && kind == kBolt) vs_bolt_t[mine ^ 1] = coop_now() | 1;
}

int32_t vs_shot_dmg(int32_t type) {
    const char* v = mk_getenv("MK_VS_ARROWDMG");
    const int64_t base = v ? std::strtol(v, nullptr, 10) : 40;
    if (type == kBolt || type == kHeavyBolt) return static_cast<int32_t>(base * 5 / 4);
    if (type == kLightShot) return static_cast<int32_t>(base * 3 / 4);
    return static_cast<int32_t>(base);
}

uint32_t mk_vs_proj_foe(uint32_t projectile) {
    if (!mk_vs_on() || projectile < kGuestLow || !fixes::there(projectile, kOwner + 4)) return 0;
    const uint32_t p1 = readable_character(duel_player(0)), p2 = readable_character(duel_player(1));
    if (!p1 || !p2 || mk_getenv("MK_VS_NOPROJ")) return 0;
    const uint32_t owner = rd32(projectile + kOwner);
    if (owner != p1 && owner != p2) return 0;
    const uint32_t foe = owner == p1 ? p2 : p1;
    if (mk_getenv("MK_VS_AIMLOG") && s_proj_calls < kProjCalls && s_proj_calls++ % 4 == 0)
        mk_dbg("[VSAIM] projectile %08X of P%d at %.1f %.1f %.1f, foe at %.1f %.1f %.1f\n", projectile,
               owner == p1 ? 1 : 2, static_cast<double>(rdf(projectile + kPosX)),
               static_cast<double>(rdf(projectile + kPosY)), static_cast<double>(rdf(projectile + kPosZ)),
               static_cast<double>(rdf(foe + kPosX)), static_cast<double>(rdf(foe + kPosY)),
               static_cast<double>(rdf(foe + kPosZ)));
    return foe;
}

int mk_vs_is_bomb(uint32_t obj) {
    if (!fixes::there(obj, kKind + 4) || rd32(obj) != kPropClass || rd32(obj + kKind) != kPropKind) return 0;
    const uint32_t name = rd32(obj + kName);
    if (!guest_address(name)) return 0;
    char text[kBombNameLead + 4];
    const int n = read_name(name, text, kBombNameLead + 3);
    for (int i = 0; i + 4 <= n && i < kBombNameLead; i++) {
        if (std::toupper(static_cast<unsigned char>(text[i])) == 'B' &&
            std::toupper(static_cast<unsigned char>(text[i + 1])) == 'O' &&
            std::toupper(static_cast<unsigned char>(text[i + 2])) == 'M' &&
            std::toupper(static_cast<unsigned char>(text[i + 3])) == 'B')
            return 1;
    }
    return 0;
}

uint32_t mk_vs_bomb_hit(uint32_t prop, int32_t player) {
    const uint32_t t = coop_now() | 1;
    vs_bomb_hits[vs_bomb_hit_i % kVsBombHits] = {prop, t, static_cast<uint32_t>(player)};
    ++vs_bomb_hit_i;
    return t;
}

void vs_shots_reset_for_tests() {
    s_launch_lines = s_none_lines = s_away_lines = s_lock_lines = s_shoot_lines = s_proj_calls = 0;
}

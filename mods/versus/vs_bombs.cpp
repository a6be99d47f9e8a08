// Explosive props: the list of the arena's props whose names hold "BOMB",
// their fuses, the blast of one that is gone (damage by distance to the
// players and enemies, the chain to its neighbours, the camera shake) and the
// credit of the player who set it off. Also the props never placed, taken out
// of the collision world once per level.
#include "mods/versus/vs_bombs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstdint>

#include "mods/coop/coop_character.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_shots.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_swing.h"
#include "mods/versus/vs_sylvar.h"
#include "mods/versus/vs_voices.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"
#include "window/present_request.h"

namespace {

// The game's words, classes and routines.
constexpr uint32_t kLevelWord = 0x001BB2A4;
constexpr uint32_t kPropClass = 0x00174980, kShakeClass = 0x00174830;
constexpr uint32_t kOutOfCollision = 0x000C67B0, kPropHit = 0x00091920;
constexpr uint32_t kShakeMethod = 48;
// Object fields.
constexpr uint32_t kName = 0x18, kPosX = 0xF0, kPosY = 0xF4, kPosZ = 0xF8, kKind = 0x114, kHealth = 0x2FC,
                   kMaxHealth = 0x300;
constexpr uint32_t kEnemyKind = 3;
// The prop-hit handler's record.
constexpr uint32_t kHitRecordBytes = 128, kHitDamage = 0x14, kHitKind = 0x18, kHitAttacker = 0x1C;
constexpr uint32_t kBlastDamage = 200, kBlastHitKind = 8;

constexpr int kBombs = 64;
constexpr int kBombLevel = 7;
constexpr uint32_t kCreditMs = 3000, kChainMs = 250;
constexpr float kDefaultRadius = 7.0f, kDefaultEdgePct = 10.0f, kDefaultCentrePct = 40.0f, kDefaultChain = 4.5f;
constexpr float kShakeReach = 7.0f, kNearReach = 6.0f, kCloseBlast = 4.5f;
constexpr int32_t kBaseLow = 1, kBaseHigh = 100000, kBaseDefault = 1000;
constexpr int kStrongInput = 2, kDamageInput = 5;
constexpr uint32_t kBlastSounds = 2477;

struct Bomb {
    uint32_t prop;
    uint32_t fuse;    // 0 none
    uint32_t armed;   // 1 until it blew up
    int32_t setter;   // 0 player 1, 1 player 2, -1 nobody
    float x, y, z;    // where it was last seen
};

Bomb s_bomb[kBombs];       // not per player
int s_nbomb;               // not per player
int64_t s_bomb_lv = -1;    // not per player: the level instance the list belongs to
int64_t s_origin_lv = -1;  // not per player: the level instance whose props were taken out
uint32_t s_hr;             // not per player: the hit record, guest memory
int s_shots;               // not per player: screenshots requested

bool set(const char* name) { return mk_getenv(name) != nullptr; }
float number(const char* name, float fallback) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::atof(v)) : fallback;
}
int32_t clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}
int32_t health_of(uint32_t o) { return static_cast<int32_t>(rd32(o + kHealth)); }
double d(float v) { return static_cast<double>(v); }

// A live explosive prop: still listed as one and not broken.
bool standing(uint32_t prop) {
    return fixes::there(prop, kHealth + 4) && mk_vs_is_bomb(prop) && health_of(prop) >= 1;
}

// The object list's entries that can be read as far as the health words.
int objects_n() { return mk_nallobj < 0 ? 0 : mk_nallobj > kAllObjects ? kAllObjects : mk_nallobj; }
bool object(uint32_t o) { return fixes::there(o, kMaxHealth + 4); }

uint32_t player(int p) {
    const uint32_t c = coop_hero_n(p);
    return fixes::there(c, kMaxHealth + 4) ? c : 0u;
}

// The setter of the blast of `prop`: the latest credit less than 3 s old,
// the later ring entry on equal times; -1 nobody.
int32_t setter_of(uint32_t prop, uint32_t now) {
    int32_t found = -1;
    uint32_t best_age = 0;
    for (int j = 0; j < kVsBombHits; j++) {
        // Oldest entry first, so that a later one wins a tie.
        const vs_bomb_hit& h = vs_bomb_hits[(vs_bomb_hit_i + static_cast<uint32_t>(j)) % kVsBombHits];
        if (h.bomb != prop || h.time == 0) continue;
        const uint32_t age = now - h.time;
        if (age >= kCreditMs) continue;
        if (found < 0 || age <= best_age) {
            // A player word other than 0 or 1 credits nobody.
            found = h.by_p2 <= 1 ? static_cast<int32_t>(h.by_p2) : -1;
            best_age = age;
        }
    }
    return found;
}

const char* who(int32_t s) { return s == 0 ? "P1" : s == 1 ? "P2" : "no one"; }

bool camshake_name(uint32_t o) {
    const uint32_t name = rd32(o + kName);
    static const char kLead[] = "camshake";
    for (uint32_t i = 0; i < 8; i++) {
        if (!fixes::there(name + i, 1)) return false;
        if (std::tolower(static_cast<unsigned char>(rd8(name + i))) != kLead[i]) return false;
    }
    return true;
}

void list_bombs() {
    s_nbomb = 0;
    const int n = objects_n();
    for (int i = 0; i < n && s_nbomb < kBombs; i++) {
        const uint32_t o = mk_allobj[i];
        if (!object(o) || !mk_vs_is_bomb(o) || health_of(o) <= 0) continue;
        s_bomb[s_nbomb++] = {o, 0, 1, -1, rdf(o + kPosX), rdf(o + kPosY), rdf(o + kPosZ)};
    }
    mk_dbg("[VSBOMB] %d explosive props in the arena\n", s_nbomb);
    if (!set("MK_VS_BOMBNEAR")) return;
    for (int b = 0; b < s_nbomb; b++) {
        const Bomb& r = s_bomb[b];
        char line[1024];
        int at = std::snprintf(line, sizeof line, "[VSBOMBN] %s at %.1f %.1f %.1f:", coop_nm(r.prop), d(r.x), d(r.y),
                               d(r.z));
        for (int i = 0; i < n && at < static_cast<int>(sizeof line) - 160; i++) {
            const uint32_t o = mk_allobj[i];
            if (!object(o) || o == r.prop) continue;
            const float dx = rdf(o + kPosX) - r.x, dy = rdf(o + kPosY) - r.y, dz = rdf(o + kPosZ) - r.z;
            const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (!(dist < kNearReach)) continue;
            at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " [%u %08X '%s' %.1f]",
                                rd32(o + kKind), rd32(o), coop_nm(o), d(dist));
        }
        mk_dbg("%s\n", line);
    }
}

// The fuse has come: the prop-hit handler breaks the prop in the credited
// player's name, with a credit entry for him.
void fire(Bomb& r) {
    r.fuse = 0;
    const uint32_t by = r.setter == 1 ? coop_hero_n(1) : coop_first_char;
    if (!s_hr) s_hr = xbox_ContiguousAlloc(kHitRecordBytes, 16);
    if (!s_hr || !fixes::there(by, 4)) return;
    vavodo_fill(s_hr, 0, kHitRecordBytes);
    wr32(s_hr + kHitDamage, kBlastDamage);
    wr32(s_hr + kHitKind, kBlastHitKind);
    wr32(s_hr + kHitAttacker, by);
    if (r.setter == 0 || r.setter == 1) mk_vs_bomb_hit(r.prop, r.setter);
    const uint32_t record = s_hr;
    // mk_gcall_at gives the caller's registers back and skips a routine that is missing.
    mk_gcall_at(kPropHit, VAVODO_GCALL_RETURN, r.prop, 1, &record);
    mk_dbg("[VSBOMB] %s caught by the blast: health %d\n", coop_nm(r.prop), health_of(r.prop));
}

void chain(const Bomb& r, int32_t s, uint32_t now) {
    const float reach = number("MK_VS_CHAINR", kDefaultChain);
    for (int b = 0; b < s_nbomb; b++) {
        Bomb& o = s_bomb[b];
        if (&o == &r || !o.armed || o.fuse) continue;
        const float dx = o.x - r.x, dy = o.y - r.y, dz = o.z - r.z;
        if (!(dx * dx + dy * dy + dz * dz <= reach * reach)) continue;
        o.fuse = (now | 1u) + kChainMs;
        o.setter = s;
        if (s >= 0) mk_vs_bomb_hit(o.prop, s);
    }
}

void shake(const Bomb& r) {
    uint32_t best = 0;
    float best_d = kShakeReach;
    const int n = objects_n();
    for (int i = 0; i < n; i++) {
        const uint32_t o = mk_allobj[i];
        if (!object(o) || rd32(o) != kShakeClass || !camshake_name(o)) continue;
        const float dx = rdf(o + kPosX) - r.x, dy = rdf(o + kPosY) - r.y, dz = rdf(o + kPosZ) - r.z;
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (dist < best_d) best = o, best_d = dist;
    }
    // The class word is the shake class's table, in the game's image: its slot is always there.
    if (!best) return;
    const uint32_t one = 1;
    mk_vcall_at(best, kShakeMethod, VAVODO_GCALL_RETURN, 1, &one);
    mk_dbg("[VSBOMB]   %s set off\n", coop_nm(best));
}

void hurt_players(const Bomb& r, int32_t s, float radius, float p0, float p1, uint32_t now) {
    if (vs_state != 0) return;
    for (int p = 0; p < 2; p++) {
        const uint32_t c = player(p);
        if (!c || coop_down[p]) continue;
        const float dx = rdf(c + kPosX) - r.x, dy = rdf(c + kPosY) - r.y, dz = rdf(c + kPosZ) - r.z;
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz / 2.0f);
        if (!(dist < radius)) continue;
        const float q = (1.0f - dist / radius) * (p1 - p0) + p0;
        const int32_t most = static_cast<int32_t>(rd32(c + kMaxHealth));
        const int32_t base = most >= kBaseLow && most <= kBaseHigh ? most : kBaseDefault;
        const float raw = q * static_cast<float>(base) / 100.0f;
        int64_t amount = std::isfinite(raw) ? static_cast<int64_t>(std::fmax(std::fmin(raw, 2e9f), -2e9f)) : 0;
        // A third more while the other player carries the shield.
        amount = amount * mk_vs_dmg_scale_pct(p) / 100;
        const int32_t hit = clamp32(amount);
        if (hit < 1) continue;
        if (s == 1 - p)
            mk_vs_note_hit(p, hit, 1);
        else
            mk_vs_note_foe_hit(p, hit);
        vs_impact(c);
        const int32_t health = health_of(c);
        if (hit < health) {
            wr32(c + kHealth, static_cast<uint32_t>(health - hit));
            coop_hero_state(c, dist < kCloseBlast ? kStrongInput : kDamageInput);
        } else {
            wr32(c + kHealth, 1);
            coop_down[p] = 1;
            coop_down_t[p] = static_cast<int>(now);
        }
        mk_dbg("[VSBOMB]   P%d %.1f away: %d damage, health %d\n", p + 1, d(dist), hit, health_of(c));
    }
}

void hurt_enemies(const Bomb& r, float radius) {
    const uint32_t p1 = coop_hero_n(0), p2 = coop_hero_n(1);
    const int n = coop_nchars < 0 ? 0 : coop_nchars > kCoopChars ? kCoopChars : coop_nchars;
    for (int i = 0; i < n; i++) {
        const uint32_t e = coop_chars[i];
        if (!object(e) || e == p1 || e == p2 || rd32(e + kKind) != kEnemyKind || health_of(e) <= 0) continue;
        const float dx = rdf(e + kPosX) - r.x, dy = rdf(e + kPosY) - r.y, dz = rdf(e + kPosZ) - r.z;
        if (!(dx * dx + dy * dy + dz * dz / 2.0f < radius * radius)) continue;
        const int32_t health = health_of(e), most = static_cast<int32_t>(rd32(e + kMaxHealth));
        const int64_t m = health > most ? health : most;
        const int64_t left = int64_t(health) - 6 * m / 10 - 1;
        if (left <= 0) {
            vs_foe_die(e);
        } else {
            wr32(e + kHealth, static_cast<uint32_t>(clamp32(left)));
            coop_hero_state(e, kStrongInput);
        }
        mk_dbg("[VSBOMB]   enemy %s: health %d\n", coop_nm(e), health_of(e));
    }
}

void blow_up(Bomb& r, uint32_t now) {
    r.armed = 0;
    const float radius = number("MK_VS_BOMBR", kDefaultRadius);
    const float p0 = number("MK_VS_BOMBPCT0", kDefaultEdgePct), p1 = number("MK_VS_BOMBPCT1", kDefaultCentrePct);
    const int32_t s = setter_of(r.prop, now);
    mk_vs_bank_sound("16HARRO1", kBlastSounds + now % 3, 1.0f);
    mk_dbg("[VSBOMB] %s blew up at %.1f %.1f %.1f (set off by %s)\n", coop_nm(r.prop), d(r.x), d(r.y), d(r.z),
           who(s));
    if (const char* shots = mk_getenv("MK_VS_BOMBSHOTS")) {
        char name[260];
        std::snprintf(name, sizeof name, "%s%03d.bmp", shots, s_shots++);
        xbox_PresentDumpRequest(name);
    }
    if (set("MK_VS_NOBLAST")) return;
    chain(r, s, now);
    if (!set("MK_VS_NOBOMBSHAKE")) shake(r);
    hurt_players(r, s, radius, p0, p1, now);
    hurt_enemies(r, radius);
}

}  // namespace

void vs_origin_props() {
    if (!(vs_have & 1) || s_origin_lv == coop_level_n) return;
    s_origin_lv = coop_level_n;
    if (set("MK_VS_KEEPORIGINPROPS")) return;
    int count = 0;
    const int n = objects_n();
    for (int i = 0; i < n; i++) {
        const uint32_t o = mk_allobj[i];
        if (!object(o) || rd32(o) != kPropClass) continue;
        if (rdf(o + kPosX) != 0.0f || rdf(o + kPosY) != 0.0f || rdf(o + kPosZ) != 0.0f || mk_vs_is_bomb(o)) continue;
        // mk_gcall_at gives the caller's registers back and skips a routine that is missing.
        mk_gcall_at(kOutOfCollision, VAVODO_GCALL_RETURN, 0, 1, &o);
        count++;
    }
    mk_dbg("[VS] %d of the level's props never placed (at its origin) taken out of the collision world\n", count);
}

void vs_bombs_frame() {
    vs_origin_props();
    if (!mk_vs_on()) return;
    if (static_cast<int32_t>(rd32(kLevelWord)) != kBombLevel && !set("MK_VS_BOMBANY")) return;
    const uint32_t now = coop_now();
    if (s_bomb_lv != coop_level_n) {
        s_bomb_lv = coop_level_n;
        list_bombs();
    }
    for (int b = 0; b < s_nbomb; b++) {
        Bomb& r = s_bomb[b];
        if (!r.armed) continue;
        if (r.fuse && static_cast<int32_t>(now - r.fuse) >= 0 && standing(r.prop)) fire(r);
        if (standing(r.prop)) {
            r.x = rdf(r.prop + kPosX), r.y = rdf(r.prop + kPosY), r.z = rdf(r.prop + kPosZ);
            continue;
        }
        blow_up(r, now);
    }
}

void vs_bombs_reset_for_tests() {
    for (Bomb& r : s_bomb) r = {};
    s_nbomb = 0;
    s_bomb_lv = s_origin_lv = -1;
    s_hr = 0;
    s_shots = 0;
}

// The versus aim targets. While a player holds the aim trigger his lock
// follows his stick and facing: the opponent inside the aiming cone, or an
// explosive prop he aims at; while he does not, the lock holds the opponent
// (or a nearer level enemy) only shortly after an attack press. The game's
// lock release would clear these locks whenever the game thinks a player
// lost his target, so its override skips the release for a player who is
// not aiming.
#include "mods/versus/vs_aim.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_versus.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_shots.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

// The play camera and its look point and eye.
constexpr uint32_t kCameraWord = 0x0043B164;
constexpr uint32_t kCamLook = 0x40, kCamEye = 0x50;
// Characters' and props' fields.
constexpr uint32_t kFacing = 0x70, kPos = 0xF0, kKind = 0x114, kHealth = 0x2FC, kComponent = 0x494;
// The targeting component's lock-on target and the game's word beside it.
constexpr uint32_t kLock = 0x98, kLockWord = 0x9C;
constexpr uint32_t kEnemyKind = 3;

constexpr int kAimTrigger = 30;  // above this the player aims
constexpr float kStickFull = 32766.0f, kSteerSq = 0.0625f;
constexpr float kNoLength = 0.001f;
constexpr float kDegree = 0.0174533f, kDefaultCone = 0.610865f;  // 35 degrees
constexpr float kAimNear = 0.5f, kAimFar = 35.0f;
constexpr float kBombCostPerUnit = 0.002f, kBombSightFrom = 1.6f, kEyeHeight = 1.5f, kBombMid = 0.8f;
constexpr float kBombNearer = 0.64f;  // a prop wins over the opponent within 0.8 of his distance
constexpr float kFoeReachSq = 36.0f;  // level enemies within 6 units
constexpr int kListedCharacters = 64;
constexpr uint32_t kDefaultHoldMs = 1500;
constexpr float kDefaultReach = 7.0f;
constexpr uint32_t kAimDirLogMs = 700, kRewriteLogMs = 5000;
constexpr int kBombLines = 30, kFirstRewriteLines = 6;
constexpr float kToDegrees = 57.29578f;

// What the aim rules remember between frames (index 0 player 1, 1 the live
// extra player).
struct aim_memory {
    int32_t was[2];       // the aim trigger was held on the last frame
    uint32_t tl[2];       // the last aim-direction line, 0 none
    int32_t n;            // "[VSBOMB]" lines
    uint32_t rewrites[2]; // rewrite lines
    uint32_t lastlog;     // the last rewrite line after the sixth, 0 none
};
aim_memory s_aim;  // not per player

bool set(const char* name) { return mk_getenv(name) != nullptr; }
bool aim_log() { return set("MK_VS_AIMLOG"); }
bool present(uint32_t p) { return p >= 0x10000u; }

// A character or prop whose fields up to its targeting component may be read.
bool readable(uint32_t c) { return present(c) && fixes::there(c, kComponent + 4); }

// Player p's character: player 1's, or the live extra player's.
uint32_t character_of(int p) { return p == 0 ? coop_first_char : coop_p2; }
// The pad notes of player p: player 1's, or the live slot's player's.
int pad_of(int p) {
    const int pad = p == 0 ? 0 : coop_slot_cur + 1;
    return pad >= 0 && pad < 4 ? pad : 1;
}
int number_of(int p) { return p == 0 ? 1 : coop_slot_cur + 2; }

struct flat {
    float x, y;
    float sq() const { return x * x + y * y; }
    float length() const { return std::sqrt(sq()); }
};
flat facing_of(uint32_t c) { return {rdf(c + kFacing), rdf(c + kFacing + 4)}; }
// Horizontal offset from a to b.
flat between(uint32_t a, uint32_t b) { return {rdf(b + kPos) - rdf(a + kPos), rdf(b + kPos + 4) - rdf(a + kPos + 4)}; }
float dot(const flat& a, const flat& b) { return a.x * b.x + a.y * b.y; }

float cone() {
    const char* v = mk_getenv("MK_VS_AIMCONE");
    return v ? static_cast<float>(std::atof(v)) * kDegree : kDefaultCone;
}
uint32_t hold_ms() {
    const char* v = mk_getenv("MK_VS_TGTMS");
    return v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : kDefaultHoldMs;
}
float reach() {
    const char* v = mk_getenv("MK_VS_TGTR");
    return v ? static_cast<float>(std::atof(v)) : kDefaultReach;
}

// The aim direction: the facing, or the stick turned into the camera's view.
flat aim_direction(uint32_t m, int pad) {
    const flat f = facing_of(m);
    const flat s = {mk_vs_stick[pad].x / kStickFull, mk_vs_stick[pad].y / kStickFull};
    if (s.sq() <= kSteerSq) return f;
    const uint32_t camera = rd32(kCameraWord);
    if (!present(camera) || !fixes::there(camera, kCamEye + 8)) return f;
    flat c = {rdf(camera + kCamLook) - rdf(camera + kCamEye), rdf(camera + kCamLook + 4) - rdf(camera + kCamEye + 4)};
    const float len = c.length();
    if (len <= kNoLength) return f;
    c = {c.x / len, c.y / len};
    return {s.y * c.x + s.x * c.y, s.y * c.y - s.x * c.x};
}

// The explosive prop player m aims at along a, 0 none; its squared distance in *d2.
uint32_t bomb_aimed_at(uint32_t m, const flat& a, float cone_cos, float* d2) {
    const float alen = a.length();
    if (alen < kNoLength || set("MK_VS_NOBOMBAIM") || coop_nwobjs <= 0) return 0;
    const bool sight = !set("MK_VS_BOMBNOLOS");
    const int n = coop_nwobjs < kCoopWeaponObjects ? coop_nwobjs : kCoopWeaponObjects;
    const float mx = rdf(m + kPos), my = rdf(m + kPos + 4), mz = rdf(m + kPos + 8);
    uint32_t best = 0;
    float best_score = 0.0f;
    for (int i = 0; i < n; i++) {
        const uint32_t w = coop_wobjs[i];
        if (!readable(w) || !mk_vs_is_bomb(w) || static_cast<int32_t>(rd32(w + kHealth)) < 1) continue;
        const flat e = between(m, w);
        const float dist = e.length();
        if (dist < kAimNear || dist > kAimFar || dot(a, e) / (alen * dist) < cone_cos) continue;
        if (dist > kBombSightFrom && sight) {
            // Toward the prop's middle, stopping short of it so that it does not block itself.
            const float f = (dist - kEyeHeight) / dist;
            const float z = (rdf(w + kPos + 8) + kBombMid - mz - kEyeHeight) * f + mz + kEyeHeight;
            if (!vs_los(mx, my, mz + kEyeHeight, mx + e.x * f, my + e.y * f, z)) continue;
        }
        const float score = dot(a, e) / (alen * dist) - kBombCostPerUnit * dist;
        if (!best || score > best_score) {
            best = w;
            best_score = score;
            *d2 = e.sq();
        }
    }
    return best;
}

void set_lock(uint32_t comp, uint32_t target) { wr32(comp + kLock, target); }
void drop_lock(uint32_t comp) {
    wr32(comp + kLock, 0);
    wr32(comp + kLockWord, 0);
}

// The aiming rules of player p (m his character, o the opponent).
void aiming(int p, uint32_t m, uint32_t o, uint32_t comp, uint32_t now) {
    const int pad = pad_of(p);
    const flat a = aim_direction(m, pad);
    const float cone_cos = std::cos(cone());
    const flat d = between(m, o);
    const float alen = a.length(), dlen = d.length();
    const bool aimed =
        alen > kNoLength && dlen > kAimNear && dlen < kAimFar && dot(a, d) / (alen * dlen) >= cone_cos;
    if (aim_log() && (!s_aim.tl[p] || now - s_aim.tl[p] >= kAimDirLogMs)) {
        s_aim.tl[p] = now | 1;
        const flat f = facing_of(m);
        mk_dbg("[VSAIM] P%d aim dir %.2f %.2f (stick %d %d, faces %.2f %.2f), to the other %.2f %.2f\n",
               number_of(p), static_cast<double>(a.x), static_cast<double>(a.y), mk_vs_stick[pad].x,
               mk_vs_stick[pad].y, static_cast<double>(f.x), static_cast<double>(f.y), static_cast<double>(d.x),
               static_cast<double>(d.y));
    }
    const uint32_t lock = rd32(comp + kLock);
    float bomb_d2 = 0.0f;
    const uint32_t bomb = bomb_aimed_at(m, a, cone_cos, &bomb_d2);
    if (bomb && (!aimed || bomb_d2 <= kBombNearer * d.sq())) {
        if (lock != bomb) {
            set_lock(comp, bomb);
            wr32(comp + kLockWord, 0);
            if (s_aim.n < kBombLines) {
                s_aim.n++;
                mk_dbg("[VSBOMB] P%d aims at %s\n", number_of(p), coop_nm(bomb));
            }
        }
        s_aim.was[p] = 1;
        return;
    }
    if (!aimed && mk_vs_is_bomb(lock)) {
        s_aim.was[p] = 1;
        return;
    }
    if (!s_aim.was[p] || aimed != (lock == o)) {
        if (aim_log()) {
            const bool angled = alen > kNoLength && dlen > 0.0f;
            float cosine = angled ? dot(a, d) / (alen * dlen) : 0.0f;
            cosine = cosine > 1.0f ? 1.0f : cosine < -1.0f ? -1.0f : cosine;
            mk_dbg("[VSAIM] P%d aims: %s (%.1f away, %.0f degrees off)\n", number_of(p),
                   aimed ? "locked on the other" : "no lock", static_cast<double>(dlen),
                   angled ? std::acos(static_cast<double>(cosine)) * kToDegrees : -1.0);
        }
        if (aimed)
            set_lock(comp, o);
        else
            drop_lock(comp);
    }
    s_aim.was[p] = 1;
}

// The nearest living level enemy within 6 units of m, 0 none; its squared
// distance in *d2.
uint32_t enemy_near(uint32_t m, float* d2) {
    uint32_t best = 0;
    float best_d2 = kFoeReachSq;
    const int n = coop_nchars < kListedCharacters ? coop_nchars : kListedCharacters;
    for (int i = 0; i < n; i++) {
        const uint32_t c = coop_chars[i];
        if (!readable(c) || rd32(c + kKind) != kEnemyKind || static_cast<int32_t>(rd32(c + kHealth)) <= 0) continue;
        const float e2 = between(m, c).sq();
        if (e2 < best_d2) {
            best = c;
            best_d2 = e2;
        }
    }
    *d2 = best_d2;
    return best;
}

// The rules while player p does not aim.
void not_aiming(int p, uint32_t m, uint32_t o, uint32_t comp, uint32_t now) {
    s_aim.was[p] = 0;
    const float d2 = between(m, o).sq();
    const uint32_t pressed = vs_atk_t[pad_of(p)];
    const bool recent = pressed != 0 && coop_age(now, pressed) <= hold_ms();
    if (mk_vs_enemies_on() && coop_nchars > 0) {
        float e2 = 0.0f;
        const uint32_t e = enemy_near(m, &e2);
        if (e && e2 < d2) {
            set_lock(comp, recent ? e : 0u);
            return;
        }
    }
    const float r = reach();
    if (!set("MK_VS_OLDTGT") && (d2 > r * r || !recent)) {
        set_lock(comp, 0);
        return;
    }
    const uint32_t lock = rd32(comp + kLock);
    if (lock == o) return;
    set_lock(comp, o);
    if (!aim_log()) return;
    uint32_t& count = s_aim.rewrites[p];
    if (count >= static_cast<uint32_t>(kFirstRewriteLines)) {
        if (s_aim.lastlog && now - s_aim.lastlog < kRewriteLogMs) return;
        s_aim.lastlog = now | 1;
    }
    count++;
    mk_dbg("[VSAIM] t %u %s's target was %08X (rewrite %u)\n", now, coop_nm(m), lock, count);
}

void targets_of(int p, uint32_t now) {
    const uint32_t m = character_of(p);
    if (!readable(m)) return;
    const uint32_t o = vs_opp_for(m, p);
    const uint32_t comp = rd32(m + kComponent);
    if (!readable(o) || !present(comp) || !fixes::there(comp, kLockWord + 4)) return;
    if (set("MK_VS_NOTGT")) {
        set_lock(comp, 0);
        return;
    }
    if (!set("MK_VS_OLDAIM") && mk_vs_lt[pad_of(p)] > kAimTrigger)
        aiming(p, m, o, comp, now);
    else
        not_aiming(p, m, o, comp, now);
}

// Player p's targeting component is `comp`.
bool component_of(int p, uint32_t comp) {
    const uint32_t c = character_of(p);
    return readable(c) && rd32(c + kComponent) == comp;
}

}  // namespace

void vs_targets() {
    const uint32_t now = coop_now();
    if (coop_slot_cur == 0) targets_of(0, now);
    targets_of(1, now);
}

// The game's lock release, this ecx the targeting component: kept for a
// versus player who does not aim (only the return address popped, eax as
// it was), else the game's release.
void sub_00053B30() {
    const uint32_t comp = g_ecx;
    if (mk_vs_on() && present(comp)) {
        for (int p = 0; p < 2; p++) {
            if (!component_of(p, comp)) continue;
            if (set("MK_VS_OLDAIM") || mk_vs_lt[pad_of(p)] <= kAimTrigger) {
                vavodo_take_over(g_eax, 0);
                return;
            }
            break;
        }
    }
    sub_00053B30_gen();
}

void vs_aim_reset_for_tests() { s_aim = {}; }

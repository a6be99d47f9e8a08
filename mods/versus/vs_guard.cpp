// The stab guard, the shield orc's shield, absorbed bolts and the clang.
#include "mods/versus/vs_guard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/fixes/game_words.h"
#include "mods/heroes/guest_pictures.h"
#include "mods/menus/achievements.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_voices.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"
#include "window/present_request.h"

namespace {

constexpr uint32_t kPos = 0xF0, kHealth = 0x2FC, kMaxHealth = 0x300;
constexpr uint32_t kMsgDamage = 20;
constexpr int kKillMove = 6;       // the attack box's second argument for a finishing stab
constexpr int kHeldMoves = 2;      // kill moves held off per victim and round
constexpr uint32_t kMoveMs = 700;  // the messages of one kill move come within this
constexpr uint32_t kStabBannerMs = 1500;
constexpr int kStabPct = 40;
constexpr int kShieldCrack = 3;  // half the points a shield starts with
constexpr int kHeavyBlow = 100;  // a blow this big costs two points
constexpr uint32_t kShieldSoundGapMs = 120;
constexpr uint32_t kBrokenBannerMs = 2000, kCrackBannerMs = 1200;
constexpr uint32_t kBlowSound = 225;
constexpr int kOrcVoice = 4;
constexpr uint32_t kParrySound = 221;
constexpr int32_t kBoltType = 15;
constexpr uint32_t kBoltMs = 1500;

// Per victim: the kill move being dealt (its start OR 1), whether it is held
// off, and what it has dealt so far.
uint32_t s_stab_t[4];    // not per player
int32_t s_stab_held[4];  // not per player
int32_t s_stab_dealt[4]; // not per player
// Per player: the last shield sound.
uint32_t s_shield_sound_t[4];  // not per player
COOP_PP(int32_t, s_shield_shot_n, 0);  // the next shield screenshot's number in this slot

bool set(const char* name) { return mk_getenv(name) != nullptr; }

int32_t health_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }

// The share of the victim's maximum health a worn-down guard lets through.
int32_t stab_cap(uint32_t victim) {
    const char* pct = mk_getenv("MK_VS_STABPCT");
    const int64_t cap = static_cast<int64_t>(static_cast<int32_t>(rd32(victim + kMaxHealth))) *
                        (pct ? std::atoi(pct) : kStabPct) / 100;
    return static_cast<int32_t>(std::clamp<int64_t>(cap, 0, INT32_MAX));
}

// The victim's player index and the attacker's by the team or the duel
// rule; false when the rule does not apply.
bool stab_players(uint32_t victim, int* b, int* a) {
    if (mk_vs_tdm()) {
        if (victim == coop_first_char) {
            *b = 0;
        } else {
            const int s = coop_slot_of(victim);
            if (s < 0 || s > 2 || coop_slot_actor(s) != victim) return false;
            *b = s + 1;
        }
        for (int i = 0; i < 4; i++) {
            if (i != *b && vs_k2p[i] == kKillMove) {
                *a = i;
                return true;
            }
        }
        return false;
    }
    if (victim == coop_first_char) {
        *b = 0;
    } else if (victim == coop_p2) {
        *b = 1;
    } else {
        return false;
    }
    *a = *b ^ 1;
    return vs_box_k2[*a] == kKillMove;
}

void say(uint32_t ms, const char* format, int p) {
    char text[48];
    std::snprintf(text, sizeof text, format, p);
    vs_say(text, ms);
}

}  // namespace

uint32_t vs_sh_hit_t;  // not per player: the last blow on any shield

void mk_vs_stab_rule(uint32_t victim, uint32_t msg) {
    if (!mk_vs_on() || set("MK_VS_NOSTABRULE")) return;
    if (!fixes::there(victim, kMaxHealth + 4) || !coop_read_ok(msg, kMsgDamage, 4)) return;
    int b = 0, a = 0;
    if (!stab_players(victim, &b, &a)) return;
    const int32_t d = static_cast<int32_t>(rd32(msg + kMsgDamage));
    if (d < 1) return;
    const uint32_t now = coop_now();
    if (s_stab_t[b] && coop_age(now, s_stab_t[b]) < kMoveMs) {
        // Another message of the kill move being dealt.
        int32_t damage = 0;
        if (!s_stab_held[b]) {
            damage = std::min(d, std::max(0, stab_cap(victim) - s_stab_dealt[b]));
            s_stab_dealt[b] += damage;
        }
        wr32(msg + kMsgDamage, static_cast<uint32_t>(damage));
        return;
    }
    s_stab_t[b] = now | 1;
    s_stab_dealt[b] = 0;
    s_stab_held[b] = vs_stab_n[b] < kHeldMoves;
    if (s_stab_held[b]) {
        vs_stab_n[b]++;
        wr32(msg + kMsgDamage, 0);
        char text[48];
        std::snprintf(text, sizeof text, "P%d STAB GUARD: %d LEFT", b + 1, kHeldMoves - vs_stab_n[b]);
        vs_say(text, kStabBannerMs);
        mk_dbg("[VS] P%d's kill move on P%d held off (%d of 2)\n", a + 1, b + 1, vs_stab_n[b]);
        return;
    }
    const int32_t cap = stab_cap(victim);
    s_stab_dealt[b] = std::min(d, cap);
    if (cap < d) wr32(msg + kMsgDamage, static_cast<uint32_t>(cap));
    const int32_t health = health_of(victim);
    mk_dbg("[VS] P%d's kill move on P%d: %d damage (health %d of %d)%s\n", a + 1, b + 1,
           static_cast<int32_t>(rd32(msg + kMsgDamage)), health, static_cast<int32_t>(rd32(victim + kMaxHealth)),
           health <= cap ? ": fatal" : "");
}

int32_t mk_vs_shield_take(int p, int32_t damage) {
    const char* hits = mk_getenv("MK_VS_SHIELDHITS");
    const int h = hits ? std::atoi(hits) / 2 : kShieldCrack;
    if (p < 0 || p >= 4 || damage <= 0 || vs_shp[p] <= 0 || !mk_vs_on()) return damage;
    if (const char* folder = mk_getenv("MK_VS_SHSHOT")) {
        char name[512];
        std::snprintf(name, sizeof name, "%s/sh_%02d.bmp", folder, s_shield_shot_n++);
        xbox_PresentDumpRequest(name);
    }
    const int cost = damage < kHeavyBlow ? 1 : 2;
    vs_shp[p] -= cost;
    const int points = vs_shp[p];
    const uint32_t bearer = p == 1 ? coop_p2 : coop_hero_n(p);
    const uint32_t now = coop_now();
    vs_sh_hit_t = now | 1u;
    if (!set("MK_VS_NOSHIELDSND") && (now - s_shield_sound_t[p] > kShieldSoundGapMs || points <= 0)) {
        s_shield_sound_t[p] = now;
        vs_clang(bearer);
        if (points <= 0) {
            mk_vs_hero_sound("blow", kBlowSound, 1.0f);
            mk_vs_voice("orc", kOrcVoice, 1.0f);
        } else if (points & 1) {
            mk_vs_voice("orc", kOrcVoice, 0.7f);
        }
    }
    const int32_t halved = static_cast<int32_t>(static_cast<uint32_t>(damage) / 2);
    if (points <= 0) {
        vs_shp[p] = 0;
        say(kBrokenBannerMs, "P%d'S SHIELD IS BROKEN!", p + 1);
        mk_heroes_shield_show(0, static_cast<int>(coop_level_n));
        vs_sh_broke_t = now;
        mk_dbg("[VS] P%d, the shield orc: his shield broken\n", p + 1);
        mk_ach_unlock("vs_shieldbreak");
        return halved;
    }
    if (points <= h && h < points + cost) say(kCrackBannerMs, "P%d'S SHIELD CRACKS!", p + 1);
    return halved;
}

int mk_vs_absorb(int v) {
    if (!mk_vs_on() || v < 0 || v > 1) return 0;
    for (const VsShot& s : vs_shot)
        if (s.due && s.shooter == (v ^ 1) && s.type == kBoltType) return 1;
    return vs_bolt_t[v] && coop_age(coop_now(), vs_bolt_t[v]) < kBoltMs ? 1 : 0;
}

void vs_clang(uint32_t character) {
    const char* id_text = mk_getenv("MK_VS_PARRYSND");
    const uint32_t id = id_text ? static_cast<uint32_t>(std::strtol(id_text, nullptr, 0)) : kParrySound;
    if (character < 0x10000u || set("MK_VS_NOPARRYSND")) return;
    if (mk_vs_hero_sound("blow", id, 1.0f)) return;
    if (!fixes::there(character, kPos + 12)) return;
    const uint32_t at[3] = {rd32(character + kPos), rd32(character + kPos + 4), rd32(character + kPos + 8)};
    vs_game_sound_at(id, 0.85f, at);
}

void vs_guard_reset_for_tests() {
    for (int i = 0; i < 4; i++) {
        s_stab_t[i] = 0;
        s_stab_held[i] = 0;
        s_stab_dealt[i] = 0;
        s_shield_sound_t[i] = 0;
    }
    s_shield_shot_n = 0;
    vs_sh_hit_t = 0;
}

// Torch duty and roaming (bot_driver.h), the two behaviours the driver asks
// before all others. On the torch level a bot whose torch went out walks to
// the level's fire and strikes it until the torch burns, going round what
// holds it up and giving up for a while after 20 s. While player 1 is down
// the bot fights the nearest enemy it sees within 30 units, or wanders.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_melee.h"
#include "mods/coop_combat/bots/bot_reads.h"
#include "mods/coop_combat/bots/bot_walk.h"
#include "mods/coop_combat/guest_span.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kPosition = 0xF0, kRole = 0x114, kHealth = 0x2FC, kState = 0x408;
constexpr uint32_t kEnemy = 3, kLevelObject = 7;
constexpr int kBossDeepcoil = 2, kBossChain = 4;
constexpr int kTorchWord = 4;  // the player's effect word that is nonzero while his torch burns

// Torch duty.
constexpr uint32_t kDutyFor = 20000, kRestFor = 20000, kHeldEvery = 1500, kTorchLineEvery = 2001;
constexpr uint32_t kStrikeEvery = 1200, kStrikeFor = 299;
constexpr float kAtFire = 6.8f, kGained = 0.3f, kTurnStep = 0.87f, kApproach = 4.0f, kApproachArrive = 0.6f;
constexpr float kFacePush = 6000.0f, kFarStart = 1e9f;

// Roaming.
constexpr float kRoamReach2 = 900.0f, kBossNear2 = 3600.0f, kEnemyArrive = 1.2f, kParryFrom = 4.6f;
constexpr float kLeg = 10.0f, kLegArrive = 1.5f;
constexpr uint32_t kBeat = 1600, kParryFor = 499, kLegFor = 4000, kRoamLineEvery = 2001;

COOP_PP(uint32_t, s_was, 0);        // on torch duty
COOP_PP(uint32_t, s_t0, 0);         // the duty began
COOP_PP(uint32_t, s_rest_until, 0);  // no new duty before this
COOP_PP(uint32_t, s_chk_t, 0);      // the last held-up check and the distance then
COOP_PP(float, s_chk_d, 0.0f);
COOP_PP(float, s_turn, 0.0f);        // radians the approach point is turned round the fire
COOP_PP(uint32_t, s_tlog, 0);        // the last torch status line
COOP_PP(int64_t, s_nofire_lv, -1);   // the level whose missing fire was reported

COOP_PP(uint32_t, s_seed, 777);  // the roaming random state
COOP_PP(int64_t, s_beat, -1);    // the current 1600 ms beat
COOP_PP(uint32_t, s_act, 0);     // what the bot does in it, and when
COOP_PP(uint32_t, s_late, 0);
COOP_PP(uint32_t, s_wt, 0);  // the wander point was chosen, and the point
COOP_PP(float, s_wx, 0.0f);
COOP_PP(float, s_wy, 0.0f);
COOP_PP(uint32_t, s_rlog, 0);  // the last roaming line

bool set(const char* name) { return mk_getenv(name) != nullptr; }

// Every field read here lies below +0x40C, in mapped guest memory.
using bot_reads::count_of;
using bot_reads::d2_from;
using bot_reads::fields_ok;
int32_t health_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }

// The level's fire: the first role-7 weapon object labelled "propObj".
uint32_t fire_object() {
    const int n = count_of(coop_nwobjs, kCoopWeaponObjects);
    for (int i = 0; i < n; i++) {
        const uint32_t o = coop_wobjs[i];
        if (!fields_ok(o) || rd32(o + kRole) != kLevelObject) continue;
        if (std::strcmp(coop_nm(o), "propObj") == 0) return o;
    }
    return 0;
}

// An active boss part with the deep one within 60 units: the boss fight goes on.
bool boss_in_play(const coop_bot_frame* f) {
    const int n = bot_reads::char_count();
    bool active = false, deep_near = false;
    for (int i = 0; i < n; i++) {
        const uint32_t c = coop_chars[i];
        if (!fields_ok(c) || health_of(c) <= 0) continue;
        const int kind = coop_boss_kind(c);
        if (kind == 0) continue;
        if (rd32(c + kState) != 0) active = true;
        if (kind == kBossDeepcoil && d2_from(c, f->me_x, f->me_y) <= kBossNear2) deep_near = true;
    }
    return active && deep_near;
}

// The nearest enemy the bot sees within 30 units and has not given up on.
uint32_t nearest_enemy(const coop_bot_frame* f, float* best_d2) {
    const int n = bot_reads::char_count();
    uint32_t best = 0;
    *best_d2 = kRoamReach2;
    for (int i = 0; i < n; i++) {
        const uint32_t c = coop_chars[i];
        if (c == f->p1 || c == f->me || !fields_ok(c)) continue;
        if (rd32(c + kRole) != kEnemy || health_of(c) <= 0 || coop_boss_kind(c) == kBossChain) continue;
        if (!coop_bot_seen(c) || coop_bot_left_out(c, f->now)) continue;
        const float d2 = d2_from(c, f->me_x, f->me_y);
        if (d2 < *best_d2) best = c, *best_d2 = d2;
    }
    return best;
}

void fight_nearest(coop_bot_frame* f, unsigned char* pad, uint32_t enemy, float d) {
    const uint32_t now = f->now;
    if (d > kEnemyArrive) coop_bot_go(&s_bk, pad, f->me, rdf(enemy + kPosition), rdf(enemy + kPosition + 4), kEnemyArrive);
    const int beside = coop_bot_beside(pad, f->me, enemy, d, now);
    if (d > kParryFrom) return;
    const int64_t beat = now / kBeat;
    if (beat != s_beat) {
        s_seed = coop_bot_lcg(s_seed);
        s_act = (s_seed >> 16) % 15;
        s_late = (s_seed >> 8) % 300;
        s_beat = beat;
    }
    if (s_act <= 1) {
        const uint32_t in_beat = now % kBeat;
        if (in_beat >= s_late && in_beat <= s_late + kParryFor) coop_bot_press(pad, kBotWhite);
    } else if (s_act <= 10 && beside) {
        coop_bot_attack(pad, now);
    }
}

void wander(coop_bot_frame* f, unsigned char* pad) {
    const uint32_t now = f->now;
    const float dx = s_wx - f->me_x, dy = s_wy - f->me_y;
    if (s_wt == 0 || now - s_wt > kLegFor || std::sqrt(dx * dx + dy * dy) <= kLegArrive) {
        s_seed = coop_bot_lcg(s_seed);
        const float angle = static_cast<float>((s_seed >> 16) % 628) / 100.0f;
        s_wt = now;
        s_wx = f->me_x + kLeg * static_cast<float>(rc_cos(angle));
        s_wy = f->me_y + kLeg * static_cast<float>(rc_sin(angle));
    }
    coop_bot_go(&s_bk, pad, f->me, s_wx, s_wy, kLegArrive);
}

}  // namespace

int coop_bot_torch(coop_bot_frame* f, unsigned char* pad) {
    if (!coop_on_crowhill || set("MK_COOP_BOTNOTORCH")) return 0;
    const uint32_t now = f->now;
    if (coop_p2_pfx(kTorchWord) != 0) {
        if (s_was) {
            s_was = 0;
            mk_dbg("[P2BOT] torch lit (%.1f s at it): back to the fight\n", static_cast<double>(now - s_t0) / 1000.0);
        }
        return 0;
    }
    if (static_cast<int32_t>(now - s_rest_until) < 0) return 0;

    // No fire object registered (yet, or in this copy of the level): no duty.
    const uint32_t fire = fire_object();
    if (fire == 0) {
        if (s_nofire_lv != static_cast<int64_t>(coop_level_n)) {
            s_nofire_lv = coop_level_n;
            mk_dbg("[P2BOT] torch out: no fire object in the level\n");
        }
        return 0;
    }
    const float fx = rdf(fire + kPosition), fy = rdf(fire + kPosition + 4);
    float vx = f->me_x - fx, vy = f->me_y - fy;
    float dist = std::sqrt(vx * vx + vy * vy);

    if (!s_was) {
        s_was = 1;
        s_t0 = s_chk_t = now;
        s_chk_d = kFarStart;
        s_turn = 0.0f;
        mk_dbg("[P2BOT] torch out: to the fire (%.1f %.1f, %.1f away)\n", fx, fy, dist);
    } else if (now - s_t0 > kDutyFor) {
        s_was = 0;
        s_rest_until = now + kRestFor;
        mk_dbg("[P2BOT] torch: no light in 20 s at the fire, left for 20 s\n");
        return 0;
    }

    if (dist < 0.001f) {
        vx = 1.0f, vy = 0.0f, dist = 1.0f;
    } else {
        vx /= dist, vy /= dist;
    }

    if (dist >= kAtFire && now - s_chk_t >= kHeldEvery) {
        if (dist > s_chk_d - kGained) {
            s_turn += kTurnStep;
            mk_dbg("[P2BOT] torch: held up %.1f from the fire, going round it\n", dist);
        }
        s_chk_t = now;
        s_chk_d = dist;
    }

    const float c = static_cast<float>(rc_cos(s_turn)), s = static_cast<float>(rc_sin(s_turn));
    const float ax = fx + kApproach * (vx * c - vy * s), ay = fy + kApproach * (vx * s + vy * c);
    const float got = coop_bot_go(&s_bk, pad, f->me, ax, ay, kApproachArrive);
    f->mode = 2;
    s_bot_following = 0;

    const bool at_fire = got <= kApproachArrive || dist < kAtFire;
    if (at_fire) {
        coop_bot_face(pad, -vx, -vy, kFacePush);
        if (now % kStrikeEvery <= kStrikeFor) coop_bot_press(pad, kBotY);
    }
    if (now - s_tlog >= kTorchLineEvery) {
        s_tlog = now;
        mk_dbg("[P2BOT] torch out: %s, %.1f from the fire\n", at_fire ? "a fierce attack at the fire" : "going to the fire",
               dist);
    }
    return 1;
}

int coop_bot_roam(coop_bot_frame* f, unsigned char* pad) {
    if (!coop_down[0] || set("MK_COOP_BOTNOROAM")) return 0;
    if (boss_in_play(f)) return 0;
    float d2 = 0.0f;
    const uint32_t enemy = nearest_enemy(f, &d2);
    const char* status;
    if (enemy != 0) {
        fight_nearest(f, pad, enemy, std::sqrt(d2));
        status = "parrying the nearest enemy";
    } else {
        wander(f, pad);
        status = "no enemy within 30 units: walking";
    }
    if (f->now - s_rlog >= kRoamLineEvery) {
        s_rlog = f->now;
        mk_dbg("[P2BOT] player 1 down: roaming, %s\n", status);
    }
    return 1;
}

// The ranged fight, the shot it shares with the versus bot and the test
// drivers, and the aiming test driver. The game decides whom a player's shots
// go to (its lock in the brain's target word), so the bot prefers the enemy
// the game has locked, fires only while the lock is on its enemy, and leaves
// out for a while an enemy the game will not lock. Game thread only, inside
// the pad poll of the player being driven; the memory is per player.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_melee.h"
#include "mods/coop_combat/bots/bot_reads.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"

using namespace bot_reads;

namespace {

constexpr float kRange2 = 35.0f * 35.0f;
constexpr float kNotAfterUsWeight = 4.0f;
constexpr uint32_t kNoLockGiveUpMs = 2000, kLeftOutMs = 5000;
constexpr float kAimPush = 20000.0f, kNoDirection = 0.001f;
constexpr uint32_t kAimingMs = 250, kAimLogEvery = 250, kHoldBreakMs = 400, kHoldBeforeFireMs = 400;
constexpr uint32_t kFireWindowMs = 700, kFireOpenMs = 199, kShotApartMs = 301, kShotLineEvery = 8;
constexpr uint32_t kCompanionRole = 2;
constexpr float kCompanionReach2 = 25.0f * 25.0f;
constexpr uint32_t kAimTestPhaseMs = 3000;
constexpr int kDeepcoil = 2;
constexpr uint32_t kShooting = 3;

struct ranged_memory {
    uint32_t nl_e, nl_until;  // the one enemy left out of the shots, and until when
    uint32_t aim_e, aim_t;    // the enemy aimed at, and its last lock (or the start of aiming)
};
COOP_PP(ranged_memory, s_ranged, {});

struct shot_memory {
    uint32_t lt_t, lt_last, lt_e;  // the aiming hold: its start, the previous call, its target
    uint32_t al;                   // the last aiming line
    uint32_t tl, shots, onlock;    // the last counted shot, shots counted, of them with the lock
};
COOP_PP(shot_memory, s_shot, {});

// An enemy the bot may shoot at from (x, y): alive, no boss part, seen, not
// left out, within range.
bool shootable(uint32_t c, const coop_bot_frame* f) {
    if (c == f->me || c == f->p1 || !live_enemy(c)) return false;
    if (coop_boss_kind(c) != 0 || !coop_bot_seen(c)) return false;
    const ranged_memory& m = s_ranged;
    if (c == m.nl_e && before(f->now, m.nl_until)) return false;
    return d2_from(c, f->me_x, f->me_y) <= kRange2;
}

// The registered enemy with the lowest score: the squared distance when it is
// after player 1 or the bot, four times that otherwise.
uint32_t best_enemy(const coop_bot_frame* f) {
    uint32_t best = 0;
    float best_score = 0;
    for (int i = 0; i < char_count(); i++) {
        const uint32_t c = coop_chars[i];
        if (!shootable(c, f)) continue;
        const uint32_t after = brain_target(c);
        const float d2 = d2_from(c, f->me_x, f->me_y);
        const float score = after == f->p1 || after == f->me ? d2 : kNotAfterUsWeight * d2;
        if (best == 0 || score < best_score) {
            best = c;
            best_score = score;
        }
    }
    return best;
}

// The aiming line's note on the brain's target word.
const char* target_note(uint32_t word, uint32_t target) {
    if (word == 0) return "(none)";
    return word == target ? "(the aimed one)" : "(another)";
}

// An object whose ground position can be read.
bool placed(uint32_t object) { return coop_read_ok(object, kX, 8); }

float distance(uint32_t a, uint32_t b) {
    const float dx = x_of(b) - x_of(a), dy = y_of(b) - y_of(a);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

int coop_bot_ranged(coop_bot_frame* f, unsigned char* pad) {
    if (f->near || f->boss || f->centre_dist > f->radius || !readable(f->me)) return 0;
    if (static_cast<int16_t>(rd16(f->me + kAmmo)) <= 0 || mk_getenv("MK_COOP_BOTNORANGED")) return 0;

    // A lock word outside mapped guest memory is no lock.
    const uint32_t t = brain_target(f->me);
    const uint32_t enemy = coop_valid(t) && shootable(t, f) ? t : best_enemy(f);
    if (enemy == 0) return 0;

    ranged_memory& m = s_ranged;
    if (enemy != m.aim_e) {
        m.aim_e = enemy;
        m.aim_t = f->now;
    }
    f->mode = kShooting;
    s_bot_following = 0;
    f->enemy = enemy;
    f->enemy_d2 = d2_from(enemy, f->me_x, f->me_y);

    if (coop_bot_shoot(pad, f->me, enemy, 1)) {
        m.aim_t = f->now;
    } else if (f->now - m.aim_t > kNoLockGiveUpMs) {
        m.nl_e = enemy;
        m.nl_until = f->now + kLeftOutMs;
        m.aim_e = 0;
        mk_dbg("[P2BOT] the game didn't lock %08X in 2 s of aiming: left out of his shots for 5 s\n", enemy);
    }

    if (enemy == t)
        s_bot_why = "ranged: the game's target for him";
    else if (std::sqrt(d2_from(enemy, f->centre_x, f->centre_y)) > f->radius)
        s_bot_why = "ranged: he is in the circle, the enemy out of it";
    else
        s_bot_why = "ranged: the enemy is in the circle but not near him";
    return 1;
}

int coop_bot_shoot(unsigned char* pad, uint32_t shooter, uint32_t target, int fire) {
    const auto now = static_cast<uint32_t>(mk_sim_tick());
    const uint32_t word = brain_target(shooter);
    const int lock = word != 0 && coop_valid(word) && word == target ? 1 : 0;

    const bool both = placed(shooter) && placed(target);
    const float d = both ? distance(shooter, target) : 0.0f;
    if (both) {
        float nx = x_of(target) - x_of(shooter), ny = y_of(target) - y_of(shooter);
        if (d > kNoDirection) nx /= d, ny /= d;
        coop_bot_face(pad, nx, ny, kAimPush);
    }
    coop_bot_press(pad, kBotLeftTrigger);
    coop_bot_aim_until = now + kAimingMs;

    shot_memory& s = s_shot;
    if (mk_getenv("MK_COOP_AIMTGTLOG") && now - s.al >= kAimLogEvery) {
        s.al = now;
        const bool other = word != 0 && word != target && coop_valid(word);
        mk_dbg("[AIMTGT] aiming at %08X (%.1f away), LT for %u ms | his target %08X %s%s\n", target,
               static_cast<double>(d), now - s.lt_t, word, target_note(word, target), other ? coop_nm(word) : "");
    }

    if (now - s.lt_last > kHoldBreakMs || target != s.lt_e) s.lt_t = now;
    s.lt_last = now;
    s.lt_e = target;

    if (fire && now - s.lt_t >= kHoldBeforeFireMs && lock && now % kFireWindowMs <= kFireOpenMs)
        coop_bot_press(pad, kBotA);

    if (coop_bot_pressed(pad, kBotA) && now - s.tl >= kShotApartMs) {
        s.tl = now;
        s.shots++;
        s.onlock += static_cast<uint32_t>(lock);
        if (s.shots % kShotLineEvery == 1)
            mk_dbg("[P2BOT] shots %u, %u of them with his lock on the enemy\n", s.shots, s.onlock);
    }
    return lock;
}

int coop_bot_aimtest(unsigned char* pad, uint32_t now, uint32_t p1, uint32_t me) {
    const char* v = mk_getenv("MK_COOP_P2AIMTEST");
    uint32_t target = 0;
    for (int i = 0; i < char_count(); i++)
        if (coop_boss_kind(coop_chars[i]) == kDeepcoil) target = coop_chars[i];

    if (v && std::strcmp(v, "npc") == 0) {
        target = 0;
        if (char_count() == 0) {
            coop_p2aim_on = 0;
            return 0;
        }
        float farthest = 0;
        for (int i = 0; placed(me) && i < char_count(); i++) {
            const uint32_t c = coop_chars[i];
            if (c == p1 || c == me || !character(c) || rd32(c + kRole) != kCompanionRole) continue;
            const float d2 = d2_from(c, x_of(me), y_of(me));
            if (d2 < kCompanionReach2 && (target == 0 || d2 > farthest)) {
                target = c;
                farthest = d2;
            }
        }
    }

    const int32_t on = target ? static_cast<int32_t>((now / kAimTestPhaseMs) & 1) : 0;
    coop_p2aim_on = on;
    if (!on) return 0;
    return coop_bot_shoot(pad, me, target, v && std::strcmp(v, "fire") == 0);
}

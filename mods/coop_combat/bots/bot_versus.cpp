// The versus bot: whom it fights (player 1 in a match of two; with three or
// four players whoever hit it last, else the one it fights already, else the
// nearest opponent), walking up to him, and a 1600 ms beat of parrying in a
// random window, attacking or standing, with a short run-off after each hit
// it lands. Every character it reads is a player's, and each is read only
// where it lies in mapped guest memory. Game thread only, in the pad poll.
#include "mods/coop_combat/bots/bot_versus.h"

#include <cmath>
#include <cstdint>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_melee.h"
#include "mods/coop_combat/bots/bot_reads.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using namespace bot_reads;

namespace {

constexpr int kPlayers = 4;
constexpr uint32_t kRevengeMs = 4000;
constexpr float kWalkFrom = 3.2f, kActWithin = 4.3f, kWalkingUpBeyond = 4.6f, kRunOffWithin = 6.0f;
constexpr float kFacePush = 6000.0f, kRunOffPush = 26000.0f, kFarAway = 1e30f;
constexpr uint32_t kBeatMs = 1600, kActs = 15, kLateSpread = 300, kParryMs = 500;
constexpr uint32_t kLastParry = 2, kLastAttack = 11;
constexpr uint32_t kRestMs = 1800, kTrollRestMs = 2600, kStatusEvery = 3001;

COOP_PP(uint32_t, cur, 0);  // the target step's choice
COOP_PP(uint32_t, seed, 4242u);
COOP_PP(int32_t, beat, -1);
COOP_PP(uint32_t, act, 0);
COOP_PP(uint32_t, late, 0);
COOP_PP(int32_t, hp_was, 0);
COOP_PP(uint32_t, hit_t, 0);
COOP_PP(uint32_t, vlog, 0);

bool on(const char* name) { return mk_getenv(name) != nullptr; }

uint32_t character_of(int n) { return coop_hero_n(n - 1); }
bool down(int n) { return coop_hero_down_n(n - 1) != 0; }
// 1 for player 1's character, 2 to 4 for an extra player's own, else 0.
int player_of(uint32_t c) { return mk_coop_player_of(c); }

float distance(uint32_t a, uint32_t b) { return std::sqrt(d2_from(b, x_of(a), y_of(a))); }

// Revenge: the player h who hit player n less than 4000 ms ago, when he is
// an opponent and up; 0 for none.
int avenger(int n, uint32_t now) {
    const int h = vs4_hit_by[n - 1];
    const uint32_t t = vs4_hit_t[n - 1];
    if (h < 1 || h > kPlayers || t == 0 || coop_age(now, t) >= kRevengeMs) return 0;
    if (vs_side_of(h) == vs_side_of(n) || !readable(character_of(h)) || down(h)) return 0;
    return h;
}

// The player the bot fights already, while he is still an opponent and up.
bool keep(uint32_t c, int n) {
    const int k = player_of(c);
    return readable(c) && k > 0 && !down(k) && vs_side_of(k) != vs_side_of(n);
}

// Walks up, turns, and acts by the beat; runs off after a landed hit.
void fight(unsigned char* pad, uint32_t now, uint32_t me, uint32_t target) {
    const float d = distance(me, target);
    if (on("MK_VS_BOTSHOOT")) {
        coop_bot_shoot(pad, me, target, 1);
        if (now - vlog >= kStatusEvery) {
            vlog = now;
            mk_dbg("[VSBOT] shooting at player 1 (%.1f away), his lock %08X\n", static_cast<double>(d),
                   brain_target(me));
        }
        return;
    }
    const float tx = x_of(target), ty = y_of(target), mx = x_of(me), my = y_of(me);
    if (d > kWalkFrom) coop_bot_go(&s_bk, pad, me, tx, ty, kWalkFrom);
    if (d <= kActWithin && d > 0.0f) coop_bot_face(pad, (tx - mx) / d, (ty - my) / d, kFacePush);

    const uint32_t b = now / kBeatMs;
    if (b != static_cast<uint32_t>(beat)) {
        beat = static_cast<int32_t>(b);
        seed = coop_bot_lcg(seed);
        act = (seed >> 16) % kActs;
        late = (seed >> 8) % kLateSpread;
    }
    const auto health = static_cast<int32_t>(rd32(target + kHealth));
    if (health < hp_was) hit_t = now | 1;
    hp_was = health;

    const uint32_t rest = mk_vs_troll_mode() ? kTrollRestMs : kRestMs;
    if (hit_t != 0 && coop_age(now, hit_t) < rest && !on("MK_VS_BOTNOREST")) {
        if (d < kRunOffWithin && d > 0.0f) coop_bot_face(pad, (mx - tx) / d, (my - ty) / d, kRunOffPush);
    } else if (d <= kActWithin) {
        const uint32_t into = now - b * kBeatMs;
        if (act <= kLastParry) {
            if (into >= late && into < late + kParryMs) coop_bot_press(pad, kBotWhite);
        } else if (act <= kLastAttack) {
            coop_bot_attack(pad, now);
        }
    }
    if (now - vlog >= kStatusEvery) {
        vlog = now;
        mk_dbg("[VSBOT] player 1 %.1f away, %s\n", static_cast<double>(d),
               d > kWalkingUpBeyond ? "walking up" : act <= kLastParry ? "parrying" : "attacking");
    }
}

}  // namespace

uint32_t vs_opp_for(uint32_t ch, int is_extra) {
    const uint32_t fallback = is_extra ? coop_first_char : coop_p2;
    if (!mk_vs_tdm()) return fallback;
    const int n = player_of(ch);
    if (n == 0 || !readable(ch)) return fallback;
    const float x = x_of(ch), y = y_of(ch);
    uint32_t best = 0;
    float best_d2 = kFarAway;
    for (int i = 1; i <= kPlayers; i++) {
        const uint32_t c = character_of(i);
        if (!readable(c) || vs_side_of(i) == vs_side_of(n) || down(i)) continue;
        const float d2 = d2_from(c, x, y);
        if (d2 < best_d2) {
            best_d2 = d2;
            best = c;
        }
    }
    return best ? best : fallback;
}

uint32_t vs4_bot_target(uint32_t me, uint32_t now) {
    const int n = player_of(me);
    if (n == 0) return 0;
    const int h = avenger(n, now);
    uint32_t target = 0;
    if (h) {
        target = character_of(h);
    } else if (keep(cur, n)) {
        target = cur;
    } else {
        const uint32_t o = vs_opp_for(me, 1);
        const int m = player_of(o);
        if (o != me && !(m && (vs_side_of(m) == vs_side_of(n) || down(m)))) target = o;
    }
    if (target != cur) {
        const uint32_t t = vs4_hit_t[n - 1];
        const int by = vs4_hit_by[n - 1];
        const bool revenge = by >= 1 && by <= kPlayers && target == character_of(by) && t != 0 &&
                             coop_age(now, t) < kRevengeMs;
        mk_dbg("[VSBOT] P%d after P%d%s\n", n, player_of(target), revenge ? " (he attacked him)" : "");
        cur = target;
    }
    return readable(cur) ? cur : 0;
}

int coop_bot_versus(unsigned char* pad, uint32_t now, uint32_t p1, uint32_t me) {
    if (!mk_vs_on()) return 0;
    uint32_t target;
    if (mk_vs_tdm()) {
        target = vs4_bot_target(me, now);
        if (!target) return mk_vs_on();
    } else {
        if (coop_down[0] || !readable(p1) || static_cast<int32_t>(rd32(p1 + kHealth)) <= 0) return 0;
        target = p1;
    }
    if (!readable(me)) return 1;
    fight(pad, now, me, target);
    bot_lx = coop_bot_stick_x(pad);
    bot_ly = coop_bot_stick_y(pad);
    return 1;
}

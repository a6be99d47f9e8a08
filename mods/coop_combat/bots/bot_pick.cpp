// Which enemy the bot fights hand to hand. By default two lists remember
// the order in which enemies came within the melee radius of the bot and
// into player 1's group circle: the bot fights the nearest in its own reach
// (sticking to the last one while it is not much farther), else walks up to
// the first that entered the circle. MK_COOP_BOTOLDPICK keeps the older rule
// without lists.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_melee.h"
#include "mods/coop_combat/bots/bot_reads.h"
#include "runtime/env.h"

using namespace bot_reads;

namespace {

constexpr int kListed = 32;
constexpr float kDefaultReach = 6.0f, kKeepMargin = 1.0f, kNoEnemy = 1e18f;
constexpr float kPruneReachBy = 2.0f, kPruneHeight = 4.0f, kEnterHeight = 3.0f, kCircleBy = 2.0f;
constexpr int kDeepcoil = 2, kTrollChain = 4;
constexpr float kOldNearD2 = 36.0f;
constexpr int kOldNearDefault = 12;

// An ordered list of enemies with the time each was listed (0 where unused).
struct enemy_list {
    uint32_t e[kListed];
    uint32_t t[kListed];
    int32_t n;
};

COOP_PP(enemy_list, s_reach, {});  // in the melee radius of the bot
COOP_PP(enemy_list, s_circle, {});  // in player 1's group circle
COOP_PP(uint32_t, s_keep, 0);
COOP_PP(uint32_t, s_last_logged, 0);
COOP_PP(int32_t, s_unseen_any, -1);

bool registered(uint32_t c) {
    for (int i = 0; i < char_count(); i++)
        if (coop_chars[i] == c) return true;
    return false;
}

bool listed(const enemy_list& l, uint32_t c) {
    for (int i = 0; i < l.n; i++)
        if (l.e[i] == c) return true;
    return false;
}

// Keeps, in order, the entries still registered, alive, seen and passing `near`.
template <class Near>
void prune(enemy_list& l, Near near) {
    int kept = 0;
    for (int i = 0; i < l.n; i++) {
        const uint32_t c = l.e[i];
        if (!registered(c) || !live_enemy(c) || !coop_bot_seen(c) || !near(c)) continue;
        l.e[kept] = c;
        l.t[kept] = l.t[i];
        kept++;
    }
    for (int i = kept; i < l.n; i++) l.e[i] = l.t[i] = 0;
    l.n = kept;
}

// A registered character the bot may fight: neither player, alive, an enemy,
// not a boss part that melee cannot reach, seen.
bool melee_candidate(uint32_t c, const coop_bot_frame* f) {
    if (c == f->p1 || c == f->me || !live_enemy(c)) return false;
    const int kind = coop_boss_kind(c);
    return kind != kDeepcoil && kind != kTrollChain && coop_bot_seen(c);
}

// Appends, in registration order, the candidates passing `near` not listed yet.
template <class Near>
void add(enemy_list& l, const coop_bot_frame* f, uint32_t stamp, Near near) {
    for (int i = 0; i < char_count() && l.n < kListed; i++) {
        const uint32_t c = coop_chars[i];
        if (!melee_candidate(c, f) || !near(c) || listed(l, c)) continue;
        l.e[l.n] = c;
        l.t[l.n] = stamp;
        l.n++;
    }
}

float reach() {
    const char* v = mk_getenv("MK_COOP_BOTMELEER");
    return v != nullptr ? static_cast<float>(std::atof(v)) : kDefaultReach;
}

// The nearest eligible entry of the reach list (or the first listed with
// MK_COOP_BOTFIRSTIN), 0 for none.
uint32_t choose_in_reach(const coop_bot_frame* f) {
    const enemy_list& l = s_reach;
    const bool first_in = mk_getenv("MK_COOP_BOTFIRSTIN") != nullptr;
    uint32_t best = 0, best_t = 0;
    float best_d = 0;
    bool keep_ok = false;
    float keep_d = 0;
    for (int i = 0; i < l.n; i++) {
        const uint32_t c = l.e[i];
        if (coop_bot_left_out(c, f->now)) continue;
        const float d = std::sqrt(d2_from(c, f->me_x, f->me_y));
        if (c == s_keep) keep_ok = true, keep_d = d;
        if (first_in) {
            if (best == 0 || static_cast<int32_t>(l.t[i] - best_t) < 0) best = c, best_t = l.t[i];
        } else if (best == 0 || d < best_d) {
            best = c, best_d = d;
        }
    }
    if (first_in || best == 0) return best;
    if (keep_ok && keep_d <= best_d + kKeepMargin) best = s_keep;
    s_keep = best;
    return best;
}

void log_choice(const coop_bot_frame* f, float k) {
    if (f->enemy == s_last_logged) return;
    if (f->enemy == 0) {
        mk_dbg("[P2BOT] melee radius %.0f: none in it\n", k);
    } else if (f->near) {
        mk_dbg("[P2BOT] melee radius %.0f: %u in it, the first in %08X '%s' %.1f away\n", k,
               static_cast<unsigned>(s_reach.n), f->enemy, coop_nm(f->enemy), std::sqrt(f->enemy_d2));
    } else {
        mk_dbg("[P2BOT] group circle %.1f: %u in it, going to the first in %08X '%s' %.1f away\n", f->radius,
               static_cast<unsigned>(s_circle.n), f->enemy, coop_nm(f->enemy), std::sqrt(f->enemy_d2));
    }
    s_last_logged = f->enemy;
}

void pick_by_lists(coop_bot_frame* f) {
    const float k = reach();
    const float me_z = z_of(f->me);
    const auto within = [](uint32_t c, float x, float y, float r) { return std::sqrt(d2_from(c, x, y)) <= r; };
    prune(s_reach, [&](uint32_t c) {
        return within(c, f->me_x, f->me_y, k + kPruneReachBy) && std::fabs(z_of(c) - me_z) <= kPruneHeight;
    });
    add(s_reach, f, f->now | 1u, [&](uint32_t c) {
        return d2_from(c, f->me_x, f->me_y) <= k * k && std::fabs(z_of(c) - me_z) <= kEnterHeight;
    });
    const uint32_t chosen = choose_in_reach(f);
    if (chosen != 0) {
        f->enemy = chosen;
        f->near = 1;
        f->enemy_d2 = d2_from(chosen, f->me_x, f->me_y);
    }
    prune(s_circle, [&](uint32_t c) { return within(c, f->centre_x, f->centre_y, f->radius + kCircleBy); });
    add(s_circle, f, f->now | 1u,
        [&](uint32_t c) { return d2_from(c, f->centre_x, f->centre_y) <= f->radius * f->radius; });
    for (int i = 0; f->enemy == 0 && i < s_circle.n; i++) {
        const uint32_t c = s_circle.e[i];
        if (coop_bot_left_out(c, f->now)) continue;
        f->enemy = c;
        f->near = 0;
        f->enemy_d2 = d2_from(c, f->me_x, f->me_y);
    }
    log_choice(f, k);
}

void pick_old(coop_bot_frame* f) {
    if (char_count() == 0) return;
    const char* v = mk_getenv("MK_COOP_BOTNEAR");
    const int near_r = v != nullptr ? std::atoi(v) : kOldNearDefault;
    const float near_d2 = static_cast<float>(near_r * near_r);
    const float circle = f->radius + kCircleBy;
    uint32_t nearest = 0;
    float nearest_d2 = 0;
    for (int i = 0; i < char_count(); i++) {
        const uint32_t c = coop_chars[i];
        if (!melee_candidate(c, f) || coop_bot_left_out(c, f->now)) continue;
        const float d2 = d2_from(c, f->me_x, f->me_y);
        if (nearest == 0 || d2 < nearest_d2) nearest = c, nearest_d2 = d2;
        if (std::sqrt(d2_from(c, f->centre_x, f->centre_y)) <= circle && d2 < f->enemy_d2)
            f->enemy = c, f->enemy_d2 = d2;
    }
    if (nearest != 0 && nearest_d2 <= kOldNearD2) {
        f->enemy = nearest;
        f->enemy_d2 = nearest_d2;
        f->near = 1;
    } else if (f->enemy != 0 && f->enemy_d2 <= near_d2) {
        f->near = 1;
    }
}

}  // namespace

int coop_bot_seen(uint32_t c) {
    if (s_unseen_any < 0) s_unseen_any = mk_getenv("MK_COOP_BOTUNSEEN") != nullptr ? 1 : 0;
    if (s_unseen_any) return 1;
    if (!readable(c)) return 0;
    const uint32_t flags = rd32(c + kFlags);
    return (flags & 0x1000u) != 0 && (flags & 0x200000u) == 0 ? 1 : 0;
}

void coop_bot_pick_melee(coop_bot_frame* f) {
    f->enemy = 0;
    f->enemy_d2 = kNoEnemy;
    f->near = 0;
    if (mk_getenv("MK_COOP_BOTOLDPICK") != nullptr)
        pick_old(f);
    else
        pick_by_lists(f);
}

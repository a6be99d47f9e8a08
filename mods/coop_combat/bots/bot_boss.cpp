// The two boss fights. At the lake creature the bot keeps to waiting points
// near the tentacles that strike at the players, parries a strike at him and
// hits a tentacle lying stretched out after its strike (the creature's body
// is never fought). Against the troll he keeps a fixed reach, parries its
// swings at him and strikes between them. Both run before any other fight,
// every poll, with the bot's slot live; their memory is per player.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_melee.h"
#include "mods/coop_combat/bots/bot_reads.h"
#include "mods/coop_combat/bots/bot_walk.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "runtime/env.h"

using namespace bot_reads;

namespace {

// The values coop_boss_kind is compared with; 0 means the character is no boss.
enum BossKind { kTentacle = 1, kCreature = 2, kTroll = 3 };
constexpr uint32_t kStrikeWord = 0x49C, kStrikeBit = 0x400, kByte466 = 0x466, kHeading = 0x60;
constexpr uint32_t kOwner = 0x11C;
// A tentacle in this state with its strike bit clear can be listed as a target.
constexpr uint32_t kStretched = 9;
constexpr uint32_t kTestList = 0x0043B0E8;  // the weapon-test list's first three words, logged
constexpr int kTracked = 4, kListed = 4;
// Names ending in D2 hold squared distances, which saves a square root per character: 12.25 is
// 3.5, 3600 is 60 and 900 is 30.
constexpr float kOnHimD2 = 12.25f, kFightD2 = 3600.0f, kTrollD2 = 900.0f;
// These squares stand for 30, 5 and 14. kAfterBonus is not a distance but is taken off the squared
// distance of a boss that targets one of the players.
constexpr float kListD2 = 900.0f, kAtHimD2 = 25.0f, kCloseD2 = 196.0f, kAfterBonus = 2500.0f;
constexpr float kArrival = 0.8f, kWaitArrival = 2.0f, kCentreShare = 0.6f, kFacePush = 9000.0f;
constexpr float kTentReach = 8.0f, kTrollReach = 6.5f, kTrollSlack = 1.0f;
constexpr uint32_t kParriedMs = 3500, kPickMs = 3000, kPickSpread = 3000, kLockMs = 400;
constexpr uint32_t kStatusMs = 2001, kAttackLineMs = 250, kSwingBoxMs = 300;
// Together they give a press of 200 ms in each 450 ms, since the remainders 0 to 199 count as
// pressed.
constexpr uint32_t kWhiteEvery = 450, kWhiteFor = 199;
constexpr int kFighting = 2;

// The first four arrays share one index per tentacle. A 0 in to marks a free entry, and a strike
// point of exactly (0, 0) means none has been recorded. hit_until and pick_until are clock times,
// compared through before().
struct boss_memory {
    uint32_t to[kTracked];  // tracked tentacles, in the order first seen active
    uint32_t was[kTracked];  // each one's strike bit at the last poll
    float spx[kTracked], spy[kTracked];  // where the struck player stood when its last strike began
    uint32_t was_me;       // a strike at the bot was on at the last poll
    uint32_t strike_seen;  // the tentacle of that strike
    int32_t hp_at;         // the bot's health when that parry began
    uint32_t hit_until;    // hits a stretched tentacle until then, whatever strikes
    uint32_t pick, pick_until;
    uint32_t seed;
    uint32_t blog, tl;  // last status line, last tentacle-attack line
};
COOP_PP(boss_memory, s_boss, {{}, {}, {}, {}, 0, 0, 0, 0, 0, 0, 12345u, 0, 0});

// swing_seen is 0 while no parry is on, so it serves as both a flag and a rough start time.
struct troll_memory {
    uint32_t swing_seen;  // now | 1 when the parry of the current swing began
    uint32_t tlog;
};
COOP_PP(troll_memory, s_troll, {0, 0});

// Readable up to the strike word.
bool boss_readable(uint32_t c) { return coop_read_ok(c, 0, kStrikeWord + 4); }
// Read as signed, so health that has dropped below zero fails the "> 0" tests and counts as dead.
int32_t health_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }
bool striking(uint32_t c) { return (rd32(c + kStrikeWord) & kStrikeBit) != 0; }
// The variable is read again on each call, so a changed value takes effect at the next poll. Text
// that isn't a number gives 0, not the fallback.
float reach(const char* name, float fallback) {
    const char* text = mk_getenv(name);
    return text ? static_cast<float>(std::atof(text)) : fallback;
}
// Taken from the clock alone, without stored state: at 199 the button is down, at 200 it is up,
// and at 450 it goes down again. The releases turn a long strike into repeated presses instead of
// one long hold.
bool white_beat(uint32_t now) { return now % kWhiteEvery <= kWhiteFor; }

// R along the tentacle from its root towards the strike point, or the point
// itself when the tentacle is no longer than R.
void waiting_point(float rx, float ry, float sx, float sy, float r, float* gx, float* gy) {
    // With the root at (0, 0), the strike point at (20, 0) and r = 8 the result is (8, 0). A
    // strike point at (5, 0) is closer than r and is returned unchanged.
    const float dx = sx - rx, dy = sy - ry;
    const float l = std::sqrt(dx * dx + dy * dy);
    if (l > r) {
        *gx = rx + r * dx / l;
        *gy = ry + r * dy / l;
    } else {
        *gx = sx;
        *gy = sy;
    }
}

// (sx, sy) is the recorded strike point and (rx, ry) the tentacle's root. sd2 is the squared
// distance from the bot to the strike point, not to the root.
struct stretched {
    uint32_t tentacle;
    float sx, sy, rx, ry, sd2;
};

// What the tentacle scan found.
struct scan {
    // Holds at most kListed entries, of which n are filled. A candidate or nearest of 0 means that
    // none was found.
    stretched list[kListed];
    int n = 0;
    uint32_t candidate = 0;  // the strike at the bot
    uint32_t nearest = 0;
    float nearest_d2 = 0;
};

// Tracks every active tentacle, records strike points, lists the stretched
// ones near the bot and finds the strike at him and the nearest tentacle.
scan tentacle_scan(uint32_t p1, uint32_t me, float mx, float my) {
    boss_memory& b = s_boss;
    scan s;
    for (int i = 0; i < char_count(); i++) {
        const uint32_t c = coop_chars[i];
        if (!boss_readable(c) || coop_boss_kind(c) != kTentacle || health_of(c) <= 0) continue;
        const uint32_t state = rd32(c + kState);
        // State 0 is inactive. Such a tentacle gets no entry and can't be nearest, and an entry it
        // already has keeps its strike point.
        if (state == 0) continue;
        int k = 0;
        while (k < kTracked && b.to[k] != c) k++;
        // A tentacle without an entry takes the first free one, with its strike bit and strike
        // point cleared so that nothing carries over.
        if (k == kTracked) {
            k = 0;
            while (k < kTracked && b.to[k] != 0) k++;
            if (k == kTracked) continue;  // four others tracked: ignored
            b.to[k] = c;
            b.was[k] = 0;
            b.spx[k] = b.spy[k] = 0;
        }
        const uint32_t target = brain_target(c);
        const uint32_t strikes = striking(c) ? 1 : 0;
        // Records on the change from not striking to striking. The point therefore stays where the
        // target stood at the start, even if he moves away during the strike. Strikes aimed at
        // anyone but the two players leave the old point in place.
        if (strikes && b.was[k] == 0 && (target == p1 || target == me) && readable(target)) {
            b.spx[k] = x_of(target);
            b.spy[k] = y_of(target);
        }
        // Stored whether or not a point was recorded, so one strike gives one chance to record.
        b.was[k] = strikes;
        const float ex = mx - b.spx[k], ey = my - b.spy[k];
        const float sd2 = ex * ex + ey * ey;
        const bool recorded = b.spx[k] != 0 || b.spy[k] != 0;
        const float d2 = d2_from(c, mx, my);
        // Needs a finished strike with a known point less than 30 from the bot. Further matches
        // are dropped once the list is full.
        if (!strikes && state == kStretched && recorded && sd2 < kListD2 && s.n < kListed)
            s.list[s.n++] = {c, b.spx[k], b.spy[k], x_of(c), y_of(c), sd2};
        // A strike counts as being at the bot if it targets him, if its recorded point is less
        // than 5 from him, or if the tentacle itself is less than 14 away. When several qualify,
        // the last one in character order stays.
        if (strikes && (target == me || (recorded && sd2 < kAtHimD2) || d2 < kCloseD2)) s.candidate = c;
        if (s.nearest == 0 || d2 < s.nearest_d2) {
            s.nearest = c;
            s.nearest_d2 = d2;
        }
    }
    return s;
}

// The start and end of a parry of a strike at the bot.
void parry_watch(uint32_t me, uint32_t candidate, uint32_t now) {
    boss_memory& b = s_boss;
    const int32_t hp = health_of(me);
    // Works on the changes between polls: health is noted when a strike at the bot begins and
    // compared when none is left. If another tentacle takes over without a pause, the first one
    // stays on record and the parry counts as one.
    if (candidate && !b.was_me) {
        b.hp_at = hp;
        b.strike_seen = candidate;
    } else if (!candidate && b.was_me) {
        // Any loss of health, or being down, means the parry failed, and no attack window opens.
        if (hp < b.hp_at || coop_down[1]) {
            mk_dbg("[P2BOT] boss: %s's strike got through (health %d -> %d)\n", coop_nm(b.strike_seen), b.hp_at, hp);
        } else {
            // The window of 3500 ms lets the bot go on hitting a stretched tentacle even if a new
            // strike begins.
            b.hit_until = now + kParriedMs;
            mk_dbg("[P2BOT] boss: parried %s's strike (health %d): attacking\n", coop_nm(b.strike_seen), hp);
        }
    }
    b.was_me = candidate ? 1 : 0;
}

// The stretched tentacle to hit this poll, or null.
const stretched* pick_one(const scan& s, uint32_t now) {
    boss_memory& b = s_boss;
    if (s.n == 0) return nullptr;
    // Stays with the earlier pick while its time runs and it is still listed, so the bot doesn't
    // change target at each poll. If the pick has left the list, a new one is drawn at once.
    if (before(now, b.pick_until))
        for (int i = 0; i < s.n; i++)
            if (s.list[i].tentacle == b.pick) return &s.list[i];
    // A linear congruential step with the clock mixed in. The draws use the higher bits because
    // the low bits of such a generator repeat quickly.
    b.seed = b.seed * 1103515245u + now + 12345u;
    const stretched* p = &s.list[(b.seed >> 16) % static_cast<uint32_t>(s.n)];
    if (p->tentacle != b.pick)
        mk_dbg("[P2BOT] boss: on %s (one of %d idle tentacles, at random)\n", coop_nm(p->tentacle), s.n);
    b.pick = p->tentacle;
    // Holds the pick for 3000 to 5999 ms.
    b.pick_until = now + kPickMs + (b.seed >> 8) % kPickSpread;
    return p;
}

void attack_lines(const stretched& t, uint32_t me, float d) {
    const float mx = x_of(me), my = y_of(me);
    const float sd = std::hypot(mx - t.sx, my - t.sy), rd = std::hypot(mx - t.rx, my - t.ry);
    mk_dbg("[TENTATK] %s state %u | P2 at %.1f %.1f, %.1f from the goal, %.1f from the strike point, %.1f from the "
           "root | his state %u +466 %u | heading %.2f | list %08X %08X %08X\n",
           coop_nm(t.tentacle), rd32(t.tentacle + kState), static_cast<double>(mx), static_cast<double>(my),
           static_cast<double>(d), static_cast<double>(sd), static_cast<double>(rd), rd32(me + kState),
           static_cast<unsigned>(rd8(me + kByte466)), static_cast<double>(rdf(me + kHeading)), rd32(kTestList),
           rd32(kTestList + 4), rd32(kTestList + 8));
    // Lists the weapon objects owned by this tentacle, to compare their positions with its root
    // and with the bot.
    const int n = count_of(coop_nwobjs, kCoopWeaponObjects);
    for (int i = 0; i < n; i++) {
        const uint32_t w = coop_wobjs[i];
        if (!coop_read_ok(w, 0, kOwner + 4) || rd32(w + kOwner) != t.tentacle) continue;
        const float wx = x_of(w), wy = y_of(w);
        mk_dbg("[TENTATK]   its %s at %.1f %.1f %.1f: %.1f from the root, %.1f from P2\n", coop_nm(w),
               static_cast<double>(wx), static_cast<double>(wy), static_cast<double>(z_of(w)),
               static_cast<double>(std::hypot(wx - t.rx, wy - t.ry)), static_cast<double>(std::hypot(wx - mx, wy - my)));
    }
}

// Walks to R along the picked tentacle, forces the lock on it and swings.
void hit_stretched(coop_bot_frame* f, unsigned char* pad, const stretched& t) {
    // Fills in the frame first, so the fight is marked even on polls where the bot is still
    // walking. The swing comes after the arrival test.
    boss_memory& b = s_boss;
    const float r = reach("MK_COOP_BOTTENTREACH", kTentReach);
    float gx, gy;
    waiting_point(t.rx, t.ry, t.sx, t.sy, r, &gx, &gy);
    f->mode = kFighting;
    f->quiet = 1;
    s_bot_following = 0;
    f->enemy = t.tentacle;
    f->enemy_d2 = t.sd2;
    // Writes the tentacle into the bot's own brain as its target. The hold beside it lasts 400 ms
    // and is renewed at each poll that gets here, so it runs out soon after the bot stops hitting.
    if (mk_getenv("MK_COOP_BOTNOTENTLOCK") == nullptr) {
        const uint32_t brain = rd32(f->me + kBrain);
        if (coop_read_ok(brain, kBrainTarget, 4)) {
            wr32(brain + kBrainTarget, t.tentacle);
            coop_bot_tgt_hold = t.tentacle;
            coop_bot_tgt_until = f->now + kLockMs;
        }
    }
    // The distance returned decides below whether this poll ends with walking or goes on to the
    // attack.
    const float d = coop_bot_go(&s_bk, pad, f->me, gx, gy, kArrival);
    if (mk_getenv("MK_COOP_TENTATKLOG") && f->now - b.tl >= kAttackLineMs) {
        b.tl = f->now;
        attack_lines(t, f->me, d);
    }
    if (d > kArrival) return;
    // Faces from the strike point towards the root: with the root at (0, 0) and the strike point
    // at (20, 0) the direction is (-1, 0). The length test avoids dividing by zero when the two
    // points coincide.
    float nx = t.rx - t.sx, ny = t.ry - t.sy;
    const float l = std::sqrt(nx * nx + ny * ny);
    if (l > 0.001f) {
        nx = nx / l;
        ny = ny / l;
    }
    coop_bot_face(pad, nx, ny, kFacePush);
    coop_bot_attack(pad, f->now);
}

// Waits at the tracked waiting point nearest to the bot (or on the group
// circle towards the nearest tentacle), parrying while a strike is at him.
void wait_by_tentacle(coop_bot_frame* f, unsigned char* pad, const scan& s, bool strike_on) {
    const boss_memory& b = s_boss;
    const float r = reach("MK_COOP_BOTTENTREACH", kTentReach);
    const float mx = x_of(f->me), my = y_of(f->me);
    // Goes through the stored strike points and not this poll's list, so a tentacle that is
    // striking or not stretched can still supply the waiting point.
    bool found = false;
    float gx = 0, gy = 0, best = 0;
    for (int k = 0; k < kTracked; k++) {
        if (!(b.spx[k] != 0 || b.spy[k] != 0) || !readable(b.to[k])) continue;
        float wx, wy;
        waiting_point(x_of(b.to[k]), y_of(b.to[k]), b.spx[k], b.spy[k], r, &wx, &wy);
        const float d2 = (wx - mx) * (wx - mx) + (wy - my) * (wy - my);
        if (!found || d2 < best) {
            found = true;
            best = d2;
            gx = wx, gy = wy;
        }
    }
    // Before any strike has been recorded there is no waiting point. The bot then goes to 0.6 of
    // the group's radius from its centre: with the centre at (0, 0), radius 10 and the tentacle
    // along +x, that is (6, 0). s.nearest must not be 0 here, which the caller checks.
    if (!found) {
        float ux = x_of(s.nearest) - f->centre_x, uy = y_of(s.nearest) - f->centre_y;
        const float l = std::sqrt(ux * ux + uy * uy);
        if (l > 0.001f) {
            ux = ux / l;
            uy = uy / l;
        }
        gx = f->centre_x + kCentreShare * f->radius * ux;
        gy = f->centre_y + kCentreShare * f->radius * uy;
    }
    f->mode = kFighting;
    f->quiet = 1;
    s_bot_following = 0;
    f->enemy = s.nearest;
    f->enemy_d2 = s.nearest_d2;
    // Arrival is looser than for hitting (2.0 against 0.8), since he only has to wait here.
    coop_bot_go(&s_bk, pad, f->me, gx, gy, kWaitArrival);
    if (strike_on && white_beat(f->now)) coop_bot_press(pad, kBotWhite);
}

// Reads 0 for an address that can't be read, which covers the status line when no tentacle was
// found.
uint32_t state_of(uint32_t c) { return boss_readable(c) ? rd32(c + kState) : 0; }

}  // namespace

int coop_bot_boss(coop_bot_frame* f, unsigned char* pad) {
    boss_memory& b = s_boss;
    const uint32_t me = f->me, now = f->now;
    if (!readable(me)) return static_cast<int>(f->quiet);
    // Taken before the fight code below replaces f->enemy. An enemy less than 3.5 away that
    // targets the bot comes before the tentacles.
    const bool on_him = f->enemy != 0 && f->enemy_d2 < kOnHimD2 && brain_target(f->enemy) == me;
    if (char_count() == 0) {
        f->boss = 0;
        return static_cast<int>(f->quiet);
    }
    const float mx = x_of(me), my = y_of(me);
    bool active = false;
    uint32_t creature = 0, best = 0;
    float best_score = 0;
    for (int i = 0; i < char_count(); i++) {
        // Leaving the loop at once keeps creature at 0, so f->boss is cleared and no fight starts.
        if (mk_getenv("MK_COOP_BOTNOBOSS")) break;
        const uint32_t c = coop_chars[i];
        if (!boss_readable(c)) continue;
        const int kind = coop_boss_kind(c);
        if (kind == 0 || health_of(c) <= 0) continue;
        const float d2 = d2_from(c, mx, my);
        // Written as a negated test so that a distance that is not a number is skipped too.
        if (!(d2 <= kFightD2)) continue;
        // Any living boss in range with a non-zero state sets this, the creature's own body
        // included.
        if (rd32(c + kState) != 0) active = true;
        // The body is remembered for the fight test and the log but takes no part in the choice of
        // best.
        if (kind == kCreature) {
            creature = c;
            continue;
        }
        const uint32_t target = brain_target(c);
        // The bonus can outweigh distance: a tentacle 40 away that targets a player scores 1600 -
        // 2500 = -900 and beats an untargeting one 10 away with 100.
        const float score = target == f->p1 || target == me ? d2 - kAfterBonus : d2;
        if (best == 0 || score < best_score) {
            best = c;
            best_score = score;
        }
    }
    // A fight needs both a living creature within 60 and something active.
    const uint32_t fight = active ? creature : 0;
    f->boss = fight ? 1 : 0;
    const char* mode = on_him ? "an enemy on him first" : "no tentacle up";
    uint32_t on = best;
    // While an enemy is on him the scan is skipped as well, so strike points and parries aren't
    // updated during those polls.
    if (fight && !on_him) {
        // The order matters: the scan finds the strike, parry_watch may then open the attack
        // window, and the choice below reads that window in the same poll.
        const scan s = tentacle_scan(f->p1, me, mx, my);
        parry_watch(me, s.candidate, now);
        const stretched* picked = pick_one(s, now);
        const bool strike_on = s.candidate != 0;
        // A stretched tentacle is hit when no strike is at him or while the window is open. After
        // a parry at 10000 he goes on hitting until 13500, even under a new strike.
        if (picked && (!strike_on || before(now, b.hit_until))) {
            mode = "hitting a stretched tentacle";
            hit_stretched(f, pad, *picked);
        } else if (s.nearest != 0) {
            mode = strike_on ? "parrying by a tentacle" : "going to a tentacle";
            wait_by_tentacle(f, pad, s, strike_on);
        }
        on = picked ? picked->tentacle : s.nearest;
    }
    if (fight && now - b.blog >= kStatusMs) {
        b.blog = now;
        const double away = best == 0 ? 0.0 : std::sqrt(static_cast<double>(best_score < 0 ? best_score + kAfterBonus : best_score));
        mk_dbg("[P2BOT] boss: %s | Deepcoil %08X state %u hp %d z %.1f | locks: P1 %08X P2 %08X | tentacle %08X %.1f "
               "away (state %u)\n",
               mode, fight, rd32(fight + kState), health_of(fight), static_cast<double>(z_of(fight)), brain_target(f->p1),
               brain_target(me), on, away, state_of(on));
    }
    // quiet is set to 1 by the hitting and waiting branches; otherwise the value the frame came in
    // with is returned.
    return static_cast<int>(f->quiet);
}

int coop_bot_troll(coop_bot_frame* f, unsigned char* pad) {
    if (mk_getenv("MK_COOP_BOTNOTROLL")) return 0;
    const uint32_t me = f->me, now = f->now;
    if (!readable(me)) return 0;
    const float mx = x_of(me), my = y_of(me);
    uint32_t troll = 0;
    // Stops at the first living, active troll within 30.
    for (int i = 0; i < char_count() && troll == 0; i++) {
        const uint32_t c = coop_chars[i];
        if (boss_readable(c) && coop_boss_kind(c) == kTroll && health_of(c) > 0 && rd32(c + kState) != 0 &&
            d2_from(c, mx, my) <= kTrollD2)
            troll = c;
    }
    if (troll == 0) return 0;
    troll_memory& t = s_troll;
    const float r = reach("MK_COOP_BOTTROLLREACH", kTrollReach);
    const float tx = x_of(troll), ty = y_of(troll);
    const float vx = mx - tx, vy = my - ty;
    const float d = std::sqrt(vx * vx + vy * vy);
    const uint32_t brain = rd32(troll + kBrain);
    // Without a readable brain the target counts as 0 and at_him is false, so the bot attacks and
    // doesn't parry.
    const bool has_brain = coop_read_ok(brain, kBrainTarget, 4);
    const uint32_t target = has_brain ? rd32(brain + kBrainTarget) : 0;
    const bool at_him = has_brain && target == me;
    coop_troll_seen = troll;
    int swinging;
    // A troll box made less than 300 ms ago counts as a swing whatever the strike bit says. A time
    // of 0 means no box has been noted.
    if (coop_troll_box_t != 0 && now - coop_troll_box_t < kSwingBoxMs)
        swinging = 1;
    else
        swinging = striking(troll) && at_him ? 1 : 0;
    f->mode = kFighting;
    s_bot_following = 0;
    f->enemy = troll;
    f->enemy_d2 = d * d;
    f->quiet = 1;
    // Both are needed: while the troll swings at someone else, the bot goes on attacking.
    if (swinging && at_him) {
        if (t.swing_seen == 0) {
            // Setting the lowest bit keeps the value from being 0, which would read as no parry
            // and log the line again.
            t.swing_seen = now | 1;
            mk_dbg("[P2BOT] troll swings (%s, %.1f away): parrying\n", "at him", static_cast<double>(d));
        }
        s_bot_why = "troll: parrying its swing";
        if (white_beat(now)) coop_bot_press(pad, kBotWhite);
    } else {
        if (t.swing_seen != 0) {
            t.swing_seen = 0;
            mk_dbg("[P2BOT] troll's swing over: back at it\n");
        }
        // Used when the bot stands practically on the troll and there is no direction to keep; he
        // then steps out along +x.
        float gx = tx + r, gy = ty;
        if (d > 0.001f) {
            // Stays on the bot's own side of the troll: with the troll at (0, 0), the bot at (13,
            // 0) and r = 6.5 the goal is (6.5, 0).
            gx = tx + r * vx / d;
            gy = ty + r * vy / d;
        }
        const float g = coop_bot_go(&s_bk, pad, me, gx, gy, kArrival);
        // With the default reach he also attacks from anywhere within 7.5 of the troll, so being
        // closer than the goal doesn't stop the swings. Facing comes after the walk because it
        // sets the stick itself.
        if (g <= kArrival || d <= r + kTrollSlack) {
            if (d > 0.001f) coop_bot_face(pad, -vx / d, -vy / d, kFacePush);
            coop_bot_attack(pad, now);
            s_bot_why = "troll: attacking it";
        } else {
            s_bot_why = "troll: going to it";
        }
    }
    s_bot_how = "";
    if (now - t.tlog >= kStatusMs) {
        t.tlog = now;
        mk_dbg("[P2BOT] troll %08X state %u hp %d, %.1f away, swinging %d at %s: %s\n", troll, rd32(troll + kState),
               health_of(troll), static_cast<double>(d), swinging, at_him ? "him" : has_brain ? coop_nm(target) : "-",
               s_bot_why);
    }
    // 1 tells the caller that a troll was handled in this poll; the early returns give 0.
    return 1;
}

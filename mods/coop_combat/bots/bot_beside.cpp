// Whether the bot stands close enough to its enemy to swing, with the memory
// that makes it so: the approach it is making (given up after 2500 ms
// without progress, the enemy then left out for 5 s), the least distance it
// reached to each of its last sixteen enemies, and the distance at which it
// became beside (kept up to 0.6 farther). Beside, it turns to face the enemy.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "mods/coop/coop_pp.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_melee.h"
#include "mods/coop_combat/bots/bot_reads.h"
#include "runtime/env.h"

using namespace bot_reads;

namespace {

constexpr int kClosest = 16;
constexpr uint32_t kFreshAfterMs = 201, kGiveUpMs = 2500, kLeftOutMs = 5000, kLogEveryMs = 250;
constexpr uint32_t kStalledMs = 300;
constexpr float kProgress = 0.3f, kMovedOff = 1.0f, kDistanceChange = 0.12f;
constexpr float kDefaultStop = 6.0f, kStallReach = 5.0f, kEnemyMovedD2 = 0.04f, kClosestMargin = 0.3f;
constexpr float kStayMargin = 0.6f, kFacePush = 9000.0f, kNoDirection = 0.001f;

struct approach {
    uint32_t e;       // the enemy being approached
    uint32_t t;       // time of the last progress
    uint32_t last;    // time of the last call
    float d;          // distance at t
    uint32_t hd_t;    // time of the last distance change
    float hd_d;       // and the distance then
    float hd_ex, hd_ey;  // and the enemy's position then
    float cd;         // distance at which the bot last became beside
    uint32_t was;     // beside at the last call
};
struct closest {
    uint32_t e[kClosest];
    float d[kClosest];
    int32_t k;  // the slot to fill next
};
struct beside_log {
    uint32_t t;
    float px, py, ex, ey;
};

COOP_PP(approach, s_ap, {});
COOP_PP(closest, s_mn, {});
COOP_PP(beside_log, s_bl, {});

// The least distance seen to `enemy`, with d noted.
float closest_seen(uint32_t enemy, float d) {
    int i = 0;
    while (i < kClosest && s_mn.e[i] != enemy) i++;
    if (i == kClosest) {
        i = s_mn.k;
        s_mn.e[i] = enemy;
        s_mn.d[i] = d;
        s_mn.k = (s_mn.k + 1) % kClosest;
    }
    s_mn.d[i] = std::fmin(s_mn.d[i], d);
    return s_mn.d[i];
}

void track(uint32_t enemy, float d, uint32_t now) {
    approach& a = s_ap;
    if (enemy != a.e || now - a.last >= kFreshAfterMs) {
        a.e = enemy;
        a.d = a.hd_d = d;
        a.t = a.hd_t = now;
        a.hd_ex = x_of(enemy), a.hd_ey = y_of(enemy);
        a.was = 0;
    } else {
        if (d < a.d - kProgress || d > a.d + kMovedOff) a.d = d, a.t = now;
        if (std::fabs(d - a.hd_d) > kDistanceChange) {
            a.hd_d = d, a.hd_t = now;
            a.hd_ex = x_of(enemy), a.hd_ey = y_of(enemy);
        }
    }
    a.last = now;
}

bool close_enough(uint32_t enemy, float d, float least, uint32_t now) {
    const approach& a = s_ap;
    const char* v = mk_getenv("MK_COOP_BOTSTOPR");
    const float stop = v != nullptr ? static_cast<float>(std::atof(v)) : kDefaultStop;
    if (d <= stop) return true;
    if (d <= kStallReach && now - a.hd_t >= kStalledMs) {
        const float mx = x_of(enemy) - a.hd_ex, my = y_of(enemy) - a.hd_ey;
        if (mx * mx + my * my >= kEnemyMovedD2 || d <= least + kClosestMargin) return true;
    }
    return a.was != 0 && d <= a.cd + kStayMargin;
}

void log_line(const unsigned char* pad, uint32_t me, uint32_t enemy, float d, int beside, uint32_t now) {
    beside_log& l = s_bl;
    if (mk_getenv("MK_COOP_BESIDELOG") == nullptr || now - l.t < kLogEveryMs) return;
    const float px = x_of(me), py = y_of(me), ex = x_of(enemy), ey = y_of(enemy);
    mk_dbg("[BESIDE] %08X d %.2f | P2 %.2f %.2f moved %.2f state %u | enemy %.2f %.2f moved %.2f state %u | stick %d %d "
           "| beside %d\n",
           enemy, d, px, py, std::hypot(px - l.px, py - l.py), rd32(me + kState), ex, ey,
           std::hypot(ex - l.ex, ey - l.ey), rd32(enemy + kState), coop_bot_stick_x(pad), coop_bot_stick_y(pad), beside);
    l = {now, px, py, ex, ey};
}

// Leaves the enemy out for 5 s: in the slot already holding it, else in the
// one whose time ends first (the lower on a tie).
void leave_out(uint32_t enemy, uint32_t now) {
    int slot = 0;
    while (slot < kCoopBotUnreach && coop_bot_unreach_e[slot] != enemy) slot++;
    if (slot == kCoopBotUnreach) {
        slot = 0;
        for (int i = 1; i < kCoopBotUnreach; i++)
            if (static_cast<int32_t>(coop_bot_unreach_until[i] - coop_bot_unreach_until[slot]) < 0) slot = i;
    }
    coop_bot_unreach_e[slot] = enemy;
    coop_bot_unreach_until[slot] = now + kLeftOutMs;
}

}  // namespace

int coop_bot_beside(unsigned char* pad, uint32_t me, uint32_t enemy, float d, uint32_t now) {
    if (!readable(me) || !readable(enemy)) return 0;
    const float least = closest_seen(enemy, d);
    track(enemy, d, now);
    approach& a = s_ap;
    const int beside = close_enough(enemy, d, least, now) ? 1 : 0;
    if (beside && !a.was) a.cd = d;
    a.was = static_cast<uint32_t>(beside);
    log_line(pad, me, enemy, d, beside, now);
    if (!beside && now - a.t >= kGiveUpMs) {
        leave_out(enemy, now);
        a.t = now;
        mk_dbg("[P2BOT] can't get to %08X (%.1f away, height %.1f): left out of melee for 5 s\n", enemy, d,
               z_of(enemy) - z_of(me));
    }
    if (beside) {
        const float nx = x_of(enemy) - x_of(me), ny = y_of(enemy) - y_of(me);
        const float len = std::sqrt(nx * nx + ny * ny);
        if (len > kNoDirection) coop_bot_face(pad, nx / len, ny / len, kFacePush);
    }
    return beside;
}

void coop_bot_face(unsigned char* pad, float nx, float ny, float m) {
    float fx, fy;
    if (!view_direction(&fx, &fy)) return;
    const float len = std::sqrt(fx * fx + fy * fy);
    if (len <= kNoDirection) return;
    const float ux = fx / len, uy = fy / len;
    // Truncated toward zero, kept to 16 bits.
    const auto stick = [](float v) { return static_cast<int16_t>(static_cast<int32_t>(v)); };
    coop_bot_set_stick(pad, stick(m * (nx * uy - ny * ux)), stick(m * (nx * ux + ny * uy)));
}

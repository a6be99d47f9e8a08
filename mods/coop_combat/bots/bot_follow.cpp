// Following player 1 and the group view (bot_driver.h). The view describes
// player 1's group once per poll (and asks for the bot to be put beside
// player 1 when it has been far behind too long); following keeps the bot
// inside the group's circle, off player 1's toes, unstuck by sidesteps, or
// in player 1's recorded footsteps when asked to.
#include <cmath>
#include <cstdint>

#include "kernel/file_services.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_reads.h"
#include "mods/coop_combat/bots/bot_walk.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/pathmaps.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/coop_settings.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kPosition = 0xF0, kFlags = 0x110, kRole = 0x114, kArea = 0x2EC, kHealth = 0x2FC, kState = 0x408;
constexpr uint32_t kCompanion = 2;
constexpr uint32_t kPlayScreen = 6;
constexpr int kTeleportSetting = 3;  // p2_teleport
constexpr int kPlaceWrites = 3;

// The group view.
constexpr float kFarBehind = 22.0f, kCompanionReach2 = 400.0f;
constexpr float kAloneRadius = 8.0f, kRadiusMargin = 4.0f, kRadiusMin = 10.0f, kRadiusMax = 18.0f;
constexpr uint32_t kFarFor = 3001, kHudWithin = 300, kGroupLineEvery = 5001;

// Following.
constexpr float kKeepOff = 3.0f, kBackOffTo = 5.0f, kBackOffArrive = 0.5f;
constexpr float kLeashShare = 0.75f, kStopShare = 0.8f, kLeashArrive = 2.0f;
constexpr float kStuckMoved = 1.0f, kStuckFar = 12.0f, kSideStep = 3.0f, kSideArrive = 0.2f;
constexpr uint32_t kNoPushFor = 500, kStuckEvery = 1500, kStuckPutAfter = 3000, kSideFor = 700;

// The footsteps mode.
constexpr float kStepsFrom = 4.0f, kStepReach2 = 144.0f, kStepPassed2 = 1.44f, kStepProgress = 0.25f;
constexpr float kStepArrive = 0.3f, kNoProgressYet = 1e9f;
constexpr uint32_t kStepStall = 1501, kStepLineEvery = 1001;
constexpr int64_t kStepSkip = 4;

COOP_PP(uint32_t, s_far_t, 0);  // since when far behind (| 1), 0 not
COOP_PP(uint32_t, s_glog, 0);   // the last group line
COOP_PP(uint32_t, s_fol_t, 0);  // following started
COOP_PP(uint32_t, s_chk_t, 0);  // the last stuck check and where the bot stood
COOP_PP(float, s_chk_x, 0.0f);
COOP_PP(float, s_chk_y, 0.0f);
COOP_PP(uint32_t, s_stuck_t, 0);   // first found stuck, 0 not stuck
COOP_PP(uint32_t, s_direct_t, 0);  // the last sidestep order
COOP_PP(int32_t, s_side, 0);       // 0 right, 1 left
COOP_PP(uint32_t, s_sl, 0);        // the last footsteps line
COOP_PP(int64_t, s_want, 0);       // the footstep aimed at (sequence number)
COOP_PP(int32_t, s_lv, -1);        // the footsteps list it belongs to
COOP_PP(uint32_t, s_prog_t, 0);    // the last progress towards it
COOP_PP(float, s_prog_d, 0.0f);    // and the squared distance then

bool set(const char* name) { return mk_getenv(name) != nullptr; }

// Every field the following reads lies below +0x40C, in mapped guest memory.
bool valid_char(uint32_t c) { return bot_reads::fields_ok(c); }
float pos_x(uint32_t c) { return valid_char(c) ? rdf(c + kPosition) : 0.0f; }
float pos_y(uint32_t c) { return valid_char(c) ? rdf(c + kPosition + 4) : 0.0f; }

float length(float x, float y) { return std::sqrt(x * x + y * y); }

bool may_put_beside() { return mk_coop_setting(kTeleportSetting) != 0 || set("MK_COOP_BOTPUTALWAYS"); }

// Player 1 stands on a walk grid and no scene plays (in play without a
// movie the HUD was drawn within the last 300 ms).
bool p1_placeable(uint32_t p1) {
    if (coop_pathmap(p1) == 0) return false;
    if (rd32(fixes::kScreenId) != kPlayScreen || xbox_MoviePlaying()) return true;
    return static_cast<int64_t>(mk_sim_tick64() - mk_hud_drawn_ms) <= kHudWithin;
}

void ask_put_beside() {
    coop_place_frames = kPlaceWrites;
    s_bot_following = 0;
}

// --- player 1's footsteps ----------------------------------------------------------

struct step_ring {
    int64_t base, seq;  // the oldest kept step's sequence number, the next one's
    int n;
};

step_ring ring_now() {
    const int n = coop_steps_n < 0 ? 0 : (coop_steps_n > kCoopSteps ? kCoopSteps : coop_steps_n);
    const int64_t seq = coop_steps_seq;
    return {seq - n, seq, n};
}

const coop_step_spot& step_of(const step_ring& r, int64_t sequence) {
    const int64_t k = sequence - r.base;
    int64_t at = (static_cast<int64_t>(coop_steps_i) - r.n + k) % kCoopSteps;
    if (at < 0) at += kCoopSteps;
    return coop_steps[at];
}

float step_d2(const coop_step_spot& s, const coop_bot_frame* f) {
    const float dx = s.x - f->me_x, dy = s.y - f->me_y;
    return dx * dx + dy * dy;
}

// The first step from `from` on lying between 1.2 and 12 units (nearer ones
// are passed over); -1 when one lies farther or every one is passed over.
int64_t next_step(const step_ring& r, int64_t from, const coop_bot_frame* f, float* d2) {
    for (int64_t s = from; s < r.seq; s++) {
        const float d = step_d2(step_of(r, s), f);
        if (d <= kStepPassed2) continue;
        if (d > kStepReach2) return -1;
        *d2 = d;
        return s;
    }
    return -1;
}

void aim_at(int64_t step, float d2, uint32_t now) {
    if (step == s_want) return;
    s_want = step;
    s_prog_t = now;
    s_prog_d = d2;
}

void steer_to_step(const step_ring& r, int64_t step, coop_bot_frame* f, unsigned char* pad) {
    const coop_step_spot& s = step_of(r, step);
    coop_bot_steer(&s_bk, pad, f->me, s.x, s.y, kStepArrive);
    if (set("MK_COOP_STEPSLOG") && f->now - s_sl >= kStepLineEvery) {
        s_sl = f->now;
        mk_dbg("[P2BOT] following player 1's footsteps: to %.1f %.1f (%d kept), player 1 %.1f away\n", s.x, s.y, r.n,
               f->p1_dist);
    }
}

// True when it steered; false sends the bot to the leash point instead.
bool follow_footsteps(coop_bot_frame* f, unsigned char* pad) {
    const step_ring r = ring_now();
    const uint32_t now = f->now;
    if (s_lv != coop_steps_lv || s_want < r.base || s_want > r.seq) {
        s_lv = coop_steps_lv;
        int best = -1;
        float best_d2 = 0.0f;
        for (int k = 0; k < r.n; k++) {
            const float d = step_d2(step_of(r, r.base + k), f);
            if (d <= kStepReach2 && (best < 0 || d <= best_d2)) best = k, best_d2 = d;  // a tie: the newer
        }
        if (best < 0) return false;
        s_want = r.base + best;
        s_prog_t = now;
        s_prog_d = kNoProgressYet;
    }
    if (s_want >= r.seq) return false;
    float d2 = 0.0f;
    int64_t target = next_step(r, s_want, f, &d2);
    if (target < 0) return false;
    aim_at(target, d2, now);
    bool progress = false;
    if (d2 < s_prog_d - kStepProgress) {
        s_prog_d = d2;
        s_prog_t = now;
        progress = true;
    }
    if (progress || now - s_prog_t < kStepStall) {
        steer_to_step(r, target, f, pad);
        return true;
    }
    // No progress for 1.5 s: skip four steps (at most to the newest) and go on
    // from the next one.
    s_want = target + kStepSkip < r.seq - 1 ? target + kStepSkip : r.seq - 1;
    s_prog_t = now;
    s_prog_d = kNoProgressYet;
    target = next_step(r, s_want, f, &d2);
    if (target < 0) return false;
    aim_at(target, d2, now);
    steer_to_step(r, target, f, pad);
    return true;
}

}  // namespace

void coop_bot_view(coop_bot_frame* f) {
    const uint32_t now = f->now, p1 = f->p1, me = f->me;
    f->p1_x = pos_x(p1);
    f->p1_y = pos_y(p1);
    f->me_x = pos_x(me);
    f->me_y = pos_y(me);
    f->p1_dist = length(f->me_x - f->p1_x, f->me_y - f->p1_y);

    bool far = f->p1_dist > kFarBehind && coop_place_frames < 1 && !set("MK_COOP_BOTNOPUT") && may_put_beside();
    if (far && !set("MK_COOP_OLDCATCHUP")) far = p1_placeable(p1);
    if (!far) {
        s_far_t = 0;
    } else if (s_far_t == 0) {
        s_far_t = now | 1;
    } else if (now - s_far_t >= kFarFor) {
        s_far_t = 0;
        ask_put_beside();
        mk_dbg("[P2BOT] %.1f behind for 3 s: put beside player 1\n", f->p1_dist);
    }

    // The companions: friends near player 1 (an entry no longer valid is skipped).
    uint32_t group[kCoopChars];
    int n = 0;
    const int count = bot_reads::char_count();
    float sum_x = f->p1_x, sum_y = f->p1_y;
    for (int i = 0; i < count; i++) {
        const uint32_t c = coop_chars[i];
        if (c == p1 || c == me || !valid_char(c)) continue;
        if (rd32(c + kRole) != kCompanion || static_cast<int32_t>(rd32(c + kHealth)) <= 0) continue;
        const float dx = rdf(c + kPosition) - f->p1_x, dy = rdf(c + kPosition + 4) - f->p1_y;
        if (dx * dx + dy * dy > kCompanionReach2) continue;
        group[n++] = c;
        sum_x += rdf(c + kPosition);
        sum_y += rdf(c + kPosition + 4);
    }
    f->centre_x = sum_x / static_cast<float>(n + 1);
    f->centre_y = sum_y / static_cast<float>(n + 1);
    if (n == 0) {
        f->radius = kAloneRadius;
    } else {
        float r = length(f->p1_x - f->centre_x, f->p1_y - f->centre_y);
        for (int i = 0; i < n; i++) {
            const float d = length(rdf(group[i] + kPosition) - f->centre_x, rdf(group[i] + kPosition + 4) - f->centre_y);
            if (d > r) r = d;
        }
        r += kRadiusMargin;
        f->radius = r < kRadiusMin ? kRadiusMin : (r > kRadiusMax ? kRadiusMax : r);
    }
    f->centre_dist = length(f->me_x - f->centre_x, f->me_y - f->centre_y);

    if (now - s_glog >= kGroupLineEvery) {
        s_glog = now;
        mk_dbg("[P2BOT] group: player 1 and %d companions, centre %.1f %.1f, radius %.1f, player 2 %.1f from the centre\n",
               n, f->centre_x, f->centre_y, f->radius, f->centre_dist);
    }
}

void coop_bot_follow(coop_bot_frame* f, unsigned char* pad) {
    const uint32_t now = f->now, me = f->me;

    // Off player 1's toes: back off to 5 units on the line from him through the bot.
    if (!s_bot_following && f->p1_dist < kKeepOff) {
        const float dx = f->me_x - f->p1_x, dy = f->me_y - f->p1_y, d = length(dx, dy);
        const float ux = d > 0.001f ? dx / d : 1.0f, uy = d > 0.001f ? dy / d : 0.0f;
        coop_bot_steer(&s_bk, pad, me, f->p1_x + kBackOffTo * ux, f->p1_y + kBackOffTo * uy, kBackOffArrive);
        f->mode = 1;
        return;
    }

    float lx = f->p1_x, ly = f->p1_y;
    if (f->centre_dist > 0.001f) {
        lx = f->centre_x + (f->me_x - f->centre_x) / f->centre_dist * f->radius * kLeashShare;
        ly = f->centre_y + (f->me_y - f->centre_y) / f->centre_dist * f->radius * kLeashShare;
    }

    if (!s_bot_following && f->centre_dist > f->radius) {
        s_bot_following = 1;
        s_fol_t = s_chk_t = now;
        s_chk_x = f->me_x;
        s_chk_y = f->me_y;
        s_stuck_t = 0;
        f->mode = 1;
    } else if (f->centre_dist < kStopShare * f->radius) {
        s_bot_following = 0;
        f->mode = 0;
        return;
    } else {
        f->mode = static_cast<uint32_t>(s_bot_following);
        if (!s_bot_following) return;
    }

    if (now - s_fol_t < kNoPushFor) return;

    if (now - s_chk_t >= kStuckEvery) {
        const float moved = length(f->me_x - s_chk_x, f->me_y - s_chk_y);
        if (moved >= kStuckMoved) {
            s_stuck_t = 0;
        } else {
            if (s_stuck_t == 0) s_stuck_t = now;
            s_direct_t = now;
            s_side ^= 1;
            const bool seen = valid_char(me);
            mk_dbg("[P2BOT] stuck (%.2f units in 1.5 s, player 1 %.1f away): a sidestep | last stick %d %d, state %u, "
                   "+110 %08X, pathmap %d, leash stops %u\n",
                   moved, f->p1_dist, bot_lx, bot_ly, seen ? rd32(me + kState) : 0u, seen ? rd32(me + kFlags) : 0u,
                   seen ? static_cast<int32_t>(rd32(me + kArea)) : -1, coop_leash_stops);
        }
        s_chk_t = now;
        s_chk_x = f->me_x;
        s_chk_y = f->me_y;
    }

    if (s_stuck_t != 0 && now - s_stuck_t >= kStuckPutAfter && f->p1_dist > kStuckFar && may_put_beside() &&
        coop_place_frames < 1) {
        s_stuck_t = 0;
        ask_put_beside();
        mk_dbg("[P2BOT] still stuck, %.1f from player 1: put beside him\n", f->p1_dist);
        return;
    }

    if (now - s_direct_t < kSideFor) {
        float dx = lx - f->me_x, dy = ly - f->me_y;
        const float d = length(dx, dy);
        if (d >= 0.001f) dx /= d, dy /= d;
        const float sx = s_side == 0 ? dy : -dy, sy = s_side == 0 ? -dx : dx;
        coop_bot_steer(&s_bk, pad, me, f->me_x + dx + kSideStep * sx, f->me_y + dy + kSideStep * sy, kSideArrive);
        return;
    }

    if (set("MK_COOP_BOTFOOTSTEPS") && f->p1_dist > kStepsFrom && coop_steps_n > 0 && follow_footsteps(f, pad)) return;

    if (coop_bot_go(&s_bk, pad, me, lx, ly, kLeashArrive) <= kLeashArrive) s_bot_following = 0;
}

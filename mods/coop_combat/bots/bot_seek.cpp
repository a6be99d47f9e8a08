// The goal seeker of the virtual pads: the far seeker's steps (window,
// arrival radius, goal, learned rotation, stick or rhythm, status line), the
// near seeker on the bot walker, and the button rhythm.
#include "mods/coop_combat/bots/bot_seek.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_reads.h"
#include "mods/coop_combat/bots/bot_walk.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace bot_reads;

namespace {

constexpr float kDefaultRadius = 4.6f, kNearRadius = 4.6f;
constexpr float kStickPush = 30000.0f;
constexpr uint32_t kRhythmMs = 600, kPressWindowMs = 199, kNewButtonAfter = 400, kLineEvery = 1001;
constexpr int kSequenceMost = 16;
constexpr float kDegrees = 57.29578f;

// Per player: the arrival radius (-1 until read) and the near seeker's steps.
COOP_PP(float, s_seek_r, -1.0f);
COOP_PP(coop_steer_state, k2, kCoopSteerFresh);

// A seeker's state out of coop_sk. The landed entries start as zero bytes: a
// rotation of (0, 0) was never set, and stands for (1, 0).
coop_steer_state load(int which) {
    coop_steer_state st;
    std::memcpy(&st, coop_sk[which], sizeof st);
    if (st.rot_c == 0.0f && st.rot_s == 0.0f) st.rot_c = 1.0f;
    return st;
}
void store(int which, const coop_steer_state& st) { std::memcpy(coop_sk[which], &st, sizeof st); }

// Inside the switch's window a or a-b, in ms since the player started (no
// window, or no start yet: always).
bool in_window(const char* name, uint32_t now) {
    const char* w = mk_getenv(name);
    if (!w || !coop_p2_t0) return true;
    char* end = nullptr;
    const unsigned long from = std::strtoul(w, &end, 10);
    const uint32_t since = coop_age(now, coop_p2_t0);
    if (since < from) return false;
    if (*end == '-' && since >= std::strtoul(end + 1, nullptr, 10)) return false;
    return true;
}

float arrival_radius() {
    if (s_seek_r < 0.0f) {
        const char* r = mk_getenv("MK_COOP_SEEKR");
        s_seek_r = r ? static_cast<float>(std::atof(r)) : kDefaultRadius;
    }
    return s_seek_r;
}

bool live_role3(uint32_t c) {
    return readable(c) && rd32(c + kRole) == kEnemyRole && static_cast<int32_t>(rd32(c + kHealth)) > 0;
}

// The listed character nearest to `from` (at any distance) that `wanted`
// takes, other than `from` and `other`; 0 for none.
template <class Wanted>
uint32_t nearest(uint32_t from, uint32_t other, Wanted wanted) {
    uint32_t found = 0;
    float best = INFINITY;
    for (int i = 0; i < char_count(); i++) {
        const uint32_t c = coop_chars[i];
        if (c == from || c == other || !wanted(c)) continue;
        const float d2 = d2_from(c, x_of(from), y_of(from));
        if (d2 < best) {
            best = d2;
            found = c;
        }
    }
    return found;
}

// The seeker's goal: the game's target in his brain, else the nearest enemy
// at any distance; in versus the other player.
uint32_t goal_of(uint32_t seeker, int which) {
    if (mk_vs_on()) return which == 1 ? coop_first_char : coop_p2;
    const uint32_t brain = rd32(seeker + kBrain);
    if (coop_read_ok(brain, kBrainTarget, 4)) {
        const uint32_t t = rd32(brain + kBrainTarget);
        if (live_role3(t)) return t;
    }
    return nearest(seeker, 0, live_role3);
}

int16_t truncated(float v) { return static_cast<int16_t>(static_cast<int32_t>(v)); }

// The one button of MK_COOP_SEEKBTN, else X after an odd count and Y after
// an even one.
uint32_t chosen_button(uint32_t presses) {
    if (const char* b = mk_getenv("MK_COOP_SEEKBTN")) {
        static const char* const kNames[] = {"A", "B", "X", "Y"};
        for (uint32_t i = 0; i < 4; i++)
            if (std::strcmp(b, kNames[i]) == 0) return i;
    }
    return (presses & 1) ? kBotX : kBotY;
}

}  // namespace

void coop_seek_for(unsigned char* pad, uint32_t seeker, int which) {
    if (which != 0 && which != 1) return;  // two seekers only
    const uint32_t now = coop_now();
    if (!in_window(which == 1 ? "MK_COOP_SEEKWIN2" : "MK_COOP_SEEKWIN1", now)) return;
    const float r = arrival_radius();
    if (!readable(seeker)) return;
    const uint32_t goal = goal_of(seeker, which);
    if (!readable(goal)) return;

    coop_steer_state st = load(which);
    const float px = x_of(seeker), py = y_of(seeker);
    coop_steer_sample(&st, px, py, now);
    const float dx = x_of(goal) - px, dy = y_of(goal) - py;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d > r && d > 0.0f) {
        const float ux = dx / d, uy = dy / d;
        const float sx = st.rot_c * ux + st.rot_s * uy, sy = st.rot_c * uy - st.rot_s * ux;
        coop_bot_set_stick(pad, truncated(kStickPush * sx), truncated(kStickPush * sy));
        st.theta = static_cast<float>(rc_atan2(sy, sx));
        st.pushed = 1;
    } else if (now % kRhythmMs <= kPressWindowMs) {
        if (now - st.t_press > kNewButtonAfter) {
            st.t_press = now;
            st.presses++;
            st.button = chosen_button(st.presses);
        }
        coop_bot_press(pad, static_cast<int>(st.button & 3));
    }
    if (now - st.t_log >= kLineEvery) {
        st.t_log = now;
        mk_dbg("[COOPSEEK] P%d goal %08X %.2f away, rotation %.0f deg (%u samples), presses %u\n", which + 1, goal,
               static_cast<double>(d), static_cast<double>(static_cast<float>(rc_atan2(st.rot_s, st.rot_c)) * kDegrees),
               st.samples, st.presses);
    }
    store(which, st);
}

void coop_seek(unsigned char* pad) { coop_seek_for(pad, coop_p2, 1); }

void coop_seek_near(unsigned char* pad) {
    coop_bot_pad_clear(pad);
    const uint32_t me = coop_p2;
    if (!readable(me)) return;
    const uint32_t goal = nearest(me, coop_first_char, live_enemy);
    if (!goal) return;
    const float d = coop_bot_go(&k2, pad, me, x_of(goal), y_of(goal), kNearRadius);
    const uint32_t now = coop_now();
    if (d <= kNearRadius && now % kRhythmMs <= kPressWindowMs) {
        const int button = coop_seek_btn(now);
        if (button >= 0) coop_bot_press(pad, button);
    }
}

int coop_seek_btn(uint32_t now) {
    const uint32_t window = now / kRhythmMs;
    const char* seq = mk_getenv("MK_COOP_SEEKSEQ");
    if (!seq) return (window & 1) ? kBotY : kBotX;
    if (!*seq) return kBotX;
    long entries[kSequenceMost];
    int n = 0;
    for (const char* p = seq; n < kSequenceMost;) {
        entries[n++] = std::strtol(p, nullptr, 10);
        const char* comma = std::strchr(p, ',');
        if (!comma || !comma[1]) break;  // a trailing comma ends the list
        p = comma + 1;
    }
    const long e = entries[window % static_cast<uint32_t>(n)];
    // Button n is byte +2+n of the 18-byte record: an entry outside 0 to 7
    // would press a byte past it, so it presses nothing.
    return e >= 0 && e <= kBotRightTrigger ? static_cast<int>(e) : -1;
}

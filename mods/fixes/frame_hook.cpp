// The per-frame hook of the fixes that concern one hero at a time, and the
// rescue of an extra hero who falls through the level's ground: his
// standing positions are sampled, and when he has dropped 20 units below
// where he recently stood he is put back on the highest of them.
#include "mods/fixes/frame_hook.h"

#include <cmath>
#include <cstdio>

#include "guest/spawning/game_object.h"
#include "mods/fixes/bolt_colours.h"
#include "mods/fixes/frame_switches.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_size.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/projectile_table.h"
#include "mods/fixes/rock_flames.h"
#include "mods/fixes/upgrade_names.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

using fixes::guest_ram;
using fixes::kHeroByte;
using fixes::kPlayer;
using fixes::kScreenId;
// The character's position, twice: the one sampled and written, and its copy.

constexpr uint64_t kSampleMs = 100, kStoodMs = 5999, kWindowMs = 5000, kRepeatMs = 20000;
constexpr float kDrop = 20.0f, kFalling = -1.2f, kJumpFar = 30.0f, kJumpUp = 15.0f, kPutAbove = 0.5f;
constexpr float kImplausible = 100000.0f;

struct FallCatch {
    int off = -1;  // MK_NOCATCH, -1 unread
    uint32_t pl = 0;
    uint64_t last = 0;
    float px = 0, py = 0, pz = 0;
    float sx = 0, sy = 0, sz = 0;
    bool have_spawn = false;
    RescueHistory h{};
    int steady = 0, nfall = 0;
    uint64_t fall_t0 = 0;
    bool said = false;
    uint64_t last_catch = 0;
    uint64_t catches[2] = {0, 0};  // older, newer
    int sf = 0;
};
FallCatch s_fc;
uint32_t s_frames;  // calls of the frame hook

void place(uint32_t p, uint32_t at, float x, float y, float z) {
    wrf(p + at, x);
    wrf(p + at + 4, y);
    wrf(p + at + 8, z);
}

// MK_SINK "start,count[,amount]": lowers the hero on frames start to
// start + count - 1 of the gate, to try the rescue.
void sink_test(uint32_t p) {
    const char* v = mk_getenv("MK_SINK");
    if (!v) return;
    s_fc.sf++;
    int start = 0, count = 0;
    float amount = 3.0f;
    if (std::sscanf(v, "%d,%d,%f", &start, &count, &amount) < 2) return;
    if (s_fc.sf < start || s_fc.sf - start >= count) return;
    wrf(p + game_object::kPosition + 8, rdf(p + game_object::kPosition + 8) - amount);
    wrf(p + game_object::kTranslation + 8, rdf(p + game_object::kTranslation + 8) - amount);
}

void start_over(float x, float y, float z) {
    s_fc.h.hn = 0;
    s_fc.nfall = s_fc.steady = 0;
    s_fc.sx = x, s_fc.sy = y, s_fc.sz = z;
    s_fc.have_spawn = true;
}

uint32_t retained() { return s_fc.h.hn < RescueHistory::kSlots ? s_fc.h.hn : RescueHistory::kSlots; }

// The highest height stood at within the last 6 seconds, else the spawn's.
bool standing_height(uint64_t now, float* height) {
    bool have = false;
    for (uint32_t k = 0; k < retained(); k++) {
        const uint32_t slot = (s_fc.h.hn - 1 - k) % RescueHistory::kSlots;
        if (now - s_fc.h.ht[slot] > kStoodMs) continue;
        if (!have || s_fc.h.hz[slot] > *height) *height = s_fc.h.hz[slot];
        have = true;
    }
    if (!have && s_fc.have_spawn) {
        *height = s_fc.sz;
        have = true;
    }
    return have;
}

// The history entry to put him back on (its index), -1 for the spawn point,
// -2 for none: the highest stand recorded between delay and delay + 5 s
// before the fall began, newest first on equal heights.
int64_t rescue_target(uint64_t now) {
    const uint64_t delay = s_fc.last_catch && now - s_fc.last_catch < 6000 ? 3000 : 1000;
    const uint32_t n = retained();
    int64_t best = -1;
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t index = s_fc.h.hn - 1 - k, slot = index % RescueHistory::kSlots;
        const uint64_t t = s_fc.h.ht[slot];
        if (t + delay > s_fc.fall_t0) continue;
        if (t + delay + kWindowMs < s_fc.fall_t0) break;
        if (best < 0 || s_fc.h.hz[slot] > s_fc.h.hz[best % RescueHistory::kSlots]) best = index;
    }
    if (best >= 0) return best;
    if (n) return s_fc.h.hn - n;
    return s_fc.have_spawn ? -1 : -2;
}

void rescue(uint32_t p, uint64_t now, float x, float y, float z) {
    int64_t target = rescue_target(now);
    if (target == -2) return;
    // The third rescue within 20 s: the older of the two before this one is
    // that recent.
    const bool again = s_fc.catches[0] && s_fc.have_spawn && now - s_fc.catches[0] < kRepeatMs;
    s_fc.catches[0] = s_fc.catches[1];
    s_fc.catches[1] = now;
    if (again) {
        target = -1;
        s_fc.catches[0] = s_fc.catches[1] = 0;
        mk_dbg("[HEROES] fell through again and again: back to where he came into play\n");
    }
    float tx = s_fc.sx, ty = s_fc.sy, tz = s_fc.sz;
    if (target >= 0) {
        const uint32_t slot = static_cast<uint32_t>(target) % RescueHistory::kSlots;
        tx = s_fc.h.hx[slot], ty = s_fc.h.hy[slot], tz = s_fc.h.hz[slot];
    }
    tz += kPutAbove;
    place(p, game_object::kPosition, tx, ty, tz);
    place(p, game_object::kTranslation, tx, ty, tz);
    mk_dbg("[HEROES] fell through the ground at %.1f %.1f %.1f: put back at %.1f %.1f %.1f\n", x, y, z, tx, ty, tz);
    s_fc.last_catch = now;
    s_fc.nfall = s_fc.steady = 0;
    s_fc.px = tx, s_fc.py = ty, s_fc.pz = tz;
    s_fc.said = false;
    s_fc.h.hn = target >= 0 ? static_cast<uint32_t>(target) + 1 : 0;
}

void sample(uint32_t p, uint64_t now) {
    const float x = rdf(p + game_object::kPosition), y = rdf(p + game_object::kPosition + 4),
                z = rdf(p + game_object::kPosition + 8);
    if (!(std::fabs(x) < kImplausible && std::fabs(y) < kImplausible && std::fabs(z) < kImplausible)) return;
    if (p != s_fc.pl) {
        s_fc.pl = p;
        start_over(x, y, z);
        s_fc.px = x, s_fc.py = y, s_fc.pz = z;
        s_fc.said = false;
        mk_dbg("[HEROES] in play at %.1f %.1f %.1f\n", x, y, z);
        return;
    }
    const float dx = x - s_fc.px, dy = y - s_fc.py, rise = z - s_fc.pz;
    const bool jumped = std::sqrt(dx * dx + dy * dy) > kJumpFar || rise > kJumpUp;
    if (jumped) {
        start_over(x, y, z);
        mk_dbg("[HEROES] put at %.1f %.1f %.1f\n", x, y, z);
    }
    if (jumped || rise > kFalling) {
        s_fc.nfall = 0;
        s_fc.px = x, s_fc.py = y, s_fc.pz = z;
        if (s_fc.steady >= 2) {
            const uint32_t slot = s_fc.h.hn % RescueHistory::kSlots;
            s_fc.h.hx[slot] = x, s_fc.h.hy[slot] = y, s_fc.h.hz[slot] = z, s_fc.h.ht[slot] = now;
            s_fc.h.hn++;
        }
        s_fc.steady++;
        s_fc.said = false;
        return;
    }
    s_fc.nfall++;
    s_fc.px = x, s_fc.py = y, s_fc.pz = z;
    s_fc.steady = 0;
    if (s_fc.nfall == 1) s_fc.fall_t0 = now;
    if (s_fc.nfall < 4) return;
    float stood = 0;
    if (!standing_height(now, &stood)) return;
    if (!s_fc.said) {
        mk_dbg("[HEROES] dropping at %.1f %.1f %.1f (stood at %.1f)\n", x, y, z, stood);
        s_fc.said = true;
    }
    if (z <= stood - kDrop) rescue(p, now, x, y, z);
}

}  // namespace

void fall_catch_frame() {
    if (s_fc.off < 0) s_fc.off = mk_getenv("MK_NOCATCH") ? 1 : 0;
    const uint32_t screen = rd32(kScreenId), p = rd32(kPlayer);
    if (s_fc.off || !mk_heroes_on() || rd8(kHeroByte) != 4 || s_guest < 0 || s_guest >= kSkins ||
        (screen != 6 && screen != 8) || !guest_ram(p)) {
        s_fc.pl = 0;
        return;
    }
    sink_test(p);
    const uint64_t now = mk_sim_tick();
    if (now - s_fc.last < kSampleMs) return;
    s_fc.last = now;
    sample(p, now);
}

void mk_framelog() {
    size_section();
    yaw_search_frame();
    effect_test_frame();
    anim_probe_frame();
    fire_rock_frame();
    fall_catch_frame();
    position_log_frame();
    select_gone();
    s_frames++;
    if (s_frames % 64 == 0) bolt_colour_frame();
    if (s_frames % 32 == 0) upgrade_names_frame();
    diagnostics_frame();
}

void frame_hook_reset() {
    s_fc = FallCatch();
    s_frames = 0;
    frame_switches_reset();
}

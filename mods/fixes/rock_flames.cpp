// The troll's thrown rocks, slot by slot: while one flies it gets a trail
// of particle effects over its last step and a flame ahead of it; when a
// fire pot ends its flight whole it is burst through the game's own burst
// routine. A fire pot the game bursts by itself creates effect 115 from its
// burst routine; the slot nearest that effect is marked so the end of its
// flight does not burst it again.
#include "mods/fixes/rock_flames.h"

#include <cstdlib>

#include "mods/fixes/effect_calls.h"
#include "mods/fixes/effect_pool.h"
#include "mods/fixes/game_lists.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/hook_calls.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

uint8_t s_self_burst;
uint32_t s_burst_n;

namespace {
constexpr uint32_t kBurstEffect = 115, kBurstReturn = 0x000D76AD;
constexpr uint32_t kBurstRoutine = 0x000D7530;
// The projectile: state, type entry, dead byte, reference point, current
// and previous positions.
constexpr uint32_t kState = 0x3D0, kEntry = 0x3DC, kDead = 0x3E4, kReference = 0x3E8;
constexpr uint32_t kCurrent = 0x408, kPrevious = 0x418, kProjectileBytes = kPrevious + 12;
constexpr uint32_t kRockFlying = 10, kPotFlying = 4, kPotEntry = 0x100;
constexpr uint32_t kLastFlyingAge = 149, kLastBurstAge = 150, kLogAge = 39;
constexpr float kNearSquared = 100.0f;
// Effects kept free for the game beyond the three a frame of one rock makes.
constexpr int32_t kFewestEffects = 64, kReserve = 20, kPerFrame = 3;

// MK_ROCKPART and MK_ROCKFLAME, -2 until read.
int32_t s_trail_id = -2, s_flame_id = -2;

bool in_guest(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }

int32_t effect_switch(const char* name, int32_t otherwise) {
    const char* v = mk_getenv(name);
    return v ? static_cast<int32_t>(std::strtol(v, nullptr, 0)) : otherwise;
}
void read_switches() {
    if (s_trail_id != -2) return;
    s_trail_id = effect_switch("MK_ROCKPART", 16);
    s_flame_id = effect_switch("MK_ROCKFLAME", 4);
}

struct Point {
    float x, y, z;
};
Point read_point(uint32_t at) { return {rdf(at), rdf(at + 4), rdf(at + 8)}; }
Point along(Point a, Point b, float t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// Room for one rock's three effects: the live count not negative, within
// the pool's limit, and three free beyond the reserve.
bool effect_budget() {
    const int32_t c = static_cast<int32_t>(rd32(game_lists::kEffectsLive));
    const int32_t limit = mk_fx_total > kFewestEffects ? mk_fx_total : kFewestEffects;
    return c >= 0 && c <= limit && limit - c - kReserve >= kPerFrame;
}

bool flying(int k, uint32_t rock, uint32_t entry, uint32_t state) {
    const bool rock_flies = entry == s_fire_page && state == kRockFlying;
    const bool pot_flies = entry == s_fire_page + kPotEntry && state == kPotFlying;
    // The age counts only frames the rest of the test passes.
    return s_fire_page && (rock_flies || pot_flies) && rd8(rock + kDead) == 0 && s_rock_age[k]++ <= kLastFlyingAge;
}

void fly(int k, uint32_t rock) {
    Point p0 = read_point(rock + kPrevious), p1 = read_point(rock + kCurrent);
    if (on("MK_PSURVEY")) p0 = p1 = read_point(rock + kReference);
    const int32_t age = static_cast<int32_t>(s_rock_age[k]);
    if (on("MK_ROCKLOG") && age <= static_cast<int32_t>(kLogAge)) {
        const Point at = read_point(rock + kCurrent);
        mk_dbg("[ROCK] %d age %d at %.1f %.1f %.1f\n", k, age, at.x, at.y, at.z);
    }
    const int32_t trail = s_rock_pid[k] == -2 ? s_trail_id : s_rock_pid[k];
    if (s_rock_has_trail[k] || trail < 0 || age <= 0 || !effect_budget()) return;
    fixes::scratch_identity();
    for (const float t : {0.5f, 1.0f}) {
        const Point at = along(p0, p1, t);
        fixes::create_effect(static_cast<uint32_t>(trail), at.x, at.y, at.z, -1.0f);
    }
    if (s_flame_id >= 0) {
        const Point at = along(p0, p1, 2.0f);
        fixes::create_effect(static_cast<uint32_t>(s_flame_id), at.x, at.y, at.z, -1.0f);
    }
}

void end_flight(int k, uint32_t rock, uint32_t entry, uint32_t state) {
    const uint8_t dead = rd8(rock + kDead);
    if (s_fire_page && entry == s_fire_page + kPotEntry && state == kPotFlying && dead && !s_rock_burst[k] &&
        s_rock_age[k] <= kLastBurstAge && !on("MK_NOPOTBURST")) {
        s_rock_burst[k] = 1;
        s_self_burst = 1;
        hook_call_guest(kBurstRoutine, kHostCallReturn, rock, {0, 0});
        s_self_burst = 0;
        if (on("MK_SHOTLOG")) mk_dbg("[SHOT] fire pot rock %08X burst by us\n", rock);
    }
    if (on("MK_SHOTLOG")) {
        const Point at = read_point(rock + kCurrent);
        mk_dbg("[ROCKEND] bursts so far %u, %08X age %d id %u entry %08X dead %u at %.1f %.1f %.1f\n", s_burst_n, rock,
               static_cast<int32_t>(s_rock_age[k]), state, entry, dead, at.x, at.y, at.z);
    }
    s_rock_obj[k] = 0;
}
}  // namespace

void fire_rock_frame() {
    read_switches();
    for (int k = 0; k < 8; k++) {
        const uint32_t rock = s_rock_obj[k];
        if (rock == 0) continue;
        // A slot whose projectile is not there to be read has nothing left to do.
        if (!fixes::there(rock, kProjectileBytes)) {
            s_rock_obj[k] = 0;
            continue;
        }
        const uint32_t entry = rd32(rock + kEntry), state = rd32(rock + kState);
        if (flying(k, rock, entry, state))
            fly(k, rock);
        else
            end_flight(k, rock, entry, state);
    }
}

void fire_rock_burst_seen(uint32_t id, uint32_t position, uint32_t return_address) {
    if (id != kBurstEffect || !in_guest(position) || return_address != kBurstReturn || s_self_burst) return;
    s_burst_n++;
    const Point at = read_point(position);
    int nearest = -1;
    float best = kNearSquared;
    for (int k = 0; k < 8; k++) {
        const uint32_t rock = s_rock_obj[k];
        if (rock == 0 || s_rock_burst[k]) continue;
        const Point r = read_point(rock + kCurrent);
        const float dx = r.x - at.x, dy = r.y - at.y, dz = r.z - at.z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    if (nearest >= 0) s_rock_burst[nearest] = 1;
}

void rock_flames_reset() {
    s_self_burst = 0;
    s_burst_n = 0;
    s_trail_id = s_flame_id = -2;
}

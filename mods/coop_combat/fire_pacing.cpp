// The fire steps' pacing, their overrides, and the prop damage step run in
// the owner's context with its two diagnostic lines.
#include "mods/coop_combat/fire_pacing.h"
#include "mods/coop/coop_words.h"

#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_weapon_wrap.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kFrameTime = 0x004B8B98;  // f32 ms, the game's frame clock
constexpr uint32_t kPlayerWord = coop_words::kPlayer;
constexpr uint32_t kGateWord = 0x004AC7AC;
constexpr uint32_t kWeaponClass = coop_words::kWeaponClass;
constexpr uint32_t kPosition = 0xF0, kFlags = 0x110, kRole = 0x114, kHealth = 0x2FC, kWeaponFlags = 0x5EC;
constexpr uint32_t kRoleShield = 7;
// Frames this long or longer run every step; the pace; a new object's start.
constexpr float kLongFrame = 33.3f, kPace = 33.333f, kFirstOwed = 33.34f;

struct fire_record {
    uint32_t object;
    uint32_t clock;  // the game clock of the last time added
    float owed;      // frame time not yet run, ms
};
constexpr int kFireRecords = 64;
fire_record s_fire[kFireRecords];  // not per player: keyed by object
int s_fire_n;                      // not per player

// Switches read once (-1 not read yet).
int s_perframe = -1, s_firelog = -1, s_gatelog = -1;  // not per player
uint32_t s_log_t[4];                                   // not per player: the game clock of each player's last line
uint32_t s_prop_lines;                                 // not per player: 400 in all

int cached(int& cache, const char* name) {
    if (cache < 0) cache = mk_getenv(name) != nullptr ? 1 : 0;
    return cache;
}

fire_record& record_of(uint32_t object) {
    for (int i = 0; i < s_fire_n; i++)
        if (s_fire[i].object == object) return s_fire[i];
    if (s_fire_n == kFireRecords) {
        std::memmove(&s_fire[0], &s_fire[1], sizeof(fire_record) * (kFireRecords - 1));
        --s_fire_n;
    }
    fire_record& r = s_fire[s_fire_n++];
    r = {object, mk_game_ms - 1, kFirstOwed};
    return r;
}

// A character step: the line, then the pace at its paced site only.
void paced_step(uint32_t site, const char* tag, uint32_t pops, void (*body)()) {
    if (vavodo_caller_ra() == site) {
        fire_log(tag);
        if (!fire_due(g_ecx)) {
            vavodo_take_over(0, pops);
            return;
        }
    }
    body();
}

bool weapon_object(uint32_t object) { return coop_span_ok(object, kWeaponFlags + 4) && rd32(object) == kWeaponClass; }

int32_t health_of(uint32_t object) {
    return coop_span_ok(object, kHealth + 4) ? static_cast<int32_t>(rd32(object + kHealth)) : 0;
}

}  // namespace

int fire_due(uint32_t object) {
    const float frame = rdf(kFrameTime);
    if (cached(s_perframe, "MK_FIRE_PERFRAME") || !(frame > 0.0f) || frame >= kLongFrame) return 1;
    fire_record& r = record_of(object);
    if (r.clock != mk_game_ms) {
        r.clock = mk_game_ms;
        r.owed += frame;
    }
    if (r.owed < kPace) return 0;
    r.owed -= kPace;
    return 1;
}

void fire_log(const char* tag) {
    if (!cached(s_firelog, "MK_FIRELOG")) return;
    const uint32_t self = g_ecx;
    for (int k = 0; k < 4; k++) {
        const uint32_t c = coop_hero_n(k);
        if (!coop_span_ok(c, kHealth + 4) || c != self || mk_game_ms - s_log_t[k] < 251) continue;
        s_log_t[k] = mk_game_ms;
        mk_dbg("[FIRELOG] t %u %s on P%d %08X at %.1f %.1f %.1f, args %08X %08X %08X %08X hp %d ctx %d\n", mk_game_ms,
               tag, k + 1, c, rdf(c + kPosition), rdf(c + kPosition + 4), rdf(c + kPosition + 8), rd32(g_esp + 4),
               rd32(g_esp + 8), rd32(g_esp + 12), rd32(g_esp + 16), static_cast<int32_t>(rd32(c + kHealth)),
               coop_depth);
    }
}

void fire_pacing_reset_for_tests() {
    std::memset(s_fire, 0, sizeof s_fire);
    s_fire_n = 0;
    s_perframe = s_firelog = s_gatelog = -1;
    std::memset(s_log_t, 0, sizeof s_log_t);
    s_prop_lines = 0;
}

// The plain blast reaction, paced from the character update's call.
void sub_000832F0() { paced_step(0x0008490D, "832F0", 16, sub_000832F0_gen); }
// The targeted blast reaction, the update's other call.
void sub_000834B0() { paced_step(0x000848EE, "834B0", 20, sub_000834B0_gen); }

// The prop damage step (damage, kind): paced from the weapon hit's call with
// kind 16, else always run; in the owner's context, with the shield and gate
// lines after.
void sub_00092000() {
    const uint32_t self = g_ecx, ra = vavodo_caller_ra();
    if (ra == 0x00090503 && vavodo_arg(1) == 16 && !fire_due(self)) {
        vavodo_take_over(0, 8);
        return;
    }
    const uint32_t a0 = vavodo_arg(0), a1 = vavodo_arg(1), a2 = vavodo_arg(2);
    const int32_t before = health_of(self);
    coop_weapon_call(0x00092000, sub_00092000_gen);
    const int32_t after = health_of(self);
    if (coop_mode() == 3 && weapon_object(self) &&
        (rd32(self + kRole) == kRoleShield || mk_getenv("MK_COOP_SHIELDLOG") != nullptr) && s_prop_lines < 400) {
        ++s_prop_lines;
        mk_dbg("[PROP92] t %u %08X '%s' ra %06X args %08X %08X %08X: hp %d -> %d, +5EC %08X +110 %08X, player %08X\n",
               coop_now(), self, coop_nm(self), ra, a0, a1, a2, before, after, rd32(self + kWeaponFlags),
               rd32(self + kFlags), rd32(kPlayerWord));
    }
    if (cached(s_gatelog, "MK_GATELOG") && coop_span_ok(self, kHealth + 4) && self == rd32(kGateWord) &&
        before != after)
        mk_dbg("[GATEHIT2] t %u ra %08X args %08X %08X %08X: %d -> %d\n", mk_game_ms, ra, a0, a1, a2, before, after);
}

// The health watch: the six watched routines' overrides and the two notes.
#include "mods/coop_combat/health_watch.h"
#include "mods/coop/coop_words.h"

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kPlayerWord = coop_words::kPlayer;
constexpr uint32_t kWeaponClass = coop_words::kWeaponClass;
constexpr uint32_t kHealth = 0x2FC, kMaximum = 0x300;
constexpr uint32_t kWeaponStats = 0x0008C850;

COOP_PP(uint32_t, s_maxhp_lines, 0);
uint32_t s_hp_lines;      // not per player: 40 in all
uint32_t s_wstats_lines;  // not per player: 30 in all

// "twin" or "original" for a watched character, else null.
const char* watched_label(uint32_t object) {
    if (!coop_span_ok(object, kMaximum + 4) || !mk_coop_active()) return nullptr;
    if (object == coop_twin) return "twin";
    if (object == coop_first_char) return "original";
    return nullptr;
}

uint32_t stack_word(uint32_t at) { return coop_span_ok(at, 4) ? rd32(at) : 0; }

// Who runs the weapon stat step on a weapon object, whoever owns it.
void weapon_stats_line(uint32_t self, uint32_t ra) {
    if (rd32(self) != kWeaponClass || s_wstats_lines >= 30) return;
    ++s_wstats_lines;
    char name[64];
    coop_actor_name(self, name);
    mk_dbg("[COOPWSTATS] 0x8C850 on weapon %08X %s arg %08X caller %08X\n", self, name, stack_word(g_esp + 4), ra);
}

// One watched call: the body as called, then the report with the caller's
// return address put back at [esp] in the free stack below the pointer.
void watch_call(uint32_t fn, void (*body)()) {
    const uint32_t self = g_ecx;
    if (!coop_span_ok(self, kMaximum + 4)) {
        body();
        return;
    }
    const uint32_t old_maximum = rd32(self + kMaximum);
    const uint32_t ra = rd32(g_esp);
    if (fn == kWeaponStats) weapon_stats_line(self, ra);
    body();
    const uint32_t s = g_esp;
    wr32(s - 4, ra);
    g_esp = s - 4;
    coop_mh(fn, self, old_maximum);
    g_esp = s;
}

}  // namespace

void coop_mh(uint32_t fn, uint32_t object, uint32_t old_maximum) {
    const char* label = watched_label(object);
    if (label == nullptr || s_maxhp_lines >= 60) return;
    ++s_maxhp_lines;
    mk_dbg("[COOPMAXHP] %08X on %s: +300 %d -> %d, +2FC %d (stack %08X %08X %08X)\n", fn, label,
           static_cast<int32_t>(old_maximum), static_cast<int32_t>(rd32(object + kMaximum)),
           static_cast<int32_t>(rd32(object + kHealth)), stack_word(g_esp), stack_word(g_esp + 4),
           stack_word(g_esp + 8));
}

void mk_coop_hp_set(uint32_t object, int32_t health, uint32_t caller) {
    const char* label = watched_label(object);
    if (label == nullptr || s_hp_lines >= 40) return;
    ++s_hp_lines;
    mk_dbg("[COOPHP] %s %08X: health set to %d (from %08X), player %08X\n", label, object, health, caller,
           rd32(kPlayerWord));
}

void health_watch_reset_for_tests() {
    s_maxhp_lines = 0;
    s_hp_lines = 0;
    s_wstats_lines = 0;
}

// The weapon stat step and the weapon method: this = the entity, [esp+4] the kind.
void sub_0008C850() { watch_call(0x0008C850, sub_0008C850_gen); }
void sub_0008CA60() { watch_call(0x0008CA60, sub_0008CA60_gen); }
// The Entity constructor, the effect object constructor and its effect group.
void sub_0008CF70() { watch_call(0x0008CF70, sub_0008CF70_gen); }
void sub_0008E5D0() { watch_call(0x0008E5D0, sub_0008E5D0_gen); }
void sub_0008E6A0() { watch_call(0x0008E6A0, sub_0008E6A0_gen); }
// A script command handler, run with whatever its caller left in ecx.
void sub_000A9E80() { watch_call(0x000A9E80, sub_000A9E80_gen); }

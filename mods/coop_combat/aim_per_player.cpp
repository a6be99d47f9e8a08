// Aim per player: the game aims for one player, reading the stick, heading
// and lock of whichever player's guest context is live. These overrides run
// an extra player's aim context, target pick and aim turning in his own
// context, let his targeting mask take enemies hostile only to role 1, keep
// players and companions out of every pick in clone mode, and open the pick
// between the two heroes in versus. Game thread only.
#include <cstdint>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

// The aim list: actor pointers and their number.
constexpr uint32_t kAimList = 0x00411510, kAimCount = 0x00411850;
constexpr uint32_t kAimListWords = 192;
// The versus line looks this far into the list for the other hero.
constexpr uint32_t kVsScan = 256;
// Controller port records: the held buttons at +0 of each.
constexpr uint32_t kPorts = 0x006B278C, kPortBytes = 332, kAimButton = 0x4000;

// Actor fields.
constexpr uint32_t kRole = 0x114, kHostility = 0x3A4, kBrain = 0x494, kBrainLock = 0x98;
constexpr uint32_t kCompanion = 2, kEnemy = 3;
constexpr uint32_t kHostileToRole1 = 0x2, kHostileToRole2 = 0x4;

constexpr uint32_t kVsLineEvery = 300, kAllyLineMs = 1000;

COOP_PP(int, s_noaimctx, -1);       // MK_COOP_NOP2AIMCTX, -1 not read yet
COOP_PP(int, s_nomask, -1);         // MK_COOP_NOP2MASK
COOP_PP(int, s_ctx_line, 0);        // the context line written
COOP_PP(uint32_t, s_vs_picks, 0);   // versus picks seen by the versus line
COOP_PP(uint32_t, s_ally_t, 0);     // co-op clock | 1 of the last ally line

// The aim list while the pick runs on the shortened one (program-wide: the
// pick is never re-entered from its own body).
uint32_t s_saved[kAimListWords];

int cached(int& cache, const char* name) {
    if (cache < 0) cache = mk_getenv(name) != nullptr ? 1 : 0;
    return cache;
}
bool set(const char* name) { return mk_getenv(name) != nullptr; }
bool clone_mode() { return coop_mode() == 3; }
bool p2_context_live() { return (coop_depth & 1) != 0; }

uint32_t role_of(uint32_t actor) { return coop_span_ok(actor, kRole + 4) ? rd32(actor + kRole) : 0; }

// The character of the extra player in `slot`, as that slot keeps it.
uint32_t slot_character(int slot) {
    uint32_t c = 0;
    coop_slot_peek(slot, &coop_p2, &c, sizeof c);
    return c;
}

// An extra player's own character: the live one, or the one kept by the
// slot that owns it.
bool extra_player_character(uint32_t actor) {
    if (actor == coop_p2) return true;
    const int slot = coop_slot_of(actor);
    return slot >= 0 && slot_character(slot) == actor;
}

// The slot stack takes the no-change marker unless full; a marker not
// pushed is not popped (the pop would take another caller's).
bool push_marker() {
    if (coop_slot_sp >= 8) return false;
    coop_slot_push(-1);
    return true;
}

// Leaves the context entered for a body, keeping the body's result.
void leave_keeping_eax(bool pushed) {
    const uint32_t eax = g_eax;
    coop_leave_in();
    if (pushed) coop_slot_pop();
    g_eax = eax;
}

// --- the target pick --------------------------------------------------------------

// Versus: the picker gains the other hero's role bit; the line on the first
// and every 300th such pick.
void versus_hostility(uint32_t picker) {
    uint32_t other = 0;
    if (coop_valid(coop_first_char) && picker == coop_first_char) other = coop_twin;
    else if (picker == coop_twin && coop_valid(coop_first_char)) other = coop_first_char;
    if (!coop_valid(coop_twin) || !coop_span_ok(other, kRole + 4) || !coop_span_ok(picker, kHostility + 4)) return;
    const uint32_t role = rd32(other + kRole);
    wr32(picker + kHostility, rd32(picker + kHostility) | (1u << (role & 31)));
    if (!set("MK_VS_AIMLOG")) return;
    if (s_vs_picks++ % kVsLineEvery != 0) return;
    const uint32_t n = rd32(kAimCount);
    bool among = false;
    for (uint32_t i = 0; i < n && i < kVsScan && !among; i++) among = rd32(kAimList + 4 * i) == other;
    mk_dbg("[VSAIM] %s picks: arbitration %08X, %u candidates, the other hero %s; mask %08X, other's role %u\n",
           picker == coop_first_char ? "P1" : "P2", kAimList, n, among ? "among them" : "NOT among them",
           rd32(picker + kHostility), role);
}

// Whether a pick keeps `entry` in its list: anything that is no object,
// the picker, and every actor that is neither a player nor a companion.
bool kept_for_pick(uint32_t entry, uint32_t picker) {
    if (!coop_valid(entry) || entry == picker) return true;
    if (entry == coop_p2 || entry == coop_first_char || entry == coop_twin) return false;
    return role_of(entry) != kCompanion;
}

void ally_line(uint32_t picker, uint32_t left_out, uint32_t total) {
    if (left_out == 0 || !set("MK_COOP_AIMALLYLOG")) return;
    const uint32_t now = coop_now() | 1;
    if (s_ally_t != 0 && now - s_ally_t < kAllyLineMs) return;
    s_ally_t = now;
    const uint32_t brain = coop_span_ok(picker, kBrain + 4) ? rd32(picker + kBrain) : 0;
    const uint32_t lock = coop_span_ok(brain, kBrainLock + 4) ? rd32(brain + kBrainLock) : 0;
    mk_dbg("[COOPAIM] %s's pick: %u of %u left out (allies), lock now %08X\n",
           coop_valid(picker) && picker == coop_first_char ? "P1" : "P2", left_out, total, lock);
}

// The list without players and companions for the body, the whole list
// kept in s_saved; gives the number kept.
uint32_t shorten_list(uint32_t picker, uint32_t n) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t entry = rd32(kAimList + 4 * i);
        s_saved[i] = entry;
        if (kept_for_pick(entry, picker)) wr32(kAimList + 4 * kept++, entry);
    }
    wr32(kAimCount, kept);
    return kept;
}

void restore_list(uint32_t n) {
    for (uint32_t i = 0; i < n; i++) wr32(kAimList + 4 * i, s_saved[i]);
    wr32(kAimCount, n);
}

bool leaves_allies_out() {
    return clone_mode() && coop_valid(coop_p2) && rd32(kAimCount) <= kAimListWords && !mk_vs_on() &&
           !set("MK_COOP_AIMALLIES");
}

}  // namespace

// Aim context of aim-list entry [esp+4] (above 191: no actor).
void sub_00059EE0() {
    const uint32_t list = g_ecx, index = vavodo_arg(0);
    const uint32_t actor = index < kAimListWords ? rd32(kAimList + 4 * index) : 0;
    const int previous = coop_slot_for(actor);
    const bool own = clone_mode() && coop_valid(coop_p2) && actor == coop_p2 && !p2_context_live() &&
                     !mk_vs_on() && !cached(s_noaimctx, "MK_COOP_NOP2AIMCTX");
    if (own && coop_enter_ctx_in()) {
        const bool pushed = push_marker();
        g_ecx = list;
        sub_00059EE0_gen();
        leave_keeping_eax(pushed);
    } else {
        g_ecx = list;
        sub_00059EE0_gen();
    }
    if (previous >= 0) coop_slot_set(previous);
}

// Targeting mask (actor, candidate, four result pointers): an enemy hostile
// to role 1 but not to role 2 is also a foe of an extra player's character.
void sub_000599C0() {
    const uint32_t actor = vavodo_arg(0), candidate = vavodo_arg(1);
    const bool widen = !cached(s_nomask, "MK_COOP_NOP2MASK") && clone_mode() && coop_valid(coop_p2) &&
                       coop_valid(actor) && extra_player_character(actor) &&
                       coop_span_ok(candidate, kHostility + 4) && !mk_vs_on() && rd32(candidate + kRole) == kEnemy &&
                       (rd32(candidate + kHostility) & (kHostileToRole1 | kHostileToRole2)) == kHostileToRole1;
    if (!widen) {
        sub_000599C0_gen();
        return;
    }
    const uint32_t word = rd32(candidate + kHostility);
    wr32(candidate + kHostility, word | kHostileToRole2);
    sub_000599C0_gen();
    wr32(candidate + kHostility, word);
}

// Target pick of the actor [esp+4] from the aim list (ecx).
void sub_0005A150() {
    const uint32_t list = g_ecx, picker = vavodo_arg(0);
    bool entered = false, pushed = false;
    if (!cached(s_noaimctx, "MK_COOP_NOP2AIMCTX") && clone_mode() && coop_valid(coop_twin) && picker == coop_twin &&
        !p2_context_live()) {
        entered = coop_enter_ctx_in() != 0;
        g_ecx = list;
        if (entered) {
            pushed = push_marker();
            if (!s_ctx_line) {
                s_ctx_line = 1;
                mk_dbg("[COOPAIM] player 2's aim target picked in his context (his stick and heading)\n");
            }
        }
    }
    if (mk_vs_on()) versus_hostility(picker);
    if (leaves_allies_out()) {
        const uint32_t n = rd32(kAimCount), kept = shorten_list(picker, n);
        g_ecx = list;
        sub_0005A150_gen();
        restore_list(n);
        ally_line(picker, n - kept, n);
    } else {
        g_ecx = list;
        sub_0005A150_gen();
    }
    if (entered) leave_keeping_eax(pushed);
}

// Aim turning of the attacker of the attack record [esp+4] (+0x08): in the
// extra player's context while he holds the aim button.
void sub_000C1710() {
    const uint32_t self = g_ecx, record = vavodo_arg(0);
    const uint32_t attacker = coop_span_ok(record, 12) ? rd32(record + 8) : 0;
    const bool own = clone_mode() && coop_valid(coop_p2) && attacker == coop_p2 && !p2_context_live() &&
                     !mk_vs_on() &&
                     (rd32(kPorts + kPortBytes * static_cast<uint32_t>(coop_slot_cur + 1)) & kAimButton) != 0 &&
                     !set("MK_COOP_NOP2AIMTURN");
    if (!own) {
        sub_000C1710_gen();
        return;
    }
    const bool entered = mk_coop_enter_ctx() != 0;
    g_ecx = self;
    sub_000C1710_gen();
    if (!entered) return;
    const uint32_t eax = g_eax;
    mk_coop_leave();
    g_eax = eax;
}

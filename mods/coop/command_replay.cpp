// The script-command replay. Level scripts set player 1 up with commands
// (machines, enemy id, weapons on bones, collision, heading locks); each
// extra player's twin needs the same set-up. A command runs as the game runs
// it, and when it acted on player 1's character (or one of his weapons) it
// runs once more per extra player with the argument lookup turned to his
// twin. The same family carries the commands that need a context of their
// own: experience, cutscenes, the weapon effect after a prop hit, and the
// render offset an extra hero must not take.
#include "mods/coop/coop_replay.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_copies.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_own_context.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_take.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/extra_weapons.h"
#include "mods/coop_combat/weapon_copies.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

// Set while replay_once runs a body a second time. replay_wanted refuses while it is set, so a
// replay can't start another replay.
uint8_t coop_replaying;
// Cleared at the start of coop_replay, so after the body it speaks for this command alone;
// replay_wanted turns down a command that left it at zero.
uint8_t coop_resolved;
// The stricter companion of coop_resolved: only the late "Activate" replay, with the extra player
// already present, asks for it.
uint8_t coop_resolved_p1;
// Marks the time in which an "AttachToBone" body runs, for player 1 as well as for a twin; it has
// to be down again before any other command runs.
uint8_t coop_in_attach;
uint8_t coop_attach_bone_seen;
// Up only while the body of a heading command runs at context depth 1 with the context not swapped
// out; coop_replay takes it down before logging and replaying.
uint8_t coop_head_cmd;
// Has the same weight as an odd coop_depth in swing_before: either one marks the swing as an extra
// player's.
uint8_t coop_twin_ev;

namespace {

using coop_words::kPlayer;

// Values of the first word of an argument slot; the second word, four bytes on, holds the argument
// itself.
constexpr uint32_t kTextType = 3, kNumberType = 2;
constexpr uint32_t kHostSite = 0x000D19A2;
// The interpreter's argument queries: the count, an argument's type, the
// text. Not the commands' type check (0x000B4590): it reports every
// argument of another type as a script error, so typing a swing's numbers
// with it made the log switch report errors in the game.
constexpr uint32_t kArgCountFn = 0x0009F210, kArgTypeFn = 0x0009F250, kArgTextFn = 0x0009F2E0;
constexpr uint32_t kLevelExperience = 0x90;
constexpr uint32_t kScreenWord = 0x004AD050;
// In milliseconds, with a strict comparison: a hit 1499 ms old still counts, one 1500 ms old
// doesn't.
constexpr uint32_t kPropHitWindow = 1500;
// MK_COOP_REPLAY takes the place of this whole list and adds nothing to it, so a list given there
// must repeat the names that are still wanted.
constexpr const char* kDefaultReplayList =
    "SetAnimMachine,SetBrainMachine,SetEnemyID,UnlockHeading,OnComboBreak,PlayerLargeMass,ObjectCollisionOn,"
    "SetAlpha,AttachToBone,Activate,Deactivate,SetRenderable,SetWeaponID,ObjectCollisionOff";

// The argument slot of the current call replaced for the extra player, and
// what it held (per player).
struct replaced_argument {
    uint32_t slot, type, value;
};
// Holds something only between a swing_before that replaced the argument and its swing_after.
// Being per player, it must be put back before the live slot changes.
COOP_PP(replaced_argument, s_replaced, {});
// Log counters, per player ("once" is once per slot).
COOP_PP(int, s_swing_lines, 0);
COOP_PP(int, s_kept_lines, 0);
COOP_PP(int, s_atk_lines, 0);
COOP_PP(int, s_trig_lines, 0);
COOP_PP(int, s_pfx_lines, 0);
COOP_PP(int, s_atkargs_lines, 0);
COOP_PP(int, s_expadd_lines, 0);

bool present(uint32_t p) { return p >= 0x00010000u; }
// The test made before a guest address is read through; unlike present, it also has an upper
// bound.
bool real(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
// Only null counts as off. The text of the value plays no part.
bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool clone_coop() { return coop_mode() == 3; }
bool named(const char* name, const char* what) { return std::strcmp(name, what) == 0; }
bool one_of(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (named(name, n)) return true;
    return false;
}
// A zero record gives 0 and no read, so the log lines work before there is a hero record.
float level_exp(uint32_t record) { return record ? rdf(record + kLevelExperience) : 0.0f; }
const char* esp_word(bool balanced) { return balanced ? "balanced" : "NOT balanced"; }

// The name is a whole item of the comma-separated list.
bool listed(const char* name, const char* list) {
    // Comparing the lengths first keeps a name from matching a part of an item. Looking for
    // "Activate" (8) in "Deactivate,Activate": the first item has length 10 and is passed over,
    // the second has length 8 and matches. Spaces aren't trimmed, so " Activate" would not match.
    const size_t n = std::strlen(name);
    for (const char* item = list;;) {
        const char* end = std::strchr(item, ',');
        const size_t len = end ? static_cast<size_t>(end - item) : std::strlen(item);
        if (len == n && std::strncmp(item, name, n) == 0) return true;
        if (!end) return false;
        item = end + 1;
    }
}

bool replay_listed(const char* name) {
    const char* list = mk_getenv("MK_COOP_REPLAY");
    return listed(name, list ? list : kDefaultReplayList);
}

// The diagnostic kind of a command; a later kind wins.
struct diagnostic {
    // Null means that the command gets no line; log_diagnostic then returns at once.
    const char* tag = nullptr;
    bool atk = false, context_suffix = false;
};

// Choosing a kind also spends one line of its allowance where there is one, so this must be called
// once per command. "LockOutAttack" is in two lists: with both switches on it is logged as ATK
// until 600 such lines are used up, and as HEAD from then on.
diagnostic diagnostic_of(const char* name) {
    diagnostic d;
    if (on("MK_COOP_MACHLOG") && one_of(name, {"SetAnimMachine", "SetBrainMachine"})) d.tag = "MACH";
    // Until this time stamp is set, only the machine commands are logged.
    if (!coop_p2_t0) return d;
    if (on("MK_COOP_WPNCMDLOG") &&
        one_of(name, {"Activate", "Deactivate", "SetRenderable", "AttachToBone", "SetRenderOffset"}))
        d = {"WPNCMD"};
    if (on("MK_COOP_HEADLOG") && one_of(name, {"LockHeading", "UnlockHeading", "LockHeadingToTarget", "SetTurnSpeed",
                                               "LockOutAttack", "SetTargetLock", "SetHeading", "Rotate", "SetRotation"}))
        d = {"HEAD", false, true};
    if (on("MK_COOP_ATKLOG") && s_atk_lines < 600 &&
        one_of(name, {"FrcAttackOn", "SpdAttackOn", "DevAttackOn", "DefAttackOn", "KDAttackOn", "LockOutAttack",
                      "WeaponCollisionOn"})) {
        s_atk_lines++;
        d = {"ATK", true, true};
    }
    if (on("MK_COOP_TRIGLOG") && s_trig_lines < 300 &&
        one_of(name, {"IsPlayer", "HeroSpecificTrigger", "SetToTriggerOnPlayer", "ToggleTriggerObjs", "Trigger",
                      "AreaActivate", "GetPlayer", "KilledByPlayer"})) {
        s_trig_lines++;
        d = {"HEAD", false, true};
    }
    return d;
}

// The call's arguments: argument k (from 1) at base + 8 (k - 1).
uint32_t argument_slot(uint32_t s, uint32_t k) { return rd32(s + 0x10) + 8 * (k - 1); }
// Needs at least 8 n bytes between base and top: for n = 2 the difference must be over 15. The
// test of top against base comes first because the unsigned difference would wrap to a huge
// number.
bool has_arguments(uint32_t s, uint32_t n) {
    const uint32_t top = rd32(s), base = rd32(s + 0x10);
    return top >= base && top - base > 8 * n - 1;
}

// The interpreter's own reading of a swing's arguments: their number, each
// one's kind by its type, and the second one's value.
uint32_t interpreter_query(uint32_t fn, std::initializer_list<uint32_t> args) {
    return mk_gcall_at(fn, kHostSite, 0, static_cast<int>(args.size()), args.begin());
}

// Must run before swing_before, or the log would show the weapon name put in and not what the
// script passed.
void attack_arguments(uint32_t s) {
    if (!real(s) || s_atkargs_lines >= 200) return;
    s_atkargs_lines++;
    const uint32_t n = interpreter_query(kArgCountFn, {s});
    // At most six letters are written, so the zeros left at the end close the string even for a
    // call with more arguments.
    char kinds[8] = {};
    for (uint32_t k = 1; k <= n && k <= 6; k++) {
        const uint32_t type = interpreter_query(kArgTypeFn, {s, k});
        kinds[k - 1] = type == kTextType ? 'o' : type == kNumberType ? 'n' : '?';
    }
    if (n >= 2) {
        const uint32_t slot = argument_slot(s, 2), kind = rd32(slot);
        // A text argument is fetched through the interpreter's own query; for any other type the
        // raw value word of the slot is shown.
        const uint32_t value = kind == kTextType ? interpreter_query(kArgTextFn, {s, 2}) : rd32(slot + 4);
        mk_dbg("[ATKARGS]   argument 2: kind %d, value %08X\n", static_cast<int32_t>(kind), value);
    }
    mk_dbg("[ATKARGS] t %u @WeaponCollisionOn in %s context, twin event %d: %u arguments, kinds 1-6 '%s' (o object, "
           "n number)\n",
           coop_now(), (coop_depth & 1) ? "player 2's" : "player 1's", coop_twin_ev, n, kinds);
}

// Runs after the body, so g_eax is the command's return value and the lookups from first_lookup up
// to coop_lkn are the ones made during this command.
void log_diagnostic(const diagnostic& d, const char* name, uint32_t first_lookup) {
    if (!d.tag) return;
    char line[1024];
    size_t at = 0;
    // A piece without values is text, not a format.
    auto add = [&](const char* format, auto... values) {
        // snprintf returns the length it would have needed, so a cut-off piece can move "at" past
        // the end of the buffer. Without this test the next "sizeof line - at" would wrap to a
        // huge size.
        if (at >= sizeof line) return;
        if constexpr (sizeof...(values) == 0)
            at += static_cast<size_t>(std::snprintf(line + at, sizeof line - at, "%s", format));
        else
            at += static_cast<size_t>(std::snprintf(line + at, sizeof line - at, format, values...));
    };
    const char* context = (coop_depth & 1) ? " (player 2's context)" : " (player 1's context)";
    add("[%s] t %u @%s%s%s ret %08X:", d.tag, coop_now(), name, coop_replaying ? " (replay)" : "",
        d.context_suffix ? context : "", g_eax);
    if (d.atk) add(" [1B11F0 %d, player %08X, twin event %d]", static_cast<int>(rd32(0x001B11F0)), rd32(kPlayer),
                   coop_twin_ev);
    uint32_t last = 0;
    // Shows the first four lookups at most. The running count is taken modulo 64 for the ring: a
    // command starting at count 63 reads entries 63, 0, 1 and 2.
    for (uint32_t k = first_lookup; k != coop_lkn && k - first_lookup < 4; k++) {
        const uint32_t o = coop_lk[k % 64].object;
        last = o;
        add(" %08X '%s' (vt %08X, type +2F0 %u)", o, coop_nm(o), real(o) ? rd32(o) : 0, real(o) ? rd32(o + 0x2F0) : 0);
    }
    // "last" is the last lookup shown above; the sixteen floats from +0x20 are printed as they
    // stand after the body.
    if (named(name, "SetRenderOffset") && real(last)) {
        add("%s", " ->");
        for (uint32_t i = 0; i < 16; i++) add(" %.2f", static_cast<double>(rdf(last + 0x20 + 4 * i)));
        add(" (player %08X)", rd32(kPlayer));
    }
    mk_dbg("%s\n", line);
}

// "WeaponCollisionOn": an extra player's swing that names no weapon gets
// player 1's main-hand weapon name; player 1's own swing names it.
struct swing_note {
    // Tells swing_after that s_replaced holds an argument to put back.
    bool replaced = false;
    // Player 1's weapon name is only a candidate here. It is kept once the lookup at p1_lookup
    // turns out to have found his character.
    uint32_t p1_text = 0, p1_lookup = 0;
};

// Runs before the body and either lends or learns a name. An extra player's swing whose second
// argument isn't text gets the name kept in coop_p2_wpnarg_p1; player 1's swing with a text there
// offers it for keeping. A second argument that is missing leaves the call untouched.
swing_note swing_before(uint32_t s, const char* name, uint32_t first_lookup) {
    swing_note n;
    if (!named(name, "WeaponCollisionOn") || !clone_coop() || !real(coop_p2) || !real(s) ||
        on("MK_COOP_NOP2WEAPONARG") || !has_arguments(s, 2))
        return n;
    const uint32_t slot = argument_slot(s, 2);
    const uint32_t type = rd32(slot), value = rd32(slot + 4);
    if ((coop_depth & 1) || coop_twin_ev) {
        if (type != kTextType && coop_p2_wpnarg_p1) {
            // The old words are saved before the slot is overwritten. A slot holding type 2
            // becomes type 3 with the kept name for the length of the body, and swing_after writes
            // both old words back.
            s_replaced = {slot, type, value};
            wr32(slot, kTextType);
            wr32(slot + 4, coop_p2_wpnarg_p1);
            n.replaced = true;
            if (s_swing_lines < 6) {
                s_swing_lines++;
                mk_dbg("[COOPWEAPON] player 2's swing named no weapon (kind %u): player 1's weapon name put in\n",
                       type);
            }
        }
    } else if (type == kTextType) {
        n.p1_text = value;
        n.p1_lookup = first_lookup;
    }
    return n;
}

// Undoes or completes what swing_before began. The slot lies in the interpreter's own argument
// area, so it must hold the script's words again once the body is done. A name is learned only if
// the body made a lookup and the first one gave player 1's character, so another character's swing
// can't change it.
void swing_after(const swing_note& n) {
    if (n.replaced) {
        wr32(s_replaced.slot, s_replaced.type);
        wr32(s_replaced.slot + 4, s_replaced.value);
        s_replaced = {};
    } else if (n.p1_text && coop_lkn != n.p1_lookup && present(coop_first_char) &&
               coop_lk[n.p1_lookup % 64].object == coop_first_char) {
        coop_p2_wpnarg_p1 = n.p1_text;
    }
}

// Checks of one replay for the live slot; for "AttachToBone" the twin's copy
// of the attached weapon is built here.
bool replay_wanted(const char* name, bool attach) {
    // A true answer for an attach leaves coop_in_attach and coop_new_weapon_now set; replay_once
    // must follow, since it clears them.
    if (!clone_coop() || !coop_resolved || !real(coop_twin) || coop_replaying) return false;
    if (!replay_listed(name)) return false;
    if (coop_p2) {
        // With the extra player already present, "Activate" alone is still replayed, and only when
        // it acted on player 1 in his own context and the live player is the twin himself.
        if (!named(name, "Activate") || !coop_resolved_p1 || rd32(kPlayer) != coop_first_char ||
            coop_p2 != coop_twin || mk_vs_on() || on("MK_COOP_NOLATEACTIVATE"))
            return false;
    }
    if (attach) {
        // Without an attached object there is nothing to copy, and the replay would have no weapon
        // of the twin's to attach.
        if (!coop_attach_child_seen) return false;
        const uint32_t object = static_cast<uint32_t>(coop_attach_child_seen);
        coop_p2_extra_weapons_ext(object);
        const uint32_t copy = coop_build_weapon_ext(object);
        if (!copy) {
            // A weapon that couldn't be copied cancels the replay for this slot; replay_for_twins
            // sets the object again for the next one.
            coop_attach_child_seen = 0;
            return false;
        }
        coop_new_weapon_now = static_cast<int>(copy);
        coop_in_attach = 1;
    }
    return true;
}

// The body once more for the live slot's twin, from the command's own
// address, with the registers and the stack as they were.
void replay_once(uint32_t command, const char* name, void (*body)(), uint32_t s) {
    // The replay has to be invisible to the script: it goes on with the return value and registers
    // of the first run.
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    coop_replaying = 1;
    const uint32_t before = g_esp;
    // The body expects the interpreter state as its one stack argument. vavodo_call takes care of
    // the return address, and the argument is dropped by the "+= 4" below, as the caller would do
    // it.
    vavodo_push32(s);
    vavodo_call(body, command);
    g_esp += 4;
    // Compared before esp is restored below, since the restore would hide a body that left the
    // stack uneven.
    const bool balanced = g_esp == before;
    // These belong to one replay. Left set, they would make the next command or the next slot look
    // like part of this attach.
    coop_in_attach = 0;
    coop_new_weapon_now = 0;
    coop_attach_child_seen = 0;
    coop_replaying = 0;
    mk_dbg("[COOP2] script @%s replayed for the twin (returned %08X; esp %s)\n", name, g_eax, esp_word(balanced));
    if (named(name, "SetEnemyID")) coop_p2_own_type("@SetEnemyID replayed");
    g_esp = saved.esp;
    g_eax = saved.eax;
    g_ecx = saved.ecx;
    g_edx = saved.edx;
}

void replay_for_twins(uint32_t command, const char* name, void (*body)(), uint32_t s) {
    const bool attach = named(name, "AttachToBone");
    // Inside a context only the live slot is served; from player 1's context each extra player
    // gets his turn.
    const int n = coop_depth ? 1 : coop_nx();
    const int before = coop_slot_cur;
    // replay_once and a failed weapon copy both clear the attached object, so it is kept here and
    // set again for each slot. With two extra players the second would otherwise get no weapon.
    const int child = coop_attach_child_seen;
    for (int i = 0; i < n; i++) {
        if (n > 1) coop_slot_set(i);
        coop_attach_child_seen = child;
        if (replay_wanted(name, attach)) replay_once(command, name, body, s);
    }
    // The caller goes on with the slot that was live before the loop.
    if (n > 1) coop_slot_set(before);
}

// The set-up commands handed on to coop_oc_after, a fixed set that doesn't depend on
// MK_COOP_REPLAY.
bool copies_replay(const char* name) {
    return one_of(name, {"AttachToBone", "SetAnimMachine", "SetBrainMachine", "SetEnemyID"});
}

// The body run as the interpreter called it, with the interpreter's frame.
void run_body(void (*body)()) { body(); }

// An experience command's log of step one.
void exp_line(const char* name, float before, float after) {
    if (clone_coop() && real(coop_p2))
        mk_dbg("[COOPEXP] @%s in %s context: his level experience %.0f -> %.0f\n", name,
               (coop_depth & 1) ? "player 2's" : "player 1's", static_cast<double>(before),
               static_cast<double>(after));
}

}  // namespace

// The common path of a command: note the arguments, run the body once as called, put the arguments
// back, log, then replay for the twins and last for the other copies. The order matters:
// swing_after and the log need the live slot and the lookups of the first run, and both replays
// change them.
void coop_replay(uint32_t command, const char* name, void (*body)()) {
    // Read before the body runs, because its return moves esp and the argument would no longer be
    // found there.
    const uint32_t s = vavodo_arg(0);
    coop_resolved = coop_resolved_p1 = 0;
    const uint32_t first_lookup = coop_lkn;
    const diagnostic d = diagnostic_of(name);
    if (d.atk && named(name, "WeaponCollisionOn")) attack_arguments(s);
    const swing_note swing = swing_before(s, name, first_lookup);
    const bool attach = named(name, "AttachToBone");
    coop_in_attach = attach ? 1 : 0;
    // Depth must be exactly 1. After coop_scene has swapped the context out, depth can still be 1,
    // which is why coop_ctx_out is tested too.
    coop_head_cmd = (coop_depth == 1 && !coop_ctx_out && real(coop_p2) && !on("MK_COOP_NOHEADREDIR") &&
                     one_of(name, {"LockHeading", "UnlockHeading", "LockHeadingToTarget", "SetTurnSpeed", "SetHeading"}))
                        ? 1
                        : 0;
    // The value word of argument 3, taken before the body and only from a text argument; zero
    // means there is nothing to keep.
    uint32_t w = 0;
    if (attach && !coop_replaying && real(s) && has_arguments(s, 3)) {
        const uint32_t slot = argument_slot(s, 3);
        if (rd32(slot) == kTextType) w = rd32(slot + 4);
    }
    run_body(body);
    // Kept only if the body resolved its target and saw an attached object but
    // coop_attach_bone_seen stayed zero. This gives the extra player's swings a name before player
    // 1 has made his first one.
    if (w && coop_resolved && coop_attach_child_seen && !coop_attach_bone_seen && clone_coop() &&
        !on("MK_COOP_NOP2WEAPONARG")) {
        coop_p2_wpnarg_p1 = w;
        if (s_kept_lines < 4) {
            s_kept_lines++;
            char text[64] = {};
            if (real(w)) vavodo_guest_cstr(text, sizeof text, w);
            mk_dbg("[COOPWEAPON] player 1's main-hand weapon name kept from the set-up (%08X '%s')\n", w, text);
        }
    }
    coop_head_cmd = 0;
    swing_after(swing);
    log_diagnostic(d, name, first_lookup);
    coop_in_attach = 0;
    // replay_wanted refuses this command once the extra player is present, so his own type is
    // renewed here and not in replay_once.
    if (named(name, "SetEnemyID") && real(coop_p2) && coop_p2 == coop_twin) coop_p2_own_type("a later @SetEnemyID");
    replay_for_twins(command, name, body, s);
    // coop_oc_after starts with the attach flag down, and both attach values are put back
    // afterwards so that its work doesn't show outside. The coop_oc_replaying test keeps a body
    // run from there from starting the same round again.
    if (coop_noc && !coop_oc_replaying && copies_replay(name)) {
        const uint8_t in_attach = coop_in_attach;
        const int child = coop_attach_child_seen;
        coop_in_attach = 0;
        coop_oc_after(command, body, s, static_cast<int>(first_lookup));
        coop_in_attach = in_attach;
        coop_attach_child_seen = child;
    }
}

// The thirty commands that only replay.
template <uint32_t Address, const char* Name, void (*Body)()>
void coop_replay_member() {
    coop_replay(Address, Name, Body);
}

// A string literal can't be a template argument, so each name first becomes a constexpr array of
// its own. For 000A6770 the macro makes kName_000A6770 and sub_000A6770, which hands
// sub_000A6770_gen to coop_replay as the body.
#define COOP_REPLAY_MEMBER(address, text)                                          \
    namespace {                                                                     \
    constexpr char kName_##address[] = text;                                        \
    }                                                                               \
    void sub_##address() { coop_replay_member<0x##address, kName_##address, sub_##address##_gen>(); }

// Being in this table doesn't mean being run twice. "IsPlayer" or "Rotate", for example, isn't in
// the default list, so it runs once and gets only the logging and flags of coop_replay.
COOP_REPLAY_MEMBER(000A6770, "SetEnemyID")
COOP_REPLAY_MEMBER(000A0DB0, "AttachToBone")
COOP_REPLAY_MEMBER(000A5CE0, "ObjectCollisionOn")
COOP_REPLAY_MEMBER(000B1EF0, "SetAlpha")
COOP_REPLAY_MEMBER(000A7580, "OnComboBreak")
COOP_REPLAY_MEMBER(000A1840, "SetBrainMachine")
COOP_REPLAY_MEMBER(000A7760, "PlayerLargeMass")
COOP_REPLAY_MEMBER(000A59B0, "UnlockHeading")
COOP_REPLAY_MEMBER(000A6850, "IsPlayer")
COOP_REPLAY_MEMBER(000A6F60, "HeroSpecificTrigger")
COOP_REPLAY_MEMBER(000ABF30, "SetToTriggerOnPlayer")
COOP_REPLAY_MEMBER(000A68C0, "ToggleTriggerObjs")
COOP_REPLAY_MEMBER(000A6300, "Trigger")
COOP_REPLAY_MEMBER(000B0410, "AreaActivate")
COOP_REPLAY_MEMBER(000AF610, "GetPlayer")
COOP_REPLAY_MEMBER(000A5B80, "FrcAttackOn")
COOP_REPLAY_MEMBER(000A5AC0, "DevAttackOn")
COOP_REPLAY_MEMBER(000A5B20, "SpdAttackOn")
COOP_REPLAY_MEMBER(000A5BE0, "DefAttackOn")
COOP_REPLAY_MEMBER(000A5C30, "KDAttackOn")
COOP_REPLAY_MEMBER(000AA540, "WeaponCollisionOn")
COOP_REPLAY_MEMBER(000A5960, "LockHeading")
COOP_REPLAY_MEMBER(000A5850, "LockHeadingToTarget")
COOP_REPLAY_MEMBER(000B0310, "SetTurnSpeed")
COOP_REPLAY_MEMBER(000A5A70, "LockOutAttack")
COOP_REPLAY_MEMBER(000B0670, "SetTargetLock")
COOP_REPLAY_MEMBER(000A56D0, "SetHeading")
COOP_REPLAY_MEMBER(000A8E30, "Rotate")
COOP_REPLAY_MEMBER(000A91D0, "SetRotation")
COOP_REPLAY_MEMBER(000A0F30, "SetAnimMachine")

// --- the members with steps of their own ---------------------------------------

int coop_p2_skip_offset() {
    // Gives 1 only if every test passes: both characters exist, their words at +0x3F8 differ, the
    // character name is the one compared below, neither drawing switch is set, and the current
    // player is the extra one.
    if (on("MK_COOP_NOP2OFFSET") || !real(coop_p2) || !real(coop_first_char)) return 0;
    if (rd32(coop_p2 + 0x3F8) == rd32(coop_first_char + 0x3F8)) return 0;
    if (!mk_coop_p2_char_now || std::strcmp(mk_coop_p2_char_now, "ithvane") != 0) return 0;
    if (on("MK_COOP_NOP2SLOTPICK") || on("MK_COOP_NOP2DRAW")) return 0;
    return rd32(kPlayer) == coop_p2 ? 1 : 0;
}

// SetRenderOffset: an extra hero wearing another model keeps his own offset.
void sub_000B2320() {
    // The body is skipped altogether, so its work is done here: a zero result and the return to
    // the caller. There is no log line and no replay.
    if (coop_p2_skip_offset()) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    coop_replay(0x000B2320, "SetRenderOffset", sub_000B2320_gen);
}

void coop_player_pfx(void (*body)()) {
    const uint32_t now = coop_now();
    // A zero time means no hit has been noted, and it must be ruled out before the age is worked
    // out.
    const bool fresh = coop_prop_hit_t && coop_age(now, coop_prop_hit_t) < kPropHitWindow;
    const bool quiet = !coop_depth && !mk_vs_on();
    int back = -1;
    // This comes before the test of coop_p2 against coop_prop_hit_by, which looks at the live
    // slot. A result of zero or more is the slot to set again at the end.
    if (clone_coop() && fresh && quiet && !on("MK_COOP_NOPXPROP")) back = coop_slot_for_src(coop_prop_hit_by);
    bool entered = false;
    if (clone_coop() && real(coop_p2) && coop_p2 == coop_prop_hit_by && fresh && quiet && rd32(kPlayer) != coop_p2 &&
        !on("MK_COOP_NOP2PFXOWNER")) {
        entered = mk_coop_enter_ctx() != 0;
        if (entered && s_pfx_lines < 6) {
            s_pfx_lines++;
            mk_dbg("[COOPPFX] a weapon effect %u ms after player %d's hit on a prop: on him\n",
                   coop_age(now, coop_prop_hit_t), coop_slot_cur + 2);
        }
    }
    if (on("MK_COOP_PFXLOG"))
        mk_dbg("[COOPPFX] StartPlayerWeaponPfx: hit by %08X %u ms ago, slot %d, player %08X, P2-slot actor %08X, "
               "switched %d\n",
               coop_prop_hit_by, coop_prop_hit_t ? coop_age(now, coop_prop_hit_t) : 0, coop_slot_cur, rd32(kPlayer),
               coop_p2, entered ? 1 : 0);
    // Set only if the context was really entered, and cleared before it is left, so it never
    // outlasts this effect.
    if (entered) coop_twin_ev = 1;
    coop_replay(0x000B2930, "StartPlayerWeaponPfx", body);
    if (entered) {
        coop_twin_ev = 0;
        mk_coop_leave();
    }
    // Comes after mk_coop_leave, so that the context is left with the same slot live as when it
    // was entered.
    if (back >= 0) coop_slot_set(back);
}

void sub_000B2930() { coop_player_pfx(sub_000B2930_gen); }

// Runs the command for the current hero and, if "again" isn't zero, a second time in the extra
// player's own context with the same argument. A call that already comes from a context
// (coop_depth not zero) is not repeated, or the experience would be given twice.
void coop_exp_cmd(uint32_t command, const char* name, void (*body)(), int again) {
    const uint32_t s = vavodo_arg(0);
    const float before = level_exp(coop_rec_addr);
    run_body(body);
    exp_line(name, before, level_exp(coop_rec_addr));
    if (!again || !clone_coop() || !real(coop_p2) || !coop_rec_addr || coop_depth || on("MK_COOP_NOP2GIVEEXP"))
        return;
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    const coop_own_context own = coop_own_enter();
    // coop_rec_addr is read anew after coop_own_enter, so that the log follows the record in force
    // during the second run.
    const float his_before = level_exp(coop_rec_addr);
    const uint32_t mark = g_esp;
    vavodo_push32(s);
    vavodo_call(body, command);
    g_esp += 4;
    mk_dbg("[COOPEXP] @%s again for player 2: his level experience %.0f -> %.0f%s; esp %s\n", name,
           static_cast<double>(his_before), static_cast<double>(level_exp(coop_rec_addr)),
           own.entered ? "" : " (NOT in his context)", esp_word(g_esp == mark));
    // The context is left first and the registers come last, so that nothing done while leaving
    // can change what the script gets back.
    coop_own_leave(own);
    g_esp = saved.esp;
    g_eax = saved.eax;
    g_ecx = saved.ecx;
    g_edx = saved.edx;
}

void sub_000A88E0() { coop_exp_cmd(0x000A88E0, "GiveExperience", sub_000A88E0_gen); }
void sub_000A8930() { coop_exp_cmd(0x000A8930, "AddToMaxExperience", sub_000A8930_gen); }
// The 0 means one run only: these three are logged but not given again to the extra player.
void sub_000ACA40() { coop_exp_cmd(0x000ACA40, "AwardSpecialPoints", sub_000ACA40_gen, 0); }
void sub_000A69D0() { coop_exp_cmd(0x000A69D0, "AwardRangerPoints", sub_000A69D0_gen, 0); }
void sub_000B03D0() { coop_exp_cmd(0x000B03D0, "SetLevelExperienceMultipler", sub_000B03D0_gen, 0); }

// The experience add of a hero record (ecx the record, the amount pushed).
void sub_0009DD90() {
    // Everything is read before the body, which may change ecx and moves esp when it returns.
    const uint32_t record = g_ecx, amount = vavodo_arg(0), entry_esp = g_esp;
    const float before = level_exp(record);
    // Looks through 64 stack words (256 bytes) for up to eight values between 0x12000 and
    // 0x16FFFF, as a rough trail of callers. Any word in that range is taken, so leftovers may be
    // among them; unused places stay 0.
    uint32_t code[8] = {};
    for (uint32_t off = 0, k = 0; off < 256 && k < 8; off += 4) {
        const uint32_t at = entry_esp + off;
        // Both ends of the word are tested, since esp needn't be aligned and a word could reach
        // into an unreadable page.
        if (!fixes::readable(at) || !fixes::readable(at + 3)) break;
        const uint32_t v = rd32(at);
        if (v >= 0x12000 && v <= 0x16FFFF) code[k++] = v;
    }
    sub_0009DD90_gen();
    if (!on("MK_COOP_EXPADDLOG") || s_expadd_lines >= 80) return;
    s_expadd_lines++;
    float as_float;
    // Copies the bits without converting them, so the log shows both readings: 3F800000 appears as
    // 1065353216 and as 1.00.
    std::memcpy(&as_float, &amount, 4);
    mk_dbg("[EXPADD] record %08X%s +90 %.0f -> %.0f (arg %08X = %d / %.2f) screen %u depth %d | %X %X %X %X %X %X %X "
           "%X\n",
           record, record == coop_rec_addr ? " (the current hero's)" : "", static_cast<double>(before),
           static_cast<double>(level_exp(record)), amount, static_cast<int32_t>(amount),
           static_cast<double>(as_float), rd32(kScreenWord), coop_depth, code[0], code[1], code[2], code[3], code[4],
           code[5], code[6], code[7]);
}

void coop_scene(const char* name, void (*body)()) {
    // The coop_ctx_out test makes the swap happen once: a second scene command in the same context
    // finds it set and just runs.
    if (coop_depth == 1 && !coop_ctx_out && real(coop_p2) && !mk_vs_on() && !on("MK_COOP_P2SCENE")) {
        coop_ctx_swap_out();
        // Stays set after the body. The context isn't swapped back in here, so the script's later
        // commands also run as player 1's.
        coop_ctx_out = 1;
        coop_twin_ev = 0;
        mk_dbg("[COOPSCENE] @%s in player 2's context: the cutscene runs as player 1's\n", name);
    }
    run_body(body);
}

void sub_000A6AF0() { coop_scene("SetSceneMode", sub_000A6AF0_gen); }
void sub_000A3F20() { coop_scene("LetterBox", sub_000A3F20_gen); }
void sub_000A40A0() { coop_scene("CinematicPlay", sub_000A40A0_gen); }

// Clears the byte flags only; the per-player log counters and s_replaced are left as they are.
void coop_replay_reset_for_tests() {
    coop_replaying = coop_resolved = coop_resolved_p1 = 0;
    coop_in_attach = coop_attach_bone_seen = coop_head_cmd = coop_twin_ev = 0;
}

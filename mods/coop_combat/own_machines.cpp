// Player 2's own animation machines, drawn weapons and axe hand.
#include "mods/coop_combat/own_machines.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_cameras.h"
#include "mods/coop/coop_file_machine.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/extra_weapons.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/weapon_record.h"
#include "mods/coop_combat/weapon_to_hand.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"
#include "runtime/placeholders.h"

namespace {

using coop_words::kHeroClass;
using coop_words::kWeaponClass;

// Characters.
constexpr uint32_t kPosition = 0xF0, kRole = 0x114, kType = 0x2F0, kBody = 0x3D0, kMachine = 0x3F8, kBrain = 0x494;
constexpr uint32_t kBrainMachine = 0x50;
constexpr uint32_t kCompanion = 2;
// The body's attachment list.
constexpr uint32_t kAttachFirst = 0x74, kAttachCount = 0x174, kAttachEntry = 8, kMaxAttached = 32;
// Weapon objects.
constexpr uint32_t kMatrix = 0x20, kPoint90 = 0x90, kFlags = 0x110, kWord124 = 0x124;
constexpr uint32_t kDrawn = 0x20000;
// Models.
constexpr uint32_t kBowModel = 0x0834F2D4;
constexpr uint32_t kHiddenModel = 0x69DAC4B8;  // the slot-2 weapon "ithvane" does not show
// The machine posters and their queue.
constexpr uint32_t kQueue = 0x0043C628, kPostMachine = 0x000C71F0, kPostBrain = 0x000C7220;
constexpr uint32_t kReturn = VAVODO_GCALL_RETURN;
constexpr uint32_t kMachineLogAfter = 3000, kBowLogEvery = 2000, kFileMachineWait = 3000;
constexpr int kDrawnLines = 8;
constexpr uint32_t kNoLevel = 0xFFFFFFFFu;

// The level for which settle() has run; while it equals coop_level_n, coop_own_machines_x does
// nothing beyond its two logs.
COOP_PP(uint32_t, s_done_lv, kNoLevel);
// When the wait for a companion began, 0 while no wait runs. Start times here are stored as time |
// 1, so a clock reading of 0 can't be mistaken for "not started".
COOP_PP(uint32_t, s_t0, 0);
COOP_PP(uint32_t, s_clv, kNoLevel);
COOP_PP(uint32_t, s_chk, 0);
COOP_PP(uint32_t, s_lt, 0);
COOP_PP(int, s_drawn_lines, 0);

// The axe in hand.
constexpr uint32_t kOwner = 0x11C, kWord118 = 0x118, kActive = 0x1000;
constexpr uint32_t kPorts = 0x006B28D8, kPortBytes = 332, kAimButton = 0x4000;
constexpr uint16_t kLeftHand = 22;
constexpr uint32_t kHandSlot = 1;
constexpr uint32_t kActivate = 0x0008C550, kToHand = 0x00085FB0;
constexpr uint32_t kBackAfter = 400;  // ms off his body before the axe comes back
constexpr int kAxeLines = 12, kAxeBackLines = 6;

COOP_PP(uint32_t, s_axe_lv, kNoLevel);
// s_held is the aim state last acted on, so a change of button is handled once. s_shown says the
// hold path has forced the drawn flag on. s_bone and s_bit keep the bone and drawn flag from
// before the hold, to be put back on release.
COOP_PP(int, s_held, 0);
COOP_PP(int, s_shown, 0);
COOP_PP(uint16_t, s_bone, 0);
COOP_PP(uint32_t, s_bit, 0);
COOP_PP(uint32_t, s_off_t, 0);
COOP_PP(int, s_axe_lines, 0);
COOP_PP(int, s_axe_back_lines, 0);

bool on(const char* name) { return mk_getenv(name) != nullptr; }
// An unreadable address gives 0, and 0 is itself below the valid range, so nested calls such as
// word(word(p, a), b) come out as 0 when a link is missing.
uint32_t word(uint32_t p, uint32_t offset) { return coop_read_ok(p, offset, 4) ? rd32(p + offset) : 0; }
float real_at(uint32_t p, uint32_t offset) { return coop_read_ok(p, offset, 4) ? rdf(p + offset) : 0.0f; }
bool is_weapon_object(uint32_t w) { return word(w, 0) == kWeaponClass; }

// The attachment list of a character's body: its first entry and count, or
// false when the body or its count is no list.
bool attachments(uint32_t character, uint32_t& first, uint32_t& count) {
    // The count is handed back unchecked; callers must test it against kMaxAttached before walking
    // the list. Thirty-two entries of 8 bytes from +0x74 end at +0x174, exactly where the count
    // lies, so a larger count would read past the list.
    const uint32_t body = word(character, kBody);
    if (!coop_read_ok(body, 0, kAttachCount + 4)) return false;
    count = rd32(body + kAttachCount);
    first = body + kAttachFirst;
    return true;
}

// `name` equal to the lower-case `lower`, without regard to case.
bool same_name(const char* name, const char* lower) {
    // A shorter name fails inside the loop, where its terminator differs from the next letter; a
    // longer one fails at the final test. "BORRIK" matches "borrik", while "bor" and "borriks" do
    // not.
    for (; *lower; name++, lower++) {
        const char c = *name >= 'A' && *name <= 'Z' ? static_cast<char>(*name - 'A' + 'a') : *name;
        if (c != *lower) return false;
    }
    return *name == 0;
}

// The result is compared with the type word at +0x2F0 of a character in companion_of. -1 means a
// hero with no entry here, for whom coop_own_machines_x settles at once and leaves the machines
// alone.
int hero_type(const char* name) {
    if (same_name(name, "caldrin")) return 0;
    if (same_name(name, "ithvane")) return 7;
    if (same_name(name, "borrik")) return 8;
    return -1;
}

void machine_log(uint32_t now) {
    if (!on("MK_COOP_MACHLOG") || !coop_valid(coop_twin)) return;
    // A new level arms the timer and the line below clears it once it has run out, which gives one
    // report per level. The timer starts at the first call that finds a valid twin, which may be
    // later than the level's start.
    if (s_clv != coop_level_n) {
        s_clv = coop_level_n;
        s_chk = now | 1;
    }
    if (s_chk == 0 || coop_age(now, s_chk) <= kMachineLogAfter) return;
    s_chk = 0;
    const uint32_t p1 = coop_first_char;
    mk_dbg("[MACH] 3 s on: twin anim %08X brain %08X | player 1 anim %08X brain %08X\n", word(coop_twin, kMachine),
           word(word(coop_twin, kBrain), kBrainMachine), word(p1, kMachine), word(word(p1, kBrain), kBrainMachine));
}

void bow_log_of(uint32_t character, const char* label, bool all) {
    uint32_t first = 0, count = 0;
    if (!attachments(character, first, count)) return;
    // A count over 32 is treated as a broken list and shown as empty, not cut down to 32, since
    // its entries can't be relied on either.
    const uint32_t n = count > kMaxAttached ? 0 : count;
    mk_dbg("[BOWLOG] %s yaw? +F0 %.2f %.2f %.2f, %u attached:", label,
           static_cast<double>(real_at(character, kPosition)), static_cast<double>(real_at(character, kPosition + 4)),
           static_cast<double>(real_at(character, kPosition + 8)), n);
    for (uint32_t i = 0; i < n; i++) {
        char name[64];
        coop_actor_name(rd32(first + kAttachEntry * i), name);
        mk_dbg(" %s@%u", name, static_cast<uint32_t>(rd16(first + kAttachEntry * i + 4)));
    }
    mk_dbg("\n");
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t w = rd32(first + kAttachEntry * i), model = coop_weapon_model(w);
        if (!all && model != kBowModel) continue;
        // One test up to the end of +0x124 covers the matrix, the point at +0x90 and the flags,
        // which are then read without further tests.
        if (!coop_read_ok(w, 0, kWord124 + 4)) continue;
        char name[64];
        coop_actor_name(w, name);
        mk_dbg("[BOWLOG]   %s (model %08X) on bone %u:", name, model,
               static_cast<uint32_t>(rd16(first + kAttachEntry * i + 4)));
        for (uint32_t k = 0; k < 16; k++) mk_dbg(" %.3f", static_cast<double>(rdf(w + kMatrix + 4 * k)));
        mk_dbg(" | +90 %.2f %.2f %.2f +110 %08X +124 %08X\n", static_cast<double>(rdf(w + kPoint90)),
               static_cast<double>(rdf(w + kPoint90 + 4)), static_cast<double>(rdf(w + kPoint90 + 8)),
               rd32(w + kFlags), rd32(w + kWord124));
    }
}

void bow_log(uint32_t now) {
    if (!on("MK_COOP_BOWLOG") || now - s_lt <= kBowLogEvery) return;
    s_lt = now;
    const bool all = on("MK_COOP_BOWLOGALL");
    bow_log_of(coop_first_char, "P1", all);
    bow_log_of(coop_twin, "P2", all);
}

// Ends the work for this level, whatever the outcome, and clears the wait so that the next level
// times its own.
void settle() {
    s_done_lv = coop_level_n;
    s_t0 = 0;
}

// The machines of companion c's entries in machine list `list`, given to the
// twin by writing them or by posting the game's machine message.
void give_machines(int list, uint32_t c, const char* name, int type) {
    // The twin must be readable up to its brain word, as coop_own_machines_x has checked, because
    // the machine word is written here without a test.
    const bool post = on("MK_COOP_MACHEVENT");
    const int n = coop_mevn[list] < kCoopMachineNotes ? coop_mevn[list] : kCoopMachineNotes;
    char label[64];
    coop_actor_name(c, label);
    for (int i = 0; i < n; i++) {
        const coop_machine_note& e = coop_mev[list][i];
        if (e.character != c) continue;
        if (post) {
            // The order is that of the poster's stack arguments as coop_mev_note reads them:
            // machine, character, parameter.
            const uint32_t args[3] = {e.machine, coop_twin, e.parameter};
            mk_gcall_at(list == 0 ? kPostMachine : kPostBrain, kReturn, kQueue, 3, args);
        } else if (list == 0) {
            wr32(coop_twin + kMachine, e.machine);
            coop_p2_show_hands(0);
        } else {
            const uint32_t brain = word(coop_twin, kBrain);
            if (coop_read_ok(brain, kBrainMachine, 4)) wr32(brain + kBrainMachine, e.machine);
        }
        mk_dbg("[COOP2] player 2 (%s) gets the %s machine %08X of %s (type %d; player 1's %08X)\n", name,
               list == 0 ? "animation" : "brain", e.machine, label, type,
               list == 0 ? word(coop_first_char, kMachine) : 0u);
    }
}

// The first character other than player 1 and the twin that has the hero class, the companion role
// and the wanted type, or 0. Candidates come from the animation table alone, so a companion counts
// once an animation machine has been noted for him.
uint32_t companion_of(int type) {
    const int n = coop_mevn[0] < kCoopMachineNotes ? coop_mevn[0] : kCoopMachineNotes;
    for (int i = 0; i < n; i++) {
        const uint32_t c = coop_mev[0][i].character;
        if (c == coop_first_char || c == coop_twin || word(c, 0) != kHeroClass) continue;
        if (word(c, kRole) == kCompanion && word(c, kType) == static_cast<uint32_t>(type)) return c;
    }
    return 0;
}

}  // namespace

// Meant to be called repeatedly. Returns before settle() leave the level open, so the next call
// tries again; once a machine has been given or the search abandoned, settle() closes it until
// coop_level_n changes.
void coop_own_machines_x() {
    const uint32_t now = coop_now();
    machine_log(now);
    bow_log(now);
    if (s_done_lv == coop_level_n) return;
    const char* name = mk_coop_p2_char_now;
    if (!name || coop_mode() != 3 || !coop_valid(coop_first_char) || !coop_read_ok(coop_twin, 0, kBrain + 4) ||
        mk_vs_on() || on("MK_COOP_P1MACHINE"))
        return;
    const int type = hero_type(name);
    if (type < 0) {
        settle();
        return;
    }
    // Until a machine is noted in this level the tables still hold the previous level's
    // characters, as coop_mev_note clears them on its first call after a change. The wait doesn't
    // start before that either.
    if (coop_mev_lv != coop_level_n) return;
    if (s_t0 == 0) s_t0 = now | 1;
    // A companion is looked for on every call during the wait, so one whose machine is noted late
    // is still preferred to the machine from a file.
    if (const uint32_t c = companion_of(type)) {
        give_machines(0, c, name, type);
        if (on("MK_COOP_P2OWNBRAIN")) give_machines(1, c, name, type);
        settle();
        return;
    }
    const char* delay = mk_getenv("MK_COOP_FMDELAY");
    // Text that isn't a number gives a wait of 0, and a negative number becomes a huge unsigned
    // one that in practice keeps the level waiting. The age must exceed the wait: at the default,
    // exactly 3000 still returns.
    const uint32_t wait = delay ? static_cast<uint32_t>(std::atoi(delay)) : kFileMachineWait;
    if (coop_age(now, s_t0) <= wait) return;
    // The fallback replaces the animation machine alone, by a direct write even when
    // MK_COOP_MACHEVENT is set; the brain machine stays as it is.
    if (const uint32_t m = coop_machine_from_file(name)) {
        wr32(coop_twin + kMachine, m);
        coop_p2_show_hands(0);
    } else {
        const int n = coop_mevn[0] < kCoopMachineNotes ? coop_mevn[0] : kCoopMachineNotes;
        mk_dbg("[COOP2] player 2 (%s): no companion of his hero (type %d) among %d machine users: player 1's machines "
               "kept\n",
               name, type, n);
        if (on("MK_COOP_MACHLOG"))
            for (int i = 0; i < n; i++) {
                const uint32_t c = coop_mev[0][i].character;
                if (word(c, kRole) != kCompanion) continue;
                char label[64];
                coop_actor_name(c, label);
                mk_dbg("[MACH]   %s type %u\n", label, word(c, kType));
            }
    }
    // Reached with or without a file machine, so a failed load isn't tried again on every call of
    // the level.
    settle();
}

// Sets the drawn flag on player 2's weapons in slots 0 and 1. A weapon of 0 means his whole list;
// any other value limits the pass to that object.
void coop_p2_show_hands(uint32_t weapon) {
    const int n = coop_np2w < kCoopP2Objects ? coop_np2w : kCoopP2Objects;
    if (on("MK_COOP_NOP2SHOW") || n <= 0) return;
    const char* hero = mk_coop_p2_char_now;
    for (int i = 0; i < n; i++) {
        const uint32_t w = coop_p2w[i];
        const int32_t slot = coop_p2w_slot[i];
        if (weapon != 0 && w != weapon) continue;
        // The list may name an object that is gone or reused, so its class word is checked before
        // its flags are touched.
        if (!is_weapon_object(w) || !coop_read_ok(w, kFlags, 4)) continue;
        const uint32_t model = coop_weapon_model(w);
        // Hiding happens in the whole-list pass alone. A call naming this object falls through to
        // the slot test, which skips slot 2 and leaves its flag unchanged.
        if (weapon == 0 && slot == 2 && model == kHiddenModel && hero && !std::strcmp(hero, "ithvane")) {
            wr32(w + kFlags, rd32(w + kFlags) & ~kDrawn);
            continue;
        }
        if (slot != 0 && slot != 1) continue;
        // Ranged weapons keep their flag as it is. A coop_p2_rng_pm of 0 means no such model is
        // set, and must not match a weapon whose model reads as 0.
        if (coop_ranged_model(model) || (coop_p2_rng_pm != 0 && model == coop_p2_rng_pm)) continue;
        if (rd32(w + kFlags) & kDrawn) continue;
        wr32(w + kFlags, rd32(w + kFlags) | kDrawn);
        if (s_drawn_lines < kDrawnLines) {
            s_drawn_lines++;
            mk_dbg("[COOPWEAPON] player 2's %08X (slot %d) drawn\n", w, slot);
        }
    }
}

namespace {

// The bone of every attachment entry of `object` in his body's list set to
// `bone`; the first entry's former bone, or -1 when it is not on the list.
int32_t rebone(uint32_t object, uint16_t bone) {
    uint32_t first = 0, count = 0;
    if (!attachments(coop_p2, first, count) || count < 1 || count > kMaxAttached) return -1;
    int32_t former = -1;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t e = first + kAttachEntry * i;
        if (rd32(e) != object) continue;
        // Only the first match supplies the former bone, though all matches are changed: entries
        // on bones 7 and 9 both move to the new bone and 7 is returned.
        if (former < 0) former = rd16(e + 4);
        wr16(e + 4, bone);
    }
    return former;
}

bool on_list(uint32_t object) {
    uint32_t first = 0, count = 0;
    if (!attachments(coop_p2, first, count) || count < 1 || count > kMaxAttached) return false;
    for (uint32_t i = 0; i < count; i++)
        if (rd32(first + kAttachEntry * i) == object) return true;
    return false;
}

bool aim_held() {
    // An index outside 0 to 2 falls back to the first port record. Records are 332 bytes apart, so
    // slot 1 is read at 0x006B2A24.
    const uint32_t slot = coop_slot_cur >= 0 && coop_slot_cur < 3 ? static_cast<uint32_t>(coop_slot_cur) : 0;
    // Scenes, the scene camera and coop_down[1] count as letting go, so the axe is put away even
    // if the button stays pressed.
    return (rd32(kPorts + kPortBytes * slot) & kAimButton) && !mk_in_scene() && !coop_scene_cam() && !coop_down[1];
}

void set_drawn(uint32_t axe, bool drawn) {
    const uint32_t flags = rd32(axe + kFlags);
    wr32(axe + kFlags, drawn ? flags | kDrawn : flags & ~kDrawn);
}

// After a throw: active again and, when the throw took it off his body, back
// into his hand through the game's weapon-to-hand method.
void bring_back(uint32_t axe) {
    if (!(rd32(axe + kFlags) & kActive)) {
        const uint32_t one = 1;
        mk_gcall(kActivate, axe, 1, &one);
    }
    // Taken before the weapon-to-hand call, which is made just for an axe off the list; the log
    // line below also reports this earlier state.
    const bool was_on = on_list(axe);
    if (!was_on) {
        // The former value is put back afterwards instead of 0, so a call made while the mark was
        // already set doesn't clear it for the outer one.
        const uint8_t nested = coop_take_nested;
        coop_take_nested = 1;
        const uint32_t args[2] = {axe, kHandSlot};
        mk_gcall(kToHand, coop_p2, 2, args);
        coop_take_nested = nested;
        coop_p2_render_offset(axe, kHandSlot);
    }
    set_drawn(axe, true);
    // Without this the next throw would be measured from the old start time and the axe could
    // return at once.
    s_off_t = 0;
    if (s_axe_back_lines >= kAxeBackLines) return;
    s_axe_back_lines++;
    uint32_t first = 0, count = 0;
    // A count of at least 1 is needed because the log reads the bone of entry count - 1.
    const bool list = attachments(coop_p2, first, count) && count >= 1 && count <= kMaxAttached;
    mk_dbg("[COOPWEAPON] player 2's axe back in his hand after a throw, was on the list %d, now %u attached, last "
           "bone %u, +110 %08X\n",
           was_on ? 1 : 0, list ? count : 0u, list ? static_cast<uint32_t>(rd16(first + kAttachEntry * (count - 1) + 4)) : 0u,
           rd32(axe + kFlags));
}

}  // namespace

// Acts on a change of the aim state by moving the axe between bones, then on every call of a hold
// keeps it drawn and watches for a throw. The hero name must be exactly "borrik"; unlike in
// hero_type, case matters.
void coop_p2_axe_hand() {
    // A hold left over from the previous level is forgotten, so its saved bone and flag aren't
    // applied to the new level's axe.
    if (coop_level_n != s_axe_lv) {
        s_axe_lv = coop_level_n;
        s_held = s_shown = 0;
    }
    const char* hero = mk_coop_p2_char_now;
    if (coop_mode() != 3 || !coop_valid(coop_p2) || !hero || std::strcmp(hero, "borrik") != 0 || mk_vs_on() ||
        on("MK_COOP_NOP2AXEHAND"))
        return;
    const uint32_t axe = coop_p2_bow();
    if (!is_weapon_object(axe) || !coop_read_ok(axe, 0, kOwner + 4) || rd32(axe + kOwner) != coop_p2) return;
    const int held = aim_held() ? 1 : 0;
    if (held != s_held) {
        if (held) {
            // If the axe is off the list when aiming starts, there is no former bone and s_bone
            // keeps its last value.
            const int32_t former = rebone(axe, kLeftHand);
            if (former >= 0) s_bone = static_cast<uint16_t>(former);
            // Must be read before set_drawn below turns the flag on, or a put-away axe would be
            // remembered as drawn and stay visible after release.
            s_bit = rd32(axe + kFlags) & kDrawn;
            coop_p2_render_offset(axe, kHandSlot);
        } else {
            rebone(axe, s_bone);
            wr32(axe + kFlags, (rd32(axe + kFlags) & ~kDrawn) | s_bit);
        }
        s_held = held;
        if (s_axe_lines < kAxeLines) {
            s_axe_lines++;
            mk_dbg("[COOPWEAPON] player 2's axe %08X: %s, +110 %08X +118 %08X\n", axe,
                   held ? "in his left hand" : "put away", rd32(axe + kFlags), rd32(axe + kWord118));
        }
    }
    if (held) {
        set_drawn(axe, true);
        s_shown = 1;
        // Active and on the list means the axe is in place, so any running absence timer is
        // dropped. If either fails it counts as thrown.
        if ((rd32(axe + kFlags) & kActive) && on_list(axe)) {
            s_off_t = 0;
            return;
        }
        const uint32_t now = coop_now();
        // Starts at the first call that finds the axe gone and is kept by later ones. An age of
        // 399 still waits; 400 brings it back.
        if (s_off_t == 0) s_off_t = now | 1;
        if (coop_age(now, s_off_t) >= kBackAfter) bring_back(axe);
        return;
    }
    // Runs once after a hold, for an axe that wasn't drawn before it. With s_bit set the axe was
    // already drawn, and stays so.
    if (s_shown && s_bit == 0) {
        set_drawn(axe, false);
        s_shown = 0;
    }
}

// Player 2's weapon to hand (guest 0x85FB0: this = the character,
// [esp+4] the weapon object, [esp+8] the attach slot). The game's moves and
// scripts name player 1's weapons and slots; for the live extra player the
// override puts his own weapon in their place by rewriting [esp+4] before
// the translated body runs. Every other character only runs the body.
#include "mods/coop_combat/weapon_to_hand.h"
#include "mods/coop/coop_words.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/extra_weapons.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/own_machines.h"
#include "mods/coop_combat/weapon_record.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

// Decides which weapon object reaches the translated weapon-to-hand body when the live extra
// player is the character. The call's weapon passes through bow_and_arrow, slot_pick and one_bow
// in that order, and each may replace it by reference. What is still not in his list afterwards is
// swapped for a ranged copy or refused, so that check has to come last. Extra moves, such as
// putting the bow away, re-enter the method through take_nested, whose flag holds off the first
// two passes. Per-player words carry the bow-out flag, the stow count and the chosen bow from one
// call to the next.
const float coop_off_none[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The first three rows turn the weapon and the fourth shifts it, here by (0.8, 0.2, 0).
const float coop_off_bow_away[16] = {0.0f,   -0.0f,  -1.0f, 0.0f, -0.996f, -0.087f, 0.0f, 0.0f,
                                     -0.087f, 0.996f, -0.0f, 0.0f, 0.8f,    0.2f,    0.0f, 1.0f};
// Indexed by the hand slot the weapon belongs to, 0 or 1, not by the slot it is going into. The
// two shifts differ by 0.1 in the second value and 0.2 in the third, which keeps the pair apart.
const float coop_off_knife_away[2][16] = {
    {0.122f, 0.993f, 0.0f, 0.0f, 0.993f, -0.122f, -0.0f, 0.0f, -0.0f, 0.0f, -1.0f, 0.0f, -0.6f, -0.35f, 0.45f, 1.0f},
    {-0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, -0.0f, 0.0f, -0.0f, -0.0f, -1.0f, 0.0f, -0.6f, -0.45f, 0.25f, 1.0f}};

namespace {

// kSelf is the address of the overridden method itself, so a guest call to it lands in
// sub_00085FB0 again.
constexpr uint32_t kSelf = 0x00085FB0, kDetach = 0x000860C0, kTagLookup = 0x000282E0;
constexpr uint32_t kWeaponClass = coop_words::kWeaponClass;
// kWeaponBytes ends right after the last word read, 0x494 + 4 = 0x498, so one span check covers
// the weapon fields used here. kCharacterBytes does the same for a character.
constexpr uint32_t kMatrix = 0x20, kOwner = 0x11C, kId = 0x2F4, kModelResource = 0x494, kWeaponBytes = 0x498;
constexpr uint32_t kBody = 0x3D0, kMachine = 0x3F8, kType = 0x2F0, kRole = 0x114, kCharacterBytes = 0x498;
constexpr uint32_t kEmptyBowModel = 0x6E0B0E00, kArrowModel = 0x4586A62C, kArrowId = 9;
// kLastHand takes in the hand slots 0 to 3 and the ranged slot 7, so "s <= kLastHand" means in use
// and the back, 10, falls outside. kLastTagged is the last index of s_seen.
constexpr uint32_t kBack = 10, kLastHand = 7, kLastTagged = 15;
constexpr uint32_t kCompanionRole = 2, kTaggedOthers = 6;

// Per player: the bow taken for player 1's empty one and its level, the
// stows in a row, the one bow of the level, the tag log's slots and scratch.
COOP_PP(uint32_t, s_bow_out, 0);
// The level s_bow_out belongs to; sub_00085FB0 clears the flag when the level number differs.
COOP_PP(uint32_t, s_bo_lv, 0);
COOP_PP(uint32_t, s_stow_n, 0);
// Holds for level s_lv; one_bow drops it on a level change, since an object address from another
// level must not be handed out.
COOP_PP(uint32_t, s_first, 0);
COOP_PP(uint32_t, s_lv, 0);
COOP_PP(uint8_t, s_seen[16], {});
// Guest address of 16 bytes, allocated on first use by tag_log and kept for later calls.
COOP_PP(uint32_t, s_tmp, 0);
// Log budgets, per player.
COOP_PP(uint32_t, s_take_lines, 0);
COOP_PP(uint32_t, s_empty_bow_lines, 0);
COOP_PP(uint32_t, s_arrow_lines, 0);
COOP_PP(uint32_t, s_aim_over_lines, 0);
COOP_PP(uint32_t, s_ithvane_lines, 0);
COOP_PP(uint32_t, s_own_lines, 0);
COOP_PP(uint32_t, s_one_bow_lines, 0);
COOP_PP(uint32_t, s_refused_lines, 0);

// Tests presence, not value: a switch set to 0 still counts as on.
bool on(const char* name) { return mk_getenv(name) != nullptr; }

// Counts a line against its budget and answers whether it may be written. Call it last in a
// condition, because a true answer has already used up a line.
bool budget(uint32_t& lines, uint32_t most) {
    if (lines >= most) return false;
    lines++;
    return true;
}

// Checks the span before reading the class word, so a stray address is turned down without being
// read. Passing this is what lets the other helpers read weapon fields directly.
bool weapon_object(uint32_t w) { return coop_span_ok(w, kWeaponBytes) && rd32(w) == kWeaponClass; }


// Besides the known ranged models, the model in coop_p2_rng_pm counts, but not while it is 0, or a
// weapon without a model would pass as ranged.
bool ranged_model(uint32_t model) { return coop_ranged_model(model) || (coop_p2_rng_pm != 0 && model == coop_p2_rng_pm); }

bool ranged(uint32_t w) { return coop_weapon_record(w) != 0 && ranged_model(coop_weapon_model(w)); }

// Clamps the shared count to 0 .. kCoopP2Objects, so loops over coop_p2w stay inside the array
// whatever the count holds.
int his_count() { return coop_np2w < 0 ? 0 : coop_np2w > kCoopP2Objects ? kCoopP2Objects : coop_np2w; }

bool his(uint32_t w) {
    if (w == 0) return false;
    for (int i = 0; i < his_count(); i++)
        if (coop_p2w[i] == w) return true;
    return false;
}

// The first of his weapons in slot `slot` that is not ranged (0 none).
uint32_t his_melee_in(uint32_t slot) {
    for (int i = 0; i < his_count(); i++)
        if (static_cast<uint32_t>(coop_p2w_slot[i]) == slot && !ranged(coop_p2w[i])) return coop_p2w[i];
    return 0;
}

// First weapon in list order that passes the test, or 0. The order of coop_p2w therefore decides
// between several matches.
template <class Test>
uint32_t his_first(Test test) {
    for (int i = 0; i < his_count(); i++)
        if (test(coop_p2w[i])) return coop_p2w[i];
    return 0;
}

// True when his machine word differs from player 1's. An unreadable character on either side gives
// false, which leaves slot_pick and the draw steps out.
bool own_machine() {
    return coop_span_ok(coop_p2, kCharacterBytes) && coop_span_ok(coop_first_char, kCharacterBytes) &&
           rd32(coop_p2 + kMachine) != rd32(coop_first_char + kMachine);
}

bool ithvane() { return mk_coop_p2_char_now != nullptr && std::strcmp(mk_coop_p2_char_now, "ithvane") == 0; }

const char* name_of(uint32_t object) {
    static char text[64];  // not per player: one line at a time
    coop_actor_name(object, text);
    return text;
}

// The method on player 2 again, as the game would call it: the call comes
// back here with the rules that would repeat skipped.
void take_nested(uint32_t weapon, uint32_t slot) {
    // Saves the old flag instead of clearing it afterwards, so a nested call inside another one
    // doesn't switch the skipped rules back on too early.
    const uint8_t was = coop_take_nested;
    coop_take_nested = 1;
    const uint32_t args[2] = {weapon, slot};
    mk_gcall(kSelf, coop_p2, 2, args);
    coop_take_nested = was;
}

void take_log(uint32_t self, uint32_t w, uint32_t s) {
    if (!on("MK_COOP_TAKELOG") || !weapon_object(w)) return;
    const bool p2 = coop_p2 != 0 && self == coop_p2, p1 = coop_first_char != 0 && self == coop_first_char;
    if (!p2 && !p1) return;
    const char* most = mk_getenv("MK_COOP_TAKELOGN");
    // The default is 60 lines. A text that is not a number becomes 0 and silences the log, while
    // -1 becomes 0xFFFFFFFF, in effect no limit.
    if (!budget(s_take_lines, most != nullptr ? static_cast<uint32_t>(std::atoi(most)) : 60u)) return;
    const uint32_t resource = rd32(w + kModelResource);
    const uint32_t key = coop_span_ok(resource, 8) ? rd32(resource + 4) : 0;
    const uint32_t model = coop_weapon_model(w), texture = coop_weapon_texture(w);
    mk_dbg("[TAKE] %s takes %08X '%s' arg2 %08X | model res %08X key %08X | record model %08X texture %08X | id "
           "+2F4 %X\n",
           p2 ? "P2" : "P1", w, name_of(w), s, resource, key, model, texture, rd32(w + kId));
}

// Player 1's empty bow, player 1's arrow, and the aim over.
void bow_and_arrow(uint32_t& w, uint32_t s) {
    const uint32_t bow = coop_p2_bow(), arrow = coop_p2_arrow();
    if (coop_weapon_model(w) == kEmptyBowModel && bow != 0 && !his(w)) {
        if (budget(s_empty_bow_lines, 20))
            mk_dbg("[COOPWEAPON] player 2 takes his bow %08X for player 1's empty one %08X (slot %X)\n", bow, w, s);
        // From here the bow counts as out, which arms the aim-over branch for the next weapon of
        // his that goes to a hand.
        w = bow;
        s_bow_out = 1;
    } else if (!his(w) && arrow != 0 && bow != 0 && w != arrow && rd32(w + kId) == kArrowId) {
        if (budget(s_arrow_lines, 20))
            mk_dbg("[COOPWEAPON] player 2 takes his arrow %08X for player 1's %08X (slot %X)\n", arrow, w, s);
        // Reached for another's object with id 9, and only while he has both a bow and an arrow;
        // otherwise the weapon goes on unchanged to the later passes.
        w = arrow;
    } else if (his(w) && s_bow_out != 0 && s <= kLastHand && bow != 0 && w != bow && w != arrow) {
        // Cleared before the nested calls, so the bow is put away once per aim. Example: with the
        // bow out, his slot-0 weapon arrives for slot 0; the bow goes to slot 10, his slot-1
        // weapon to slot 1, and the outer call then places the slot-0 weapon. For s = 1 the second
        // move is skipped, since the outer call fills that slot itself.
        s_bow_out = 0;
        uint32_t other = 0;
        for (int i = 0; i < his_count() && other == 0; i++) {
            const uint32_t o = coop_p2w[i];
            if (coop_p2w_slot[i] == 1 && o != w && !ranged(o) && coop_weapon_model(o) != kArrowModel) other = o;
        }
        take_nested(bow, kBack);
        if (other != 0 && s != 1) take_nested(other, 1);
        if (budget(s_aim_over_lines, 20))
            mk_dbg("[COOPWEAPON] player 2's aim over: his bow %08X onto his back, %08X into his other hand\n", bow,
                   other);
    }
}

void bowflags(uint32_t picked) {
    // The copies are level objects, so a list noted for another level is not read.
    if (coop_rng_lv != static_cast<int32_t>(coop_level_n)) return;
    for (int i = 0; i < coop_rng_n && i < kCoopRangedPairs; i++) {
        const uint32_t c = coop_rng_copy[i];
        if (!coop_span_ok(c, kWeaponBytes)) continue;
        mk_dbg("[BOWFLAGS] copy %08X '%s': +110 %08X +114 %u +11C %08X +124 %08X +1C %08X +20 %08X +24 %08X%s\n", c,
               name_of(c), rd32(c + 0x110), rd32(c + 0x114), rd32(c + kOwner), rd32(c + 0x124), rd32(c + 0x1C),
               rd32(c + 0x20), rd32(c + 0x24), c == picked ? " <- picked" : "");
    }
}

// The slot pick with his own animation machine; the bow that is to go onto
// his back after the body (0 none).
uint32_t slot_pick(uint32_t& w, uint32_t s) {
    const uint32_t bow = coop_p2_bow(), arrow = coop_p2_arrow();
    uint32_t o = 0;
    bool bow_after = false;
    if (ithvane() && !on("MK_COOP_NOP2DRAW")) {
        if (s == kBack) {
            // Stows in a row alternate between his two hand weapons: counts 0, 1, 2 give slots 0,
            // 1, 0. A call for another slot sets the count back to 0, so the next stow starts with
            // slot 0 again. If that hand has no weapon, o stays 0 and the ranged choice below
            // applies.
            const uint32_t n = s_stow_n++;
            o = his_melee_in(n % 2);
        } else if (s == 0 && (coop_p2_arrow_for(w) != 0 || (arrow != 0 && w == arrow))) {
            s_stow_n = 0;
            o = arrow != 0 ? arrow : w;
            // Nocking an arrow also needs the bow in the other hand, so the bow goes to slot 1
            // before the outer call places the arrow in slot 0.
            if (bow != 0) take_nested(bow, 1);
        } else {
            s_stow_n = 0;
            // The bow is stowed after the body has run, so it is only noted here and handed back
            // to the caller.
            bow_after = s == 1 && bow != 0;
        }
        if ((s == 0 || s == 1 || s == kBack) && budget(s_ithvane_lines, 40))
            mk_dbg("[COOPWEAPON] player 2 Ithvane: slot %X takes %08X for %08X%s\n", s, o != 0 ? o : w, w,
                   bow_after ? " (then the bow into 0xA)" : "");
    }
    // The fallbacks run from the most specific to the least, each only while o is still 0: his
    // arrow for an arrow, then his own weapon of that slot, then something ranged.
    if (o == 0 && s <= kLastHand && arrow != 0 && (coop_p2_arrow_for(w) != 0 || w == arrow)) o = arrow;
    if (o == 0 && s <= kLastHand) o = his_melee_in(s);
    // Ranged choice for the back or a ranged weapon: his bow, then a ranged weapon he owns, then
    // the named one if it is his, then the first ranged one in his list. The last three pass over
    // the sink. With no match w stays as it was.
    if (o == 0 && (s > kLastHand || ranged(w))) {
        const uint32_t k = coop_p2_weapon_sink();
        o = bow;
        if (o == 0) o = his_first([&](uint32_t x) { return ranged(x) && rd32(x + kOwner) == coop_p2 && x != k; });
        if (o == 0 && ranged(w) && w != k && his(w)) o = w;
        if (o == 0) o = his_first([&](uint32_t x) { return ranged(x) && x != k; });
    }
    if (o != 0 && o != w) {
        if (budget(s_own_lines, 40))
            mk_dbg("[COOPWEAPON] player 2 (own moves): slot %X takes his %08X for %08X (the sink %08X)\n", s, o, w,
                   coop_p2_weapon_sink());
        w = o;
        if (on("MK_COOP_BOWFLAGS")) bowflags(o);
    }
    return bow_after ? bow : 0;
}

void one_bow(uint32_t self, uint32_t& w) {
    // The twin counts as the player only in mode 3.
    const bool player = (coop_p2 != 0 && self == coop_p2) || (coop_twin != 0 && self == coop_twin && coop_mode() == 3);
    if (!player || coop_weapon_record(w) == 0 || !weapon_object(w) || !ranged(w) || on("MK_COOP_P2ALLBOWS"))
        return;
    if (s_lv != coop_level_n) {
        s_lv = coop_level_n;
        s_first = 0;
    }
    if (s_first == 0) {
        const uint32_t bow = coop_p2_bow();
        // The first ranged weapon seen in a level settles the choice: his bow if he has one by
        // then, else the weapon of this call. Later ranged weapons are replaced by it even if a
        // bow turns up afterwards.
        s_first = bow != 0 ? bow : w;
    }
    if (w == s_first) return;
    if (budget(s_one_bow_lines, 8))
        mk_dbg("[COOPWEAPON] player 2's ranged %08X stands in for %08X (one bow)\n", s_first, w);
    w = s_first;
}

// The tag log of one character: the tag its body member's object gives for
// slot s.
void tag_line(uint32_t c, uint32_t s) {
    if (!coop_span_ok(c, kCharacterBytes)) return;
    const uint32_t body = rd32(c + kBody);
    if (!coop_span_ok(body, 8)) return;
    const uint32_t inst = rd32(body + 4);
    if (!coop_valid(inst)) return;
    // Word 0 of the scratch holds the slot and the other three are zeroed, so nothing from an
    // earlier lookup shows up in the out value.
    for (uint32_t i = 0; i < 4; i++) wr32(s_tmp + 4 * i, i == 0 ? s : 0);
    const uint32_t args[2] = {s_tmp, s};
    const uint32_t tag = mk_gcall(kTagLookup, inst, 2, args);
    char line[512];
    int n = std::snprintf(line, sizeof line, "[TAG] slot %X %s (type %u) inst %08X res %08X -> tag %08X (out %08X):", s,
                          coop_nm(c), rd32(c + kType), inst, rd32(c + kModelResource), tag, rd32(s_tmp));
    // snprintf answers the length it wanted, which can pass the buffer's end; the test on n stops
    // the loop before "sizeof line - n" could wrap around.
    if (coop_span_ok(tag, 80))
        for (uint32_t i = 0; i < 20 && n > 0 && n < static_cast<int>(sizeof line); i++)
            n += std::snprintf(line + n, sizeof line - n, " %08X", rd32(tag + 4 * i));
    mk_dbg("%s\n", line);
}

void tag_log(uint32_t s) {
    if (!on("MK_COOP_TAGLOG") || s > kLastTagged || s_seen[s] != 0) return;
    // Marked before the scratch is allocated, so each slot is tried once per player even when the
    // allocation fails.
    s_seen[s] = 1;
    if (s_tmp == 0) s_tmp = xbox_ContiguousAlloc(16, 16);
    if (s_tmp == 0) return;
    tag_line(coop_p2, s);
    tag_line(coop_first_char, s);
    // The machine notes are used only if they were taken in this level. Up to six companions are
    // logged; the two players are skipped because their lines are already written.
    if (coop_mev_lv != coop_level_n) return;
    uint32_t others = 0;
    for (int i = 0; i < coop_mevn[0] && i < kCoopMachineNotes && others < kTaggedOthers; i++) {
        const uint32_t c = coop_mev[0][i].character;
        if (c == coop_p2 || c == coop_first_char || !coop_span_ok(c, kCharacterBytes) ||
            rd32(c + kRole) != kCompanionRole)
            continue;
        tag_line(c, s);
        others++;
    }
}

}  // namespace

void coop_p2_render_offset(uint32_t weapon, uint32_t slot) {
    if (on("MK_COOP_NOP2OFFSET") || !weapon_object(weapon)) return;
    const float* m = coop_off_none;
    if (slot == kBack) {
        if (weapon == coop_p2_bow()) {
            m = coop_off_bow_away;
        } else {
            // A weapon that is neither his bow nor one of his slot-0 or slot-1 weapons keeps the
            // identity, even on the back.
            for (int i = 0; i < his_count(); i++)
                if (coop_p2w[i] == weapon && (coop_p2w_slot[i] == 0 || coop_p2w_slot[i] == 1))
                    m = coop_off_knife_away[coop_p2w_slot[i]];
        }
    }
    for (uint32_t i = 0; i < 16; i++) wrf(weapon + kMatrix + 4 * i, m[i]);
}

void sub_00085FB0() {
    const uint32_t self = g_ecx, s = vavodo_arg(1);
    uint32_t w = vavodo_arg(0);
    const bool nested = coop_take_nested != 0;
    const bool p2 = coop_p2 != 0 && self == coop_p2;
    take_log(self, w, s);
    if (coop_level_n != s_bo_lv) {
        s_bo_lv = coop_level_n;
        s_bow_out = 0;
    }
    // Runs before slot_pick, so player 1's empty bow is recognised by its model while w is still
    // the weapon the game named.
    if (p2 && !nested && weapon_object(w) && !on("MK_COOP_NOP2BOWSUB")) bow_and_arrow(w, s);
    if (coop_in_attach != 0 && coop_twin != 0 && self == coop_twin && weapon_object(w) && ranged(w))
        coop_p2_bow_attached(w);
    const bool p1_there = coop_valid(coop_first_char);
    uint32_t bow_after = 0;
    // Nested calls must stay out: the bow sent to slot 10 would otherwise count as a stow and be
    // swapped for one of his hand weapons.
    if (p2 && p1_there && weapon_object(w) && own_machine() && !nested && !on("MK_COOP_NOP2SLOTPICK"))
        bow_after = slot_pick(w, s);
    one_bow(self, w);
    vavodo_set_arg(0, w);
    if (p2 && weapon_object(w) && !his(w) && !on("MK_COOP_P2TAKEALL")) {
        // A ranged weapon that isn't his can still have a copy made for him; the body then runs
        // with that copy, and the hand and draw steps below are left out.
        if (const uint32_t copy = coop_p2_ranged_copy(w)) {
            vavodo_set_arg(0, copy);
            sub_00085FB0_gen();
            return;
        }
        if (budget(s_refused_lines, 20)) mk_dbg("[COOPWEAPON] player 2 doesn't take %08X '%s' (not his)\n", w, name_of(w));
        // The body is not run for a refused weapon; the call is answered here with 0, and the 8
        // covers the two stack arguments.
        vavodo_take_over(0, 8);
        return;
    }
    if (p2) tag_log(s);
    const bool own = p2 && p1_there && own_machine();
    if (own && s <= kLastHand) coop_p2_show_hands(w);
    const bool draw = own && ithvane() && !on("MK_COOP_NOP2SLOTPICK") && !on("MK_COOP_NOP2DRAW");
    if (draw && coop_valid(w) && !on("MK_COOP_NOP2DETACH")) mk_gcall(kDetach, coop_p2, 1, &w);
    // The guest calls above can leave another value in ecx, and the body takes its character from
    // there.
    g_ecx = self;
    sub_00085FB0_gen();
    // Written after the body, so this matrix is the one that stands whatever the body stored
    // there.
    if (draw) coop_p2_render_offset(w, s);
    // Comes last, once his slot-1 weapon is in place. The nested call runs the draw steps itself
    // with slot 10, which gives the bow its matrix for the back.
    if (bow_after != 0) take_nested(bow_after, kBack);
}

// Attack boxes of the players: the post runs in the slot of the attacker's
// player, the twin's blows use his own melee weapon, versus opens the heroes'
// boxes to each other and keeps enemies harmless before a round.
#include "mods/coop_combat/attack_boxes.h"

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/extra_weapons.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/weapon_record.h"
#include "mods/versus/vs_foes.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_sylvar.h"
#include "mods/versus/vs_swing.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

// Compared with coop_weapon_model in box_ranged; a weapon with one of these models counts as
// ranged.
constexpr uint32_t kBoxRanged[] = {0xE7EEC090u, 0x0834F2D4u, 0x4586A62Cu, 0x36AC3F58u};
constexpr uint32_t kRole = 0x114, kOwner = 0x11C, kState = 0x408;
constexpr uint32_t kRoleEnemy = 3;
// Box fields: flags, two logged words and the target mask between them.
constexpr uint32_t kBoxFlags = 0x00, kBox48 = 0x48, kBoxMask = 0x4C, kBox50 = 0x50, kBoxSpan = 0x54;
// kMaskFlag is the one bit of the game's own mask that both versus rewrites keep. versus_foe
// leaves nothing else, and versus_hero puts kHeroesMask beside it.
constexpr uint32_t kMaskFlag = 0x01000000u, kHeroesMask = 0x0080008Eu;
// The argument words that follow the weapon on the guest stack, at g_esp + 12 to g_esp + 36.
constexpr int kBoxWords = 7;

// Per player: the line budgets and the versus mask line's note.
COOP_PP(uint32_t, s_ranged_lines, 0);
COOP_PP(uint32_t, s_owner_lines, 0);
COOP_PP(uint32_t, s_mask_lines, 0);
COOP_PP(uint32_t, s_foe_lines, 0);
COOP_PP(uint32_t, s_box_lines, 0);
COOP_PP(uint8_t, s_said, 0);
// Program-wide: boxes per player number 1 to 4, and the last count line.
uint32_t s_counts[5];
uint32_t s_count_t;

bool set(const char* name) { return mk_getenv(name) != nullptr; }
bool clone_mode() { return coop_mode() == 3; }
// Gives 0 for an unreadable address, so a caller can't tell that from a stored 0.
uint32_t word_at(uint32_t p, uint32_t offset) { return coop_read_ok(p, offset, 4) ? rd32(p + offset) : 0; }

// A model of 0 matches nothing, so a weapon without a known model is treated as melee.
bool box_ranged(uint32_t weapon) {
    const uint32_t model = coop_weapon_model(weapon);
    for (uint32_t m : kBoxRanged)
        if (model != 0 && model == m) return true;
    return false;
}

// His first melee weapon in attach slot `slot` (-1: either hand slot), or 0.
uint32_t his_melee(int slot) {
    // The count is capped at kCoopP2Objects before it bounds the index into coop_p2w and
    // coop_p2w_slot.
    const int n = coop_np2w < kCoopP2Objects ? coop_np2w : kCoopP2Objects;
    for (int i = 0; i < n; i++) {
        const uint32_t w = coop_p2w[i];
        const int32_t at = coop_p2w_slot[i];
        const bool slot_fits = slot < 0 ? (at == 0 || at == 1) : at == slot;
        if (slot_fits && coop_valid(w) && !box_ranged(w)) return w;
    }
    return 0;
}

// The twin's own weapon in place of `weapon`, or 0 to keep the game's.
uint32_t twin_weapon(uint32_t weapon) {
    // With none of his own weapons recorded there is nothing to swap in, and the game's weapon
    // stays.
    if (coop_np2w <= 0) return 0;
    if (box_ranged(weapon)) {
        // The bow is answered with the melee weapon in slot 0 and any other ranged weapon with the
        // one in slot 1, falling back to slot 0. If both searches fail the result is 0 and the
        // ranged weapon stays.
        uint32_t own = his_melee(weapon == coop_p2_bow() ? 0 : 1);
        if (!own) own = his_melee(0);
        if (own && s_ranged_lines < 6) {
            s_ranged_lines++;
            mk_dbg("[COOPWEAPON] player 2's attack box: his %08X in place of the ranged %08X '%s'\n", own, weapon,
                   coop_nm(weapon));
        }
        return own;
    }
    const uint32_t owner = word_at(weapon, kOwner);
    // A weapon already owned by the twin or by coop_p2 is his, so it needs no replacement.
    if (owner == coop_twin || owner == coop_p2 || set("MK_COOP_NOP2BOXOWN")) return 0;
    uint32_t own = his_melee(0);
    // Slot 0 is preferred; the second search also accepts slot 1.
    if (!own) own = his_melee(-1);
    if (own && s_owner_lines < 6) {
        s_owner_lines++;
        mk_dbg("[COOPWEAPON] player 2's attack box: his %08X in place of player 1's %08X '%s'\n", own, weapon,
               coop_nm(weapon));
    }
    return own;
}

// The test against 0 keeps a null attacker from matching while no first character is known.
bool is_p1(uint32_t a) { return coop_first_char != 0 && a == coop_first_char; }
bool is_twin(uint32_t a) { return coop_twin != 0 && a == coop_twin; }

// 1 for player 1's character, slot + 2 for a slot's own character, else 0.
int player_number(uint32_t attacker) {
    if (is_p1(attacker)) return 1;
    const int slot = coop_slot_of(attacker);
    // Slot 0 gives player 2 and slot 2 gives player 4. Comparing with the slot's actor drops an
    // attacker that maps to a slot without being its own character.
    return slot >= 0 && coop_slot_actor(slot) == attacker ? slot + 2 : 0;
}

void count_box(uint32_t attacker, uint32_t weapon) {
    const int n = player_number(attacker);
    // Number 0 stands for no player and isn't counted; the upper bound keeps the index inside
    // s_counts.
    if (n > 0 && n <= 4) s_counts[n]++;
    const uint32_t now = coop_now();
    // The signed difference keeps the 5000 ms spacing right when the 32-bit clock wraps.
    if (static_cast<int32_t>(now - s_count_t) <= 5000) return;
    s_count_t = now;
    mk_dbg("[BOXSTAT] made P1 %u P2 %u P3 %u P4 %u (last: P%d weapon %08X '%s' owner %08X, slot %d)\n", s_counts[1],
           s_counts[2], s_counts[3], s_counts[4], n, weapon, coop_nm(weapon), word_at(weapon, kOwner), coop_slot_cur);
}

void versus_foe(uint32_t attacker, uint32_t box) {
    // In this state, or with the variable set, the box goes to mk_vs_foe_box and its mask isn't
    // touched here.
    if (((vs_have & 1) && vs_state == 0) || set("MK_VS_FOEPREROUND")) {
        mk_vs_foe_box(attacker);
        return;
    }
    if (s_foe_lines < 6) {
        s_foe_lines++;
        mk_dbg("[VS] an enemy's blow before the round began: harmless\n");
    }
    // Clears every target bit but keeps the flag: 0x0100008E becomes 0x01000000.
    wr32(box + kBoxMask, rd32(box + kBoxMask) & kMaskFlag);
}

void versus_hero(uint32_t attacker, uint32_t weapon, uint32_t box, const uint32_t (&arg)[kBoxWords]) {
    const uint32_t mask = rd32(box + kBoxMask);
    if (!s_said) {
        s_said = 1;
        mk_dbg("[VS] attack boxes: the heroes' hit each other (mask %08X -> 0080008E)\n", mask);
    }
    // The game's targets are replaced, not added to: 0x01000004 becomes 0x0180008E, and 0x00000004
    // becomes 0x0080008E.
    wr32(box + kBoxMask, (mask & kMaskFlag) | kHeroesMask);
    const bool twin = is_twin(attacker);
    if (set("MK_VS_SWINGLOG"))
        mk_dbg("[VSBOX] P%d box: %08X %08X %08X %08X %08X %08X %08X %08X | state %u\n", twin ? 2 : 1, weapon, arg[0],
               arg[1], arg[2], arg[3], arg[4], arg[5], arg[6], word_at(attacker, kState));
    // The versus calls number the heroes from 0: player 1 is 0 and the twin is 1.
    const int k = twin ? 1 : 0;
    mk_vs_box_kind(k, static_cast<int32_t>(arg[1]), static_cast<int32_t>(arg[3]));
    mk_vs_swing(k, static_cast<int32_t>(arg[0]));
}

void box_line(uint32_t attacker, uint32_t weapon, uint32_t box, const uint32_t (&arg)[kBoxWords]) {
    const bool ours = is_p1(attacker) || is_twin(attacker);
    // Both limits test the same counter. After six lines of any sort only boxes of player 1 and
    // the twin are still logged, up to 30 in all.
    if (s_box_lines >= (ours ? 30u : 6u)) return;
    s_box_lines++;
    mk_dbg("[COOPBOX] attack box %08X for %08X%s: args %08X %08X %08X %08X %08X %08X %08X %08X | +0 %08X +4C %08X | "
           "player %08X depth %d\n",
           box, attacker, is_p1(attacker) ? " (P1)" : is_twin(attacker) ? " (twin)" : "", weapon, arg[0], arg[1],
           arg[2], arg[3], arg[4], arg[5], arg[6], rd32(box + kBoxFlags), rd32(box + kBoxMask),
           rd32(coop_words::kPlayer), coop_depth);
}

}  // namespace

// A negative count reads as 0, so a caller can use the result as an unsigned loop bound.
uint32_t coop_rng_n_x() { return coop_rng_n > 0 ? static_cast<uint32_t>(coop_rng_n) : 0u; }

uint32_t coop_rng_copy_x(int i) {
    // Capped at kCoopRangedPairs, so a larger stored count can't carry i past that limit.
    const int n = coop_rng_n < kCoopRangedPairs ? coop_rng_n : kCoopRangedPairs;
    return i >= 0 && i < n ? coop_rng_copy[i] : 0u;
}

void attack_boxes_reset_for_tests() {
    // Clears the program-wide values; the per-player line budgets are left as they are.
    for (uint32_t& c : s_counts) c = 0;
    s_count_t = 0;
}

void sub_000BA020() {
    // The attacker is at g_esp + 4 and the weapon at g_esp + 8. All arguments are copied before
    // the generated body runs, because the steps after it still need them.
    const uint32_t attacker = rd32(g_esp + 4);
    uint32_t weapon = rd32(g_esp + 8);
    uint32_t arg[kBoxWords];
    for (int i = 0; i < kBoxWords; i++) arg[i] = rd32(g_esp + 12 + 4 * i);
    const bool versus = mk_vs_on() != 0;

    // -1 means there is no slot to put back at the end. Player 1's own boxes and versus rounds
    // keep the slot that is already live.
    int prev = -1;
    if (coop_valid(attacker) && !is_p1(attacker) && !versus && !set("MK_COOP_NOBOXSLOT"))
        prev = coop_slot_for_src(attacker);

    if (clone_mode() && coop_valid(coop_p2) && is_twin(attacker) && word_at(weapon, 0) == coop_words::kWeaponClass &&
        !versus && !set("MK_COOP_NOP2BLADE")) {
        const uint32_t own = twin_weapon(weapon);
        if (own) {
            weapon = own;
            // The generated body takes its arguments from the guest stack, so changing the local
            // variable alone would leave the old weapon in the box.
            wr32(g_esp + 8, own);
        }
    }
    // The swap above is skipped in versus, so these calls get the weapon the game passed. They run
    // before the box is made.
    if (versus && coop_valid(weapon) && (is_p1(attacker) || is_twin(attacker))) {
        mk_vs_sylvar_box_weapon(!is_p1(attacker), weapon);
        mk_vs_sylvar_blow(!is_p1(attacker), static_cast<int32_t>(arg[0]), static_cast<int32_t>(arg[1]));
    }

    // The box comes back in g_eax, which has to be read before another guest call can overwrite
    // it.
    sub_000BA020_gen();
    const uint32_t box = g_eax;
    // Guards each later read and write of box fields; counting does without it because it looks at
    // the attacker and weapon alone.
    const bool box_ok = coop_span_ok(box, kBoxSpan);

    if (set("MK_COOP_BOXSTAT") && coop_valid(attacker)) count_box(attacker, weapon);
    if (set("MK_COOP_BOXLOG") && box_ok && s_mask_lines < 40 &&
        (is_p1(attacker) || is_twin(attacker) || (coop_p2 != 0 && attacker == coop_p2))) {
        s_mask_lines++;
        mk_dbg("[COOPBOX] box %08X by %s (%08X) weapon %08X: mask %08X, +48 %08X +50 %08X\n", box,
               is_p1(attacker) ? "P1" : "P2", attacker, weapon, rd32(box + kBoxMask), rd32(box + kBox48),
               rd32(box + kBox50));
    }
    if (box_ok) {
        if (versus && word_at(attacker, kRole) == kRoleEnemy && coop_read_ok(attacker, kRole, 4))
            versus_foe(attacker, box);
        if (versus && (is_p1(attacker) || is_twin(attacker)) && !set("MK_VS_NOPVP"))
            versus_hero(attacker, weapon, box, arg);
        if (clone_mode() && coop_p2 != 0) {
            // Keeps the latest box of each of the two: index 0 for player 1, index 1 for the twin.
            if (is_p1(attacker)) coop_box[0] = box;
            else if (is_twin(attacker)) coop_box[1] = box;
            box_line(attacker, weapon, box, arg);
        }
    }
    // Nothing above returns early, so a slot switched for the attacker is put back on each path.
    if (prev >= 0) coop_slot_set(prev);
}

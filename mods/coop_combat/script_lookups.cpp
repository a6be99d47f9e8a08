// The script commands' object lookup (guest 0xB4690: [esp+4] a name or a
// small id, the object in eax). The scripts were written for one player; after
// the translated lookup the override decides from the result, the calling
// command (its return address) and the co-op state whether a command running
// for player 2 gets him, his twin or one of his weapons in place of player
// 1's object, and marks the commands the script replay must run again for him.
#include "mods/coop_combat/script_lookups.h"
#include "mods/coop/coop_words.h"

#include <cstdint>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_spawners.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/extra_weapons.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/script_lookup_logs.h"
#include "mods/coop_combat/weapon_record.h"
#include "runtime/env.h"
#include "runtime/guest_args.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

// Passes the translated result through a chain of small rules that each return it or a
// replacement. sub_000B4690 runs the chain: small ids, the forced ladder orc and enemy copies
// first, then notes and logs, then attach, heading, replay, hit box, twin events and sink. Order
// matters because each rule sees what the earlier ones left. The rules read shared state about the
// running command, such as coop_replaying, coop_twin_ev and coop_in_attach, and set coop_resolved
// when a command named something player 2 has a copy of.
constexpr uint32_t kPlayerWord = coop_words::kPlayer;
constexpr uint32_t kCharacterClass = coop_words::kHeroClass, kWeaponClass = coop_words::kWeaponClass;
constexpr uint32_t kOwner = 0x11C, kRole = 0x114;
constexpr uint32_t kAttachChild = 0x000A0E2A, kIsPlayerWeapon = 0x000ABD3C;
constexpr uint32_t kSmallIdEnd = 0x10000;
constexpr uint32_t kCrossbowModel = 0x0834F2D4, kBowModel = 0x36AC3F58, kThrownModel = 0xE7EEC090;
constexpr uint32_t kArrowModel = 0x4586A62C;

COOP_PP(uint32_t, s_small_id_lines, 0);
COOP_PP(uint32_t, s_head_lines, 0);
COOP_PP(uint32_t, s_blade_lines, 0);
COOP_PP(uint32_t, s_ranged_lines, 0);
COOP_PP(uint32_t, s_sink_lines, 0);
COOP_PP(uint32_t, s_id_lines, 0);
COOP_PP(uint32_t, s_ladder_lines, 0);
COOP_PP(uint32_t, s_extra_ladder_lines, 0);

bool for_him() { return coop_in_p2_ctx() != 0 || coop_twin_ev != 0; }

bool of_class(uint32_t object, uint32_t vt) { return coop_read_ok(object, 0, 4) && rd32(object) == vt; }
bool character(uint32_t object) { return of_class(object, kCharacterClass); }
bool weapon_object(uint32_t object) { return of_class(object, kWeaponClass); }
// 0 stands for an unreadable owner as well as a stored zero, so a caller comparing with a player
// pointer must rule out 0 first, as sink does with coop_first_char.
uint32_t owner_of(uint32_t object) { return coop_read_ok(object, kOwner, 4) ? rd32(object + kOwner) : 0; }

bool ranged_model(uint32_t model) {
    return model == kThrownModel || model == kBowModel || model == kCrossbowModel || model == kArrowModel;
}

// Limits the shared count to the array bounds, since his_hand_weapon indexes coop_p2w with it.
int his_count() { return coop_np2w < 0 ? 0 : coop_np2w > kCoopP2Objects ? kCoopP2Objects : coop_np2w; }

// His first hand weapon built for `slot` that is no ranged weapon, or 0.
uint32_t his_hand_weapon(int32_t slot) {
    for (int i = 0; i < his_count(); i++)
        if (coop_p2w_slot[i] == slot && coop_p2w[i] != 0 && !ranged_model(coop_weapon_model(coop_p2w[i])))
            return coop_p2w[i];
    return 0;
}

// Index of `object` among player 1's copied weapons, or -1.
int copied_weapon(uint32_t object) {
    const int n = coop_nwpn < 0 ? 0 : coop_nwpn > kCoopWeapons ? kCoopWeapons : coop_nwpn;
    for (int i = 0; i < n; i++)
        if (coop_wpn_orig[i] == object) return i;
    return -1;
}

// Only arguments below 0x10000 count as small ids, and a result that is a character is kept. Id
// 0x12 finding a weapon object gives coop_p2, while the same id finding a character leaves that
// character.
uint32_t small_id(uint32_t a, uint32_t r, uint32_t ra) {
    if (!for_him() || !coop_lookup_clone() || a >= kSmallIdEnd || !coop_valid(coop_p2) ||
        coop_lookup_on("MK_COOP_NOSMALLID") || character(r))
        return r;
    if (coop_lookup_budget(s_small_id_lines, 4))
        mk_dbg("[COOPSCRIPT] player %d's moves name id %X (%08X): him instead (from %06X)\n", coop_slot_cur + 2, a, r,
               ra);
    return coop_p2;
}

uint32_t enemy_copy(uint32_t r) {
    // coop_oc_fi wins over coop_oc_cur unless it is negative: with -1 and 2 entry 2 is used, with
    // 0 and 2 entry 0. The index is then checked against both the live count and the array size.
    const int32_t i = coop_oc_fi >= 0 ? coop_oc_fi : coop_oc_cur;
    if (i < 0 || i >= coop_noc || i >= kCoopCopies || r < kSmallIdEnd) return r;
    const coop_oc_entry& e = coop_oc[i];
    if (r == e.original) return e.copy;
    if (r == e.weapon) return e.weapon_copy != 0 ? e.weapon_copy : r;
    if (r == e.weapon2) return e.weapon2_copy != 0 ? e.weapon2_copy : r;
    return r;
}

// The ladder orcs the spawn log watches: each command naming one within 15 s
// of his ClimbLadder is logged.
void ladder_watch(uint32_t r, uint32_t ra) {
    constexpr uint32_t kWatchMs = 15000;
    const uint32_t now = coop_now();
    if (coop_lad_watch != 0 && r == coop_lad_watch && coop_age(now, coop_lad_watch_t) < kWatchMs &&
        coop_lookup_budget(s_ladder_lines, 200))
        mk_dbg("[COOPMULT]   the script's ladder orc %08X looked up from %06X, %u ms after his @ClimbLadder\n", r, ra,
               coop_age(now, coop_lad_watch_t));
    if (coop_lad_watch2 != 0 && r == coop_lad_watch2 && coop_age(now, coop_lad_watch2_t) < kWatchMs &&
        coop_lookup_budget(s_extra_ladder_lines, 200))
        mk_dbg("[COOPMULT]   the extra ladder orc %08X looked up from %06X, %u ms after his @ClimbLadder\n", r, ra,
               coop_age(now, coop_lad_watch2_t));
}

void weapon_snapshot(uint32_t r) {
    // The first weapon object seen while coop_wid_on is set is kept; a nonzero coop_wid_obj stops
    // later ones from overwriting the snapshot.
    if (coop_wid_on == 0 || coop_wid_obj != 0 || !weapon_object(r)) return;
    // The whole copy must lie in guest memory, or there is no snapshot.
    if (!coop_read_ok(r, 0, kCoopWeaponSnapBytes)) return;
    coop_wid_obj = r;
    for (uint32_t i = 0; i < kCoopWeaponSnapBytes; i++) coop_wid_snap[i] = rd8(r + i);
}

// The replay hands player 2's copy to AttachToBone as its child; otherwise
// the child and the bone (guest ebx at this call site) are noted for it.
uint32_t attach_child(uint32_t r, uint32_t ra) {
    if (ra != kAttachChild || r < kSmallIdEnd || coop_in_attach == 0) return r;
    // Returns before the notes below, so handing out a copy doesn't overwrite the child and bone
    // noted for the original attach.
    if (coop_new_weapon_now != 0) return static_cast<uint32_t>(coop_new_weapon_now);
    coop_attach_child_seen = static_cast<int>(r);
    coop_attach_bone_seen = static_cast<uint8_t>(g_ebx);
    return r;
}

uint32_t replay(uint32_t r) {
    if (!coop_lookup_clone() || r < kSmallIdEnd) return r;
    // Outside a replay player 1 is returned and the command is marked as one to run again; in the
    // replay the same lookup gives the twin. The weapon branch below sets coop_resolved but leaves
    // coop_resolved_p1 alone.
    if (r == coop_first_char && coop_valid(coop_twin)) {
        if (coop_replaying != 0) return coop_twin;
        coop_resolved = 1;
        coop_resolved_p1 = 1;
        return r;
    }
    // During an attach, weapons are left to attach_child, which has already run.
    if (!weapon_object(r) || coop_in_attach != 0) return r;
    const int i = copied_weapon(r);
    if (i < 0) return r;
    if (coop_replaying != 0) return coop_wpn_copy[i];
    coop_resolved = 1;
    return r;
}

bool hit_box_site(uint32_t ra) { return ra == 0x000A5CC3 || ra == 0x000A5DB3 || ra == 0x000A5E53 || ra == 0x000AA632; }

uint32_t hit_box(uint32_t r, uint32_t ra) {
    if (!for_him() || !coop_lookup_clone() || !coop_valid(coop_p2) || !weapon_object(r) || !hit_box_site(ra) ||
        owner_of(r) == coop_p2 || coop_lookup_on("MK_COOP_NOP2BLADE"))
        return r;
    const uint32_t model = coop_weapon_model(r);
    const bool drawn = model == kBowModel || model == kCrossbowModel || model == kThrownModel;
    // Bow, crossbow and thrown models ask for slot 1 first and fall back to slot 0; an arrow model
    // is not in that list and asks for slot 0 at once. his_hand_weapon skips ranged models, so the
    // hit box goes to a hand weapon of his or, when he has none, stays with r.
    uint32_t his = his_hand_weapon(drawn ? 1 : 0);
    if (his == 0) his = his_hand_weapon(0);
    if (his == 0) return r;
    if (coop_lookup_budget(s_blade_lines, 8))
        mk_dbg("[COOPWEAPON] player 2's hit box: %08X '%s' -> his %08X (from %06X)\n", r, coop_nm(r), his, ra);
    return his;
}

uint32_t twin_events(uint32_t r) {
    if (coop_twin_ev != 1 || r < kSmallIdEnd) return r;
    uint32_t to = 0;
    if (r == coop_first_char) {
        to = coop_twin;
    } else if (weapon_object(r) && copied_weapon(r) >= 0) {
        // A weapon in the copy table ends the chain here, even when its copy is 0 and r is kept;
        // the arrow and ranged searches are for objects outside that table.
        to = coop_wpn_copy[copied_weapon(r)];
    } else if (const uint32_t arrow = coop_p2_arrow_for(r)) {
        to = arrow;
    } else if (weapon_object(r)) {
        if (const uint32_t copy = coop_p2_ranged_copy(r)) {
            if (coop_lookup_budget(s_ranged_lines, 5))
                mk_dbg("[COOPWEAPON] player 2's event names %08X (player 1's ranged weapon): his copy %08X\n", r, copy);
            to = copy;
        }
    }
    if (to == 0) return r;
    coop_twin_ev_redir++;
    return to;
}

// The last resort for player 1's weapons without a copy. It has to run after twin_events: earlier,
// it would put the sink in place of a ranged weapon whose copy that rule can find.
uint32_t sink(uint32_t r) {
    if (!for_him() || !coop_lookup_clone() || !weapon_object(r) || coop_first_char == 0 ||
        owner_of(r) != coop_first_char || coop_lookup_on("MK_COOP_NOWSINK"))
        return r;
    const uint32_t to = coop_p2_weapon_sink();
    if (to == 0 || copied_weapon(r) >= 0) return r;
    if (coop_lookup_budget(s_sink_lines, 5))
        mk_dbg("[COOPWEAPON] player 2's %s names player 1's %08X '%s' (no copy of his): the sink %08X\n",
               coop_twin_ev != 0 ? "event" : "context", r, coop_nm(r), to);
    return to;
}

void final_line(uint32_t a, uint32_t r, uint32_t ra) {
    if (!coop_lookup_clone() || r == 0 || (r != coop_first_char && r != coop_twin)) return;
    if (coop_lookup_budget(s_id_lines, 200))
        mk_dbg("[COOPSCRIPT] id %08X -> %s %08X, from %08X (player %08X)\n", a, r == coop_twin ? "twin" : "original", r,
               ra, rd32(kPlayerWord));
}

}  // namespace

int coop_resolved_hook() {
    if (coop_replaying != 0) return 1;
    coop_resolved = 1;
    return 0;
}

void mk_coop_ispw_lookup(uint32_t ra, uint32_t object) {
    if (coop_p2 == 0 || object < kSmallIdEnd || ra != kIsPlayerWeapon || coop_in_ispw == 0 ||
        owner_of(object) != coop_p2 || coop_lookup_on("MK_COOP_NOWEAPONHIT"))
        return;
    // The old pointer must be saved before the write, or it would be lost and could not be put
    // back when the command ends.
    coop_ispw_saved = rd32(kPlayerWord);
    wr32(kPlayerWord, coop_p2);
    coop_ispw_p2++;
    if (coop_ispw_p2 <= 10)
        mk_dbg("[COOPWEAPONHIT] @IsPlayerWeapon on player 2's %08X (type %X): counted as the player's\n", object,
               coop_read_ok(object, kRole, 4) ? rd32(object + kRole) : 0);
}

void script_lookups_reset_for_tests() {
    script_lookup_logs_reset_for_tests();
}

void sub_000B4690() {
    // Both describe the guest call, so they are read before the translated body runs and can
    // change the guest stack.
    const uint32_t a = vavodo_arg(0), ra = vavodo_caller_ra();
    if (coop_lookup_clone()) coop_watch50("B4690 pre");
    sub_000B4690_gen();
    coop_lookup_logs_found(a, ra, g_eax);
    // With co-op off the game's answer stands: no rule below replaces it.
    const bool coop = coop_mode() != 0;
    uint32_t r = g_eax;
    if (coop) {
        r = small_id(a, r, ra);
        // A forced ladder orc replaces any character, also one small_id has just put in, and
        // enemy_copy can still exchange it afterwards.
        if (coop_lad_force != 0 && character(r)) r = coop_lad_force;
        r = enemy_copy(r);
        ladder_watch(r, ra);
    }
    mk_coop_ispw_lookup(ra, r);
    if (coop_in_obb != 0 && r >= kSmallIdEnd) coop_obb_obj = r;
    if (coop) {
        // A ring: lookup number n goes to n % kCoopLookups, over the oldest entry once it is full.
        // It holds the result from before the attach, replay, hit box, twin and sink rules.
        coop_lk[coop_lkn % kCoopLookups] = {ra, r, a};
        coop_lkn++;
    }
    coop_lookup_logs(a, ra, r);
    weapon_snapshot(r);
    // With co-op off this is the last write, and r is still the translated answer.
    g_eax = r;
    if (!coop) return;
    r = attach_child(r, ra);
    // Runs before replay, which during a replay would turn player 1 into the twin, where a heading
    // command needs player 2 himself.
    if (coop_head_cmd != 0 && r == coop_first_char && r != 0 && coop_valid(coop_p2)) {
        if (coop_lookup_budget(s_head_lines, 3))
            mk_dbg("[COOPHEAD] a heading command in player 2's context names player 1: him instead\n");
        r = coop_p2;
    }
    r = replay(r);
    r = hit_box(r, ra);
    r = twin_events(r);
    r = sink(r);
    // Comes after the last rule, so the counts show the object the command really gets.
    coop_lookup_attack_count(ra, r);
    final_line(a, r, ra);
    g_eax = r;
}

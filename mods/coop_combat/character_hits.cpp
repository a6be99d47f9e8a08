// Hits on characters: the hit handler's override and the enemy attack
// update's override.
#include "mods/coop_combat/character_hits.h"
#include "mods/coop/coop_words.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_own_context.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/character_hit_logs.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/projectile_hits.h"
#include "mods/versus/vs_guard.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

// Decides whether a hit on a character counts, and in whose player context the game's handler
// runs. sub_000849F0 selects a slot from the attacker and calls coop_hit_in, which drops the hit
// under one of four rules or runs the handler between a set of notes taken before and corrections
// made after. sub_000BAD10 does the slot and context part for enemy attacks, going by the target
// in the attacker's brain. A context is left before the earlier slot is put back, the reverse of
// entering. coop_grosk_hit carries the captain rule across the handler and is cleared after it.
uint32_t coop_grosk_hit;

namespace {

constexpr uint32_t kCharacterClass = coop_words::kHeroClass;
constexpr uint32_t kHitType = 0x103;
// Guest fields of characters and objects.
constexpr uint32_t kFacing = 0x70, kPosition = 0xF0, kRole = 0x114, kOwner = 0x11C, kHealth = 0x2FC;
constexpr uint32_t kState = 0x408, kBrain = 0x494, kLastAttacker = 0x4BC, kBrainTarget = 0x98;
constexpr uint32_t kRoleEnemy = 3, kRoleVillager = 23;
// The spans read: a character up to its last attacker, an object's owner
// word, a hit message up to its damage, an attack record's attacker word.
constexpr uint32_t kCharacterSpan = kLastAttacker + 4, kObjectSpan = kOwner + 4, kMessageSpan = 0x18;
constexpr uint32_t kBrainSpan = kBrainTarget + 4;
// The default half-angle of the versus blow arc, in radians.
constexpr double kDefaultArc = 1.7453299760818481;

// Per player: the switch caches (-1 not read yet) and the line counters.
COOP_PP(int, s_no_hit_swap, -1);
COOP_PP(int, s_no_box_swap, -1);
COOP_PP(uint32_t, s_copy_drops, 0);
COOP_PP(uint32_t, s_own_weapon_lines, 0);
COOP_PP(uint32_t, s_teammate_lines, 0);
COOP_PP(uint32_t, s_arc_lines, 0);
COOP_PP(uint32_t, s_captain_lines, 0);
COOP_PP(uint32_t, s_own_context_hits, 0);
COOP_PP(uint32_t, s_box_swaps, 0);
COOP_PP(uint32_t, s_coop4_lines, 0);

bool set(const char* name) { return mk_getenv(name) != nullptr; }
bool clone_mode() { return coop_mode() == 3; }
bool valid(uint32_t p) { return coop_span_ok(p, 1); }
// The last attacker is the highest character field used here, so passing this check makes health,
// role, state and brain readable as well.
bool character_at(uint32_t p) { return coop_span_ok(p, kCharacterSpan); }
bool object_at(uint32_t p) { return coop_span_ok(p, kObjectSpan); }
int32_t health_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }
// Gives 0 for an unreadable object, so a caller comparing the result must make sure the other side
// is not 0.
uint32_t owner_of(uint32_t o) { return object_at(o) ? rd32(o + kOwner) : 0; }
bool is_character(uint32_t o) { return coop_span_ok(o, 4) && rd32(o) == kCharacterClass; }
int cached_switch(int& cache, const char* name) {
    // The environment is asked once per cache; after that the stored 0 or 1 stands until the
    // tests' reset.
    if (cache < 0) cache = set(name) ? 1 : 0;
    return cache;
}

// A player number of an object: its own, else that of the first of up to
// three owners above it that has one.
int player_by_owners(uint32_t object) {
    uint32_t o = object;
    // Level 0 is the object itself and levels 1 to 3 its owners. For a projectile owned by a
    // weapon owned by a player, the number turns up at level 2. The limit also ends the walk when
    // owners point at each other in a circle.
    for (int level = 0; level < 4 && valid(o); level++) {
        const int n = mk_coop_player_of(o);
        if (n != 0) return n;
        if (level == 3 || !object_at(o)) break;
        o = rd32(o + kOwner);
    }
    return 0;
}


// What one hit call carries.
struct hit_call {
    uint32_t victim, message, source;  // source 0 for a message that is not a valid hit message
    bool typed;                        // a valid message of type 0x103
};

hit_call read_call() {
    hit_call h;
    // The victim arrives in ecx and the message pointer is the first stack argument, so both must
    // be read before anything changes the guest registers.
    h.victim = g_ecx;
    h.message = rd32(g_esp + 4);
    // The span of 0x18 bytes reaches through the damage word at +0x14, so code that sees typed set
    // may read that word without another check.
    h.typed = coop_span_ok(h.message, kMessageSpan) && rd32(h.message) == kHitType;
    h.source = h.typed ? rd32(h.message + 4) : 0;
    return h;
}

// Used in place of handler(), so the game's own hit code does not run for a dropped hit.
void drop() { vavodo_take_over(0, 4); }

// Enemy copies spare villagers.
bool copy_spares_villager(const hit_call& h) {
    if (!clone_mode() || mk_vs_on() || !character_at(h.victim) || !valid(h.source)) return false;
    if (rd32(h.victim + kRole) != kRoleVillager || coop_noc <= 0) return false;
    const uint32_t owner = owner_of(h.source);
    // The count is clamped to the table's size before it is used as a loop bound.
    const int n = coop_noc < kCoopCopies ? coop_noc : kCoopCopies;
    bool by_copy = false;
    // A copy counts as the dealer whether it is the source itself or the source's owner. The test
    // for 0 keeps empty entries from matching an owner that is 0.
    for (int i = 0; i < n && !by_copy; i++) by_copy = coop_oc[i].copy != 0 && (coop_oc[i].copy == h.source || coop_oc[i].copy == owner);
    if (!by_copy || set("MK_COOP_COPYHURTSVILLAGERS")) return false;
    const uint32_t count = ++s_copy_drops;
    // Logs the first ten drops, then each fiftieth: 50, 100, 150.
    if (count < 11 || count % 50 == 0)
        mk_dbg("[COOPCLONE] copy's hit on '%s' dropped (%u so far)\n", coop_nm(h.victim), count);
    return true;
}

// A player's own weapon.
bool own_weapon(const hit_call& h) {
    // A hit whose source is the victim himself is let through; the rule is only about a separate
    // object that he owns.
    if (!clone_mode() || !valid(h.source) || h.source == h.victim || !valid(h.victim)) return false;
    if (owner_of(h.source) != h.victim || (h.victim != coop_first_char && h.victim != coop_p2)) return false;
    if (set("MK_SELFHIT")) return false;
    if (s_own_weapon_lines < 10) {
        ++s_own_weapon_lines;
        mk_dbg("[VS] P%d's own weapon %08X '%s' hit him: not taken\n", h.victim == coop_p2 ? 2 : 1, h.source,
               coop_nm(h.source));
    }
    return true;
}

// Versus with more than two players: a teammate's hit, then who hit whom.
bool teammate_or_note(const hit_call& h) {
    // Returning false still has an effect: on the way out the function records who last hit whom.
    // A teammate's dropped hit returns earlier and leaves no record.
    if (!mk_vs_on() || !mk_vs_tdm()) return false;
    int u = 0, a = 0;
    if (valid(h.victim) && h.source != 0) {
        u = mk_coop_player_of(h.victim);
        a = player_by_owners(h.source);
        // Player number 0 means no player, and u equal to a is a player hitting himself; neither
        // is a teammate's hit.
        if (u != 0 && a != 0 && u != a && vs_side_of(u) == vs_side_of(a) && !set("MK_VS_FRIENDLYFIRE")) {
            if (s_teammate_lines < 10) {
                ++s_teammate_lines;
                mk_dbg("[VS] P%d's hit on teammate P%d: not taken\n", a, u);
            }
            return true;
        }
    }
    // Still needed for a message without a valid source, where the block above was skipped.
    if (u == 0 && valid(h.victim)) u = mk_coop_player_of(h.victim);
    if (a == 0 && u > 0) {
        // The fallbacks for finding the attacker: first the word at +4 of a message of any type,
        // then the last attacker already stored on the victim.
        if (coop_span_ok(h.message, 8)) a = player_by_owners(rd32(h.message + 4));
        if (a == 0 && character_at(h.victim)) a = player_by_owners(rd32(h.victim + kLastAttacker));
    }
    // The tables are indexed by player number less one and used for players 1 to 4 only, so this
    // range test guards the writes.
    if (u > 0 && a > 0 && u != a && u <= 4 && a <= 4) {
        vs4_hit_by[u - 1] = a;
        // Setting the low bit keeps the stamp from being 0 even when the clock reads 0; a time of
        // 1000 is stored as 1001.
        vs4_hit_t[u - 1] = coop_now() | 1;
    }
    return false;
}

// Versus: a melee blow only lands within the arc either side of the
// attacker's facing.
bool blow_off_arc(const hit_call& h) {
    if (!mk_vs_on() || !character_at(h.victim) || !valid(h.source)) return false;
    double arc = kDefaultArc;
    if (const char* text = mk_getenv("MK_VS_HITARC")) {
        const double degrees = std::atof(text);
        // Zero, a negative number or text that is not a number switches the arc rule off
        // altogether.
        if (degrees <= 0) return false;
        // Degrees to radians: 90 becomes about 1.571. The default above is about 100 degrees to
        // either side.
        arc = degrees * 0.0174533;
    }
    const int v = mk_coop_player_of(h.victim), a = player_by_owners(h.source);
    // Projectiles are exempt, as are hits where either side is no player or both are the same one.
    if (v == 0 || a == 0 || v == a || hit_name_begins(h.source, "dynamicprojectile")) return false;
    // The facing comes from the attacking player's character, not from the source, which may be
    // his weapon. Player numbers start at 1 and this index at 0.
    const uint32_t w = coop_hero_n(a - 1);
    if (!character_at(w)) return false;
    const float fx = rdf(w + kFacing), fy = rdf(w + kFacing + 4);
    const float dx = rdf(h.victim + kPosition) - rdf(w + kPosition);
    const float dy = rdf(h.victim + kPosition + 4) - rdf(w + kPosition + 4);
    const double fl = std::sqrt(static_cast<double>(fx) * fx + static_cast<double>(fy) * fy);
    const double dl = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    // Within 0.6 the direction to the victim says little, and a facing of nearly no length has
    // none, so such blows land. Written as negations, the tests also catch NaN, and they keep the
    // division below away from zero.
    if (!(dl > 0.6) || !(fl > 0.001)) return false;
    const double c = (static_cast<double>(fx) * dx + static_cast<double>(fy) * dy) / (fl * dl);
    // The cosine shrinks as the angle grows, so a smaller value lies further off the facing. With
    // facing (1, 0), a victim at (0, 2) gives 0, above the default limit of about -0.17, and is
    // hit; one at (-3, 0) gives -1 and is not.
    if (!(c < std::cos(arc))) return false;
    if (s_arc_lines < 20) {
        ++s_arc_lines;
        // Rounding can carry the quotient just past 1 or -1, where acos would give NaN.
        const double clamped = c < -1.0 ? -1.0 : c > 1.0 ? 1.0 : c;
        mk_dbg("[VS] P%d's blow on P%d behind him (%.0f degrees off his facing, %.1f away): not taken\n", a, v,
               std::acos(clamped) * 57.2958, dl);
    }
    return true;
}

// Whether the live extra player dealt the hit.
bool by_extra_player(const hit_call& h) {
    if (coop_p2 == 0) return false;
    // A typed message is judged by its source alone. Other messages name no source, so the
    // victim's stored last attacker decides.
    if (h.typed) return h.source == coop_p2 || (valid(h.source) && owner_of(h.source) == coop_p2);
    return character_at(h.victim) && rd32(h.victim + kLastAttacker) == coop_p2;
}

// His hit as the ring and the captain rule see it: false for the captain.
bool taken_as_his(uint32_t victim) {
    if (victim < 0x10000u) return true;
    // The search text matches "Grosk" and "grosk" alike.
    if (valid(victim) && is_character(victim) && std::strstr(coop_nm(victim), "rosk") != nullptr &&
        !set("MK_COOP_GROSKOWN")) {
        if (s_captain_lines < 4) {
            ++s_captain_lines;
            mk_dbg("[COOPGROSK] player 2's hit on %s: handled as player 1's\n", coop_nm(victim));
        }
        // Tells coop_hit_in to correct the last attacker after the handler. The false returned
        // below also keeps the hit out of his context.
        coop_grosk_hit = victim;
        ++coop_grosk_p2_hits;
        return false;
    }
    coop_p2hit_note(victim);
    return true;
}

// Who dealt a hit whose victim's health fell, for the last-damage table.
int last_damage_player(const hit_call& h, bool his) {
    // Slot 0 is player 2, slot 1 is player 3, and so on.
    if (his) return coop_slot_cur + 2;
    if (h.source != 0) {
        if (coop_first_char != 0 && (h.source == coop_first_char || owner_of(h.source) == coop_first_char)) return 1;
        return 0;
    }
    return coop_first_char != 0 && rd32(h.victim + kLastAttacker) == coop_first_char ? 1 : 0;
}

void note_last_damage(uint32_t victim, int player) {
    int at = -1;
    for (int i = 0; i < 64 && at < 0; i++)
        if (coop_lastdmg[i].character == victim) at = i;
    if (at < 0) {
        // An entry for the same victim is reused; otherwise the next place in turn is overwritten.
        // The double remainder keeps the index within 0 to 63 even for a negative counter: -1
        // becomes 63.
        at = ((coop_lastdmg_i % 64) + 64) % 64;
        coop_lastdmg_i = (at + 1) % 64;
    }
    coop_lastdmg[at] = {victim, coop_now(), player};
}

// The attacker's label and owner for the hit line of players 3 and 4.
void coop4_line(int player, uint32_t attacker, int32_t health_before, uint32_t state_before, uint32_t victim) {
    const uint32_t limit = set("MK_COOP_HIT4ALL") ? 400u : 30u;
    if (s_coop4_lines >= limit) return;
    ++s_coop4_lines;
    const uint32_t owner = owner_of(attacker);
    int target_player = 0;
    // Follows attacker to owner, owner to brain and brain to target, checking each step before
    // reading through it. Where the chain breaks, the line says P0.
    if (character_at(owner) && coop_span_ok(rd32(owner + kBrain), kBrainSpan))
        target_player = mk_coop_player_of(rd32(rd32(owner + kBrain) + kBrainTarget));
    const bool live = character_at(victim);
    mk_dbg("[COOP4HIT] hit on P%d from %08X '%s': health %d -> %d (its owner %08X targets P%d, state %u -> %u)\n",
           player, attacker, valid(attacker) ? coop_nm(attacker) : "", health_before,
           live ? health_of(victim) : 0, owner, target_player, state_before, live ? rd32(victim + kState) : 0u);
}

}  // namespace

uint32_t coop_p2hit_note(uint32_t victim) {
    const uint32_t t = coop_now() | 1;
    // The counter runs on and only its remainder picks the entry, so once the ring is full the
    // oldest hit is overwritten.
    coop_p2hits[coop_p2hit_i % kCoopP2Hits] = {victim, t};
    ++coop_p2hit_i;
    return t;
}

void coop_hit_in(void (*handler)()) {
    const hit_call h = read_call();
    // The first rule that says yes ends the chain. Since teammate_or_note also records the hit,
    // its place decides which hits get recorded: those dropped by the two rules before it do not.
    if (copy_spares_villager(h) || own_weapon(h) || teammate_or_note(h) || blow_off_arc(h)) {
        drop();
        return;
    }
    hit_log_note note{};
    note.victim = h.victim;
    note.message = h.message;
    note.source = h.source;
    note.typed = h.typed;
    hit_logs_prop(note);
    const bool live_victim = character_at(h.victim);
    note.live = live_victim;
    bool his = by_extra_player(h);
    note.his = his;
    hit_logs_source(note);
    // From here on his means handled as his, which is false for the captain even when player 2
    // struck.
    if (his) his = taken_as_his(h.victim);

    coop_own_context context;
    // His context is entered only for a hit he deals to somebody else, and not while coop_depth is
    // odd. Otherwise context stays as constructed and the handler runs in the current one.
    if (!cached_switch(s_no_hit_swap, "MK_COOP_NOHITSWAP") && valid(h.victim) && his && h.victim != coop_p2 &&
        clone_mode() && coop_p2 != 0 && (coop_depth & 1) == 0) {
        context = coop_own_enter();
        const uint32_t before = s_own_context_hits++;
        if (before % 64 == 0)
            mk_dbg("[COOPEXP] hits by player 2 handled in his context: %u (victim %08X hp %d)\n", s_own_context_hits,
                   h.victim, live_victim ? health_of(h.victim) : 0);
    }

    // Health, last attacker and state must be read before the handler, which may change them; the
    // damage test and the log lines need the old values.
    const int32_t health_before = live_victim ? health_of(h.victim) : 0;
    note.his = his;
    note.swapped = context.entered;
    note.health = health_before;
    note.last_attacker = live_victim ? rd32(h.victim + kLastAttacker) : 0;
    note.state = live_victim ? rd32(h.victim + kState) : 0;
    hit_logs_versus_far(note);
    hit_logs_projectile_stack(note);
    if (valid(h.victim) && h.typed) {
        mk_vs_stab_rule(h.victim, h.message);
        // The damage is read after mk_vs_stab_rule has been given the message, so any change made
        // there is included.
        coop_pdmg_msg(h.victim, static_cast<int32_t>(rd32(h.message + 0x14)));
    }
    hit_logs_before(note);
    // Read after the context is settled, and hit_logs_after reads the meter again before it is
    // left, so both values in the log belong to the same context.
    note.meter = hit_logs_meter(0.0f);

    handler();

    if (coop_grosk_hit != 0 && coop_grosk_hit == h.victim) {
        // Puts player 1 in place of player 2 as the last attacker. by_extra_player falls back on
        // this word for untyped messages, so later damage of that kind is not counted as player
        // 2's either.
        if (character_at(h.victim) && rd32(h.victim + kLastAttacker) == coop_p2 && coop_first_char != 0)
            wr32(h.victim + kLastAttacker, coop_first_char);
    }
    coop_grosk_hit = 0;

    // Only a real loss of health is entered: 40 to 25 counts, while a hit that leaves 40 at 40
    // does not change the table.
    if (clone_mode() && live_victim && rd32(h.victim + kRole) == kRoleEnemy && health_of(h.victim) < health_before)
        note_last_damage(h.victim, last_damage_player(h, his));
    hit_logs_after(note);

    coop_own_leave(context);
}

void sub_000849F0() {
    const uint32_t victim = g_ecx;
    const uint32_t message = rd32(g_esp + 4);
    uint32_t attacker = 0;
    if (coop_span_ok(message, kMessageSpan) && rd32(message) == kHitType) attacker = rd32(message + 4);
    // With no attacker in the message, the one who last struck the victim selects the slot.
    if (attacker == 0 && character_at(victim)) attacker = rd32(victim + kLastAttacker);
    // A result of 0 or more is the slot to return to at the end; a negative one means there is
    // nothing to put back.
    const int previous = coop_slot_for_src(attacker);
    const int player = valid(victim) ? mk_coop_player_of(victim) : 0;
    if (player == 3 || player == 4) {
        const bool live = character_at(victim);
        const int32_t health = live ? health_of(victim) : 0;
        // Health and state are saved here because coop4_line prints them beside the values after
        // the handler.
        const uint32_t state = live ? rd32(victim + kState) : 0;
        coop_hit_in(sub_000849F0_gen);
        coop4_line(player, attacker, health, state, victim);
    } else {
        coop_hit_in(sub_000849F0_gen);
    }
    if (previous >= 0) coop_slot_set(previous);
}

void sub_000BAD10() {
    const uint32_t record = vavodo_arg(0);
    const uint32_t attacker = coop_span_ok(record, 12) ? rd32(record + 8) : 0;
    // The attacker's brain word leads to his target. If either pointer cannot be read, no slot or
    // context is chosen and the game's code simply runs.
    const uint32_t brain = coop_span_ok(attacker, kBrain + 4) ? rd32(attacker + kBrain) : 0;
    const bool brain_ok = coop_span_ok(brain, kBrainSpan);
    const bool no_swap = cached_switch(s_no_box_swap, "MK_COOP_NOENEMYBOXSWAP") != 0;
    int previous = -1;
    if (!no_swap && brain_ok) previous = coop_slot_for(rd32(brain + kBrainTarget));
    // The switch turns off both the slot choice and the context. Outside clone mode the slot
    // chosen above still applies, but no context is entered.
    if (no_swap || !clone_mode()) {
        sub_000BAD10_gen();
    } else if (coop_p2 != 0 && brain_ok && coop_twin != 0 && rd32(brain + kBrainTarget) == coop_twin) {
        const coop_own_context context = coop_own_enter();
        const uint32_t before = s_box_swaps++;
        // Logs the first such call and then one in 256.
        if ((before & 0xFF) == 0)
            mk_dbg("[COOPEXP] enemy attack boxes on player 2 handled in his context: %u\n", s_box_swaps);
        sub_000BAD10_gen();
        coop_own_leave(context);
    } else {
        sub_000BAD10_gen();
    }
    // Comes after coop_own_leave, so the context is closed while the slot it was entered under is
    // still selected.
    if (previous >= 0) coop_slot_set(previous);
}

void character_hits_reset_for_tests() {
    coop_grosk_hit = 0;
    // The line and hit counters are left alone, so budgets already spent stay spent.
    s_no_hit_swap = s_no_box_swap = -1;
    hit_logs_reset_for_tests();
}

// Hits on props: the prop hit handler (the hitting player's role bit let in
// for the hit, the live extra player's hit applied in his context with his
// stance multipliers, versus bomb hits noted), the prop message handler (an
// extra player's hit message handled in his slot and context, his weapon
// shown to the prop's script as player 1's of the same name), the hero
// record's stance multiplier and the damage-versus-props command's line.
// Game thread only.
#include "mods/coop_combat/prop_hits.h"
#include "mods/coop/coop_words.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step_notes.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/placeholders.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kCharacterClass = coop_words::kHeroClass, kWeaponClass = coop_words::kWeaponClass;
constexpr uint32_t kPlayerWord = coop_words::kPlayer, kScriptSelf = 0x0043B4A4, kGradeWord = 0x001B1078;
constexpr uint32_t kCurrentHeroRecord = 0x00098EE0;
// Hit record words.
constexpr uint32_t kUsed = 0x04, kDamage = 0x14, kKind = 0x18, kHitter = 0x1C, kHitSpan = 0x20;
// Object words.
constexpr uint32_t kFlags = 0x110, kRole = 0x114, kOwner = 0x11C, kId = 0x2F4, kHealth = 0x2FC, kMask = 0x574;
// Each span ends just past the last word it is named for, so one coop_span_ok check on it covers
// every lower offset as well: kPropSpan is 0x578 and takes in flags, role, health and mask.
constexpr uint32_t kPropSpan = kMask + 4, kRoleSpan = kRole + 4, kOwnerSpan = kOwner + 4;
// Hero record words.
constexpr uint32_t kStance = 0x80, kMultipliers = 0x84, kHeroSpan = kMultipliers + 12;
// The stance index in the extra player's image of the hero record area.
constexpr uint32_t kImageStance = 0x480;
// The roles are numbers and kPlayerBit is a mask value: a role r stands in a prop's mask as 1 <<
// r, so bit value 2 is role 1.
constexpr uint32_t kRoleBomb = 7, kRoleEnemy = 3, kPlayerBit = 2, kHitMessage = 3;
constexpr uint32_t kRecentHitMs = 299;

// Program-wide budgets.
uint32_t s_other_player_lines, s_prop_weapon_lines;
// Per player: the line counters.
COOP_PP(uint32_t, s_p2_prop_lines, 0);
COOP_PP(uint32_t, s_p2_stance_lines, 0);
COOP_PP(uint32_t, s_bomb_lines, 0);
COOP_PP(uint32_t, s_damage_lines, 0);
COOP_PP(uint32_t, s_blast_lines, 0);
COOP_PP(uint32_t, s_script_lines, 0);
COOP_PP(uint32_t, s_swap_lines, 0);
COOP_PP(uint32_t, s_vs_stance_lines, 0);

// Only presence counts; the value is not looked at.
bool set(const char* name) { return mk_getenv(name) != nullptr; }
bool clone_mode() { return coop_mode() == 3; }
// A refused call leaves the counter alone, so it stops at the limit and cannot wrap. Callers put
// it last in their conditions, so only lines that are really printed use up the budget.
bool budget(uint32_t& counter, uint32_t limit) { return counter < limit ? (++counter, true) : false; }
uint32_t player1() { return coop_first_char; }
uint32_t word_or_0(uint32_t p, uint32_t offset) { return coop_span_ok(p, offset + 4) ? rd32(p + offset) : 0; }

// Returned by value, so each name in a log call has its own buffer, which lives until the call is
// done.
struct label {
    char text[64];
};
// An object's own name, "-" for no object.
label label_of(uint32_t object) {
    label l;
    if (!coop_valid(object)) std::strcpy(l.text, "-");
    else coop_actor_name(object, l.text);
    return l;
}
label nm(uint32_t object) {
    label l;
    std::strncpy(l.text, coop_nm(object), sizeof l.text - 1);
    // strncpy writes no terminator when the name fills the 63 bytes it may use, so the last byte
    // is set by hand.
    l.text[sizeof l.text - 1] = 0;
    return l;
}

bool is_weapon_object(uint32_t o) { return coop_span_ok(o, 4) && rd32(o) == kWeaponClass; }
bool is_character(uint32_t o) { return coop_span_ok(o, 4) && rd32(o) == kCharacterClass; }
// A weapon object of role 7 with "bomb" in the first 60 characters of its name.
bool is_bomb(uint32_t o) {
    // The class word is tested first, then the span up to the role, so the role is read only from
    // an object known to reach that far.
    if (!is_weapon_object(o) || !coop_span_ok(o, kRoleSpan) || rd32(o + kRole) != kRoleBomb) return false;
    char name[64];
    if (!coop_actor_name(o, name)) return false;
    name[60] = 0;
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // may hold.
    for (char* c = name; *c; c++) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return std::strstr(name, "bomb") != nullptr;
}
// The caller must have checked kRoleSpan. The & 31 keeps the shift defined whatever the role word
// holds: role 5 gives 0x20, and 37 would give 0x20 too.
uint32_t role_bit(uint32_t character) { return 1u << (rd32(character + kRole) & 31); }

// The player number a hitter's role bit is let in for, 0 for none.
int other_player_number(uint32_t m) {
    if (m == player1() && mk_vs_on()) return 1;
    // Slot s is player s + 2. Slot 0's own live player outside versus gets no number here, and the
    // loop below skips the current slot, so he ends at 0 and open_for_hit takes him through its
    // second part, with context and stance.
    if (m == coop_p2 && (coop_slot_cur == 1 || coop_slot_cur == 2 || mk_vs_on())) return coop_slot_cur + 2;
    for (int s = 0; s < 3; s++)
        if (s != coop_slot_cur && coop_slot_actor(s) == m) return s + 2;
    return 0;
}

// What the prop hit handler changed for one hit, to put back after it.
struct prop_hit_changes {
    // Zero in `added` or `record`, or false in `entered`, means that part was not changed and must
    // not be undone. `stance` and `second` are raw words and count only when `record` is set.
    uint32_t prop = 0, added = 0;
    uint32_t record = 0, stance = 0, second = 0;
    bool entered = false;
};

// Fills the hero record's empty multipliers from his and sets stance 1.
void his_stance_for_hit(prop_hit_changes& c) {
    // Asks the game for the current hero record, so it has to run after his context is entered;
    // before that the answer would be for whoever is current then.
    const uint32_t j = mk_gcall(kCurrentHeroRecord, g_ecx, 0, nullptr);
    if (j < 0x10000u || !coop_span_ok(j, kHeroSpan) || set("MK_COOP_NOP2STANCE")) return;
    // Written as !(x > 0) so that a NaN counts as empty too. These fills come before the save
    // below, so they stay in the record after the hit.
    for (uint32_t k = 0; k < 3; k++)
        if (!(rdf(j + kMultipliers + 4 * k) > 0.0f) && coop_stance[k] > 0.0f) wrf(j + kMultipliers + 4 * k, coop_stance[k]);
    if (budget(s_p2_stance_lines, 12))
        mk_dbg("[COOPDMG] player 2's hit on an object: his stance %d, multipliers %.3f %.3f %.3f\n",
               static_cast<int32_t>(rd32(j + kStance)), static_cast<double>(rdf(j + kMultipliers)),
               static_cast<double>(rdf(j + kMultipliers + 4)), static_cast<double>(rdf(j + kMultipliers + 8)));
    c.record = j;
    c.stance = rd32(j + kStance);
    c.second = rd32(j + kMultipliers + 4);
    wr32(j + kStance, 1);
    // With stance 1 set, the second multiplier must not be empty. This stand-by 1.0 is temporary:
    // the word saved above goes back after the hit.
    if (!(rdf(j + kMultipliers + 4) > 0.0f)) wrf(j + kMultipliers + 4, 1.0f);
}

// Steps 1 and 2: the role bit for the hit, and the live extra player's context.
void open_for_hit(uint32_t h, uint32_t r, uint32_t m, prop_hit_changes& c) {
    const bool prop_ok = coop_span_ok(h, kPropSpan);
    const bool hitter_ok = coop_span_ok(m, kRoleSpan);
    if (r != 0 && hitter_ok && clone_mode() && prop_ok) {
        const int u = other_player_number(m);
        const uint32_t mask = rd32(h + kMask), bit = role_bit(m);
        // Only a prop that already takes the player's hits (bit 2) and lacks the hitter's bit is
        // widened. With mask 0x02 and a hitter of role 5 it becomes 0x22 for this hit and 0x02
        // again after it. Characters and the players themselves are left out.
        if (u != 0 && !is_character(h) && mk_coop_player_of(h) == 0 && h != player1() &&
            !set("MK_VS_NOALLPROPHIT") && (mask & kPlayerBit) && !(mask & bit)) {
            wr32(h + kMask, mask | bit);
            c.added = bit;
            if (budget(s_other_player_lines, 20))
                mk_dbg("[COOPPROP] player %d's hit on '%s' (damage %d): taken as the player's\n", u, nm(h).text,
                       static_cast<int32_t>(rd32(r + kDamage)));
            return;
        }
    }
    if (!clone_mode() || !coop_span_ok(coop_p2, kRoleSpan) || m != coop_p2 || !prop_ok || h == coop_p2 ||
        h == player1())
        return;
    // In versus nothing but a bomb goes on to the context and stance steps.
    if (mk_vs_on() && !is_bomb(h)) return;
    const uint32_t mask = rd32(h + kMask), bit = role_bit(coop_p2);
    if (set("MK_COOP_NOP2PROPHIT")) return;
    if (set("MK_COOP_P2PROPONLY") && !(is_weapon_object(h) && rd32(h + kRole) == kRoleBomb)) return;
    if (!(mask & kPlayerBit) || (mask & bit)) return;
    wr32(h + kMask, mask | bit);
    c.added = bit;
    // When the player word is already his, no context is entered, and `entered` stays false so
    // that none is left afterwards. A failed entry is likewise not undone.
    if (rd32(kPlayerWord) != coop_p2) c.entered = mk_coop_enter_ctx() != 0;
    if (budget(s_p2_prop_lines, 10))
        mk_dbg("[COOPPROP] player 2's hit on '%s' (damage %d, kind %u): taken as the player's\n", nm(h).text,
               static_cast<int32_t>(rd32(r + kDamage)), rd32(r + kKind));
    his_stance_for_hit(c);
}

void note_bomb_hit(uint32_t h, uint32_t r, uint32_t m, int32_t before) {
    // Runs after the game's handler, so `before` is the health from ahead of the hit; a bomb
    // already at 0 or below is not noted again.
    if (!mk_vs_on() || !is_bomb(h) || before <= 0) return;
    uint32_t w = m;
    // A hit without a hitter is put down to the owner of the object used for it; if that cannot be
    // read either, w stays 0 and nothing is noted.
    if (w == 0) w = word_or_0(rd32(r + kUsed), kOwner);
    if (w == 0 || (w != player1() && w != coop_p2)) return;
    // The ring overwrites its oldest entry. The | 1 keeps the time from ever being 0, at the cost
    // of one unit of precision.
    vs_bomb_hits[vs_bomb_hit_i % kVsBombHits] = {h, coop_now() | 1, w == coop_p2 ? 1u : 0u};
    ++vs_bomb_hit_i;
    if (budget(s_bomb_lines, 40))
        mk_dbg("[VSBOMB] hit on %s by %s: health %d -> %d\n", label_of(h).text, w == coop_p2 ? "P2" : "P1", before,
               static_cast<int32_t>(rd32(h + kHealth)));
}

}  // namespace

// The prop hit handler: opens the prop for the hit, runs the game's body, logs, then undoes the
// changes. The prop and the record are read once at the start, because they are needed again after
// the body.
void sub_00091920() {
    const uint32_t h = g_ecx, r = vavodo_arg(0);
    const bool record_ok = coop_span_ok(r, kHitSpan);
    const uint32_t m = record_ok ? rd32(r + kHitter) : 0;
    prop_hit_changes c;
    c.prop = h;
    open_for_hit(h, record_ok ? r : 0, m, c);

    const bool prop_ok = coop_span_ok(h, kPropSpan);
    const int32_t health = prop_ok ? static_cast<int32_t>(rd32(h + kHealth)) : 0;
    // The added bit is taken out again so the log shows the mask as the game had it.
    const uint32_t mask = prop_ok ? rd32(h + kMask) & ~c.added : 0, flags = prop_ok ? rd32(h + kFlags) : 0;
    sub_00091920_gen();

    if (prop_ok && record_ok) note_bomb_hit(h, r, m, health);
    if (clone_mode() && prop_ok && record_ok && m != 0 && (m == coop_p2 || m == player1()) &&
        (rd32(h + kRole) != kRoleEnemy || set("MK_ENEMYDMGLOG")) && budget(s_damage_lines, 200))
        mk_dbg("[PROPDMG] '%s' role %u mask +574 %08X (added %08X) dmg %d kind %d by %s weapon '%s' grade %u: "
               "health %d -> %d, +110 %08X -> %08X\n",
               label_of(h).text, rd32(h + kRole), mask, c.added, static_cast<int32_t>(rd32(r + kDamage)),
               static_cast<int32_t>(rd32(r + kKind)), m == coop_p2 ? "P2" : "P1", label_of(rd32(r + kUsed)).text,
               rd32(kGradeWord), health, static_cast<int32_t>(rd32(h + kHealth)), flags, rd32(h + kFlags));

    // Undone in reverse order: the hero record and the mask first, the context last.
    if (c.record != 0) {
        wr32(c.record + kStance, c.stance);
        wr32(c.record + kMultipliers + 4, c.second);
    }
    // Clears just the added bit rather than writing the old mask back, so changes the game made to
    // other bits during the hit survive. The bit was clear before, so nothing of the game's is
    // lost.
    if (c.added != 0) wr32(h + kMask, rd32(h + kMask) & ~c.added);
    if (c.entered) mk_coop_leave();
}

namespace {

// The object the prop's script is shown for his weapon x: player 1's
// registered weapon whose label is x's without its last letter ('b' to 'z'),
// or on the torch-fire level his "weaponObj8"; 0 for none.
uint32_t player1_counterpart(uint32_t x) {
    if (!is_weapon_object(x) || coop_nwobjs < 1) return 0;
    const label own = label_of(x);
    const size_t n = std::strlen(own.text);
    // A one-letter name would leave nothing to search for. 'a' and capitals are not taken as a
    // suffix.
    if (n < 2 || own.text[n - 1] < 'b' || own.text[n - 1] > 'z') return 0;
    const int count = coop_nwobjs < kCoopWeaponObjects ? coop_nwobjs : kCoopWeaponObjects;
    // Compares the length as well as the text, since `name` need not end at `length`: for
    // "weaponObj1b" it is called with 10 and finds "weaponObj1", not "weaponObj12".
    auto find = [count](const char* name, size_t length) -> uint32_t {
        for (int i = 0; i < count; i++) {
            const uint32_t g = coop_wobjs[i];
            // Without the player1() == 0 test, objects with no owner would match while there is no
            // player 1.
            if (!coop_span_ok(g, kOwnerSpan) || rd32(g + kOwner) != player1() || player1() == 0) continue;
            const label l = label_of(g);
            if (std::strlen(l.text) == length && std::strncmp(l.text, name, length) == 0) return g;
        }
        return 0;
    };
    uint32_t g = find(own.text, n - 1);
    // The torch replaces a counterpart already found; it is not searched for when the plain name
    // had no match.
    if (g != 0 && coop_on_crowhill && !set("MK_COOP_NOCHTORCH")) {
        const uint32_t torch = find("weaponObj8", 10);
        if (torch != 0) g = torch;
    }
    return g;
}

// His hit message handled by `handler` (the game's) with his weapon
// presented as player 1's.
void his_hit_for_script(uint32_t p, uint32_t r, void (*handler)()) {
    const uint32_t x = rd32(r + kUsed);
    if (budget(s_script_lines, 6))
        mk_dbg("[COOPPROP] player %d's hit on '%s' with '%s': its script in his context\n", coop_slot_cur + 2,
               nm(p).text, nm(x).text);
    const uint32_t g = set("MK_COOP_NOP2PROPWPN") ? 0 : player1_counterpart(x);
    if (g == 0) {
        handler();
        return;
    }
    wr32(r + kUsed, g);
    if (budget(s_swap_lines, 6))
        mk_dbg("[COOPPROP]   his '%s' as player 1's '%s' for it\n", label_of(x).text, label_of(g).text);
    handler();
    // Puts his weapon back only if the handler left the swapped word alone; a value it wrote
    // itself is kept.
    if (rd32(r + kUsed) == g) wr32(r + kUsed, x);
}

}  // namespace

// The prop message handler. It may switch the slot, then enter a weapon context or the hitter's
// context, and undoes them in reverse at the end: context first, slot last.
void sub_00091AC0() {
    // The message number is the low 16 bits of the first argument. The second is used as a hit
    // record only for message 3.
    const uint32_t p = g_ecx, k = vavodo_arg(0) & 0xFFFF, r = vavodo_arg(1);
    const bool record_ok = coop_span_ok(r, kHitSpan);
    const bool hit = clone_mode() && k == kHitMessage && record_ok;
    int prev = -1;
    // `prev` is the slot to give back at the end, -1 when there is none.
    if (hit && !set("MK_COOP_NOPXPROP")) prev = coop_slot_for_src(rd32(r + kHitter));
    if (const char* test = mk_getenv("MK_TEST_PXBOMB")) {
        if (hit && rd32(r + kHitter) == player1() && player1() != 0 && is_bomb(p) && prev == -1) {
            prev = coop_slot_cur;
            coop_slot_set(std::atoi(test));
            wr32(r + kHitter, coop_p2);
            mk_dbg("[TEST] player 1's hit on '%s' taken as player %d's\n", label_of(p).text, coop_slot_cur + 2);
        }
    }
    // A thrown projectile's hit on a bomb outside versus gives the slot back before the handler
    // runs. The name is matched by its first 17 characters, so anything may follow
    // "dynamicProjectile".
    if (prev >= 0 && prev != coop_slot_cur && is_bomb(p) && !mk_vs_on() && record_ok &&
        coop_valid(rd32(r + kUsed)) && std::strncmp(label_of(rd32(r + kUsed)).text, "dynamicProjectile", 17) == 0 &&
        !set("MK_COOP_PXBOMBCTX")) {
        if (budget(s_blast_lines, 6)) {
            const label thrown = nm(rd32(r + kUsed));
            mk_dbg("[COOPPROP] player %d's thrown '%s' on '%s': the blast in player 1's context\n", coop_slot_cur + 2,
                   thrown.text, nm(p).text);
        }
        coop_slot_set(prev);
        // Already given back, so the restore at the end must not do it a second time.
        prev = -1;
    }
    const int w = mk_coop_enter_weapon2(p, 0x00091AC0);
    if (hit) {
        const uint32_t m = rd32(r + kHitter);
        // The lower bound keeps a zero hitter from matching a player pointer that is still 0. The
        // note is made before the handler, so whatever the handler reaches sees this hit.
        if (m >= 0x10000u && (m == coop_p2 || m == player1())) {
            coop_prop_hit_by = m;
            coop_prop_hit_t = coop_now();
        }
    }
    // With w at 1 a context is already open for this call, so the body runs directly instead of
    // opening a second one.
    if (w == 1 || !hit) {
        sub_00091AC0_gen();
    } else if (coop_p2 >= 0x10000u && rd32(r + kHitter) == coop_p2 && rd32(kPlayerWord) != coop_p2 &&
               !mk_vs_on() && !set("MK_COOP_NOP2PROPCTX") && mk_coop_enter_ctx() != 0) {
        his_hit_for_script(p, r, sub_00091AC0_gen);
        mk_coop_leave();
    } else {
        sub_00091AC0_gen();
    }
    if (w == 1) mk_coop_leave();
    if (prev >= 0) coop_slot_set(prev);
}

namespace {

// Whether his ring holds a hit on the script self object (or its owner)
// at most 299 ms old.
bool his_recent_hit_on_script_object() {
    const uint32_t self = rd32(kScriptSelf);
    const uint32_t owner = word_or_0(self, kOwner);
    const uint32_t now = coop_now();
    for (const coop_p2hit& h : coop_p2hits) {
        // Empty entries must be skipped: self or owner may be 0 here and would match a victim of
        // 0.
        if (h.time == 0 || h.victim == 0) continue;
        if (h.victim != self && h.victim != owner) continue;
        // The unsigned difference stays right when the clock wraps. A hit at 1000 counts at 1299
        // and no longer at 1300.
        if (now - h.time <= kRecentHitMs) return true;
    }
    return false;
}

}  // namespace

// The hero record's stance multiplier routine: the record is filled in for the length of the
// game's body and put back word for word. Versus replaces empty multipliers with 1; co-op puts in
// the extra player's own.
void sub_0009D490() {
    const uint32_t d = g_ecx;
    const bool record_ok = coop_span_ok(d, kHeroSpan);
    if (mk_vs_on()) {
        uint32_t saved[3] = {};
        bool any = false;
        if (record_ok && !set("MK_VS_NOSTANCEFIX")) {
            for (uint32_t k = 0; k < 3; k++) {
                // Saved as raw words, so the exact bits return. All three are saved, since any one
                // being filled makes the loop below write all of them back.
                saved[k] = rd32(d + kMultipliers + 4 * k);
                if (!(rdf(d + kMultipliers + 4 * k) > 0.0f)) {
                    wrf(d + kMultipliers + 4 * k, 1.0f);
                    any = true;
                }
            }
        }
        if (!any) {
            sub_0009D490_gen();
            return;
        }
        if (budget(s_vs_stance_lines, 10))
            mk_dbg("[VS] a hero record's empty stance multipliers taken as 1 (%08X)\n", d);
        sub_0009D490_gen();
        for (uint32_t k = 0; k < 3; k++) wr32(d + kMultipliers + 4 * k, saved[k]);
        return;
    }
    // A second multiplier above 0 is the sign that his stance values are known; without it the
    // record is left as it is.
    if (!clone_mode() || coop_p2 < 0x10000u || !record_ok || !(coop_stance[1] > 0.0f) || set("MK_COOP_NOP2STANCE")) {
        sub_0009D490_gen();
        return;
    }
    const bool outside = rd32(kPlayerWord) != coop_p2;
    // Outside his context the call may be for player 1, so his values are used only when he has
    // just hit the object whose script is running.
    if (outside && !his_recent_hit_on_script_object()) {
        sub_0009D490_gen();
        return;
    }
    uint32_t saved[4];
    // The stance and the three multipliers lie in a row from +0x80 to +0x8C, so four words cover
    // all that is changed.
    for (uint32_t k = 0; k < 4; k++) saved[k] = rd32(d + kStance + 4 * k);
    if (outside) {
        int32_t his = 0;
        std::memcpy(&his, coop_s2 + kImageStance, 4);
        // Only 0 to 2 index the three multipliers; with any other value the record's own stance
        // stays. Inside his context the stance is not touched at all.
        if (his >= 0 && his <= 2) wr32(d + kStance, static_cast<uint32_t>(his));
    }
    for (uint32_t k = 0; k < 3; k++) wrf(d + kMultipliers + 4 * k, coop_stance[k]);
    sub_0009D490_gen();
    for (uint32_t k = 0; k < 4; k++) wr32(d + kStance + 4 * k, saved[k]);
}

// The lookup count is taken before the body; if it has moved afterwards, the entry at the old
// count is the first object looked up during the command. No lookup gives object 0, printed as
// "-".
void sub_000A9D80() {
    const uint32_t noted = coop_lkn, player = rd32(kPlayerWord);
    sub_000A9D80_gen();
    if (!clone_mode() || !budget(s_prop_weapon_lines, 60)) return;
    const uint32_t object = coop_lkn != noted ? coop_lk[noted % kCoopLookups].object : 0;
    const bool found = coop_valid(object);
    mk_dbg("[PROPWPN] @GetWeaponDamageVsProps: '%s' id %X, player %08X\n", found ? nm(object).text : "-",
           word_or_0(object, kId), player);
}

// Only the two program-wide counters go back to 0; the per-player ones keep their values.
void prop_hits_reset_for_tests() {
    s_other_player_lines = s_prop_weapon_lines = 0;
}

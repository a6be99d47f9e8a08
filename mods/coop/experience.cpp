// Kill credit and experience of several players. The game gives a kill's
// experience to the hero whose record is current; the award override picks
// the player who made the kill (damage notes first, the enemy's attacker
// words after) and runs the game's award inside his context, so it lands on
// his own record.
#include "mods/coop/coop_experience.h"

#include <cstdio>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_own_context.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

using coop_words::kHeroClass;
using coop_words::kHeroRecordBytes;
using coop_words::kHeroRecords;

namespace {

// The award override compares its return address with this one: a call from elsewhere still runs
// the game's award, but is never moved to an extra player and writes no award lines.
constexpr uint32_t kGameAwardSite = 0x00085711;  // the game's own award call comes back here
constexpr uint32_t kAwardFn = 0x00099D40, kTypeDataFn = 0x0006CAB0, kHeroIdFn = 0x000D2310;
constexpr uint32_t kHostSite = 0x000D19A2;
constexpr uint32_t kLevelNumber = 0x001BB2A4, kMultipliers = 0x001B1128;
// Bounds both the printed list and the lookup by level, so level 15 or above shows a multiplier of
// 0.00 instead of reading past the table.
constexpr uint32_t kMultiplierCount = 15;
// Character words.
constexpr uint32_t kAttacker = 0x3F4, kLastAttacker = 0x4BC, kType = 0x2F0, kHealth = 0x2FC, kState = 0x408;
// Hero record words.
constexpr uint32_t kMeter = 0x04, kPerfectLeft = 0x5C, kExperience = 0x6C, kLevel = 0x78;
constexpr uint32_t kLevelExperience = 0x90, kStats = 0x94, kStatBytes = 32;
// A note aged exactly 5000 is already too old, while one aged exactly 20 does not yet count as
// waiting.
constexpr uint32_t kNoteMaxAge = 5000, kWaitingAfter = 20, kPopupMs = 2600;

// Log counters: per player, as "once" is once per slot.
COOP_PP(int, s_waiting_lines, 0);
COOP_PP(int, s_disagree_lines, 0);
COOP_PP(int, s_killlog_lines, 0);
// The level number of the last multiplier line, and whether there was one.
uint32_t s_mult_level;
// Needed beside the level number, since s_mult_level starts at 0 and a first kill on level 0 would
// otherwise look already logged.
bool s_mult_said;

// Lower bound only, enough for comparing pointers; real() adds the upper bound and stands before
// the reads of character words.
bool present(uint32_t p) { return p >= 0x00010000u; }
bool real(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool clone_coop() { return coop_mode() == 3; }
// No record counts as 0, so callers can take differences without testing the pointer first.
float level_exp(uint32_t record) { return record ? rdf(record + kLevelExperience) : 0.0f; }

// The first damage note of `enemy` younger than five seconds, or null.
const coop_damage_note* fresh_note(uint32_t enemy, uint32_t now) {
    // Array order decides if several notes match; their ages are not compared with each other.
    for (const coop_damage_note& n : coop_lastdmg)
        if (n.character == enemy && coop_age(now, n.t) < kNoteMaxAge) return &n;
    return nullptr;
}

// The player number of a player's own character: 1 player 1, live slot + 2
// the live extra player, 0 anyone else.
int player_number(uint32_t c) {
    // The test comes first so that a null character cannot match an empty coop_first_char or
    // coop_p2. With slot 1 live, coop_p2 gives 3; an extra player whose slot is not live gives 0,
    // so the right slot must be live before this is asked.
    if (!present(c)) return 0;
    if (c == coop_first_char) return 1;
    if (c == coop_p2) return coop_slot_cur + 2;
    return 0;
}

const char* attacker_label(uint32_t a) {
    if (present(coop_p2) && a == coop_p2) return "P2";
    if (present(a) && a == coop_first_char) return "P1";
    return "other";
}

// Step 1: the slot of the player whose kill it is made live; the slot to go
// back to (-1 none).
int choose_slot(uint32_t enemy, uint32_t now) {
    if (!present(enemy)) return -1;
    const coop_damage_note* note = fresh_note(enemy, now);
    // Extra players count from 2 and slots from 0: a note of player 3 asks for slot 1. The switch
    // is made only in clone mode, outside an extra player's context, and for a slot that is in use
    // and not live already.
    if (note && note->player >= 2) {
        const int slot = note->player - 2;
        if (clone_coop() && !coop_in_p2_ctx() && slot != coop_slot_cur && slot < coop_nx()) {
            // Taken before the switch, which replaces coop_slot_cur; the award override hands it
            // back to coop_slot_set at its end.
            const int back = coop_slot_cur;
            coop_slot_set(slot);
            return back;
        }
        // A fresh note of an extra player settles the matter even when no switch was made; the
        // attacker word is not asked.
        return -1;
    }
    // Notes of players 0 and 1 need no extra slot. A negative player number names no one and falls
    // through to the enemy's last attacker, as does a missing note.
    if (note && note->player >= 0) return -1;
    return real(enemy) ? coop_slot_for_src(rd32(enemy + kLastAttacker)) : -1;
}

// Step 3: the credited player, -1 none.
int credited_player(uint32_t enemy, uint32_t attacker, uint32_t now) {
    // With -1 the award override decides by the last attacker word alone.
    if (!present(enemy) || on("MK_COOP_KILLBYLAST")) return -1;
    const coop_damage_note* note = fresh_note(enemy, now);
    if (!note) return -1;
    int m = note->player;
    // A note older than 20 ms may not belong to the blow that killed, so the attacker words may
    // overrule it: at 25 ms they are asked, at 20 ms the note stands.
    if (clone_coop() && coop_age(now, note->t) > kWaitingAfter && !on("MK_COOP_NOPENDKILL")) {
        // The enemy's attacker word goes first; if it names neither player 1 nor the live extra
        // player, the last attacker passed in is tried. If that names neither, k is 0 and the
        // note's player keeps the kill.
        uint32_t h = real(enemy) ? rd32(enemy + kAttacker) : 0;
        if (!player_number(h)) h = attacker;
        const int k = player_number(h);
        if (k && k != m) {
            if (s_waiting_lines < 40) {
                s_waiting_lines++;
                mk_dbg("[COOPEXP] kill of %08X '%s': the damage taken was waiting, player %d's (the last noted "
                       "player %d's)\n",
                       enemy, coop_nm(enemy), k, m);
            }
            m = k;
        }
    }
    return m;
}

// The record the award landed on: the live one, else the current hero's as
// the game's own query gives it.
uint32_t award_record() {
    // The fallback indexes the hero records by the low byte of the query's answer, so an answer of
    // 2 gives the third record.
    if (coop_rec_addr) return coop_rec_addr;
    const uint32_t hero = mk_gcall_at(kHeroIdFn, kHostSite, 0, 0, nullptr);
    return kHeroRecords + kHeroRecordBytes * (hero & 0xFF);
}

void award_lines(uint32_t enemy, int player) {
    const uint32_t level = rd32(kLevelNumber);
    // The whole multiplier list is written once for each change of level, the kill line below it
    // every time.
    if (!s_mult_said || s_mult_level != level) {
        s_mult_said = true;
        s_mult_level = level;
        char text[512];
        // snprintf returns the length it wanted, which can exceed the buffer; the loop's test of
        // `at` then stops further writes, and the size passed never wraps below zero.
        int at = std::snprintf(text, sizeof text, "[COOPAWARD] level %u (mode %d) xp_mult:", level, coop_mode());
        for (uint32_t i = 0; i < kMultiplierCount && at > 0 && at < static_cast<int>(sizeof text); i++)
            at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), " %.2f",
                                static_cast<double>(rdf(kMultipliers + 4 * i)));
        mk_dbg("%s\n", text);
    }
    const uint32_t record = award_record();
    const float mult = level < kMultiplierCount ? rdf(kMultipliers + 4 * level) : 0.0f;
    mk_dbg("[COOPAWARD] mode %d player %d's kill of %08X '%s': now %.0f (meter %.2f, Perfect left %.2f, xp_mult "
           "%.2f)\n",
           coop_mode(), player, enemy, coop_nm(enemy), static_cast<double>(rdf(record + kLevelExperience)),
           static_cast<double>(rdf(record + kMeter)), static_cast<double>(rdf(record + kPerfectLeft)),
           static_cast<double>(mult));
}

// The game's award body run once more for `enemy`, as from its own call.
void award_again(uint32_t enemy) {
    // Calls the game's body directly, not the override, so the credit logic is not entered a
    // second time. The body leaves its argument on the stack, hence the 4 added to g_esp.
    vavodo_push32(enemy);
    vavodo_call(sub_00099D40_gen, kGameAwardSite);
    g_esp += 4;
}

// Step 11: the boss Grosk's award for the extra player who fought him too.
bool grosk_share(uint32_t enemy, uint32_t ra) {
    if (!clone_coop() || !present(coop_p2) || !coop_rec_addr || ra != kGameAwardSite || !real(enemy) ||
        rd32(enemy) != kHeroClass || on("MK_COOP_GROSKOWN"))
        return false;
    // The name is matched without its first letter, so either case of it passes. At least one
    // noted hit by the extra player is required.
    if (!std::strstr(coop_nm(enemy), "rosk") || !coop_grosk_p2_hits || on("MK_COOP_NOGROSKSHARE")) return false;
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    const coop_own_context own = coop_own_enter();
    // Read after entering his context, so that the gain is measured on the record the second award
    // writes to.
    const float before = level_exp(coop_rec_addr);
    award_again(enemy);
    mk_dbg("[COOPEXP] Grosk's award for player 2 too (%u hits of his): +%.0f\n", coop_grosk_p2_hits,
           static_cast<double>(level_exp(coop_rec_addr) - before));
    coop_p2pop_until = coop_now() + kPopupMs;
    // Clearing the hits makes the share a single one: another award finds 0 and returns false
    // until new hits are counted.
    coop_grosk_p2_hits = 0;
    coop_own_leave(own);
    // The caller must see the registers as the first award left them, not as this extra call did.
    g_eax = saved.eax;
    g_ecx = saved.ecx;
    g_edx = saved.edx;
    g_esp = saved.esp;
    return true;
}

}  // namespace

// The game's kill award, [esp+4] the killed character; the caller removes
// the argument.
void sub_00099D40() {
    const uint32_t ra = vavodo_caller_ra(), e = vavodo_arg(0);
    const uint32_t now = coop_now();
    // Must come before the credit is worked out: coop_p2 and coop_slot_cur, used by every test
    // below, follow the live slot.
    const int back = choose_slot(e, now);
    const uint32_t a = real(e) ? rd32(e + kLastAttacker) : 0;
    float l = level_exp(coop_rec_addr);
    const int m = credited_player(e, a, now);
    // The kill is the live extra player's if the note names him (slot 1 live and m = 3), or if
    // there is no credited player and he is the last attacker. MK_COOP_OLDKILL turns this path off
    // and leaves the credit to coop_kill_by.
    const bool to_extra = clone_coop() && present(coop_p2) && ra == kGameAwardSite &&
                          (m == coop_slot_cur + 2 || (m == -1 && a == coop_p2)) && coop_rec_addr &&
                          !on("MK_COOP_OLDKILL") && !on("MK_COOP_NOP2EXP");
    if (clone_coop() && m >= 0 && ((m == 2 && a != coop_p2) || (m != 2 && a == coop_p2)) && s_disagree_lines < 20) {
        s_disagree_lines++;
        mk_dbg("[COOPEXP] kill of %08X '%s': the last damage player %d's, its last attacker %s -- the award to "
               "player %d\n",
               e, coop_nm(e), m, attacker_label(a), to_extra ? 2 : 1);
    }
    // Stays as constructed when the kill is not an extra player's; coop_own_leave is called with
    // it on both paths.
    coop_own_context own;
    if (to_extra) {
        own = coop_own_enter();
        // Read again because the gain must be counted from the record that is current inside his
        // context, not the one seen before entering.
        l = level_exp(coop_rec_addr);
        coop_p2pop_until = now + kPopupMs;
        if (on("MK_COOP_KILLLOG"))
            mk_dbg("[KILLLOG] player 2's kill: his rating meter +4 %.2f (+5C %.2f)\n",
                   static_cast<double>(rdf(coop_rec_addr + kMeter)),
                   static_cast<double>(rdf(coop_rec_addr + kPerfectLeft)));
    }
    sub_00099D40_gen();
    // This and the award lines read the credited record, so both come before the context is left.
    const float after = level_exp(coop_rec_addr);
    if (ra == kGameAwardSite) award_lines(e, to_extra ? coop_slot_cur + 2 : 1);
    coop_own_leave(own);
    // The boss's share is tried only when the award did not already go to the extra player, so he
    // is not paid twice for one kill.
    if (to_extra)
        mk_dbg("[COOPEXP] kill by player 2 (enemy %08X, the game's award%s): +%.0f (now %.0f)\n", e,
               own.entered ? " in his context" : ", already his context", static_cast<double>(after - l),
               static_cast<double>(after));
    else
        grosk_share(e, ra);
    if (on("MK_COOP_KILLLOG") && coop_p2 && s_killlog_lines < 200) {
        s_killlog_lines++;
        const uint32_t word526 = real(coop_p2) ? rd16(coop_p2 + 0x526) : 0;
        const float word538 = real(coop_p2) ? rdf(coop_p2 + 0x538) : 0.0f;
        mk_dbg("[KILLLOG] award for %08X from %06X | last attacker %08X (%s) | player %08X | +526 %u +538 %.2f | "
               "+%.0f\n",
               e, ra, a, coop_nm(a), coop_p2, word526, static_cast<double>(word538), static_cast<double>(after - l));
    }
    // Last, because the log lines above still use the credited player's slot.
    if (back >= 0) coop_slot_set(back);
}

// Works only under MK_COOP_OLDKILL, the switch that stops the award override from crediting extra
// players, so the two paths do not both pay.
void coop_kill_by(int player, uint32_t enemy) {
    if (!on("MK_COOP_OLDKILL") || player < 2 || !coop_rec_addr || on("MK_COOP_NOP2EXP") || !real(enemy)) return;
    coop_p2pop_until = coop_now() + kPopupMs;
    const uint32_t type_word = rd32(enemy + kType);
    const uint32_t type = mk_gcall_at(kTypeDataFn, kHostSite, 0, 1, &type_word);
    mk_dbg("[COOPEXP] kill check: enemy %08X hp %d state %u +2F0 %08X -> type data %08X (base experience %d) | "
           "record +4 %.2f +5C %.2f\n",
           enemy, static_cast<int>(rd32(enemy + kHealth)), rd32(enemy + kState), type_word, type,
           real(type) ? static_cast<int>(rd32(type + 0xA4)) : -1, static_cast<double>(rdf(coop_rec_addr + kMeter)),
           static_cast<double>(rdf(coop_rec_addr + kPerfectLeft)));
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    const coop_own_context own = coop_own_enter();
    // Held in a local so that the before and after values come from the same record.
    const uint32_t r = coop_rec_addr;
    const float before = level_exp(r);
    mk_dbg("[COOPEXP]   in his context: record %08X +4 %.2f +5C %.2f +6C %d +78 %d (player %08X)\n", r,
           static_cast<double>(rdf(r + kMeter)), static_cast<double>(rdf(r + kPerfectLeft)),
           static_cast<int>(rd32(r + kExperience)), static_cast<int>(rd32(r + kLevel)), coop_p2);
    mk_gcall_at(kAwardFn, kAwardFn, 0, 1, &enemy);
    const float after = level_exp(r);
    g_eax = saved.eax;
    g_ecx = saved.ecx;
    g_edx = saved.edx;
    g_esp = saved.esp;
    coop_own_leave(own);
    mk_dbg("[COOPEXP] kill by player 2 (enemy %08X%s): the game's award on his record, +%.0f (now %.0f)\n", enemy,
           own.entered ? "" : ", NOT in his context", static_cast<double>(after - before), static_cast<double>(after));
}

namespace {
float p2_level_exp() {
    float v;
    // Outside his context the extra player's record is read from the block kept in coop_s2, not
    // through coop_rec_addr.
    std::memcpy(&v, coop_s2 + kCoopRecordAt + kLevelExperience, 4);
    return v;
}
}  // namespace

void coop_xph_note() {
    // Inside an extra player's context the live record is not player 1's, and the pair would be
    // wrong.
    if (!coop_p2 || !coop_rec_addr || coop_in_p2_ctx()) return;
    const coop_xph_pair pair{rdf(coop_rec_addr + kLevelExperience), p2_level_exp()};
    const uint32_t level = rd32(kLevelNumber);
    // A new level starts the history over with this pair alone, since level experience of
    // different levels does not compare.
    if (level != coop_xph_level) {
        coop_xph_level = level;
        coop_xph[0] = pair;
        coop_xph_n = 1;
        return;
    }
    // Only a change in either value adds an entry, so repeated calls do not fill the history.
    if (coop_xph_n > 0 && coop_xph[coop_xph_n - 1].p1 == pair.p1 && coop_xph[coop_xph_n - 1].px == pair.px) return;
    if (coop_xph_n >= kCoopXph) {
        // When full, the oldest pair is dropped and the rest move down one, which frees the last
        // place for the new pair.
        std::memmove(coop_xph, coop_xph + 1, sizeof(coop_xph_pair) * (kCoopXph - 1));
        coop_xph_n = kCoopXph - 1;
    }
    coop_xph[coop_xph_n++] = pair;
}

// Each checkpoint overwrites the one before; only a single set of values is kept.
void coop_ckpt_note() {
    if (!coop_p2 || !coop_p2_t0 || !coop_rec_addr || coop_in_p2_ctx()) return;
    coop_ck_p1 = rdf(coop_rec_addr + kLevelExperience);
    coop_ck_p2 = p2_level_exp();
    coop_ck_level = static_cast<int>(rd32(kLevelNumber));
    coop_ck_valid = 1;
    // The 32 bytes start at 0x94, just past the level experience at 0x90, which is why that value
    // is kept separately above.
    std::memcpy(coop_ck_p2blk, coop_s2 + kCoopRecordAt + kStats, kStatBytes);
    mk_dbg("[CHECKPT] checkpoint: level experience player 1 %.0f, player 2 %.0f kept for a reload\n",
           static_cast<double>(coop_ck_p1), static_cast<double>(coop_ck_p2));
}

// Makes the next award write the multiplier list again; the per-player log counters keep their
// values.
void coop_experience_reset_for_tests() {
    s_mult_level = 0;
    s_mult_said = false;
}

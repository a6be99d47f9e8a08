// The object lookup's diagnostic logs: which commands name which objects for
// player 2, with their own switches and budgets. None of them changes the
// lookup's result.
#include "mods/coop_combat/script_lookup_logs.h"
#include "mods/coop/coop_words.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/weapon_record.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"

namespace {

// Watches one lookup call at three points: the translated result, the result after the first
// rules, and the one left when the twin, hit box and sink rules have run. Line counters, table
// sizes and report times limit the output; the attach model line is limited by its conditions
// alone. The call site, boss and attack tables hold running totals, which the reports print
// without clearing. Reports have no timer: one is written when a matching lookup arrives after the
// interval.
constexpr uint32_t kPassBrain = 0x000A5146, kBrainMachine = 0x000A18BC;
constexpr uint32_t kAttachParent = 0x000A0E22, kAttachChild = 0x000A0E2A;
constexpr uint32_t kFlagAttacking = 0x000A9ACD, kCollisionOn = 0x000AA632, kCollisionOff = 0x000A5CC3;
constexpr uint32_t kWeaponClass = coop_words::kWeaponClass;
constexpr uint32_t kReportMs = 10000;
constexpr int kCallSites = 48, kAttachRecordLines = 7;

COOP_PP(uint32_t, s_loadlk_lines, 0);
COOP_PP(uint32_t, s_sbm_lines, 0);
COOP_PP(uint32_t, s_wscript_lines, 0);
COOP_PP(uint32_t, s_attach_lines, 0);
COOP_PP(uint32_t, s_attach_children, 0);
// The attack commands' lookups: FlagAttacking, WeaponCollisionOn and
// WeaponCollisionOff, each of player 1's character and of the twin.
COOP_PP(uint32_t, s_attacks[3][2], {});
COOP_PP(uint32_t, s_attack_report_t, 0);
// Lookups of player 1 and the twin per call site: player 1, the twin,
// player 1 inside player 2's context.
struct call_site {
    uint32_t ra;
    // p1_in_his is a part of p1, not an addition to it: a lookup of player 1 inside player 2's
    // context raises both.
    uint32_t p1, twin, p1_in_his;
};
COOP_PP(call_site, s_sites[kCallSites], {});
COOP_PP(int, s_nsites, 0);
COOP_PP(uint32_t, s_site_report_t, 0);
// The boss parts' lookups: each new (call site, object) pair and its count.
constexpr int kBossPairs = 96;
struct boss_pair {
    uint32_t ra, object, count;
};
COOP_PP(boss_pair, s_boss[kBossPairs], {});
COOP_PP(int, s_nboss, 0);
COOP_PP(uint32_t, s_boss_report_t, 0);
// Both PBLOG lines draw on this one budget, 300 together; a small id looked up from kPassBrain can
// take two.
uint32_t s_pb_lines = 0;

uint32_t word(uint32_t object, uint32_t offset) { return coop_read_ok(object, offset, 4) ? rd32(object + offset) : 0; }

// Player 1's character or the twin, by the result.
bool player_or_twin(uint32_t r) { return r != 0 && (r == coop_first_char || r == coop_twin); }

// The printable characters of r's name, at most 39.
void printable_name(uint32_t r, char (&out)[40]) {
    const char* name = coop_nm(r);
    size_t n = 0;
    // Unprintable bytes are dropped, not replaced, so 'a', 0x01, 'b' gives "ab". Stopping at n =
    // 39 keeps the last byte free for the terminator.
    for (size_t i = 0; name[i] != '\0' && n < sizeof out - 1; i++)
        if (name[i] >= 0x20 && name[i] < 0x7F) out[n++] = name[i];
    out[n] = '\0';
}

// The game's weapon object names: "weaponObj" then 6, 7 or 8.
bool script_weapon_name(const char* name) {
    // The length test has to come first, because index 9 exists only in names of ten characters or
    // more. In "weaponObj7" the compared characters are 'w' at 0, 'O' at 6 and '7' at 9; a longer
    // name with the same three passes too.
    return std::strlen(name) >= 10 && name[0] == 'w' && name[6] == 'O' && name[9] >= '6' && name[9] <= '8';
}

void attach_lines(uint32_t ra, uint32_t r) {
    // The budget comes last in the chain because asking it spends a line; in front, lookups that
    // print nothing would use up the 40.
    if (coop_in_attach == 0 || !coop_lookup_clone() || !coop_valid(r) || !coop_lookup_budget(s_attach_lines, 40)) return;
    const uint32_t record = coop_weapon_record(r);
    const char* who = r == coop_first_char ? "  <- player 1" : r == coop_twin && r != 0 ? "  <- twin" : "";
    mk_dbg("[COOPATTACH] %s %08X vt %08X name '%s' record %08X (from %08X)%s\n", ra == kAttachParent ? "parent" : "child ",
           r, word(r, 0), coop_nm(r), record, ra, who);
    if (ra == kAttachParent || record == 0 || s_attach_children >= kAttachRecordLines) return;
    s_attach_children++;
    for (uint32_t k = 0; k <= 0x60; k += 0x10)
        mk_dbg("[COOPATTACH]    rec +%02X %08X %08X %08X %08X\n", k, rd32(record + k), rd32(record + k + 4),
               rd32(record + k + 8), rd32(record + k + 12));
}

void site_counts(uint32_t ra, uint32_t r) {
    if (coop_p2 == 0 || !player_or_twin(r)) return;
    int i = 0;
    while (i < s_nsites && s_sites[i].ra != ra) i++;
    // Raising s_nsites makes i < s_nsites true for the count below. With all 48 entries taken, i
    // stays equal to s_nsites and the new site is left out, while known ones keep counting.
    if (i == s_nsites && s_nsites < kCallSites) s_sites[s_nsites++] = {ra, 0, 0, 0};
    if (i < s_nsites) {
        call_site& s = s_sites[i];
        if (r == coop_first_char) {
            s.p1++;
            if (coop_in_p2_ctx()) s.p1_in_his++;
        } else {
            s.twin++;
        }
    }
    const uint32_t now = coop_now();
    // Unsigned subtraction gives the right age even across a clock wrap: from 0xFFFFFF00 to
    // 0x00000100 it is 512 ms.
    if (now - s_site_report_t <= kReportMs) return;
    s_site_report_t = now;
    mk_dbg("[COOPEV] twin's events so far %u, brain messages from P1 %u twin %u other %u, lookups redirected to the twin %u\n",
           coop_twin_ev_n, coop_bm_src[0], coop_bm_src[1], coop_bm_src[2], coop_twin_ev_redir);
    for (int k = 0; k < s_nsites; k++)
        mk_dbg("[COOPLKP] from %06X: player 1 %u, twin %u, player 1 inside P2 context %u\n", s_sites[k].ra, s_sites[k].p1,
               s_sites[k].twin, s_sites[k].p1_in_his);
}

// Each search text lacks its first letter, so the match doesn't depend on that letter's case.
bool boss_part(const char* name) { return std::strstr(name, "entacle") != nullptr || std::strstr(name, "eepcoil") != nullptr; }

void boss_lines(uint32_t ra, uint32_t r) {
    // One range check covers the raw rd32 reads below: the highest field is the word at 0x49C,
    // which ends at 0x4A0.
    constexpr uint32_t kFields = 0x4A0;
    if (!coop_lookup_on("MK_COOP_BOSSCMDLOG") || !coop_read_ok(r, 0, kFields) || !boss_part(coop_nm(r))) return;
    int i = 0;
    while (i < s_nboss && !(s_boss[i].ra == ra && s_boss[i].object == r)) i++;
    if (i == s_nboss && s_nboss < kBossPairs) {
        // Starts at 0 because the increment below also counts this first lookup. The detailed line
        // is written once per pair, so it shows the object's state at that moment.
        s_boss[s_nboss++] = {ra, r, 0};
        mk_dbg("[BOSSCMD] t %u ra %08X looks up %08X '%s' (vt %08X, role %u, state %u, +110 %08X, +324 %08X, +49C %08X, "
               "hp %d)\n",
               coop_now(), ra, r, coop_nm(r), rd32(r), rd32(r + 0x114), rd32(r + 0x408), rd32(r + 0x110), rd32(r + 0x324),
               rd32(r + 0x49C), static_cast<int32_t>(rd32(r + 0x2FC)));
    }
    if (i < s_nboss) s_boss[i].count++;
    const uint32_t now = coop_now();
    if (now - s_boss_report_t <= kReportMs) return;
    s_boss_report_t = now;
    char line[4096];
    int n = std::snprintf(line, sizeof line, "[BOSSCMD] counts:");
    // snprintf returns the length it wanted, so n can pass the end of the buffer, and the size
    // test stops the loop before line + n is used again. At n = 4090 a piece of 20 characters
    // stores 5 and a terminator, and n becomes 4110.
    for (int k = 0; k < s_nboss && n > 0 && n < static_cast<int>(sizeof line); k++)
        n += std::snprintf(line + n, sizeof line - n, " %X/%s:%u", s_boss[k].ra, coop_nm(s_boss[k].object), s_boss[k].count);
    mk_dbg("%s\n", line);
}

}  // namespace

void coop_lookup_logs_found(uint32_t a, uint32_t ra, uint32_t r) {
    if (!coop_lookup_on("MK_PBLOG")) return;
    if (a <= 0xFFFF && coop_lookup_budget(s_pb_lines, 300))
        mk_dbg("[PBLOG] t %u small id %X from %06X -> %08X '%s' (twin ev %d depth %d slot %d)\n", coop_now(), a, ra, r,
               coop_nm(r), coop_twin_ev, coop_depth, coop_slot_cur);
    if (ra == kPassBrain && coop_lookup_budget(s_pb_lines, 300))
        mk_dbg("[PBLOG] t %u @PassBrain's id %08X -> %08X vt %08X '%s' (ci %d/%d, twin ev %d depth %d)\n", coop_now(), a,
               r, word(r, 0), coop_nm(r), coop_oc_fi, coop_oc_cur, coop_twin_ev, coop_depth);
}

void coop_lookup_logs(uint32_t a, uint32_t ra, uint32_t r) {
    if (coop_lookup_on("MK_LOADLKLOG") && coop_valid(r) && coop_p2_t0 == 0 && coop_lookup_budget(s_loadlk_lines, 6000))
        mk_dbg("[LOADLK] %06X %08X vt %08X '%s'\n", ra, r, word(r, 0), coop_nm(r));
    boss_lines(ra, r);
    site_counts(ra, r);
    if (coop_lookup_clone() && ra == kBrainMachine && coop_lookup_budget(s_sbm_lines, 20)) {
        char name[40];
        printable_name(r, name);
        mk_dbg("[COOPSBM] brain machine id %08X -> %08X vt %08X name '%s' record %08X\n", a, r, word(r, 0),
               name, coop_weapon_record(r));
    }
    if (coop_lookup_clone() && word(r, 0) == kWeaponClass && script_weapon_name(coop_nm(r)) && coop_lookup_budget(s_wscript_lines, 40))
        mk_dbg("[COOPWSCRIPT] %s %08X looked up from %08X (+300 %d) player 2 %08X\n", coop_nm(r), r, ra,
               static_cast<int32_t>(word(r, 0x300)), coop_p2);
    attach_lines(ra, r);
    // ebx holds the bone at this call site, so it has to be read before other guest code changes
    // the register.
    if (coop_lookup_on("MK_COOP_WLOG") && ra == kAttachChild && coop_valid(r) && coop_in_attach != 0)
        mk_dbg("[COOPWLOG] attach '%s' to bone %d: model %08X texture %08X%s\n", coop_nm(r), static_cast<int>(g_ebx),
               coop_weapon_model(r), coop_weapon_texture(r), coop_replaying ? " (twin)" : "");
}

void coop_lookup_attack_count(uint32_t ra, uint32_t r) {
    const int site = ra == kFlagAttacking ? 0 : ra == kCollisionOn ? 1 : ra == kCollisionOff ? 2 : -1;
    if (coop_p2 == 0 || site < 0 || !player_or_twin(r)) return;
    // The override passes the result its rules left, so a lookup of player 1 redirected to the
    // twin counts in column 1.
    s_attacks[site][r == coop_first_char ? 0 : 1]++;
    const uint32_t now = coop_now();
    if (now - s_attack_report_t <= kReportMs) return;
    s_attack_report_t = now;
    mk_dbg("[COOPATK2] @FlagAttacking P1 %u twin %u | @WeaponCollisionOn P1 %u twin %u | @WeaponCollisionOff P1 %u twin %u\n",
           s_attacks[0][0], s_attacks[0][1], s_attacks[1][0], s_attacks[1][1], s_attacks[2][0], s_attacks[2][1]);
}

void script_lookup_logs_reset_for_tests() { s_pb_lines = 0; }

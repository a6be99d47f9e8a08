// The switched diagnostic lines of the hit handler's override.
#include "mods/coop_combat/character_hit_logs.h"
#include "mods/coop/coop_words.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

// Prints debug lines about hits, each kind behind its own environment switch and capped by its own
// counter, so a kind falls silent once its budget is spent. One hit_log_note travels through the
// functions: the early ones print from it as the hit arrives, and hit_logs_after rereads the
// victim once the game's handler has run and prints old values beside new ones. hit_logs_before
// has to see the same note first, because it sets the troll flag and takes the snapshot that the
// difference line compares with. Guest memory is only read here, never written.
constexpr uint32_t kWeaponClass = coop_words::kWeaponClass;
constexpr uint32_t kPlayerWord = coop_words::kPlayer;
constexpr uint32_t kRole = 0x114, kOwner = 0x11C, kHealth = 0x2FC, kState = 0x408, kLastAttacker = 0x4BC;
constexpr uint32_t kBlockMasks = 0x428, kInputs = 0x3E0;
// The last attacker is the highest field read, so one check of 0x4C0 bytes also covers role,
// owner, health, state, block masks and inputs.
constexpr uint32_t kCharacterSpan = kLastAttacker + 4;
// 384 words are 1536 bytes, more than kCharacterSpan covers, so the snapshot needs its own span
// check.
constexpr uint32_t kSnapshotWords = 384;

COOP_PP(int, s_hit_log_level, -1);
COOP_PP(uint32_t, s_prop_lines, 0);
COOP_PP(uint32_t, s_source_lines, 0);
COOP_PP(uint32_t, s_after_lines, 0);
COOP_PP(uint32_t, s_diff_lines, 0);
COOP_PP(uint32_t, s_troll_lines, 0);
COOP_PP(uint32_t, s_hitlog_lines, 0);
COOP_PP(uint32_t, s_far_lines, 0);
COOP_PP(uint32_t, s_stack_lines, 0);

// The victim's first words before a troll's hit, for the difference line.
uint32_t s_troll_snapshot[kSnapshotWords];

// Only presence counts: a switch set to 0 turns its line on just as 1 does.
bool set(const char* name) { return mk_getenv(name) != nullptr; }
// An unreadable word comes back as 0, so a 0 in a log line can mean either a real zero or an
// address that failed the check.
uint32_t word(uint32_t p, uint32_t offset) { return coop_span_ok(p, offset + 4) ? rd32(p + offset) : 0; }
uint32_t owner_of(uint32_t o) { return word(o, kOwner); }
// Matches the character himself or an object he owns. The test for 0 matters because owner_of also
// gives 0 for an unreadable object, which would otherwise match an unset player.
bool from_player_one(uint32_t o) { return coop_first_char != 0 && (o == coop_first_char || owner_of(o) == coop_first_char); }
bool from_player_two(uint32_t o) { return coop_p2 != 0 && (o == coop_p2 || owner_of(o) == coop_p2); }
const char* label_or(uint32_t o, const char* none) { return coop_span_ok(o, 1) ? coop_nm(o) : none; }
// n.live has to come first, since the role is read without a span check of its own.
bool enemy_victim(const hit_log_note& n) { return n.live && rd32(n.victim + kRole) == 3; }
int level() {
    if (s_hit_log_level < 0) {
        const char* text = mk_getenv("MK_COOP_HITLOG");
        // Unset or non-numeric text gives 0, which keeps the hit-log line off. The value is then
        // cached, so a later change of the environment has no effect until the reset.
        s_hit_log_level = text ? std::atoi(text) : 0;
    }
    return s_hit_log_level;
}
// The extra player is tested first, so he is still called P2 while the player word names him.
const char* whose(uint32_t o) {
    if (o != 0 && o == coop_p2) return "P2";
    if (o != 0 && o == rd32(kPlayerWord)) return "P1";
    return "other";
}

// Appends the guest stack words from esp up to esp + `last` that look like
// code addresses, at most `most` of them, each as `with_offset` says.
void code_words(char* text, size_t size, int& at, uint32_t last, int most, bool with_offset) {
    int shown = 0;
    for (uint32_t off = 0; off <= last && shown < most; off += 4) {
        // This is a plain scan, not an unwinding of calls: any stack value from 0x11000 to
        // 0x16FFFF is listed, return address or not. Words past readable memory arrive as 0 and
        // fall out by the same test.
        const uint32_t v = word(g_esp, off);
        if (v < 0x11000u || v > 0x16FFFFu) continue;
        ++shown;
        at += with_offset ? std::snprintf(text + at, size - static_cast<size_t>(at), " +%X:%06X", off, v)
                          : std::snprintf(text + at, size - static_cast<size_t>(at), " %06X", v);
    }
}

}  // namespace

void hit_logs_versus_far(const hit_log_note& n) {
    if (!set("MK_VS_FARHITLOG") || !mk_vs_on() || s_far_lines >= 40) return;
    const bool on_two = n.victim != 0 && n.victim == coop_p2;
    // Only hits on one of the two players go on; the other one becomes the far end of the
    // distance.
    if (!on_two && (n.victim == 0 || n.victim != coop_first_char)) return;
    const uint32_t other = on_two ? coop_first_char : coop_p2;
    // 0xF8 bytes reach just past the two ground coordinates at 0xF0 and 0xF4. The budget is
    // charged after this check, so rejected hits cost nothing.
    if (other < 0x10000u || !coop_span_ok(n.victim, 0xF8) || !coop_span_ok(other, 0xF8)) return;
    ++s_far_lines;
    const float dx = rdf(n.victim + 0xF0) - rdf(other + 0xF0), dy = rdf(n.victim + 0xF4) - rdf(other + 0xF4);
    const bool placed = coop_span_ok(n.source, 0xF8);
    char text[512];
    // The distance ignores height: offsets of 3 and 4 print as 5.0.
    int at = std::snprintf(text, sizeof text,
                           "[VSFAR] hit on P%d, %.1f apart: msg %08X type %X src %08X '%s' (owner %08X) +8 %08X +C %08X | "
                           "src at %.1f %.1f | stack:",
                           on_two ? 2 : 1, std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy),
                           n.message, word(n.message, 0), n.source, label_or(n.source, "-"), owner_of(n.source),
                           word(n.message, 8), word(n.message, 0xC), placed ? static_cast<double>(rdf(n.source + 0xF0)) : 0.0,
                           placed ? static_cast<double>(rdf(n.source + 0xF4)) : 0.0);
    // Offsets 0 to 764 are 192 stack words, of which at most ten are printed.
    code_words(text, sizeof text, at, 764, 10, false);
    mk_dbg("%s\n", text);
}

void hit_logs_projectile_stack(const hit_log_note& n) {
    if (!set("MK_COOP_PROJSTACK") || !n.typed || s_stack_lines >= 6) return;
    if (!hit_name_begins(n.source, "dynamicprojectile")) return;
    ++s_stack_lines;
    mk_dbg("[PROJSTACK] marks %03X (bits: 0 DB150 1 DE630 2 DAD20 3 D6B40 4 D6530 5 D62F0 6 D5820 7 D50D0 8 D5960), "
           "projectile in update %08X\n",
           coop_proj_mark, coop_proj_cur);
    char name[64];
    // The result can be ignored, because hit_name_begins has just obtained a name from the same
    // object.
    coop_actor_name(n.source, name);
    char label[64];
    std::strncpy(label, label_or(n.victim, "-"), sizeof label - 1);
    label[sizeof label - 1] = 0;
    char text[768];
    int at = std::snprintf(text, sizeof text, "[PROJSTACK] %s (vtable %08X) hits %08X '%s': msg %08X %08X %08X %08X %08X | stack:",
                           name, word(n.source, 0), n.victim, label, word(n.message, 0), word(n.message, 4),
                           word(n.message, 8), word(n.message, 0xC), word(n.message, 0x10));
    code_words(text, sizeof text, at, 1020, 14, true);
    mk_dbg("%s\n", text);
}

bool hit_name_begins(uint32_t object, const char* lower) {
    char name[64];
    if (!coop_actor_name(object, name)) return false;
    // The loop runs over the prefix, so a longer name still matches. A shorter name fails at its
    // terminating zero, before anything beyond it is read: "Dynamic" stops at the eighth character
    // of "dynamicprojectile".
    for (size_t i = 0; lower[i] != 0; i++) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != lower[i]) return false;
    }
    return true;
}

float hit_logs_meter(float none) { return coop_span_ok(coop_rec_addr, 8) ? rdf(coop_rec_addr + 4) : none; }

void hit_logs_prop(const hit_log_note& n) {
    if (!set("MK_COOP_PROPHITLOG") || !coop_span_ok(n.victim, kHealth + 4) || rd32(n.victim) != kWeaponClass) return;
    if (s_prop_lines >= 60) return;
    ++s_prop_lines;
    // Taken from the message itself, because n.source is 0 for messages of types other than 0x103
    // and this line covers those too.
    const uint32_t source = word(n.message, 4);
    char label[64];
    std::strncpy(label, coop_nm(n.victim), sizeof label - 1);
    // strncpy adds no terminator when the name fills all 63 characters, so the last byte is set by
    // hand.
    label[sizeof label - 1] = 0;
    // The word at esp is the return address, as the message pointer sits at esp+4.
    mk_dbg("[PROPHIT] on %08X '%s' hp %d: msg %08X type %08X src %08X '%s' +C %08X +10 %08X | ret %06X player %08X\n",
           n.victim, label, static_cast<int32_t>(rd32(n.victim + kHealth)), n.message, word(n.message, 0), source,
           label_or(source, ""), word(n.message, 0xC), word(n.message, 0x10), word(g_esp, 0), rd32(kPlayerWord));
}

void hit_logs_source(const hit_log_note& n) {
    if (!set("MK_COOP_HITSRCLOG") || !enemy_victim(n) || coop_p2 == 0 || !n.typed) return;
    if (!from_player_one(n.source) && !from_player_two(n.source)) return;
    if (s_source_lines >= 120) return;
    ++s_source_lines;
    // This runs before the captain rule may clear the flag, so n.his is still the plain answer to
    // who dealt the hit.
    mk_dbg("[HITSRC] t %u on %08X: source %08X '%s' owner +11C %08X -> %s (depth %d, player 2 %08X, his meter %.1f)\n",
           coop_now(), n.victim, n.source, label_or(n.source, "-"), owner_of(n.source), n.his ? "player 2's" : "not his",
           static_cast<int>(coop_depth), coop_p2, static_cast<double>(hit_logs_meter(-1.0f)));
}

void hit_logs_before(hit_log_note& n) {
    n.troll = n.live && set("MK_COOP_TROLLLOG") && hit_name_begins(n.victim, "trollboss");
    // Taken before the handler, so that hit_logs_after can list the words the hit changed.
    if (n.troll && set("MK_COOP_TROLLDIFF") && coop_span_ok(n.victim, 4 * kSnapshotWords))
        for (uint32_t i = 0; i < kSnapshotWords; i++) s_troll_snapshot[i] = rd32(n.victim + 4 * i);
}

void hit_logs_after(const hit_log_note& n) {
    // Checked afresh, since n.live describes the victim before the handler ran. If he is no longer
    // readable, the new values print as 0.
    const bool live = coop_span_ok(n.victim, kCharacterSpan);
    const int32_t health = live ? static_cast<int32_t>(rd32(n.victim + kHealth)) : 0;
    const uint32_t state = live ? rd32(n.victim + kState) : 0, last = live ? rd32(n.victim + kLastAttacker) : 0;
    const float meter = hit_logs_meter(0.0f);
    // By now n.his has been through the captain rule, so player 2's hit on the captain writes no
    // line. That leaves two kinds of hit, which is why n.his alone can choose between P2 and P1.
    if (set("MK_COOP_HITSRCLOG") && enemy_victim(n) && (from_player_one(n.source) || n.his) && s_after_lines < 150) {
        ++s_after_lines;
        char label[64];
        std::strncpy(label, coop_nm(n.victim), sizeof label - 1);
        label[sizeof label - 1] = 0;
        mk_dbg("[HITAFT] t %u %s hit by %s %08X '%s': hp %d -> %d, state %u -> %u, last attacker %08X -> %08X, player "
               "%08X, meter %.1f -> %.1f, msg +8..+18 %08X %08X %08X %08X %08X\n",
               coop_now(), n.his ? "P2" : "P1", label_or(n.source, "-"), n.victim, label, n.health, health, n.state,
               state, n.last_attacker, last, rd32(kPlayerWord), static_cast<double>(n.meter),
               static_cast<double>(meter), word(n.message, 8), word(n.message, 0xC), word(n.message, 0x10),
               word(n.message, 0x14), word(n.message, 0x18));
    }
    if (n.troll && live && set("MK_COOP_TROLLDIFF") && coop_span_ok(n.victim, 4 * kSnapshotWords) && s_diff_lines < 40) {
        ++s_diff_lines;
        char text[1024];
        int at = std::snprintf(text, sizeof text,
                               "[TROLLDIFF] hit from %s (state %u, block mask +428 %08X +42C %08X, inputs +3E0 %08X "
                               "+3E4 %08X) changed:",
                               label_or(n.source, "-"), state, rd32(n.victim + kBlockMasks),
                               rd32(n.victim + kBlockMasks + 4), rd32(n.victim + kInputs), rd32(n.victim + kInputs + 4));
        int shown = 0;
        // At most 24 changed words are listed. Each takes up to 24 characters, as in " +5FC" with
        // two eight-digit values, so the list needs no more than 576 of the 1024 bytes.
        for (uint32_t i = 0; i < kSnapshotWords && shown < 24; i++) {
            const uint32_t now = rd32(n.victim + 4 * i);
            if (now == s_troll_snapshot[i]) continue;
            ++shown;
            at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), " +%X %08X->%08X", 4 * i,
                                s_troll_snapshot[i], now);
        }
        mk_dbg("%s\n", text);
    }
    if (n.troll && s_troll_lines < 300) {
        ++s_troll_lines;
        const uint32_t owner = owner_of(n.source);
        const char* by = from_player_one(n.source) ? "player 1" : from_player_two(n.source) ? "player 2" : "other";
        mk_dbg("[TROLLHIT] state %u -> %u, hp %d -> %d | msg type %X from %08X '%s' owner %08X (%s) | msg %08X %08X "
               "%08X %08X%c",
               n.state, state, n.health, health, word(n.message, 0), n.source, label_or(n.source, "-"), owner, by,
               word(n.message, 8), word(n.message, 0xC), word(n.message, 0x10), word(n.message, 0x14), '\n');
    }
    const int lv = level();
    // Level 1 keeps only hits that are his or were handled in his context; level 2 and above take
    // hits from anyone.
    const bool wanted = (lv >= 1 && (n.his || n.swapped)) || lv >= 2;
    if (wanted && coop_span_ok(n.victim, 1) && coop_p2 != 0 && s_hitlog_lines < 400) {
        ++s_hitlog_lines;
        const char* mark = n.victim == coop_p2 ? " (P2)" : n.victim == rd32(kPlayerWord) ? " (P1)" : "";
        mk_dbg("[HITLOG] t %u msg %08X [%08X %08X %08X] victim %08X%s hp %d -> %d | last attacker %08X (%s) -> %08X | "
               "swapped %d (src owner %08X) meter %.2f\n",
               coop_now(), n.message, word(n.message, 0), word(n.message, 4), word(n.message, 8), n.victim, mark,
               n.health, health, n.last_attacker, whose(n.last_attacker), last, n.swapped ? 1 : 0, owner_of(n.source),
               static_cast<double>(meter));
    }
}

// Only the cached level is forgotten; the line counters keep their counts.
void hit_logs_reset_for_tests() { s_hit_log_level = -1; }

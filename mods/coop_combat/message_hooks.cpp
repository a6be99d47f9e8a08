// The message queue hooks. Every queued message passes the enqueue override:
// it drops what cannot be delivered (no slot; nobody to receive it in
// versus), credits contact hits on enemies to the player who dealt them,
// counts brain messages by context and writes the diagnostics about
// messages that concern the players, the twin, their weapons and brains, and
// recipients without a handler. The two machine posters note, per level,
// which machine each character was given. Every word read through a message
// goes through a valid-pointer test first: a stale or garbage message word
// counts as no object. Game thread only.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/message_hooks.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/guest_args.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

using coop_words::kHeroClass;
using coop_words::kPlayer;

constexpr uint32_t kBrainClass = 0x00171948;
constexpr uint32_t kQueue = 0x0043C628;
constexpr uint32_t kQueueSlots = 1536, kQueueSlotBytes = 128, kQueueNextHint = 0x30008;
// Message fields.
constexpr uint32_t kSender = 0x4, kRecipient = 0x8, kParameter = 0xC, kNext = 0x10;
constexpr uint32_t kWord14 = 0x14, kWord18 = 0x18, kWord1C = 0x1C;
// Object fields.
constexpr uint32_t kHandlerSlot = 0x54, kRole = 0x114, kOwner = 0x11C, kHealth = 0x2FC;
constexpr uint32_t kEnemyRole = 3;
constexpr uint32_t kContactHit = 3, kTick = 10, kContact = 25, kContactRecord = 40;
constexpr uint32_t kCodeLow = 0x00012000, kCodeEnd = 0x00170000;

// The word at p + offset when p is a valid guest pointer and the word lies
// in mapped guest memory below its end; else 0.
uint32_t word(uint32_t p, uint32_t offset) {
    if (!coop_span_ok(p, offset + 4) || !fixes::readable(p + offset)) return 0;
    return rd32(p + offset);
}
uint32_t byte_at(uint32_t p, uint32_t offset) {
    if (!coop_span_ok(p, offset + 1) || !fixes::readable(p + offset)) return 0;
    return rd8(p + offset);
}
bool valid(uint32_t p) { return coop_span_ok(p, 4); }
bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool clone_mode() { return coop_mode() == 3; }

bool listed(uint32_t v, const uint32_t* list, int n, int cap) {
    if (v == 0) return false;
    if (n > cap) n = cap;
    for (int i = 0; i < n; i++)
        if (list[i] == v) return true;
    return false;
}
bool p1_weapon(uint32_t v) { return listed(v, coop_wpn_orig, coop_nwpn, kCoopWeapons); }
bool p2_copy(uint32_t v) { return listed(v, coop_wpn_copy, coop_nwpn, kCoopWeapons); }
bool is_p1(uint32_t v) { return v != 0 && v == coop_first_char; }
bool is_twin(uint32_t v) { return v != 0 && v == coop_twin; }

// " P1", " twin" or nothing; with `brackets`, " (P1)", " (twin)".
const char* who_tag(uint32_t v, bool brackets) {
    if (is_p1(v)) return brackets ? " (P1)" : " P1";
    if (is_twin(v)) return brackets ? " (twin)" : " twin";
    return "";
}

// The stack code words as the lines print them: "%X %X …".
std::string code_text(int count, uint32_t bytes) {
    const coop_stack_code s(count, bytes);
    std::string text;
    char piece[16];
    for (int i = 0; i < count; i++) {
        std::snprintf(piece, sizeof piece, i ? " %X" : "%X", s.w[i]);
        text += piece;
    }
    return text;
}

// --- per-player state ---------------------------------------------------------

COOP_PP(float, s_threat_hit, -1.0f);  // MK_COOP_THREATHIT, negative: not read yet

// --- program-wide budgets and counters ---------------------------------------------

uint32_t s_noslot_lines;        // not per player
uint32_t s_noone_lines;         // not per player
uint32_t s_hero_msgs[2][64];    // not per player: recipient P1 or twin, type
uint32_t s_contacts;            // not per player: type-25 contacts counted
uint32_t s_record_lines;        // not per player
uint32_t s_enemy_msgs[64];      // not per player: by type
uint32_t s_enemy_lines;         // not per player
uint32_t s_weapon_msgs[2];      // not per player: P1's weapon, the copy
uint32_t s_brain_msgs[2][3];    // not per player: type 10 or other, sender P1 / twin / other
uint32_t s_brain_lines;         // not per player
uint32_t s_nohandler_lines;     // not per player
uint32_t s_qlog_busy_lines;     // not per player
uint32_t s_qlog_queued_lines;   // not per player

float threat_per_hit() {
    if (s_threat_hit < 0.0f) {
        const char* text = mk_getenv("MK_COOP_THREATHIT");
        s_threat_hit = text ? static_cast<float>(std::atof(text)) : 8.0f;
    }
    return s_threat_hit;
}

// --- the enqueue's diagnostics, one per kind of message ------------------------------

void hero_message(uint32_t m, uint32_t type, uint32_t sender, uint32_t recipient) {
    if (!on("MK_COOP_HEROMSG") || !(is_p1(recipient) || is_twin(recipient)) || type == kTick || type >= 64) return;
    const int kind = is_p1(recipient) ? 0 : 1;
    if (++s_hero_msgs[kind][type] > 3) return;
    const bool real = valid(sender);
    mk_dbg("[COOPHMSG] type %u to %s from %08X (vt %08X role %d) +C %08X +10 %08X | stack %s\n", type,
           kind ? "twin" : "P1", sender, real ? word(sender, 0) : 0u,
           real ? static_cast<int32_t>(word(sender, kRole)) : -1, word(m, kParameter), word(m, kNext),
           code_text(10, 1020).c_str());
}

void contact_message(uint32_t m, uint32_t attacker) {
    const uint32_t weapon = word(m, kWord14);
    const char* cls = p1_weapon(weapon) ? " (P1's)" : p2_copy(weapon) ? " (P2's copy)" : "";
    if (!(is_twin(attacker) || p2_copy(weapon) || s_contacts < 16)) return;
    if (++s_contacts > 40) return;
    mk_dbg("[COOPC25] contact: attacker %08X%s weapon %08X%s +18 %08X +1C %08X | stack %s\n", attacker,
           who_tag(attacker, true), weapon, cls, word(m, kWord18), word(m, kWord1C), code_text(10, 1020).c_str());
}

// The caller's contact record in ebx, with the victim in esi.
void contact_record(uint32_t r) {
    if (!valid(r) || s_record_lines >= 12) return;
    s_record_lines++;
    const uint32_t hitter = word(r, 0x8), weapon = word(r, 0x14);
    const char* cls = listed(weapon, coop_wpn_orig, 3, kCoopWeapons) ? " (P1's weapon)"
                      : listed(weapon, coop_wpn_copy, 3, kCoopWeapons) ? " (P2's copy)"
                                                                        : "";
    mk_dbg("[COOPCONTACT] contact record %08X: +4 %08X +8 %08X%s +C %08X +10 %08X +14 %08X%s +18 %08X +1C %08X | "
           "victim %08X\n",
           r, word(r, 0x4), hitter, who_tag(hitter, true), word(r, 0xC), word(r, 0x10), weapon, cls, word(r, 0x18),
           word(r, 0x1C), g_esi);
}

void enemy_message(uint32_t m, uint32_t type, uint32_t sender, uint32_t enemy) {
    if (type == kContactHit) coop_threat_hit(enemy, sender);
    if (type == kContactRecord && g_ebx >= 0x10000u) contact_record(g_ebx);
    if (type >= 64 || ++s_enemy_msgs[type] > 3 || s_enemy_lines >= 60) return;
    s_enemy_lines++;
    mk_dbg("[COOPEMSG] type %u to enemy %08X from %08X (vt %08X%s) +C %08X +10 %08X | stack %s\n", type, enemy, sender,
           word(sender, 0), who_tag(sender, false), word(m, kParameter), word(m, kNext), code_text(10, 1020).c_str());
}

void weapon_message(uint32_t type, uint32_t sender, uint32_t recipient) {
    if (coop_nwpn == 0 || recipient == 0) return;
    int kind;
    if (recipient == coop_wpn_orig[0]) kind = 0;
    else if (recipient == coop_wpn_copy[0]) kind = 1;
    else return;
    if (++s_weapon_msgs[kind] > 6) return;
    mk_dbg("[COOPWMSG] type %u to %s (source %08X%s) | stack %s\n", type, kind ? "the copy" : "P1's weapon", sender,
           who_tag(sender, false), code_text(12, 1020).c_str());
}

void brain_message(uint32_t m, uint32_t type, uint32_t sender, uint32_t recipient) {
    if (type < 64) coop_bm[coop_depth & 1][type]++;
    const int who = is_p1(sender) ? 0 : is_twin(sender) ? 1 : 2;
    const bool tick = type == kTick;
    s_brain_msgs[tick ? 0 : 1][who]++;
    const uint32_t ticks = s_brain_msgs[0][0] + s_brain_msgs[0][1] + s_brain_msgs[0][2];
    if ((!tick || ticks <= 6) && s_brain_lines < 40) {
        s_brain_lines++;
        static const char* const names[3] = {"P1", "twin", "other"};
        mk_dbg("[COOPBM] type %u to %08X source %08X (%s) +C %08X +10 %08X +14 %08X +18 %08X\n", type, recipient,
               sender, names[who], word(m, kParameter), word(m, kNext), word(m, kWord14), word(m, kWord18));
    }
    if (tick && ticks % 1000 == 999)
        mk_dbg("[COOPBM] type 10 so far: from P1 %u, twin %u, other %u; other types: P1 %u twin %u other %u\n",
               s_brain_msgs[0][0], s_brain_msgs[0][1], s_brain_msgs[0][2], s_brain_msgs[1][0], s_brain_msgs[1][1],
               s_brain_msgs[1][2]);
}

// A recipient that cannot take the message: no object, no vtable, or a
// handler slot outside the game's code. Nothing is read through a word that
// is not a valid guest pointer.
void handler_check(uint32_t type, uint32_t recipient) {
    const uint32_t vtable = word(recipient, 0);
    const uint32_t handler = word(vtable, kHandlerSlot);
    if (valid(recipient) && valid(vtable) && handler >= kCodeLow && handler < kCodeEnd) return;
    if (s_nohandler_lines >= 12) return;
    s_nohandler_lines++;
    mk_dbg("[COOPMSG] message type %u to %08X (vt %08X, +54 %08X), twin %08X player %08X; stack code: %s\n", type,
           recipient, vtable, handler, coop_twin, rd32(kPlayer), code_text(8, 92).c_str());
}

void qlog_busy() {
    if (++s_qlog_busy_lines > 60) return;
    int busy = 0;
    for (uint32_t i = 0; i < kQueueSlots; i++) busy += rd8(kQueue + i * kQueueSlotBytes + 9) & 1;
    mk_dbg("[QLOG] %s: %d of 1536 message slots busy, next %u\n", "anim machine", busy, rd32(kQueue + kQueueNextHint));
}

void qlog_queued(uint32_t node) {
    if (++s_qlog_queued_lines > 40) return;
    mk_dbg("[QLOG] queued 30 at node %08X type %X to %08X\n", node, byte_at(node, 0), word(node, kRecipient));
}

}  // namespace

coop_stack_code::coop_stack_code(int count, uint32_t bytes) {
    if (count > 14) count = 14;
    int k = 0;
    for (uint32_t off = 0; off + 4 <= bytes && k < count; off += 4) {
        const uint32_t at = g_esp + off;
        if (!fixes::readable(at) || !fixes::readable(at + 3)) break;
        const uint32_t v = rd32(at);
        if (v >= kCodeLow && v < kCodeEnd) w[k++] = v;
    }
}

int coop_threat_hit(uint32_t enemy, uint32_t source) {
    const int n = coop_nchars < kCoopChars ? coop_nchars : kCoopChars;
    int i = 0;
    while (i < n && coop_chars[i] != enemy) i++;
    if (i >= n || enemy == 0) return -1;
    coop_threat& r = coop_thr[i];
    if (r.character != enemy) {
        r = {};
        r.character = enemy;
        r.health_prev = static_cast<int32_t>(word(enemy, kHealth));
        r.target = -1;
    }
    int p = -1;
    if (valid(source)) {
        if (is_p1(source) || p1_weapon(source)) {
            p = 0;
        } else if (const int s = coop_slot_of(source); s >= 0) {
            p = s + 1;
        } else if (word(source, 0) != kHeroClass) {
            const uint32_t owner = word(source, kOwner);
            if (is_p1(owner)) p = 0;
            else if (const int so = valid(owner) ? coop_slot_of(owner) : -1; so >= 0) p = so + 1;
        }
    }
    if (p < 0) {
        // Whoever the live slot's lists name: his character, objects and copies.
        if (source != 0 && (source == coop_p2 || listed(source, coop_p2w, coop_np2w, kCoopP2Objects) || p2_copy(source)))
            p = 1;
        else if (is_p1(source) || p1_weapon(source))
            p = 0;
        else
            return -1;
    }
    r.last_hitter = p + 1;
    r.hit_t = coop_now();
    r.threat[p] += threat_per_hit();
    return p;
}

void coop_mev_note(int k) {
    const uint32_t machine = vavodo_arg(0), character = vavodo_arg(1), parameter = vavodo_arg(2);
    if (coop_level_n != coop_mev_lv) {
        std::memset(coop_mev, 0, sizeof coop_mev);
        coop_mevn[0] = coop_mevn[1] = 0;
        coop_mev_lv = coop_level_n;
    }
    if (!valid(character) || word(character, 0) != kHeroClass || !clone_mode()) return;
    coop_machine_note* table = coop_mev[k & 1];
    int32_t& n = coop_mevn[k & 1];
    for (int i = 0; i < n; i++)
        if (table[i].character == character) {
            table[i] = {character, machine, parameter};
            return;
        }
    if (n < kCoopMachineNotes) table[n++] = {character, machine, parameter};
}

// The enqueue: this = the queue, [esp+4] the message.
void sub_000C6F60() {
    const uint32_t m = vavodo_arg(0);
    if (m < 0x10000u) {
        if (s_noslot_lines < 8) {
            s_noslot_lines++;
            mk_dbg("[MSGQ] a message with no slot: dropped\n");
        }
        vavodo_take_over(g_eax, 4);  // eax stays as the poster left it
        return;
    }
    const uint32_t type = byte_at(m, 0), recipient = word(m, kRecipient);
    if (mk_vs_on() && recipient < 0x10000u && !on("MK_VS_KEEPNULLMSG")) {
        if (s_noone_lines < 8) {
            s_noone_lines++;
            mk_dbg("[VS] message type %u to no one: dropped\n", type);
        }
        vavodo_take_over(0, 4);
        return;
    }
    const bool clone = clone_mode();
    if (clone) coop_watch50("C6F60 post");
    if (valid(m) && mk_coop_active()) {
        const uint32_t sender = word(m, kSender);
        if (clone && coop_p2 != 0) {
            hero_message(m, type, sender, recipient);
            if (type == kContact) contact_message(m, recipient);
            if (type != kTick && word(recipient, 0) == kHeroClass && word(recipient, kRole) == kEnemyRole)
                enemy_message(m, type, sender, recipient);
            weapon_message(type, sender, recipient);
        }
        if (word(recipient, 0) == kBrainClass) brain_message(m, type, sender, recipient);
        handler_check(type, recipient);
    }
    sub_000C6F60_gen();
}

// The animation-machine poster (type 48).
void sub_000C71F0() {
    const bool qlog = on("MK_QLOG");
    if (qlog) qlog_busy();
    coop_mev_note(0);
    sub_000C71F0_gen();
    if (qlog) qlog_queued(g_eax);
}

// The brain-machine poster (type 49).
void sub_000C7220() {
    coop_mev_note(1);
    sub_000C7220_gen();
}

void message_hooks_reset_for_tests() {
    s_noslot_lines = s_noone_lines = 0;
    std::memset(s_hero_msgs, 0, sizeof s_hero_msgs);
    s_contacts = s_record_lines = 0;
    std::memset(s_enemy_msgs, 0, sizeof s_enemy_msgs);
    s_enemy_lines = 0;
    std::memset(s_weapon_msgs, 0, sizeof s_weapon_msgs);
    std::memset(s_brain_msgs, 0, sizeof s_brain_msgs);
    s_brain_lines = s_nohandler_lines = 0;
    s_qlog_busy_lines = s_qlog_queued_lines = 0;
}

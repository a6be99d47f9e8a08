// Routing of script messages and events to the twin and the extra players.
// In clone mode the twin is a copy of player 1's hero, so its scripts would
// act on player 1 unless they run in the extra player's context. Three
// overrides do the routing: the delivery of a message to an object's script,
// the notify of an event source and the script event dispatch. Each keeps
// the twin flag and the copy index for the duration of its call (nested
// deliveries see the innermost setting) and gives both back at exit.
// Game thread only.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_file_machine.h"
#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/script_routing.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/sweep_counters.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/guest_args.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"

namespace {

using coop_words::kHeroClass;
using coop_words::kPlayer;
using coop_words::kWeaponClass;

constexpr uint32_t kScriptState = 0x0043B438;  // the current ScriptState
// Message fields.
constexpr uint32_t kSender = 0x4, kRecipient = 0x8;
// Character fields.
constexpr uint32_t kHealth = 0x2FC, kEventSource = 0x3D0, kMachine = 0x3F8, kState = 0x408;
constexpr uint32_t kRole = 0x114, kOwner = 0x11C, kBrain = 0x494, kEventMask = 0x16C;
constexpr uint32_t kBrainTarget = 0x98;
constexpr uint32_t kSourceOwner = 0x4;  // of an event source
constexpr uint32_t kEnemyRole = 3, kPropRole = 7;
constexpr uint32_t kPeriodMs = 10001;

// --- guarded guest reads --------------------------------------------------------

// The word at p + offset when the whole word lies in valid, mapped guest
// memory; else 0. Every field these overrides follow goes through here.
uint32_t word(uint32_t p, uint32_t offset) {
    return coop_read_ok(p, offset, 4) ? rd32(p + offset) : 0;
}

bool is_class(uint32_t object, uint32_t vtable) { return coop_valid(object) && word(object, 0) == vtable; }

bool clone_mode() { return coop_mode() == 3; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }

// A switch read once per slot: -1 not read yet.
bool cached(int& cache, const char* name) {
    if (cache < 0) cache = on(name) ? 1 : 0;
    return cache != 0;
}

// An enemy character (the hero class with role 3) and its brain's target, 0
// for anything else.
uint32_t enemy_target(uint32_t object) {
    if (!is_class(object, kHeroClass) || word(object, kRole) != kEnemyRole) return 0;
    return word(word(object, kBrain), kBrainTarget);
}

bool extra_player_character(uint32_t object) { return coop_valid(object) && mk_coop_player_of(object) >= 2; }

// The character of player n (2 to 4): the live slot's or the one kept in his slot.
uint32_t player_character(int n) { return coop_slot_actor(n - 2); }

bool one_of(uint32_t t, std::initializer_list<uint32_t> list) {
    for (uint32_t v : list)
        if (t == v) return true;
    return false;
}

// A line at most once per kPeriodMs on the co-op clock; the first at once.
struct period {
    bool written;
    uint32_t t;  // the clock of the last line
};
bool period_due(period& p, uint32_t now) {
    if (p.written && now - p.t < kPeriodMs) return false;
    p = {true, now};
    return true;
}

// The twin flag and the copy index of one call, given back at its end.
struct routing_scope {
    uint8_t twin_ev = coop_twin_ev;
    int32_t oc_cur = coop_oc_cur;
    ~routing_scope() {
        coop_twin_ev = twin_ev & 1;
        coop_oc_cur = oc_cur;
    }
};

// The first copy entry whose copy is `object`, -1 none.
int copy_index_of(uint32_t object) {
    if (!coop_valid(object)) return -1;
    const int n = coop_noc < kCoopCopies ? coop_noc : kCoopCopies;
    for (int i = 0; i < n; i++)
        if (coop_oc[i].copy == object) return i;
    return -1;
}

// --- per-player state -------------------------------------------------------------

COOP_PP(int, s_noevredirect_msg, -1);
COOP_PP(int, s_noevredirect_src, -1);
COOP_PP(int, s_nobrainswap, -1);
COOP_PP(int, s_notgtswap, -1);
COOP_PP(uint32_t, s_enemy_n, 0);  // enemy messages run for the twin
struct source_counts {
    uint32_t calls, twin_source, twin_owner, p1_source, p1_owner;
    period line;
};
COOP_PP(source_counts, s_src, {});
COOP_PP(uint32_t, s_bossmsg9_lines, 0);
COOP_PP(uint32_t, s_propmsg_lines, 0);

// --- program-wide diagnostics -------------------------------------------------------

uint32_t s_bm3[3][64];  // not per player: by player 2 to 4 and type
period s_bm3_t;         // not per player
struct boss_key {
    uint32_t key, count;
};
constexpr int kBossKeys = 256;
boss_key s_boss_keys[kBossKeys];  // not per player
int s_nboss_keys;                 // not per player
uint32_t s_bmtgt[64][3][3];       // not per player: type, sender class, recipient class
period s_bmtgt_t;                 // not per player
uint32_t s_shev_n;                // not per player
constexpr int kEvClasses = 8;
uint32_t s_ev9e[kEvClasses][3][64];  // not per player: class, live slot, kind
uint32_t s_ev9e_pair[4][4];          // not per player: class, twin flag * 2 + context
uint32_t s_ev9e_t;                   // not per player: game clock of the last report

// --- message to an object's script -----------------------------------------------

void bm3_count(uint32_t self, uint32_t sender, uint32_t type) {
    const int n = mk_coop_nplayers();
    for (int p = 2; p <= 4 && p <= n; p++) {
        const uint32_t c = player_character(p);
        if (coop_valid(c) && self == word(c, kMachine) && sender == c) s_bm3[p - 2][type & 63]++;
    }
    if (!period_due(s_bm3_t, coop_now())) return;
    std::string text;
    char piece[32];
    for (int p = 2; p <= 4; p++) {
        std::snprintf(piece, sizeof piece, " | P%d:", p);
        text += piece;
        for (int t = 0; t < 64; t++)
            if (s_bm3[p - 2][t]) {
                std::snprintf(piece, sizeof piece, " %d:%u", t, s_bm3[p - 2][t]);
                text += piece;
            }
    }
    mk_dbg("[BM3]%s\n", text.c_str());
}

void prop_message_log(uint32_t type, uint32_t sender, uint32_t recipient) {
    if (!on("MK_COOP_PROPHITLOG") || !is_class(recipient, kWeaponClass) || word(recipient, kRole) != kPropRole ||
        type == 43 || type == 45 || s_propmsg_lines >= 200)
        return;
    s_propmsg_lines++;
    const std::string to = coop_nm(recipient);
    const std::string from = coop_valid(sender) ? coop_nm(sender) : "";
    mk_dbg("[PROPMSG] t %u type %u to %08X '%s' hp %d from %08X '%s' owner %08X (P1 %08X P2 %08X twin %08X) player "
           "%08X\n",
           coop_now(), type, recipient, to.c_str(), static_cast<int32_t>(word(recipient, kHealth)), sender,
           from.c_str(), word(sender, kOwner), coop_first_char, coop_p2, coop_twin, rd32(kPlayer));
}

uint32_t since_take_over() { return coop_p2_t0 ? coop_now() - coop_p2_t0 : 0u; }

bool tentacle_in_state_9() {
    const int n = coop_nchars < kCoopChars ? coop_nchars : kCoopChars;
    for (int i = 0; i < n; i++)
        if (coop_boss_kind(coop_chars[i]) == 1 && word(coop_chars[i], kState) == 9) return true;
    return false;
}

// Counts the key; true for the first three messages of it.
bool boss_key_fresh(uint32_t key) {
    for (int i = 0; i < s_nboss_keys; i++)
        if (s_boss_keys[i].key == key) return ++s_boss_keys[i].count <= 3;
    if (s_nboss_keys >= kBossKeys) return false;
    s_boss_keys[s_nboss_keys++] = {key, 1};
    return true;
}

void boss_logs(uint32_t type, uint32_t sender, uint32_t recipient) {
    const char* value = mk_getenv("MK_COOP_BOSSLOG");
    if (!value) return;
    const int sender_kind = coop_boss_kind(sender), recipient_kind = coop_boss_kind(recipient);
    if (value[0] == '3' && s_bossmsg9_lines < 400 && !one_of(type, {9, 10, 43, 45, 46})) {
        const bool from_troll = sender_kind == 3 || sender_kind == 4;
        const bool from_player_side = sender_kind == 0 && coop_valid(sender) &&
                                      (sender == coop_first_char || sender == coop_p2 || is_class(sender, kWeaponClass));
        if ((from_troll || from_player_side) && tentacle_in_state_9()) {
            s_bossmsg9_lines++;
            const std::string from = coop_nm(sender), to = coop_nm(recipient);
            mk_dbg("[BOSSMSG9] t %u type %u from %s to %s (%08X vt %08X)\n", since_take_over(), type, from.c_str(),
                   to.c_str(), recipient, word(recipient, 0));
        }
    }
    if (!sender_kind && !recipient_kind) return;
    const uint32_t key = (type & 0xFFF) << 8 | static_cast<uint32_t>(coop_who_kind(static_cast<int>(sender))) << 4 |
                         static_cast<uint32_t>(coop_who_kind(static_cast<int>(recipient)));
    bool write = boss_key_fresh(key);
    if (!write && value[0] == '2') {
        const int who = coop_who_kind(static_cast<int>(sender));
        write = (sender_kind == 1 && !one_of(type, {9, 10, 43, 45, 46})) ||
                (recipient_kind == 1 && !one_of(type, {9, 10, 43, 45}) && who >= 3 && who <= 5);
    }
    if (!write) return;
    const std::string from = coop_nm(sender), to = coop_nm(recipient);
    mk_dbg("[BOSSMSG] t %u type %u from %s (state %u) to %s (state %u)\n", since_take_over(), type, from.c_str(),
           word(sender, kState), to.c_str(), word(recipient, kState));
}

// Player 1's character 0, the twin 1, anything else 2.
int twin_class(uint32_t object) {
    if (coop_valid(object) && object == coop_first_char) return 0;
    if (coop_valid(object) && object == coop_twin) return 1;
    return 2;
}

void target_log(uint32_t type, uint32_t sender, uint32_t recipient) {
    if (!on("MK_COOP_BMTGT")) return;
    s_bmtgt[type & 63][twin_class(sender)][twin_class(recipient)]++;
    if (!period_due(s_bmtgt_t, coop_now())) return;
    for (int t = 0; t < 64; t++) {
        const uint32_t(&c)[3][3] = s_bmtgt[t];
        uint32_t any = 0;
        for (const auto& row : c) any |= row[0] | row[1] | row[2];
        if (!any) continue;
        mk_dbg("[BMTGT] type %d: from P1 to P1 %u twin %u other %u | from twin to P1 %u twin %u other %u | from other "
               "to P1 %u twin %u other %u\n",
               t, c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0], c[2][1], c[2][2]);
    }
}

// The slot a message of three or four players runs in: made live, the slot
// to give back returned (-1 nothing switched).
int message_slot(uint32_t message, uint32_t sender, uint32_t recipient) {
    if (!clone_mode() || mk_coop_nplayers() < 3 || (coop_depth & 1) || !coop_valid(message)) return -1;
    if (extra_player_character(sender)) return coop_slot_for(sender);
    if (extra_player_character(recipient)) return coop_slot_for(recipient);
    const uint32_t target = enemy_target(sender);
    const int player = coop_valid(target) ? mk_coop_player_of(target) : 0;
    return player >= 2 && player <= 4 ? coop_slot_for(target) : -1;
}

// The twin rule: sets the flag and enters the extra player's context where
// the message is the twin's. True when it entered.
bool twin_rule(uint32_t sender, uint32_t recipient) {
    if (cached(s_noevredirect_msg, "MK_COOP_NOEVREDIRECT")) return false;
    if (sender == coop_twin || (recipient == coop_twin && !cached(s_notgtswap, "MK_COOP_NOTGTSWAP"))) {
        coop_twin_bm_n++;
        coop_twin_ev = 1;
        if (cached(s_nobrainswap, "MK_COOP_NOBRAINSWAP") || !coop_enter_ctx_in()) return false;
        coop_slot_push(-1);
        return true;
    }
    if (coop_valid(sender) && enemy_target(sender) == coop_twin) {
        if (on("MK_COOP_NOENEMYSWAP")) {
            coop_twin_ev = 0;
            return false;
        }
        if (coop_down[1]) return false;
        coop_twin_ev = 1;
        const uint32_t n = ++s_enemy_n;
        const bool entered = mk_coop_enter_ctx() == 1;
        if (n % 1024 == 1)
            mk_dbg("[COOPENEMY] brain messages of enemies on player 2 run with player 2 as the player: %u so far\n", n);
        return entered;
    }
    if (sender >= 0x10000u) coop_twin_ev = 0;
    return false;
}

// --- script event dispatch diagnostics ---------------------------------------------

void shield_log(uint32_t object, uint32_t kind) {
    if (!on("MK_COOP_SHIELDLOG")) return;
    const std::string label = coop_valid(object) ? coop_nm(object) : "?";
    if (label.find("Shield") == std::string::npos && label.find("weaponObj") == std::string::npos && kind != 24)
        return;
    if (s_shev_n++ >= 600 || kind == 7) return;
    mk_dbg("[SHEV] t %u %08X '%s' event %u hp %d +16C %08X player %08X from %06X\n", mk_game_ms, object,
           label.c_str(), kind, static_cast<int32_t>(word(object, kHealth)), word(object, kEventMask), rd32(kPlayer),
           word(g_esp, 0));
}

int event_class(uint32_t object) {
    for (int k = 0; k < 3; k++)
        if (coop_fm_x[k] && object == coop_fm_x[k]) return k;
    if (clone_mode() && coop_valid(object) && object == word(coop_first_char, kMachine)) return 3;
    if (extra_player_character(object)) return 4 + (mk_coop_player_of(object) - 2);
    return 7;
}

void event_log(uint32_t object, uint32_t kind) {
    if (!on("MK_COOP_EVLOG9E")) return;
    const int cls = event_class(object);
    const int slot = coop_slot_cur >= 0 && coop_slot_cur < 3 ? coop_slot_cur : 0;
    if (kind < 64) s_ev9e[cls][slot][kind]++;
    if (cls <= 3) s_ev9e_pair[cls][(coop_twin_ev & 1) * 2 + (coop_depth & 1)]++;
    const uint32_t now = mk_game_ms, since = now - s_ev9e_t;
    if (since > 9900 && cls <= 3) {
        const uint32_t(&p)[4] = s_ev9e_pair[cls];
        mk_dbg("[EV9E] class %d: plain %u depth %u twin-ev %u both %u\n", cls, p[0], p[1], p[2], p[3]);
    }
    if (since <= 10000) return;
    s_ev9e_t = now;
    for (int c = 0; c < kEvClasses; c++)
        for (int s = 0; s < 3; s++) {
            std::string text;
            char piece[32];
            for (int k = 0; k < 64; k++)
                if (s_ev9e[c][s][k]) {
                    std::snprintf(piece, sizeof piece, " ev%d:%u", k, s_ev9e[c][s][k]);
                    text += piece;
                }
            if (!text.empty()) mk_dbg("[EV9E] class %d slot %d:%s\n", c, s, text.c_str());
        }
}

}  // namespace

// Delivery of a message to an object's script: this = the object whose
// script receives it, [esp+4] the type (16 bits), [esp+8] the Message.
void sub_000922A0() {
    const uint32_t self = g_ecx, type = vavodo_arg(0) & 0xFFFF, message = vavodo_arg(1);
    const uint32_t sender = word(message, kSender), recipient = word(message, kRecipient);
    const bool clone = clone_mode();
    const int prev = message_slot(message, sender, recipient);
    if (on("MK_COOP_BMLOG3") && clone && mk_coop_nplayers() >= 3 && coop_valid(message)) bm3_count(self, sender, type);
    bool entered = false;
    {
        const routing_scope scope;
        if (coop_noc > 0 && coop_valid(message)) {
            int i = copy_index_of(sender);
            if (i < 0) i = copy_index_of(recipient);
            if (i >= 0) coop_oc_cur = i;
            else if (sender >= 0x10000u || recipient >= 0x10000u) coop_oc_cur = -1;
        }
        prop_message_log(type, sender, recipient);
        const int sp = coop_slot_sp;
        if (clone && coop_p2 != 0 && coop_twin >= 0x10000u && message >= 0x10000u) {
            coop_bm_src[twin_class(sender)]++;
            boss_logs(type, sender, recipient);
            target_log(type, sender, recipient);
            entered = twin_rule(sender, recipient);
        }
        if (clone) coop_watch50("922A0 pre");
        sub_000922A0_gen();
        if (clone) coop_watch50("922A0 post");
        if (entered) {
            coop_leave_in();
            // Only our own entry: a full stack took none.
            if (coop_slot_sp > sp) coop_slot_pop();
        }
    }
    if (prev >= 0) coop_slot_set(prev);
}

// An event source notifying its listeners: this = the event source.
void sub_000265D0() {
    const uint32_t source = g_ecx, owner = word(source, kSourceOwner);
    const routing_scope scope;
    if (coop_noc > 0 && source >= 0x10000u && owner >= 0x10000u) {
        const int i = copy_index_of(owner);
        if (i >= 0) coop_oc_cur = i;
    }
    const uint32_t twin_source = word(coop_twin, kEventSource);
    const uint32_t p1_source = word(coop_first_char, kEventSource);
    if (!cached(s_noevredirect_src, "MK_COOP_NOEVREDIRECT") && clone_mode() && coop_p2 != 0 &&
        coop_twin >= 0x10000u && source >= 0x10000u) {
        if (source == twin_source) {
            coop_twin_ev = 1;
            coop_twin_ev_n++;
        } else if (source == p1_source) {
            coop_twin_ev = 0;
        }
    }
    s_src.calls++;
    if (coop_valid(coop_twin) && coop_valid(source)) {
        s_src.twin_source += source == twin_source;
        s_src.twin_owner += owner == coop_twin;
        s_src.p1_source += source == p1_source;
        s_src.p1_owner += coop_valid(coop_first_char) && owner == coop_first_char;
    }
    if (coop_p2 != 0 && period_due(s_src.line, coop_now()))
        mk_dbg("[COOPEVSRC] events %u: twin's source %u, owner twin %u, P1's source %u, owner P1 %u; twin +3D0 %08X P1 "
               "+3D0 %08X, this one %08X owner %08X\n",
               s_src.calls, s_src.twin_source, s_src.twin_owner, s_src.p1_source, s_src.p1_owner, twin_source,
               p1_source, source, owner);
    sub_000265D0_gen();
}

// The script event dispatch: [esp+4] the object, [esp+8] the event kind (16
// bits), [esp+12] the message or record. An event for an extra player's own
// animation machine runs with its script state and in his slot.
void sub_0009E9D0() {
    const uint32_t object = vavodo_arg(0), kind = vavodo_arg(1) & 0xFFFF;
    const routing_scope scope;
    mk_cbev(object, kind);
    shield_log(object, kind);
    event_log(object, kind);
    const uint32_t state = rd32(kScriptState);
    int k = 0;
    while (k < 3 && !(coop_fm_x[k] != 0 && object == coop_fm_x[k] && state != coop_fm_lx[k])) k++;
    if (k == 3) {
        sub_0009E9D0_gen();
        return;
    }
    int remembered = -1;
    if (k != coop_slot_cur && k < coop_nx() && !on("MK_COOP_FMNOSLOT")) {
        remembered = coop_slot_cur;
        coop_slot_set(k);
    }
    wr32(kScriptState, coop_fm_lx[k]);
    sub_0009E9D0_gen();
    wr32(kScriptState, state);
    if (remembered >= 0) coop_slot_set(remembered);
}

// Tests: the program-wide diagnostics back to their start.
void script_routing_reset_for_tests() {
    std::memset(s_bm3, 0, sizeof s_bm3);
    s_bm3_t = {};
    std::memset(s_boss_keys, 0, sizeof s_boss_keys);
    s_nboss_keys = 0;
    std::memset(s_bmtgt, 0, sizeof s_bmtgt);
    s_bmtgt_t = {};
    s_shev_n = 0;
    std::memset(s_ev9e, 0, sizeof s_ev9e);
    std::memset(s_ev9e_pair, 0, sizeof s_ev9e_pair);
    s_ev9e_t = 0;
}

// Test and diagnostic switches of the versus frame. Each test acts once while
// a round is fought, when more than its value in milliseconds has passed
// since "FIGHT!"; the logs write at their own periods.
#include "mods/versus/vs_tests.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_character.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_awards.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_sylvar.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/placeholders.h"
#include "runtime/vavodo.h"

namespace {

// Characters' fields.
constexpr uint32_t kPos = 0xF0, kHead = 0x100, kKind = 0x114, kPathmap = 0x2EC, kHealth = 0x2FC,
                   kDamageWord = 0x3F0, kState = 0x408;
constexpr uint32_t kCharacterBytes = kState + 4;
constexpr uint32_t kEnemyKind = 3;
constexpr uint32_t kDieRoutine = 0x000838E0;
constexpr int kTakeDamage = 5;
constexpr int kListMax = 64, kHpPairs = 32;

constexpr uint32_t kPosMs = 500, kPosLongMs = 2000, kStateMs = 1000, kFoeLogMs = 2000, kDeadLogMs = 1500;
constexpr float kFoeLogReach = 15.0f, kFoeDieReach = 20.0f;
constexpr uint32_t kAchTestMs = 2000, kFoeHpMs = 2000, kFoeDieMs = 3000;
constexpr uint32_t kEndBannerMs = 6000;
constexpr int32_t kFoeKillDamage = 5000;

struct Memory {
    // Last writes of the periodic logs.
    uint32_t pos_t, pos_long_t, state_t, foe_t, dead_t;
    int32_t was_down[4];
    // The health-drop log's pairs {enemy, last health}.
    uint32_t hp_e[kHpPairs];
    int32_t hp_h[kHpPairs];
    // The tests that acted.
    bool ach, restart, end, round, foe_hp1, foe_kill, foe_die;
};
Memory s;  // not per player

bool set(const char* name) { return mk_getenv(name) != nullptr; }

uint32_t value_ms(const char* name) {
    const char* v = mk_getenv(name);
    return v ? static_cast<uint32_t>(std::atoi(v)) : 0u;
}

bool readable(uint32_t c) { return c >= 0x10000u && fixes::there(c, kCharacterBytes); }

bool is_enemy(uint32_t c) { return readable(c) && rd32(c + kKind) == kEnemyKind; }

int32_t health_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }

int list_count() { return coop_nchars < 0 ? 0 : coop_nchars < kListMax ? coop_nchars : kListMax; }

float x_of(uint32_t c) { return rdf(c + kPos); }
float y_of(uint32_t c) { return rdf(c + kPos + 4); }

// The horizontal distance between two characters; -1 when one is missing.
float apart(uint32_t a, uint32_t b) {
    if (!readable(a) || !readable(b)) return -1.0f;
    const float dx = x_of(a) - x_of(b), dy = y_of(a) - y_of(b);
    return std::sqrt(dx * dx + dy * dy);
}

bool fought() { return (vs_have & 1) && vs_state == 0; }

// A once-only test is due: set, not yet acted, a round fought and more than
// its value past "FIGHT!".
bool due(const char* name, bool& done, uint32_t now, uint32_t after) {
    if (done || !set(name) || !fought() || now - vs_round_t0 <= after) return false;
    done = true;
    return true;
}

bool every(uint32_t& last, uint32_t now, uint32_t period) {
    if (last && now - last < period) return false;
    last = now | 1u;
    return true;
}

// --- step 8: the logs -------------------------------------------------------------

void pos_log(uint32_t now) {
    if (!set("MK_VS_POSLOG") || !fought()) return;
    const uint32_t a = coop_first_char, b = coop_p2;
    if (!readable(a) || !readable(b)) return;
    const uint32_t t = now - vs_round_t0;
    if (every(s.pos_t, now, kPosMs))
        mk_dbg("[VSPOS] t %u P1 %.1f %.1f st %u | P2 %.1f %.1f st %u\n", t, double(x_of(a)), double(y_of(a)),
               rd32(a + kState), double(x_of(b)), double(y_of(b)), rd32(b + kState));
    if (every(s.pos_long_t, now, kPosLongMs))
        mk_dbg("[POS] P1 %.1f %.1f %.1f pm %d head %.2f | P2 %.1f %.1f %.1f pm %d\n", double(x_of(a)),
               double(y_of(a)), double(rdf(a + kPos + 8)), static_cast<int32_t>(rd32(a + kPathmap)),
               double(rdf(a + kHead)), double(x_of(b)), double(y_of(b)), double(rdf(b + kPos + 8)),
               static_cast<int32_t>(rd32(b + kPathmap)));
}

void state_log(uint32_t now) {
    if (!set("MK_VS_STATELOG") || !(vs_have & 1) || !every(s.state_t, now, kStateMs)) return;
    for (int p = 0; p < 4; p++) {
        const uint32_t c = coop_hero_n(p);
        if (!readable(c)) continue;
        const int down = coop_hero_down_n(p);
        mk_dbg("[VS] (test) round %d vs_state %d slot %d: P%d state %u hp %d down %d was %d\n", vs_round, vs_state,
               coop_slot_cur, p + 1, rd32(c + kState), health_of(c), down, s.was_down[p]);
        s.was_down[p] = down;
    }
}

void foe_log(uint32_t now) {
    if (!set("MK_VS_FOELOG") || !(vs_have & 1) || !every(s.foe_t, now, kFoeLogMs)) return;
    const bool all = set("MK_VS_FOEALL");
    for (int i = 0; i < list_count(); i++) {
        const uint32_t e = coop_chars[i];
        if (!is_enemy(e)) continue;
        const float d = apart(e, coop_first_char);
        if (!all && (d < 0.0f || d > kFoeLogReach)) continue;
        mk_dbg("[VSFOE] t %u enemy %08X hp %d state %u, %.1f from P1\n", now - vs_round_t0, e, health_of(e),
               rd32(e + kState), double(d));
    }
}

void foe_hp_log() {
    if (!set("MK_VS_FOEHPLOG")) return;
    for (int i = 0; i < list_count(); i++) {
        const uint32_t e = coop_chars[i];
        if (!is_enemy(e)) continue;
        int at = -1;
        for (int j = 0; j < kHpPairs && at < 0; j++)
            if (s.hp_e[j] == e || s.hp_e[j] == 0) at = j;
        if (at < 0) continue;
        const int32_t h = health_of(e);
        if (s.hp_e[at] == e && h < s.hp_h[at])
            mk_dbg("[VSFOEHP] %s %d -> %d (P1 %.1f away, P2 %.1f away)\n", coop_nm(e), s.hp_h[at], h,
                   double(apart(e, coop_first_char)), double(apart(e, coop_p2)));
        s.hp_e[at] = e;
        s.hp_h[at] = h;
    }
}

// --- step 17: the enemies ---------------------------------------------------------

void foe_tests(uint32_t now) {
    if (due("MK_VS_FOEHP1", s.foe_hp1, now, kFoeHpMs))
        for (int i = 0; i < list_count(); i++)
            if (is_enemy(coop_chars[i]) && health_of(coop_chars[i]) > 0) wr32(coop_chars[i] + kHealth, 1);
    if (due("MK_VS_FOEKILL", s.foe_kill, now, kFoeHpMs)) {
        const char* v = mk_getenv("MK_VS_FOEKILL");
        const bool die_routine = std::strcmp(v, "2") == 0;
        for (int i = 0; i < list_count(); i++) {
            const uint32_t e = coop_chars[i];
            if (!is_enemy(e) || health_of(e) <= 0) continue;
            wr32(e + kHealth, 0);
            if (die_routine) {
                mk_gcall_at(kDieRoutine, VAVODO_GCALL_RETURN, e, 0, nullptr);
            } else {
                wr32(e + kDamageWord, static_cast<uint32_t>(kFoeKillDamage));
                coop_hero_state(e, kTakeDamage);
            }
        }
    }
    if (!set("MK_VS_FOEDIETEST")) return;
    const char* v = mk_getenv("MK_VS_FOEDIETEST");
    if (std::atoi(v) == 1 && due("MK_VS_FOEDIETEST", s.foe_die, now, kFoeDieMs))
        for (int i = 0; i < list_count(); i++) {
            const uint32_t e = coop_chars[i];
            const float d = apart(e, coop_first_char);
            if (is_enemy(e) && health_of(e) > 0 && d >= 0.0f && d <= kFoeDieReach) vs_foe_die(e);
        }
    if ((vs_have & 1) && every(s.dead_t, now, kDeadLogMs))
        for (int i = 0; i < list_count(); i++) {
            const uint32_t e = coop_chars[i];
            if (is_enemy(e) && health_of(e) <= 0)
                mk_dbg("[VSFOE] t %u enemy %08X dead: hp %d state %u\n", now - vs_round_t0, e, health_of(e),
                       rd32(e + kState));
        }
}

// --- step 22: forced events -------------------------------------------------------

void forced_events(uint32_t now) {
    if (due("MK_ACH_TEST", s.ach, now, kAchTestMs)) mk_ach_unlock(mk_getenv("MK_ACH_TEST"));
    if (vs_round == 1 && due("MK_VS_TESTRESTART", s.restart, now, value_ms("MK_VS_TESTRESTART"))) {
        mk_vs_restart_req = 1;
        mk_dbg("[VS] (test) Restart Match requested\n");
    }
    if (due("MK_VS_TESTROUND", s.round, now, value_ms("MK_VS_TESTROUND"))) {
        const char* pv = mk_getenv("MK_VS_TESTROUNDP");
        const int p = pv && std::atoi(pv) % 2 == 0 ? 0 : 1;
        const uint32_t c = p == 0 ? coop_first_char : coop_p2;
        if (readable(c)) wr32(c + kHealth, 0);
        mk_dbg("[VS] (test) P%d put down\n", p + 1);
    }
    if (due("MK_VS_TESTEND", s.end, now, value_ms("MK_VS_TESTEND"))) {
        vs_score[0] = 2;
        vs_score[1] = 0;
        vs_state = 2;
        vs_t = now;
        vs_say("PLAYER 1 WINS THE MATCH  2 - 0", kEndBannerMs);
        vs_pick_awards(0);
        mk_dbg("[VS] (test) the match ends 2 - 0\n");
    }
}

}  // namespace

void vs_test_switches(int step) {
    const uint32_t now = coop_now();
    switch (step) {
        case 8:
            pos_log(now);
            state_log(now);
            foe_log(now);
            foe_hp_log();
            break;
        case 17:
            foe_tests(now);
            break;
        case 22:
            forced_events(now);
            break;
        default:
            break;
    }
}

void vs_tests_reset_for_tests() { s = Memory{}; }

// Downs, respawn and game over in the extra player's step. The preamble runs
// a few per-frame duties first (a test kill, the weapon re-show window, the
// character dump); the downs phase then notices downs, holds a downed player
// at 1 health until his respawn wait has passed, pushes the game-over deaths
// through and ends the level after a wait, shows weapons again after a
// get-up, and turns enemies away from a downed player. Game thread only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_character.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_rating.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_words.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/guest_calls.h"
#include "runtime/guest_context.h"
#include "runtime/vavodo.h"

namespace {

// Character words.
constexpr uint32_t kPos = 0xF0, kPosCopy = 0x90, kRole = 0x114, kHealth = 0x2FC, kState = 0x408, kBrain = 0x494;
constexpr uint32_t kEnemy = 3;
// A brain's target; a weapon object's flags and owner.
constexpr uint32_t kBrainTarget = 0x98;
constexpr uint32_t kWeaponFlags = 0x110, kWeaponOwner = 0x11C, kShown = 0x1000;
// The mission manager and the end state that ends the mission.
constexpr uint32_t kMissionManager = 0x008D2484;
constexpr uint32_t kEndMission = 5;
// The guest functions called from here, each with its own address as the
// return address.
constexpr uint32_t kEndStateSetter = 0x000F1230;
// The game's states and events.
constexpr uint32_t kFallFirst = 44, kFallLast = 46, kLying = 50, kGettingUp = 47;
constexpr int kDeathEvent = 1, kGetUpEvent = 28;
// Timings (ms).
constexpr uint32_t kPushGapMs = 700, kGameOverWaitMs = 20000, kShowAfterMs = 2500, kGetUpWatchMs = 3000;
constexpr uint32_t kRespawnLogMs = 5001, kDumpEveryMs = 3001;
constexpr int kMostPushes = 8, kListed = 8;
constexpr size_t kDumpChars = 8800;
constexpr uint32_t kDumpLast = 0x5FC;
// The scan tests: events 0 to 63, up to 24 states noted per event.
constexpr int kLastEvent = 63, kSeenStates = 24;
constexpr uint32_t kScanGetUpMs = 500, kScanLogMs = 2000, kDeadEveryMs = 2000, kDeadWaitMs = 7000;
constexpr uint32_t kReviveGapMs = 300;

// The phase's own state (per player): [k] is 0 for player 1, 1 for the live
// slot's player.
struct death_frame_state {
    uint32_t t0 = 0;  // MK_COOP_P2KILLMS: his first frame with a character (clock OR 1)
    int32_t done = 0;
    uint32_t tl = 0;  // the last MK_P2DUMP line
    // The last-death push: the level it counts for, tries made, the last try.
    int32_t lv = -1;
    int32_t tr = 0;
    uint32_t lt = 0;
    uint32_t tlog = 0;  // the last "respawn in" line
    // Weapons carried while up, and their shown bit then.
    uint32_t ws[2][kListed]{};
    uint32_t wb[2][kListed]{};
    int32_t wn[2]{};
    uint32_t lst2[2]{};    // state last logged by the get-up watch
    uint32_t done_t[2]{};  // MK_COOP_TESTNEAR: done in this down
    int32_t no_manager_said = 0;  // the level end's wait for a manager logged
    // MK_COOP_DOWNSCAN: the next event, the step of its scan (0 to raise, 1
    // before event 28, 2 after it), its start, the distinct states seen.
    int32_t ev = 0;
    int32_t ph = 0;
    uint32_t tn = 0;
    int32_t ns = 0;
    uint32_t seen[kSeenStates]{};
    // MK_COOP_DEADSCAN: the next event, the scan begun in this down, the
    // event raised last in state 50 (0 none) and when, the wait after he left it.
    int32_t dead_ev = 1;
    int32_t dead_on = 0;
    int32_t dead_raised = 0;
    uint32_t dead_t = 0;
    uint32_t waitdie = 0;
    // MK_COOP_REVIVESCAN: the next event, when the last was raised, the state last logged.
    int32_t rv_ev = 0;
    uint32_t rv_t = 0;
    uint32_t ls = 0;
};
COOP_PP(death_frame_state, s_df, {});

bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool present(uint32_t p) { return p >= 0x10000u; }
bool valid(uint32_t p) { return p >= 0x10000u && p <= 0x87FFFFFFu; }
int32_t health(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }
uint32_t age(uint32_t now, int32_t started) { return now - static_cast<uint32_t>(started); }

// A decimal switch as atoi reads it, held to the int range; `fallback` unset.
int32_t number(const char* name, int32_t fallback) {
    const char* v = mk_getenv(name);
    if (!v) return fallback;
    const long long n = std::strtoll(v, nullptr, 10);
    return n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// The players this step serves: player 1 (k 0) only in player 2's step.
int first_k() { return coop_slot_cur == 0 ? 0 : 1; }
uint32_t character_of(int k) { return k == 0 ? coop_first_char : coop_p2; }

// --- the preamble -------------------------------------------------------------------

void test_kill(uint32_t now) {
    if (!on("MK_COOP_P2KILLMS") || !present(coop_p2) || mk_vs_on()) return;
    if (!s_df.t0) s_df.t0 = now | 1;
    const uint32_t ms = static_cast<uint32_t>(number("MK_COOP_P2KILLMS", 0));
    if (now - s_df.t0 > ms && !s_df.done) {
        wr32(coop_p2 + kHealth, 0);
        s_df.done = 1;
        mk_dbg("[COOPDEATH] (test) player 2's health to 0\n");
    }
}

// MK_P2DUMP: his character's words, one line every few seconds.
void dump_p2(uint32_t now) {
    if (!on("MK_P2DUMP") || !valid(coop_p2) || (s_df.tl && now - s_df.tl < kDumpEveryMs)) return;
    s_df.tl = now | 1;
    char text[kDumpChars + 1];
    size_t n = 0;
    for (uint32_t off = 0; off <= kDumpLast; off += 4) {
        char item[24];
        const int len = std::snprintf(item, sizeof item, " %X:%08X", off, rd32(coop_p2 + off));
        if (len <= 0 || n + static_cast<size_t>(len) > kDumpChars) break;
        std::memcpy(text + n, item, static_cast<size_t>(len));
        n += static_cast<size_t>(len);
    }
    text[n] = 0;
    mk_dbg("[P2DUMP]%s\n", text);
}

void reshow_window(uint32_t now) {
    if (!coop_p2_reshow_until || coop_down[1]) return;
    if (static_cast<int32_t>(coop_p2_reshow_until - now) > 0)
        coop_p2_reshow();
    else
        coop_p2_reshow_until = 0;
}

// --- game over ----------------------------------------------------------------------

// The downed extra player is pushed into his death, a few tries per level.
void last_death_push(uint32_t now) {
    if (!coop_down[1] || coop_last_p2 || on("MK_COOP_NOP2LASTDEATH")) return;
    if (s_df.lv != static_cast<int32_t>(coop_level_n)) {
        s_df.lv = static_cast<int32_t>(coop_level_n);
        s_df.tr = 0;
        s_df.lt = 0;
    }
    const uint32_t state = rd32(coop_p2 + kState);
    const bool falling = (state >= kFallFirst && state <= kFallLast) || state == kLying;
    if (s_df.tr >= kMostPushes || falling || (s_df.lt && now - s_df.lt <= kPushGapMs)) return;
    s_df.lt = now | 1;
    s_df.tr++;
    coop_hero_state(coop_p2, kDeathEvent);
    mk_dbg("[COOPDEATH] game over: player 2's death (try %d, state %u)\n", s_df.tr, state);
}

// The game's end-state setter on the mission manager, as the game calls it.
void end_mission(uint32_t manager) {
    const uint32_t esp = g_esp, eax = g_eax, ecx = g_ecx, edx = g_edx;
    g_ecx = manager;
    vavodo_call_args(sub_000F1230, kEndStateSetter, {kEndMission});
    g_esp = esp, g_eax = eax, g_ecx = ecx, g_edx = edx;
}

void level_end(uint32_t now) {
    if (!coop_gameover_t || coop_end_seen) return;
    const uint32_t wait = static_cast<uint32_t>(number("MK_COOP_GAMEOVERWAIT", kGameOverWaitMs));
    if (now - coop_gameover_t <= wait) return;
    // The setter writes its word through the manager: without one (early in a
    // level load) the request waits for the first frame that has one.
    const uint32_t manager = rd32(kMissionManager);
    if (!valid(manager)) {
        if (!s_df.no_manager_said) {
            s_df.no_manager_said = 1;
            mk_dbg("[COOPDEATH] game over: no mission manager yet, the level end waits\n");
        }
        return;
    }
    coop_gameover_t = 0;
    s_df.no_manager_said = 0;
    mk_dbg("[COOPDEATH] game over: EndMission(5)\n");
    end_mission(manager);
}

void game_over_frame(uint32_t now) {
    last_death_push(now);
    if (coop_real_death_pending == 1 && !(coop_depth & 1) && rd32(coop_words::kPlayer) == coop_first_char)
        coop_p1_real_death();
    level_end(now);
}

// --- downs, weapons, get-up, respawn -----------------------------------------------------

// --- the scan tests: which input events move a downed or rising player --------------

void note_state(uint32_t state) {
    for (int i = 0; i < s_df.ns; i++)
        if (s_df.seen[i] == state) return;
    if (s_df.ns < kSeenStates) s_df.seen[s_df.ns++] = state;
}

void down_scan_line(uint32_t p, uint32_t now) {
    const uint32_t* v = s_df.seen;
    mk_dbg("[COOPDOWNSCAN] event %d%s: states %u %u %u %u %u %u %u %u (%d seen, now %u, hp %d)\n", s_df.ev,
           s_df.ph == 2 ? " then 28" : "", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], s_df.ns, now, health(p));
    s_df.ev++;
    s_df.ph = 0;
}

// MK_COOP_DOWNSCAN: each event on the downed player 1, then event 28, and the
// states he went through.
void down_scan(uint32_t now) {
    const uint32_t p = coop_first_char;
    if (!on("MK_COOP_DOWNSCAN") || coop_slot_cur != 0 || !present(p)) return;
    if (!coop_down[0]) {
        if (s_df.ph) down_scan_line(p, now);
        return;
    }
    if (s_df.ph == 0) {
        if (s_df.ev > kLastEvent) return;
        s_df.ns = 0;
        for (uint32_t& v : s_df.seen) v = 0;
        s_df.tn = now | 1;
        s_df.ph = 1;
        coop_hero_state(p, s_df.ev);
    }
    note_state(rd32(p + kState));
    if (s_df.ph == 1 && now - s_df.tn >= kScanGetUpMs) {
        s_df.ph = 2;
        coop_hero_state(p, kGetUpEvent);
    }
    if (s_df.ph == 2 && now - s_df.tn >= kScanLogMs) down_scan_line(p, now);
}

// MK_COOP_DEADSCAN: while the downed extra player lies (state 50), one event
// after another until one moves him out of it.
void dead_scan(uint32_t now) {
    const uint32_t c = coop_p2;
    if (!on("MK_COOP_DEADSCAN")) return;
    if (!coop_down[1]) {
        s_df.dead_on = s_df.dead_raised = 0;
        s_df.dead_t = s_df.waitdie = 0;
        return;
    }
    if (s_df.waitdie) {
        if (now - s_df.waitdie < kDeadWaitMs) return;
        s_df.waitdie = 0;
        mk_dbg("[COOPDEADSCAN] back: state %u\n", rd32(c + kState));
    }
    const uint32_t state = rd32(c + kState);
    if (state == kLying) {
        if (!s_df.dead_on) {
            s_df.dead_on = 1;
            mk_dbg("[COOPDEADSCAN] P2 in 50 at %u ms down: scan starts\n", age(now, coop_down_t[1]));
        }
        if (s_df.dead_ev <= kLastEvent && (!s_df.dead_t || now - s_df.dead_t >= kDeadEveryMs)) {
            s_df.dead_raised = s_df.dead_ev++;
            s_df.dead_t = now | 1;
            coop_hero_state(c, s_df.dead_raised);
        }
    } else if (s_df.dead_raised) {
        mk_dbg("[COOPDEADSCAN] input %d: 50 -> %u (hp %d)\n", s_df.dead_raised, state, health(c));
        s_df.dead_raised = 0;
        s_df.dead_t = 0;
        s_df.waitdie = now | 1;
        coop_hero_state(c, kDeathEvent);
    }
}

// MK_COOP_REVIVESCAN: events on player 1 while he gets up (state 47), and
// every change of his state.
void revive_scan(uint32_t now) {
    const uint32_t p = coop_first_char;
    if (!on("MK_COOP_REVIVESCAN") || coop_slot_cur != 0 || !present(p)) return;
    const uint32_t state = rd32(p + kState);
    if (state != s_df.ls) {
        s_df.ls = state;
        mk_dbg("[COOPREVIVE] P1 state now %u\n", state);
    }
    if (coop_down[0] || state != kGettingUp || s_df.rv_ev > kLastEvent) return;
    if (s_df.rv_t && now - s_df.rv_t <= kReviveGapMs) return;
    s_df.rv_t = now | 1;
    mk_dbg("[COOPREVIVE] state %u: raising event %d\n", state, s_df.rv_ev);
    coop_hero_state(p, s_df.rv_ev++);
}

// MK_COOP_TESTNEAR: 5 s into a down, the other player is put beside the downed one.
void test_near(uint32_t now) {
    if (!on("MK_COOP_TESTNEAR")) return;
    for (int i = 0; i < 2; i++) {
        if (!coop_down[i]) {
            s_df.done_t[i] = 0;
            continue;
        }
        const uint32_t downed = character_of(i), mover = character_of(1 - i);
        if (s_df.done_t[i] || !present(downed) || !present(mover) || age(now, coop_down_t[i]) < 5000) continue;
        s_df.done_t[i] = 1;
        for (uint32_t a = 0; a < 3; a++) {
            const float v = rdf(downed + kPos + 4 * a) + (a == 0 ? 2.0f : 0.0f);
            wrf(mover + kPos + 4 * a, v);
            wrf(mover + kPosCopy + 4 * a, v);
        }
        mk_dbg("[COOPDEATH] test: P%d put beside the downed P%d\n", 2 - i, i + 1);
    }
}

bool listed(int k, uint32_t o) {
    for (int i = 0; i < s_df.wn[k]; i++)
        if (s_df.ws[k][i] == o) return true;
    return false;
}

// While he is up his weapons and their shown bits are noted; 2.5 s after a
// get-up those the game hid meanwhile are shown again.
void weapons_after_get_up(int k, uint32_t x, uint32_t now) {
    if (!coop_down[k] && !coop_upwatch[k]) {
        s_df.wn[k] = 0;
        for (int i = 0; i < coop_nwobjs && i < kCoopWeaponObjects && s_df.wn[k] < kListed; i++) {
            const uint32_t o = coop_wobjs[i];
            if (!valid(o) || rd32(o + kWeaponOwner) != x || listed(k, o)) continue;
            s_df.ws[k][s_df.wn[k]] = o;
            s_df.wb[k][s_df.wn[k]] = rd32(o + kWeaponFlags) & kShown;
            s_df.wn[k]++;
        }
        return;
    }
    if (!coop_upwatch[k] || age(now, coop_upwatch[k]) < kShowAfterMs) return;
    for (int i = 0; i < s_df.wn[k]; i++) {
        const uint32_t o = s_df.ws[k][i];
        const uint32_t flags = rd32(o + kWeaponFlags);
        if (!s_df.wb[k][i] || (flags & kShown)) continue;
        wr32(o + kWeaponFlags, flags | kShown);
        mk_dbg("[COOPDEATH] P%d's weapon %08X '%s' shown again after his get-up (+110 bit 0x1000)\n", k + 1, o,
               coop_nm(o));
    }
}

void get_up_watch(int k, uint32_t x, uint32_t now) {
    if (!coop_upwatch[k]) return;
    if (age(now, coop_upwatch[k]) > kGetUpWatchMs || coop_down[k]) {
        coop_upwatch[k] = 0;
        return;
    }
    const uint32_t state = rd32(x + kState);
    if (state == s_df.lst2[k]) return;
    mk_dbg("[COOPDEATH] P%d getting up, %u ms: state %u -> %u\n", k + 1, age(now, coop_upwatch[k]), s_df.lst2[k],
           state);
    s_df.lst2[k] = state;
}

// A downed player is held at 1 health and respawns once the wait has passed.
void hold_and_respawn(int k, uint32_t x, uint32_t now, uint32_t wait) {
    if (!coop_down[k]) return;
    const int32_t hp = health(x);
    if (!on("MK_COOP_NOHPGUARD")) {
        if (hp != 1) wr32(x + kHealth, 1);
    } else if (hp < 0) {
        wr32(x + kHealth, 0);
    }
    if (age(now, coop_down_t[k]) >= wait) {
        coop_respawn(k);
    } else if (now - s_df.tlog >= kRespawnLogMs) {
        s_df.tlog = now;
        mk_dbg("[COOPDEATH] P%d down, respawn in %d ms\n", k + 1,
               static_cast<int32_t>(static_cast<uint32_t>(coop_down_t[k]) + wait - now));
    }
}

// With two players, enemies after a downed player turn to the other one.
void enemies_leave_downed() {
    if (mk_coop_nplayers() >= 3 || coop_nchars <= 0) return;
    const uint32_t p = coop_first_char, c = coop_p2;
    for (int i = 0; i < coop_nchars && i < kCoopChars; i++) {
        const uint32_t e = coop_chars[i];
        if (!valid(e) || rd32(e + kRole) != kEnemy) continue;
        const uint32_t brain = rd32(e + kBrain);
        if (!valid(brain)) continue;
        const uint32_t target = rd32(brain + kBrainTarget);
        if (target == c && coop_down[1] && present(p))
            coop_set_brain_target(brain, p);
        else if (target == p && coop_down[0] && present(c))
            coop_set_brain_target(brain, c);
    }
}

void downs_frame(uint32_t now, uint32_t wait) {
    const uint32_t p = coop_first_char, c = coop_p2;
    if (!coop_down[1] && health(c) <= 0) {
        coop_p2_down_now();
        if (coop_gameover == 1) return;
    }
    if (!coop_x_up_any() && present(p) && health(p) <= 0) {
        mk_dbg("[COOPDEATH] P1 at 0 while P2 is down: game over (player 1's own death)\n");
        coop_p1_real_death();
        return;
    }
    if (present(p) && !coop_down[0] && health(p) <= 0) coop_p1_down_now();
    down_scan(now);
    dead_scan(now);
    revive_scan(now);
    coop_down_pose(now);
    test_near(now);
    const int k0 = first_k();
    if (!on("MK_COOP_NOWPNSHOW"))
        for (int k = k0; k < 2; k++)
            if (present(character_of(k))) weapons_after_get_up(k, character_of(k), now);
    for (int k = k0; k < 2; k++)
        if (present(character_of(k))) get_up_watch(k, character_of(k), now);
    for (int k = k0; k < 2; k++)
        if (present(character_of(k))) hold_and_respawn(k, character_of(k), now, wait);
    enemies_leave_downed();
}

}  // namespace

void coop_death_preamble() {
    const uint32_t now = coop_now();
    test_kill(now);
    reshow_window(now);
    dump_p2(now);
}

void coop_death_frame() {
    if (mk_vs_on() || coop_mode() != 3 || !present(coop_p2) || on("MK_COOP_NODEATH")) return;
    const uint32_t wait = coop_respawn_wait();
    const uint32_t now = coop_now();
    if (coop_gameover == 1)
        game_over_frame(now);
    else
        downs_frame(now, wait);
}

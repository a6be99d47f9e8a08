// Control locks: player 1's control bit put back, the control logs, and the
// lock mirror from player 1 to the extra player.
//
// A character's control state is its two lock bytes (+0x464, +0x465) and the
// lock word of its component (+0x494 points to it): bit 15 of the word is
// control on, bit 16 a second lock. The game only ever gives control back to
// its one player, so the extra player copies player 1's locks, keeping his
// own control on, and player 1's is put back when a co-op call left it off.
#include <cstdio>
#include <cstdlib>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/coop_words.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

using coop_words::kPlayer;

namespace {

// Character words.
constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4;
constexpr uint32_t kFlags = 0x110;
constexpr uint32_t kInputs = 0x3E0, kInputsB = 0x3E4;
constexpr uint32_t kState = 0x408;
constexpr uint32_t kMaskA = 0x428, kMaskB = 0x42C;
constexpr uint32_t kLockA = 0x464, kLockB = 0x465;
constexpr uint32_t kComponent = 0x494;
constexpr uint32_t kPlayerFlags = 0x49C;
// Component words.
constexpr uint32_t kCompFlags = 0x30;
constexpr uint32_t kControlOn = 0x8000, kLockBits = 0x18000;

bool valid(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }

// The component of `character` when its pointer is a real object, else 0.
uint32_t component_of(uint32_t character) {
    const uint32_t c = rd32(character + kComponent);
    return valid(c) ? c : 0;
}

double f64(uint32_t address) { return static_cast<double>(rdf(address)); }

// Put-backs logged in the run.
int s_put_back_logs;  // not per player

// What the last "[P1CTL]" line showed of player 1, and when it was written.
struct p1_control_seen {
    uint32_t state, mask_b, mask_a, flags2, flags, locks, component;
    bool operator==(const p1_control_seen&) const = default;
};
p1_control_seen s_p1ctl_seen;  // not per player
bool s_p1ctl_logged;           // not per player
uint32_t s_p1ctl_t;            // not per player: co-op clock of the last line

// The "[CTL]" keys of players 1 to 4 as the last line showed them.
uint32_t s_ctl_keys[4];  // not per player

// Per extra player: player 1's lock pair last logged, the component lines
// written, and whether and when the last "[T80]" line was written.
COOP_PP(uint8_t, s_pair_logged, 0);
COOP_PP(int, s_component_logs, 0);
COOP_PP(bool, s_t80_logged, false);
COOP_PP(uint32_t, s_t80_t, 0);

void p1_control_log(uint32_t p1) {
    const uint32_t now = coop_now();
    if (s_p1ctl_logged && now - s_p1ctl_t < 250) return;
    const uint32_t c = component_of(p1);
    const uint32_t c0 = c ? rd32(c) : 0, c30 = c ? rd32(c + kCompFlags) : 0;
    const p1_control_seen seen{rd32(p1 + kState),     rd32(p1 + kMaskB), rd32(p1 + kMaskA), rd32(p1 + kPlayerFlags),
                               rd32(p1 + kFlags),     rd32(p1 + kLockA), c0 ^ (2 * c30)};
    if (s_p1ctl_logged && seen == s_p1ctl_seen) return;
    s_p1ctl_seen = seen;
    s_p1ctl_logged = true;
    s_p1ctl_t = now;
    mk_dbg("[P1CTL] t %u st %u mask %08X %08X in %08X %08X 49C %08X 110 %08X 464 %08X c0 %08X c30 %08X at %.1f %.1f\n",
           now, seen.state, seen.mask_b, seen.mask_a, rd32(p1 + kInputsB), rd32(p1 + kInputs), seen.flags2, seen.flags,
           seen.locks, c0 & kLockBits, c30, f64(p1 + kPosX), f64(p1 + kPosY));
}

void players_control_log() {
    char line[400];
    int used = 0;
    line[0] = 0;
    bool changed = false;
    for (int n = 0; n < 4; n++) {
        const uint32_t p = coop_hero_n(n);
        const uint32_t c = p ? component_of(p) : 0;
        const uint32_t c0 = c ? rd32(c) & kLockBits : 0;
        const uint32_t state = p ? rd32(p + kState) : 0;
        const uint32_t a = p ? rd8(p + kLockA) : 0, b = p ? rd8(p + kLockB) : 0;
        const uint32_t key = p && c ? (state << 20 | c0 | a << 1 | b) : 0;
        if (key != s_ctl_keys[n]) changed = true;
        s_ctl_keys[n] = key;
        if (used < static_cast<int>(sizeof line))
            used += std::snprintf(line + used, sizeof line - used, " P%d %08X c0 %05X st %u lk %u%u", n + 1, p, c0,
                                  state, a, b);
    }
    if (changed) mk_dbg("[CTL] t %u cur %08X:%s\n", coop_now(), rd32(kPlayer), line);
}

void hold_test(uint32_t p1, const char* after) {
    const uint32_t elapsed = coop_now() - coop_p2_t0;
    if (elapsed <= static_cast<uint32_t>(std::atoi(after))) return;
    wr32(p1 + kPlayerFlags, rd32(p1 + kPlayerFlags) | 0x80);
    const uint32_t now = coop_now();
    if (s_t80_logged && now - s_t80_t < 1000) return;
    s_t80_logged = true;
    s_t80_t = now;
    mk_dbg("[T80] t %u +49C %08X at %.1f %.1f st %u\n", elapsed, rd32(p1 + kPlayerFlags), f64(p1 + kPosX),
           f64(p1 + kPosY), rd32(p1 + kState));
}

}  // namespace

// Once a frame, in player 2's step: a co-op call can leave player 1's control
// bit off; in plain play it comes back, but not while a scene without the
// HUD holds him.
void coop_p1_ctl_back() {
    if (coop_slot_cur != 0 || !valid(coop_first_char) || !coop_p2_t0 || on("MK_COOP_P1CTLKEEP")) return;
    const uint32_t c = component_of(coop_first_char);
    if (!c || (rd32(c) & kControlOn)) return;
    // The co-op code's one scene test: a HUD stamp ahead of the clock (the
    // clock turned to lockstep) counts as drawn, not as a scene.
    if (mk_in_scene()) return;
    const uint32_t word = rd32(c) | kControlOn;
    wr32(c, word);
    if (s_put_back_logs >= 10) return;
    s_put_back_logs++;
    mk_dbg("[COOPCTL] player 1's control put back (c+0 %08X, state %u)\n", word, rd32(coop_first_char + kState));
}

// The control diagnostics and the hold test, in player 2's step.
void coop_ctl_logs() {
    if (coop_slot_cur != 0) return;
    const bool p1_taken = valid(coop_first_char) && coop_p2_t0;
    if (p1_taken && on("MK_COOP_P1CTL")) p1_control_log(coop_first_char);
    if (on("MK_COOP_CTLLOG")) players_control_log();
    if (const char* after = mk_getenv("MK_TEST49C80"); after && p1_taken) hold_test(coop_first_char, after);
}

// Every extra player's step: his lock bytes and his component's second lock
// follow player 1's; his control bit stays on unless MK_COOP_CTLMIRROR.
void coop_lock_mirror() {
    const uint32_t p1 = rd32(kPlayer);
    if (coop_p2 < 0x10000 || p1 < 0x10000 || on("MK_COOP_NOLOCKMIRROR")) return;
    const uint8_t a1 = rd8(p1 + kLockA), b1 = rd8(p1 + kLockB);
    const uint8_t a2 = rd8(coop_p2 + kLockA), b2 = rd8(coop_p2 + kLockB);
    if (a2 != a1 || b2 != b1) {
        const uint8_t pair = static_cast<uint8_t>(a1 | b1 << 1);
        if (pair != s_pair_logged) {
            s_pair_logged = pair;
            mk_dbg("[COOP2] lock flags +464/+465 for player 2: %u %u -> %u %u (player 1's)\n", a2, b2, a1, b1);
        }
        wr8(coop_p2 + kLockA, a1);
        wr8(coop_p2 + kLockB, b1);
    }
    const uint32_t c1 = component_of(p1), c2 = component_of(coop_p2);
    if (!c1 || !c2) return;
    const uint32_t was = rd32(c2);
    const uint32_t now = (was & ~kLockBits) | (rd32(c1) & kLockBits) | (on("MK_COOP_CTLMIRROR") ? 0 : kControlOn);
    if (now == was) return;
    if (s_component_logs < 10) {
        s_component_logs++;
        const uint32_t c30 = rd32(c2 + kCompFlags);
        mk_dbg("[COOP2] component lock bits for player 2: c+0 %08X -> %08X, c+30 %08X -> %08X\n", was, now, c30, c30);
    }
    wr32(c2, now);
}

void coop_control_locks_reset_for_tests() {
    s_put_back_logs = 0;
    s_p1ctl_seen = {};
    s_p1ctl_logged = false;
    s_p1ctl_t = 0;
    for (uint32_t& key : s_ctl_keys) key = 0;
}

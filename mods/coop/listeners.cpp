// The listener watch, the listener copy and the auto-target: three phases
// of the extra player's step, run with his slot live and outside his guest
// context (the guest player word names player 1's character).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mods/coop/coop_listeners.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_aim.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

uint32_t coop_p2tgt_set = 0;

namespace {

// Character: its body member (the event source whose listeners hear its
// hits), position, role, health and brain; the brain's target.
constexpr uint32_t kBody = 0x3D0, kX = 0xF0, kY = 0xF4, kRole = 0x114, kHealth = 0x2FC, kBrain = 0x494;
constexpr uint32_t kTarget = 0x98;
constexpr uint32_t kEnemy = 3;
// Body member: the listener pairs from +0x74, room for 32, the count after.
constexpr uint32_t kPairs = 0x74, kCount = 0x174;
constexpr uint32_t kMostListeners = 32;
// The word of port slot + 1's record whose bit says he aims himself.
constexpr uint32_t kAimWords = 0x006B28D8, kPortBytes = 332, kAiming = 0x4000;

constexpr int32_t kMostLines = 61;
constexpr size_t kListShorterThan = 360;
constexpr uint32_t kOwnAimHoldsMs = 1500;
constexpr float kKeepWithinSq = 35.0f * 35.0f, kChooseWithinSq = 10.0f * 10.0f;

// Per player: the watch's last signatures (player 1's, the twin's) and its
// lines, the listener count last copied (-1 none).
struct listener_state {
    uint32_t sig[2];
    int32_t lines;
    int32_t lastn;
};
COOP_PP(listener_state, s_listeners, {{0, 0}, 0, -1});

// Per player: MK_COOP_NOP2TARGET as read (-1 unread, 1 set, 0 unset) and the
// clock OR 1 of the last frame he aimed himself (0 never).
struct target_state {
    int32_t off;
    uint32_t aim_t;
};
COOP_PP(target_state, s_target, {-1, 0});

bool present(uint32_t p) { return p >= 0x00010000u; }

// A body member whose count and pairs can be read.
bool body_there(uint32_t m) { return present(m) && fixes::readable(m + kPairs) && fixes::readable(m + kCount); }

uint32_t listener_count(uint32_t m) { return rd32(m + kCount); }
uint32_t pair_word(uint32_t m, uint32_t i, uint32_t half) { return rd32(m + kPairs + 8 * i + 4 * half); }

bool in_list(const uint32_t* list, int n, uint32_t o) {
    for (int i = 0; i < n && i < kCoopWeapons; i++)
        if (list[i] == o) return true;
    return false;
}

// One character's line when its list changed since the last one logged.
void watch_one(uint32_t character, int k, const char* who) {
    const uint32_t m = rd32(character + kBody);
    const bool has = body_there(m);
    const uint32_t n = has ? listener_count(m) : 0;
    if (n > kMostListeners) return;
    uint32_t h = n;
    for (uint32_t i = 0; i < n; i++) h = h * 31u + pair_word(m, i, 0);
    if (s_listeners.lines >= kMostLines || h == s_listeners.sig[k]) return;
    s_listeners.sig[k] = h;
    s_listeners.lines++;
    char list[kListShorterThan + 32] = "";
    size_t used = 0;
    for (uint32_t i = 0; i < n && used < kListShorterThan; i++) {
        const uint32_t l = pair_word(m, i, 0);
        const uint32_t vtable = present(l) && fixes::readable(l) ? rd32(l) & 0x00FFFFFFu : 0;
        const char* mark = in_list(coop_wpn_copy, coop_nwpn, l)   ? "=P2w"
                           : in_list(coop_wpn_orig, coop_nwpn, l) ? "=P1w"
                                                                  : "";
        const int wrote = std::snprintf(list + used, sizeof list - used, " %08X/%06X%s", l, vtable, mark);
        if (wrote > 0) used += static_cast<size_t>(wrote);
    }
    mk_dbg("[COOPLL] t %u %s's listeners (%u):%s\n", coop_now(), who, n, list);
}

bool pairs_equal(uint32_t s, uint32_t d, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        if (pair_word(s, i, 0) != pair_word(d, i, 0) || pair_word(s, i, 1) != pair_word(d, i, 1)) return false;
    return true;
}

float plane_distance_sq(uint32_t a, uint32_t b) {
    const float dx = rdf(a + kX) - rdf(b + kX), dy = rdf(a + kY) - rdf(b + kY);
    return dx * dx + dy * dy;
}

bool aims_himself() {
    const uint32_t word = kAimWords + kPortBytes * static_cast<uint32_t>(coop_slot_cur);
    return (rd32(word) & kAiming) != 0;
}

}  // namespace

void coop_listener_watch() {
    if (!present(coop_first_char) || !present(coop_twin) || coop_p2 == 0) return;
    watch_one(coop_first_char, 0, "P1");
    watch_one(coop_twin, 1, "twin");
}

// His body member gets player 1's listeners, so whatever hears player 1's
// hits hears his too.
void coop_sync_listeners() {
    if (!mk_getenv("MK_COOP_HITLISTENERS") || coop_p2 == 0) return;
    const uint32_t p = rd32(coop_words::kPlayer);
    if (!present(p) || p == coop_p2) return;
    const uint32_t s = rd32(p + kBody), d = rd32(coop_p2 + kBody);
    if (!body_there(s) || !body_there(d) || s == d) return;
    const uint32_t n = listener_count(s);
    if (n > kMostListeners) return;
    const uint32_t had = listener_count(d);
    if (had == n && pairs_equal(s, d, n)) return;
    for (uint32_t i = 0; i < n; i++) {
        wr32(d + kPairs + 8 * i, pair_word(s, i, 0));
        wr32(d + kPairs + 8 * i + 4, pair_word(s, i, 1));
    }
    if (static_cast<int32_t>(n) != s_listeners.lastn)
        mk_dbg("[COOPLISTEN] player 2's event source %08X: %u listeners from player 1's %08X (had %u)\n", d, n, s,
               had);
    wr32(d + kCount, n);
    s_listeners.lastn = static_cast<int32_t>(n);
}

// His brain's target: the nearest living enemy close by, unless he or his
// bot chose one.
void coop_p2_target() {
    if (s_target.off < 0) s_target.off = mk_getenv("MK_COOP_NOP2TARGET") ? 1 : 0;
    if (s_target.off || coop_mode() != 3 || !present(coop_p2) || coop_down[1]) return;
    const uint32_t brain = rd32(coop_p2 + kBrain);
    if (!present(brain)) return;
    if (mk_vs_on()) {
        vs_targets();
        return;
    }
    const uint32_t now = coop_now();
    if (now < coop_bot_aim_until) return;
    if (!mk_getenv("MK_COOP_P2AIMFILL") && aims_himself()) s_target.aim_t = now | 1u;
    if (s_target.aim_t && static_cast<int32_t>(now - s_target.aim_t) < static_cast<int32_t>(kOwnAimHoldsMs)) return;
    if (coop_bot_tgt_hold && now < coop_bot_tgt_until) {
        wr32(brain + kTarget, coop_bot_tgt_hold);
        return;
    }
    const uint32_t cur = rd32(brain + kTarget);
    uint32_t best = 0;
    float best_d2 = kChooseWithinSq;
    const int n = coop_nchars < kCoopChars ? coop_nchars : kCoopChars;
    for (int i = 0; i < n; i++) {
        const uint32_t c = coop_chars[i];
        if (!present(c) || rd32(c + kRole) != kEnemy || static_cast<int32_t>(rd32(c + kHealth)) <= 0) continue;
        const float d2 = plane_distance_sq(c, coop_p2);
        if (c == cur && d2 < kKeepWithinSq) return;
        if (d2 < best_d2) {
            best = c;
            best_d2 = d2;
        }
    }
    if (best == cur) return;
    wr32(brain + kTarget, best);
    coop_p2tgt_set++;
}

void coop_listeners_reset_for_tests() { coop_p2tgt_set = 0; }

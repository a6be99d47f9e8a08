// Unsticking the extra player: a push out of a state he has stayed in too
// long. The extra player's character can hang in a few states of the game's
// state machine; after two seconds in one of them his input method is fed a
// value, then again every second while he stays. Game thread only, outside
// any player context.
#include <cstdint>

#include "mods/coop/coop_character.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

// Character words: the state, its time, the inputs at its start and pending.
constexpr uint32_t kState = 0x41C, kStateTime = 0x420;
constexpr uint32_t kStartInputA = 0x414, kStartInputB = 0x410, kPendingA = 0x3E4, kPendingB = 0x3E0;
// The states he can hang in (bits of 0..57).
constexpr uint64_t kHangingStates =
    (1ull << 11) | (1ull << 13) | (1ull << 46) | (1ull << 49) | (1ull << 56) | (1ull << 57);
constexpr uint32_t kLastState = 57;
constexpr uint32_t kStuckAfterMs = 2000, kPushEveryMs = 1000;
constexpr int32_t kFirstPush = 30, kLaterPush = 5;
constexpr uint32_t kLoggedPushes = 30;

// Per player: the state last seen and when it was first seen, the last push,
// the pushes in this state, and the lines logged (for the whole run).
struct unstick_watch {
    uint32_t st, st_t, lt;
    int32_t tries;
    uint32_t n;
};
COOP_PP(unstick_watch, s_watch, {});

bool hanging(uint32_t state) { return state <= kLastState && ((kHangingStates >> state) & 1u); }

}  // namespace

void coop_p2_unstick() {
    const uint32_t c = coop_p2;
    if (c < 0x10000u || coop_mode() != 3 || coop_down[1] || (coop_depth & 1) || mk_getenv("MK_COOP_NOP2UNSTICK"))
        return;
    unstick_watch& w = s_watch;
    const uint32_t state = rd32(c + kState);
    const uint32_t now = coop_now();
    if (state != w.st) {
        w.st = state;
        w.st_t = now;
        w.tries = 0;
        return;
    }
    if (!hanging(state)) return;
    if (now - w.st_t <= kStuckAfterMs || now - w.lt <= kPushEveryMs) return;
    w.lt = coop_now();
    const int32_t value = w.tries <= 0 ? kFirstPush : kLaterPush;
    w.tries += 1;
    if (w.n < kLoggedPushes)
        mk_dbg("[COOPSTUCK] player 2 %.1f s since state %u, now in %u time %.2f (inputs at its start %08X %08X, "
               "pending %08X %08X): input %u raised\n",
               static_cast<double>(now - w.st_t) / 1000.0, w.st, rd32(c + kState),
               static_cast<double>(rdf(c + kStateTime)), rd32(c + kStartInputA), rd32(c + kStartInputB),
               rd32(c + kPendingA), rd32(c + kPendingB), static_cast<uint32_t>(value));
    w.n += 1;
    coop_hero_state(c, value);
}

// Every remembered value is per player: it starts over with the slots.
void coop_unstick_reset_for_tests() {}

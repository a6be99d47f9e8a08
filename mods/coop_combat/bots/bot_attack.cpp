// The attack chooser: short combinations of A, X and Y picked at random,
// each press held 120 ms with 220 to 319 ms from one press to the next and a
// pause of 120 to 419 ms after a combination. Only the fierce attack on the
// beacon-fire level (unless MK_COOP_BOTALLATK). A gap of 401 ms between
// calls forgets the combination.
#include <cstdint>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_melee.h"
#include "mods/coop_combat/bots/bot_reads.h"
#include "runtime/env.h"

using namespace bot_reads;

namespace {

// Letters pressed left to right: "A" presses A, "X" presses X, any other Y.
const char* const kCombos[] = {"AAA", "AAY", "AYY", "YY", "AY", "AAAY", "Y", "AA", "YA"};
const char* const kFierce[] = {"Y", "YY", "Y", "YYY"};
constexpr uint32_t kForgetAfterMs = 401, kHoldMs = 120, kNextMs = 220, kNextSpread = 100;
constexpr uint32_t kPauseMs = 120, kPauseSpread = 300;

struct chooser {
    uint32_t seed;
    const char* c;  // the running combination, null for none
    int32_t k;      // the next letter in it
    int32_t cur;    // the analog button being pressed
    uint32_t hold;  // cur stays pressed until then
    uint32_t next;  // earliest time of the next press
    uint32_t last;  // time of the last call
};
COOP_PP(chooser, s_at, {4242u, nullptr, 0, 0, 0, 0, 0});

int button_of(char letter) { return letter == 'A' ? kBotA : letter == 'X' ? kBotX : kBotY; }

}  // namespace

void coop_bot_attack(unsigned char* pad, uint32_t now) {
    chooser& a = s_at;
    if (now - a.last >= kForgetAfterMs) {
        a.c = nullptr;
        a.next = a.hold = 0;
    } else if (before(now, a.hold)) {
        a.last = now;
        coop_bot_press(pad, a.cur);
        return;
    }
    a.last = now;
    if (before(now, a.next)) return;
    a.seed = coop_bot_lcg(a.seed);
    if (a.c != nullptr && a.c[a.k] == '\0') {
        a.c = nullptr;
        a.next = now + kPauseMs + (a.seed >> 16) % kPauseSpread;
        return;
    }
    if (a.c == nullptr) {
        const bool fierce = coop_on_crowhill != 0 && mk_getenv("MK_COOP_BOTALLATK") == nullptr;
        a.c = fierce ? kFierce[(a.seed >> 16) & 3] : kCombos[(a.seed >> 16) % 9];
        a.k = 0;
    }
    a.cur = button_of(a.c[a.k]);
    a.k++;
    a.hold = now + kHoldMs;
    a.next = now + kNextMs + (a.seed >> 8) % kNextSpread;
    coop_bot_press(pad, a.cur);
}

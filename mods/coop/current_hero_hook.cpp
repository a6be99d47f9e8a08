// The current hero id, through the extra heroes' hook dispatcher. Inside an
// extra player's context, a query from his move or HUD code answers his own
// hero for that one call.
#include "mods/coop/coop_upgrades.h"
#include "mods/fixes/hook_wrapper.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kHeroByte = 0x004AB69D;
}

void sub_000D2310() {
    uint8_t saved = 0;
    const int swapped = coop_moves_hero_swap(vavodo_caller_ra(), &saved);
    coop_test_upgrades_once();
    hook_wrapper<kHookCurrentHero, sub_000D2310_gen>();
    if (swapped) wr8(kHeroByte, saved);
}

// The hero health bar: the current hero's health upgrade level, which sets
// the bar's length and segments. Caller-cleaned.
#include "runtime/vavodo.h"

// eax the current hero's health upgrade level: 6 for upgrade 26 down to 1
// for upgrade 21, the highest active one; 0 for none.
void sub_000CCA50_gen() {
    vavodo_call(sub_000D2310, 0x000CCA51);
    const uint32_t hero = g_eax;
    uint32_t level = 0;
    for (uint32_t upgrade = 26; upgrade >= 21 && level == 0; upgrade--) {
        vavodo_call_cdecl(sub_000D25B0, 0x000CCA52, {upgrade, hero});
        if ((g_eax & 0xFF) != 0) level = upgrade - 20;
    }
    g_eax = level;
    vavodo_ret();
}

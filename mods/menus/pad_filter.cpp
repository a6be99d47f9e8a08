// The menus' pad filter.
#include "mods/menus/pad_filter.h"

bool s_pad_merging;   // not per player
bool s_vs_cover;      // not per player
int s_vs_unpause;     // not per player
int s_p2t, s_pk;      // not per player
int s_pad_used;       // not per player
uint64_t s_lt_tick, s_cheat_t, s_fwd_tick;  // not per player

void pad_filter(uint32_t, xbox_pad_state*) {}

void pad_filter_reset_for_tests() {
    s_pad_merging = s_vs_cover = false;
    s_vs_unpause = s_p2t = s_pk = s_pad_used = 0;
    s_lt_tick = s_cheat_t = s_fwd_tick = 0;
}

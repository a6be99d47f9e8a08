// Co-op skin resource pairs: the key pairs (hero's key, skin's key) that the
// co-op code applies when it builds another player's character, kept per
// co-op slot, and the rewrite of the hero's resource list inside the loaded
// level's buffer so that the game itself fetches the skin's resources, put
// back once the characters are loaded. Game thread only.
#pragma once
#include <cstdint>

// (mk_heroes_coop_slot, the co-op slot switch's call, is declared with the
// modifications' calls in mods/mods_calls.h.)

// 1 when player 2 has a skin and the co-op skin build is on.
int mk_coop_skin_on();
// Finds the loaded level's buffer and keeps it in s_buf: 1 when found.
int find_level_buffer();
// Builds the live pair list from the hero's keys and the skin's (model,
// animations, texture) and rewrites the hero's resource list in s_buf.
void coop_pairs_apply(const uint32_t hero[3], const uint32_t skin_keys[3], int skin);
// Orders two entries by their first word, an unsigned key (-1, 0, 1).
int cmp_key(const void* a, const void* b);
// Puts the rewritten resource-list words back where the game left them as
// written (unless MK_COOP_NOCASTBACK) and forgets them.
void mk_coop_cast_back();

// The rewritten words to put back: guest address, value before, value written.
constexpr int kCastWords = 9;
struct CastRecord {
    int n;
    uint32_t va[kCastWords], old[kCastWords], now[kCastWords];
};
extern CastRecord s_cast;

// Four small services of the extra heroes: player 1's versus pick turned
// into the game's hero number, the play-as test skin of player 2, whether a
// hero name in guest memory is one the extra heroes wrote, and the sound bank
// of a skin. Game thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// The game's hero number 1 to 4 for player 1's versus pick (a skin key, or
// null), with hero 4 dressed for it.
int mk_heroes_p1_pick(const char* name);
// Player 2's test skin from MK_PLAYAS, read once: a skin index, 20 for a raw
// "mesh,anim,texture,pack" triple (the custom row filled), -1 none.
int playas();
// 1 when the UTF-16 text at the guest address reads a name the extra heroes
// may write over ("Halvard", the name last written, or a skin title cut to
// seven characters), else 0.
int name_is_ours(uint32_t address);
// The sound bank of a skin's level pack ("04HOLLI1") into `buffer`: 1, or 0
// for an unknown key, no pack or a buffer too small.
int mk_heroes_skin_bank(const char* key, char* buffer, size_t size);

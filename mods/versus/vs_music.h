// Versus music per arena: a match plays another level's alternative track,
// picked per arena from a fixed table (six arenas whose enemies take part
// keep their own banks and play a track of their own), and the game's music
// stream choice is answered with that track. Game thread only.
#pragma once
#include <cstdint>

constexpr int kVsLevelCodes = 14;

// The level code of level number `level` ("00HALV1" ...), null above 13.
const char* vs_level_code(int level);
// The own track of arena `code` (its enemies' sounds are in its banks);
// null when it has none, with MK_VS_NOENEMIES or MK_VS_SWAPMUSIC, and in the
// troll battle.
const char* vs_own_music(const char* code);
// The row of the music table the arena plays this match, -1 none.
int music_i(const char* code);
// The donor level whose streaming banks are opened for arena `code`, null
// none (versus off, MK_VS_NOMUSIC, an arena with its own music).
const char* mk_vs_music_donor(const char* code);
// The track of arena `code`: MK_VS_TRACK, its own track, or its row's.
const char* mk_vs_music_track(const char* code);
// The track to play in place of the music stream `name` the game asks for,
// without its "_L" end (at most 31 characters), null none.
const char* mk_vs_music_track_for_stream(const char* name);

// The game's music stream choice (guest 0xEBF10): in versus the first stream
// name of its ten arguments that has a versus track is replaced by it.
void sub_000EBF10();

// Tests: the pick, its clock and seed, the stream buffer and the counters back to their start.
void vs_music_reset_for_tests();

// Hero 4's voice and shot banks: a wave bank of the game rebuilt with the
// extra hero's voices in place of hero 4's lines (and his two shot sounds
// appended), the interface bank with the select and confirm voices of skins
// 0 to 6 after its data (found through s_selv and s_conf, hero_state.h), and
// a sound table that names the two shot sounds. The rebuilt files live under
// heroes/voices/ beside the program; the file-open redirect hands their paths
// to the game. Game thread, or whichever thread translates the path.
#pragma once
#include <cstdint>

#include "mods/heroes/hero_voices.h"

// A skin's confirm voice: two voices mixed, the second `delay` seconds later
// (unused: every row has only the first).
struct ConfirmRow {
    VoiceEntry first;
    VoiceEntry second;
    float delay;
    uint32_t pad;
};
static_assert(sizeof(ConfirmRow) == 72, "a confirm row is 72 bytes");
constexpr int kConfirmRows = 7;
// Skins 0 to 6; row 1 has none.
extern const ConfirmRow s_confirm[kConfirmRows];

// A sound path of the game (`basename` its last component): a wave bank
// "WB_<name>.xwb" rebuilt for the extra hero playing as hero 4, or the
// interface bank with the select voices; a ".tbl" name goes to shot_tbl. The
// rebuilt file's path, or null for the game's own. A request equal to the
// previous one within 15 s gets the previous answer without a build.
const char* voice_bank(const char* path, const char* basename);
// A sound table "<name>.tbl" with two entries more, {32257, E} and {32258,
// E + 1}, for a bank of E waves whose rebuild appends the shot sounds, when
// the extra hero playing as hero 4 has a shot family; else null.
const char* shot_tbl(const char* path, const char* basename);

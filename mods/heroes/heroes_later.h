// The file-open redirect's later members: the save commits, the menu file,
// the voice banks and sound tables, and the upgrade and results pictures
// (the per-player level packs are mods/heroes/level_packs.h). Each takes the
// guest path and its basename and answers the host path that serves it, or
// null for the game's own. Empty until they are written: all answer null.
#pragma once

const char* voice_bank(const char* path, const char* basename);
const char* shot_tbl(const char* path, const char* basename);

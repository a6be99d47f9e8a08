// The file-open redirect's later members: the save commits, the menu file,
// the voice banks and sound tables, the upgrade and results pictures and
// the per-player level packs. Each takes the guest path and its basename
// and answers the host path that serves it, or null for the game's own.
// Empty until they are written: all answer null, and the level packs' entry
// still tells co-op about every worlds file.
#pragma once

const char* save_file_watch(const char* path, const char* basename);
const char* menu_file_redirect(const char* path, const char* basename);
const char* voice_bank(const char* path, const char* basename);
const char* shot_tbl(const char* path, const char* basename);
const char* upg_redirect(const char* path, const char* basename);
const char* level_pack_redirect(const char* path, const char* basename);

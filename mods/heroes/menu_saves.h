// Two kinds of path the file-open redirect hands here: the front-end menu
// file, answered with a copy rebuilt with the first seven extra heroes'
// figures and weapons, and the save file, watched (never redirected) so that
// Halvard's wins of the tower level are committed to heroes/unlocks.txt at
// every save write. Game thread (or the thread that translates the path).
#pragma once
#include <cstdint>

// The save names the hooks and the unlocks share (16 characters and the
// end; the watch writes at most kSaveNameChars).
constexpr int kSaveKeyChars = 16;
constexpr int kSaveNameChars = 15;
// The save last opened for reading, last written, and whose win count is in
// memory.
extern char s_read_key[kSaveKeyChars + 1];
extern char s_loaded_key[kSaveKeyChars + 1], s_save_key[kSaveKeyChars + 1];
// Opens of a save file seen.
extern int32_t s_xsv_opens;
// The menu file was built with the skins' own animations: 1 when the
// front-end figures keep their own skeletons (MK_REMAP unset), else 0.
extern int s_fe_native;

// The menu file (a path ending "\mainmenu.bff"): the rebuilt copy in the
// hero cache, heroes/menu152/mainmenu.BFF with default switches; null when it
// cannot be built (the game's own file serves).
const char* menu_file_redirect(const char* path, const char* basename);

// A save file open (basename "game.xsv"): under the game's save folder
// "39360010\", a read notes the save's name, a write counts a pending tower
// win and commits the count of that save. Always null.
const char* save_file_watch(const char* path, const char* basename);

// Rewrites heroes/unlocks.txt with `wins` for the save `name` (1 to 15 of
// 0-9, A-Z, a-z, "_", "-"; wins 0 or more) as its newest save: every other
// line kept, the save's own line and the newest line replaced. The new file
// is written beside the old one and moved over it; 1 done, 0 failed with the
// old file as it was.
int unlocks_commit(const char* name, int wins);

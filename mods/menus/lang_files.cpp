// Translated copies of the game's package files and the path redirect chain.
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"

uint8_t s_used[65536 / 8];  // not per player
char s_ulist[kLangUlist];   // not per player
int s_ulist_n;              // not per player

void lang_files_reset_for_tests() {}

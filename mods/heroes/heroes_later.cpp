// The redirect's later members, empty until written (see the header).
#include "mods/heroes/heroes_later.h"

const char* voice_bank(const char*, const char*) { return nullptr; }
const char* shot_tbl(const char*, const char*) { return nullptr; }

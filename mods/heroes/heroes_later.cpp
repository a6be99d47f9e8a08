// The redirect's later members, empty until written (see the header).
#include "mods/heroes/heroes_later.h"

#include "mods/coop/coop_level.h"

const char* save_file_watch(const char*, const char*) { return nullptr; }
const char* menu_file_redirect(const char*, const char*) { return nullptr; }
const char* voice_bank(const char*, const char*) { return nullptr; }
const char* shot_tbl(const char*, const char*) { return nullptr; }
const char* upg_redirect(const char*, const char*) { return nullptr; }
// Every worlds file still resets the co-op level state.
const char* level_pack_redirect(const char* path, const char*) {
    coop_level_observe(path);
    return nullptr;
}

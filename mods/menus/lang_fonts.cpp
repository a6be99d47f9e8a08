// Font rebuilding: the game's fonts get the pack's letters, and the output
// buffer the translated package is written into.
#include <cstdlib>
#include <cstring>

#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"

int buf_room(lang_buf*, size_t) { return 0; }
int buf_put(lang_buf*, const void*, size_t) { return 0; }
int buf_align(lang_buf*, size_t) { return 0; }
void buf_free(lang_buf* out) {
    std::free(out->data);
    *out = lang_buf{};
}
void buf_room_cap_for_tests(size_t) {}
int font(lang_buf*, const uint8_t*, uint32_t, uint32_t, int*) { return 0; }

void lang_fonts_reset_for_tests() {}

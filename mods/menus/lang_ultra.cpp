// Upscaled fonts: the texture pack's picture of a rebuilt font, with the
// pack's upscaled letters drawn in, registered under the new font's key.
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"

void ultra_font(const uint8_t*, uint32_t, const uint8_t*, int, int, const uint8_t*, uint32_t, uint32_t,
                const uint8_t*, uint32_t, uint32_t, const placed_glyph*, int) {}
void ul_note(uint32_t, const char*) {}
int mk_ul_inflate(const uint8_t*, size_t, std::vector<uint8_t>& out) {
    out.clear();
    return 0;
}
int mk_ul_read_dds(const char*, std::vector<uint8_t>& rgba, uint32_t*, uint32_t*) {
    rgba.clear();
    return 0;
}
int mk_ul_write_dds(const char*, const uint8_t*, uint32_t, uint32_t) { return 0; }

void lang_ultra_reset_for_tests() {}

// Language packs: loading the chosen pack once, the text tables and their
// lookups, the miss log and the start-up.
#include <cstring>

#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"

glyph_size s_slot[kLangSizes];  // not per player
int s_nslot;                    // not per player

int mk_lang_rtl() { return 0; }
const char* mk_tr(const char* text) { return text; }
int mk_tr16s(const char*, const char*, uint16_t* out, int cap) {
    if (!out || cap < 1) return 0;
    out[0] = 0;
    return 0;
}
int mk_lang_game16(const uint16_t*, int, const uint16_t** out) {
    if (out) *out = nullptr;
    return -1;
}
const char* mk_lang_face() { return nullptr; }

const char* lang_dir() { return "."; }
const char* lang_pack() { return ""; }
uint32_t lang_stamp() { return 0; }
uint32_t lang_fnv1a(const uint8_t* bytes, size_t n, uint32_t hash) {
    for (size_t i = 0; i < n; i++) hash = (hash ^ bytes[i]) * 0x01000193u;
    return hash;
}
bool lang_read_all(const char*, std::vector<uint8_t>& out) {
    out.clear();
    return false;
}

void lang_pack_reset_for_tests() {}
void lang_reset_for_tests() {
    lang_pack_reset_for_tests();
    lang_files_reset_for_tests();
    lang_rtl_reset_for_tests();
    lang_fonts_reset_for_tests();
    lang_ultra_reset_for_tests();
}

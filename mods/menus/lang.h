// Language packs: the text lookups every modification uses, the start-up
// that loads the chosen pack, and the hooks of the game fixes' bridges.
// With no pack (or the code "en") every lookup gives back the English text.
#pragma once
#include <cstdint>

// 1 when a pack is in use. The first call loads the pack (once, from
// whichever thread asks first); later calls answer the cached state.
int mk_lang_on();
// The configured language code ("en" unless one is set), pack or not.
const char* mk_lang_code();
// 1 when a pack is in use and it is written right to left.
int mk_lang_rtl();

// The pack's text for the program's English `text` ("P:" key), else `text`
// itself (null gives null).
const char* mk_tr(const char* text);
// The overlay menu's translator: the "L:" text, else the "P:" text, else
// `text`. Only the "L:" key counts as a miss.
const char* mk_trL(const char* text);
// UTF-16 forms of a program text into `out` (at most cap - 1 units and the
// zero; cap below 1 writes nothing): the number of units written.
// mk_tr16n turns the digit runs into placeholders {1}..{9} for the lookup;
// mk_tr16s puts `argument` in place of {1}.
int mk_tr16(const char* text, uint16_t* out, int cap);
int mk_tr16n(const char* text, uint16_t* out, int cap);
int mk_tr16s(const char* templ, const char* argument, uint16_t* out, int cap);

// The pack's translation of a game string: by its `length` UTF-16 units, or
// by the hash of them the caller made. The length in units and the text in
// *out (valid for the life of the process); -1 when there is none.
int mk_lang_game16(const uint16_t* text16, int length, const uint16_t** out);
int mk_lang_key16(uint32_t hash, const uint16_t** out);
// The zero units a translated game string carries after its terminator
// (MK_LANG_ROOM, 48 unless set, 0 to 65536).
int mk_lang_room();

// The overlay menu's font face for the pack's language; null: the default.
const char* mk_lang_face();

// Start-up (and again from the extra heroes' start-up): loads the pack,
// installs the path redirect chain and, with a pack, the overlay menu's
// translator, face and right-to-left hooks. Harmless when called twice.
void mk_lang_init();

// The game fixes' text line draw: for a right-to-left pack, reorders the
// UTF-16 line [start, end) in guest memory into visual order and gives the
// pair to draw (nonzero); mk_lang_line_back puts the line back.
int mk_lang_line(uint32_t start, uint32_t end, uint32_t* out_start, uint32_t* out_end);
void mk_lang_line_back();
// The size of the area the translated start-up menu file needs; 0 with no
// pack or no copy.
uint32_t mk_lang_startup_size();

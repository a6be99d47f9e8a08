// What the language files share: the loaded pack (filled once, read-only
// afterwards), the letters and upscaled-font list of the package being
// translated, the output buffer, and the entry points between the loader,
// the package translator, the right-to-left lines, the font rebuild and the
// upscaled fonts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// --- the loaded pack (lang_pack.cpp) ------------------------------------------

// A row of the text table (text.txt): both strings owned, zero-terminated.
struct lang_entry {
    char* key;
    char* text;  // UTF-8
};
// A row of the game table (game.txt).
struct lang_entry16 {
    char* key;
    uint16_t* text;  // UTF-16 with its zero
    int32_t len;     // units, without the zero
};

// One glyph of glyphs.bin. `data` points into the loaded file: kind 0 the
// height x width coverage bytes, kind 1 the first of `parts` parts (each
// {u8 op, s8 dx, s8 dy, u8 w, u8 h, w x h bytes}; all of them lie in the file).
struct glyph_rec {
    uint16_t code;
    uint8_t kind;     // 0 bitmap, 1 composed, 2 advance change
    int16_t advance;  // kinds 0 and 2
    uint16_t width;   // kind 0
    uint16_t base;    // kind 1: the game font's character it starts from
    uint32_t parts;   // kind 1
    const uint8_t* data;
};
// One font size of glyphs.bin: the cell height it serves and its glyphs in
// file order.
struct glyph_size {
    uint32_t height;
    uint32_t count;
    std::vector<glyph_rec> recs;
};
constexpr int kLangSizes = 8;
extern glyph_size s_slot[kLangSizes];  // not per player
extern int s_nslot;                    // not per player

// The program's folder, the pack's folder ("%s/lang/%s") and the stamp of
// the pack's files (keys the translated-file cache). Valid once
// mk_lang_on() has run.
const char* lang_dir();
const char* lang_pack();
uint32_t lang_stamp();

// FNV-1a of 32 bits over bytes, continuing from `hash`: the game-string
// hash runs it over the UTF-16 units' little-endian bytes.
uint32_t lang_fnv1a(const uint8_t* bytes, size_t n, uint32_t hash = 0x811C9DC5u);

// A whole file with one 0 byte appended; false when it cannot be read whole.
bool lang_read_all(const char* path, std::vector<uint8_t>& out);

// --- the package being translated (lang_files.cpp) ------------------------------

// One bit per UTF-16 unit: the letters the package being built needs.
extern uint8_t s_used[65536 / 8];  // not per player
inline bool lang_used(uint32_t unit) { return (s_used[(unit >> 3) & 0x1FFF] >> (unit & 7)) & 1; }
inline void lang_mark(uint32_t unit) { s_used[(unit >> 3) & 0x1FFF] |= uint8_t(1u << (unit & 7)); }
// Marks every unit of every game-table translation (the main string set's
// fonts get every letter of the pack).
void lang_mark_every_translation();
// The upscaled-font list of the package being built ("%08X %s\n" lines).
constexpr int kLangUlist = 8192;
extern char s_ulist[kLangUlist];  // not per player
extern int s_ulist_n;             // not per player

// The path redirect chain installed as the kernel's xbox_path_redirect:
// the extra heroes, the versus music swap, then the translated copies.
const char* redirect_all(const char* console_path);

// --- the output buffer (lang_fonts.cpp) ------------------------------------------

// The translated package being written: grows by doubling from 64 KB, new
// bytes zero. Each call gives 1 on success; 0 when the buffer cannot grow
// (nothing is written then, and the build fails).
struct lang_buf {
    uint8_t* data = nullptr;
    size_t len = 0;
    size_t cap = 0;
};
int buf_room(lang_buf* out, size_t n);
int buf_put(lang_buf* out, const void* bytes, size_t n);
int buf_align(lang_buf* out, size_t k);
void buf_free(lang_buf* out);
// Tests: the largest capacity buf_room may reach (0: no cap).
void buf_room_cap_for_tests(size_t cap);

// --- the font rebuild (lang_fonts.cpp) -------------------------------------------

// Rebuilds the "XF" font chunk source[chunk, chunk_end) with the pack's
// letters marked in s_used, appended at the output's end (already at a
// multiple of 4096). 1 when written (`letters` grows by the glyphs placed);
// 0 and nothing written when the font is declined; -1 and nothing written
// when the output cannot grow (the copy then fails).
int font(lang_buf* out, const uint8_t* source, uint32_t chunk, uint32_t chunk_end, int* letters);

// --- the upscaled fonts (lang_ultra.cpp) -----------------------------------------

// A glyph placed in a rebuilt atlas: its index in the size, its top-left
// corner and width in the atlas.
struct placed_glyph {
    int index;
    int left, top, width;
};
// Builds and registers the upscaled picture of a rebuilt font. `ranges`
// points at the font's range table (`nranges` entries of 12 bytes) inside
// `source`; the pixels are 8-bit coverage, rows from the top.
void ultra_font(const uint8_t* source, uint32_t chunk, const uint8_t* ranges, int nranges, int size_index,
                const uint8_t* font_px, uint32_t font_w, uint32_t font_h, const uint8_t* atlas, uint32_t atlas_w,
                uint32_t atlas_h, const placed_glyph* placed, int nplaced);
// The pack's upscaled letters (glyphs4.bin), read on the first call only:
// `s_k4` times larger than glyphs.bin's, up to 8 sizes of the same shape
// (kind 0: `width` and height x width bytes; any other kind: `parts` parts
// of {u8 op, s16 dx, s16 dy, u16 w, u16 h, w x h bytes}; all in the data).
void lang_glyphs4_load();
extern uint32_t s_k4;                   // not per player
extern glyph_size s_slot4[kLangSizes];  // not per player
extern int s_nslot4;                    // not per player
// Lists the pair (key, relative path) in s_ulist while it fits and
// registers it with the texture replacement.
void ul_note(uint32_t key, const char* rel_path);
// zlib inflate (LodePNG's defaults); 1 on success, else 0 and `out` empty.
int mk_ul_inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
// A BC7 DDS file's level 0 as RGBA bytes; 1 on success.
int mk_ul_read_dds(const char* path, std::vector<uint8_t>& rgba, uint32_t* width, uint32_t* height);
// Writes RGBA as a BC7 DDS file, making the path's folders; 1 on success.
int mk_ul_write_dds(const char* path, const uint8_t* rgba, uint32_t width, uint32_t height);
// Tests: what ul_note registers the pair with (null: xbox_UltraAddPair).
void ul_pair_hook_for_tests(void (*pair)(uint32_t key, const char* rel_path));

// --- tests ---------------------------------------------------------------------

// Every static of the language files back to its start (the next lookup
// loads the pack again); lang_reset_for_tests runs all five.
void lang_reset_for_tests();
// Tests: a table, glyph size or miss list cannot grow past `rows` rows (0: no cap).
void lang_rows_cap_for_tests(size_t rows);
void lang_pack_reset_for_tests();
void lang_files_reset_for_tests();
void lang_rtl_reset_for_tests();
void lang_fonts_reset_for_tests();
void lang_ultra_reset_for_tests();

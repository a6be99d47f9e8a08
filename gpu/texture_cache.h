// The texture cache's processor level: a texture stage turned into 32-bit
// 0xAARRGGBB texels (row-major, width texels per row), kept decoded and
// checked against guest memory once per check epoch.
#pragma once
#include <cstdint>

#include "gpu/sw3d.h"

// The decoded texels of `stage` (its address, width, height, pitch, format
// and valid fields), or null when the stage is not valid, a side exceeds
// 2048, its bytes are not all in mapped guest memory or no memory is left.
// Sets the three "last" values below.
const uint32_t* texc_get(const tex_record& stage);
extern uint32_t s_texc_last_ver, s_texc_last_hash;
extern int32_t s_texc_last_uidx;

// Tests only: every entry freed and every counter back to the start
// (recolour pairs, observer, dump and log notes included).
void texc_reset_for_tests();

// --- check epochs -------------------------------------------------------------------
// Texture frame, raised by the presenter; 0 until the first one.
extern uint32_t s_texc_frame;
// One flag per 4 KB page of guest memory ((address >> 12) & 0x3FFF): the
// textures there change often and are checked every texture frame.
extern uint8_t s_tex_dyn[16384];
// The epoch a texture at `address` of `format` is validated in.
uint32_t texc_epoch(uint32_t address, uint32_t format);

// --- formats (texture_decode.cpp) ------------------------------------------------------
// One texel of a linear format at `src` to 0xAARRGGBB; 0 for formats it does
// not know (nothing stored).
int texc_conv(uint32_t format, const uint8_t* src, uint32_t* dst);
// 1 for the formats the guest library stores swizzled.
int d3d8_format_is_swizzled(uint32_t format);
// Guest bytes the texture occupies (and the decoder reads): whole blocks for
// the compressed formats, bytes per texel times texels for swizzled ones,
// rows of `pitch` for linear ones (at least the bytes the last row reads),
// 0 for formats no decoder reads.
uint64_t texc_byte_size(uint32_t format, uint32_t width, uint32_t height, uint32_t pitch);
// Decodes `t` into `out` (width x height texels). The software sampler reads
// `t` meanwhile and the draw state's stage 0 afterwards. The bytes of
// texc_byte_size must be mapped.
void texc_decode(const tex_record& t, uint32_t* out);
void texc_decode_reset_for_tests();
// Content fingerprint of `size` guest bytes from `address` (a sample of its
// words; 0 below 16 bytes). `dense` for textures without pitch, swizzled and
// compressed ones.
uint32_t texc_fingerprint(uint32_t address, uint64_t size, bool dense);

// --- texture key, observer, recolour, dumps (texture_key.cpp) --------------------------
// FNV-1a over the texels, XOR (width << 16 | height).
uint32_t texc_key(const uint32_t* texels, uint32_t width, uint32_t height);
// Hook of the HUD overlay: sees (and may change) every decoded texture.
extern void (*xbox_tex_observer)(uint32_t key, uint32_t* texels, uint32_t width, uint32_t height);
struct texrec_pair {
    uint32_t key, mode;
};
extern texrec_pair s_texrec[64];
extern uint32_t s_texrec_n, s_texrec_on;
int xbox_TexRecolorSet(uint32_t key, uint32_t mode);
void xbox_TexRecolorEnable(int on);
// Recolours in place when recolouring is on and `key` holds mode 1; true
// when it did.
bool texc_recolor(uint32_t key, uint32_t* texels, uint32_t width, uint32_t height);
// One texel's recolour (green-to-cyan hues turned towards orange).
uint32_t texc_recolor_texel(uint32_t argb);
// Writes the texture as a BMP when VAVODO_TEX_DUMP names a folder and the key
// is new; 1 when a file was written.
int texc_dump(uint32_t key, const uint32_t* texels, uint32_t width, uint32_t height, uint32_t format,
              uint32_t address);
void texc_key_reset_for_tests();

// --- statistics (reported and reset by the presenter) -----------------------------------
extern uint32_t g_slow_dec_n;
extern uint64_t g_slow_dec_t;  // microseconds spent decoding
// The largest decode since the last present; why: 0 new, 1 content changed,
// 2 GPU write generation changed, 3 texture revision changed.
extern uint32_t g_slow_big_px, g_slow_big_w, g_slow_big_h, g_slow_big_fmt, g_slow_big_off, g_slow_big_why;

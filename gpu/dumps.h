// Picture dumps of the graphics emulation: the guest colour buffer and
// software textures as 24-bit BMP files, depth and stencil as PGM files.
#pragma once
#include <cstdint>
#include <vector>

// A 24-bit bottom-up BMP of w x h pixels; `pixel(x, y)` gives 0x00RRGGBB for
// column x of row y counted from the top.
std::vector<uint8_t> bmp24_build(uint32_t w, uint32_t h, uint32_t (*pixel)(void* ctx, uint32_t x, uint32_t y),
                                 void* ctx);
// An 8-bit PGM of w x h bytes, rows from the top.
std::vector<uint8_t> pgm8_build(uint32_t w, uint32_t h, const uint8_t* bytes);
// Writes `data` as the whole file; false when it could not be written (no
// partial file is left).
bool dump_file_write(const char* path, const std::vector<uint8_t>& data);

// The guest colour buffer as a BMP, when VAVODO_FB_DUMP names a prefix.
// Returns 1 when a file was written.
int dump_surface_bmp();

// The current software texture as a BMP, when VAVODO_TEX_DUMP is set; the
// rasteriser provides the texture through the hook below.
struct dump_texture_source {
    uint32_t address, format, width, height;
    // The texel at (x, y) as 0xAARRGGBB, as the rasteriser samples it.
    uint32_t (*texel)(uint32_t x, uint32_t y);
};
extern bool (*g_dump_texture_source)(dump_texture_source* out);
int dump_texture_bmp(uint32_t index);
// The texture dump's file name for `setting` (a prefix, or a folder).
void dump_texture_name(char* out, uint32_t size, const char* setting, uint32_t index, uint32_t address,
                       uint32_t format);

// Tests only: the running numbers and the first-dump note back to the start.
void dumps_reset_for_tests();

// Console texture format codes of the movie device: their DXGI formats, size
// rules and kinds, the pixel conversions into the DXGI layouts, and the walks
// that put swizzled texels back into linear order. Free functions over one
// table; no state, no allocation.
#pragma once
#include <cstdint>

uint32_t d3d8_to_dxgi_format(uint32_t code);
uint32_t d3d8_format_bpp(uint32_t code);
int d3d8_format_is_compressed(uint32_t code);
int d3d8_format_is_depth(uint32_t code);
int d3d8_format_is_palettized(uint32_t code);
int d3d8_format_has_conversion(uint32_t code);
// The graphics back end's (gpu/texture_cache.h): one list for both users.
int d3d8_format_is_swizzled(uint32_t code);
// Bytes of one 4 x 4 block of a compressed code; 0 for the others.
uint32_t d3d8_format_block_bytes(uint32_t code);
uint32_t d3d8_row_pitch(uint32_t code, uint32_t width);
// Rows of a level of that height: block rows for compressed codes.
uint32_t d3d8_row_count(uint32_t code, uint32_t height);
uint32_t d3d8_upload_bpp(uint32_t code);
// A depth code's storage: shaders cannot read a depth DXGI format, so the
// texture is made in its typeless twin, read through `readable` and drawn
// into through the depth format itself. False for other DXGI formats.
bool d3d8_depth_storage(uint32_t dxgi, uint32_t* typeless, uint32_t* readable);

// Converts width x height packed linear pixels into the DXGI layout (rows of
// width x upload bits / 8 bytes). Code 11 reads the device palette `palette`.
void d3d8_convert_linear_pixels(uint32_t code, uint32_t width, uint32_t height, const uint8_t* source,
                                uint8_t* destination, uint32_t palette);

// Whole box of swizzled texels into linear order (x, then y, then z). A box
// with a side that is not a power of two has no defined interleave here: it
// is copied as it lies.
void xbox_unswizzle_box(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height,
                        uint32_t depth, uint32_t bytes_per_texel);

// One swizzled two-dimensional level into linear order by the two-mask walk.
// False (nothing written) when a side is not a power of two: the caller
// uploads such a level as it lies.
bool d3d8_unswizzle_level(uint8_t* destination, const uint8_t* source, uint32_t width, uint32_t height,
                          uint32_t bytes_per_texel);

inline bool d3d8_is_power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

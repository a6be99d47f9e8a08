// Preparation of every draw of the movie device: the vertex path (a
// translated vertex shader, or the fixed-function one with the input layout
// of the flexible vertex format and its two constant buffers) and the
// fixed-function pixel shader of the bound texture kinds with its constants.
#pragma once
#include <cstdint>

struct plat_d3d_input_element;

// `value`: the device's current vertex shader setting (a vertex format
// code, or a translated-shader handle above 0xFFFF).
void d3d8_shaders_prepare_draw(uint32_t value);

// The eight input elements of a vertex format code (all in slot 0, per
// vertex): position, normal, two colours and four coordinate sets.
void ff_input_elements(uint32_t fvf, plat_d3d_input_element* out);

// The three constant buffers, each written field by field at its byte
// offset from the device state (the whole buffer is written, zeros first).
void ff_pack_transform(uint8_t* cb, uint32_t fvf);
void ff_pack_lighting(uint8_t* cb);
void ff_pack_pixel(uint8_t* cb);

// Input layouts: the cached count, and the release of every one (the
// cached, and the one made while the cache was full).
inline constexpr uint32_t FF_LAYOUT_CACHE_SIZE = 32;
uint32_t ff_layout_cache_count();
void ff_layouts_release();

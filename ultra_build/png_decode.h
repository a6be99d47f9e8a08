// PNG pictures of the texture pack, read through LodePNG. The size in the
// header is checked before any pixel is decoded, so a file that claims a
// giant picture costs nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "ultra_build/picture_ops.h"

namespace ultra_build {

// Width and height from the PNG signature and header chunk at the start of
// the file; false when the file does not begin that way.
bool png_header_size(const std::vector<uint8_t>& file, uint32_t& width, uint32_t& height);

// True when the header is readable and both sides lie in 1..kDdsMaxSide.
bool png_size_allowed(const std::vector<uint8_t>& file);

// Decodes to 8-bit RGBA. False (out untouched) when the file is damaged or
// declares a side beyond kDdsMaxSide.
bool decode_png_rgba(const std::vector<uint8_t>& file, Img& out);

// Decodes to 8-bit grey (one byte per pixel), with the same checks.
bool decode_png_grey(const std::vector<uint8_t>& file, uint32_t& width, uint32_t& height,
                     std::vector<uint8_t>& grey);

}  // namespace ultra_build

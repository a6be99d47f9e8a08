// Decoded pictures and the filters the texture pack builder runs on them.
#pragma once

#include <cstdint>
#include <vector>

namespace ultra_build {

// A decoded picture: width x height pixels, RGBA8, rows top to bottom, no padding.
struct Img {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The top level of a BC7 DDS file (magic, 124-byte header, DX10 extension).
struct Dds {
    uint32_t width = 0;   // level 0, pixels
    uint32_t height = 0;
    uint32_t levels = 1;  // mip levels, at least 1
    uint64_t offset = 148;  // first block of level 0
};

// Box-filtered copy at w x h. Shrinking averages whole source rectangles
// (rounding half up); enlarging repeats source pixels. A 0 side gives no pixels.
Img box_resize(const Img& src, uint32_t w, uint32_t h);

// One-channel Catmull-Rom resize of a grey picture of width x height to
// new_width x new_height; returns new_width * new_height grey values.
std::vector<uint8_t> bicubic_resize(const std::vector<uint8_t>& grey, uint32_t width, uint32_t height,
                                    uint32_t new_width, uint32_t new_height);

// Gives every transparent pixel (alpha < 128) the colour of its nearest opaque
// pixel (chessboard distance); alphas are kept.
void bleed(Img& img);

}  // namespace ultra_build

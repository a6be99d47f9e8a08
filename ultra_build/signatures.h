// 16 x 16 colour signatures by which the game recognises the texture a
// high-resolution picture replaces.
#pragma once

#include <cstdint>
#include <vector>

#include "ultra_build/picture_ops.h"

namespace ultra_build {

constexpr uint32_t kSigBytes = 1024;  // 16 rows x 16 cells x RGBA

// Mean colour of each of the 16 x 16 cells; small pictures repeat pixels.
void img_sig(const Img& img, uint8_t* sig);

// Signature at the size dds_sig picks in the BC7 file made from this picture.
void src_sig(Img img, uint8_t* sig);

// Checks a BC7 DX10 DDS file, fills d (the caller sets d.offset) and writes the
// signature of its deepest level that is at least 64 x 64 (else level 0).
// False leaves d and sig unchanged.
bool dds_sig(const std::vector<uint8_t>& file, Dds& d, uint8_t* sig);

// True when the first 148 bytes are a BC7 (linear or sRGB) DX10 DDS header
// with both sides in 1..16384; gives the size and the mip count field.
bool bc7_dds_header(const uint8_t* head, uint64_t size, uint32_t& width, uint32_t& height, uint32_t& mips);

}  // namespace ultra_build

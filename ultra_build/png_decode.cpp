/*
 * Turns the bytes of a PNG file into 8-bit pixels through LodePNG. Both public decoders go through
 * decode_as, which has the declared size checked, lets the library convert to the wanted colour
 * type, and hands over width, height and pixels only when everything has succeeded.
 */
#include "ultra_build/png_decode.h"

#include <cstring>
#include <utility>

#include <lodepng.h>

#include "ultra_build/dds_writer.h"

namespace ultra_build {

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool decode_as(const std::vector<uint8_t>& file, LodePNGColorType type, uint32_t channels, uint32_t& width,
               uint32_t& height, std::vector<uint8_t>& pixels) {
    if (!png_size_allowed(file)) return false;
    std::vector<unsigned char> decoded;
    unsigned w = 0, h = 0;
    if (lodepng::decode(decoded, w, h, file, type, 8) != 0) return false;
    // channels has to agree with type, 4 for LCT_RGBA and 1 for LCT_GREY, or this length test
    // would refuse good pictures.
    if (w == 0 || h == 0 || decoded.size() != uint64_t(w) * h * channels) return false;
    width = w;
    height = h;
    pixels = std::move(decoded);
    return true;
}

}  // namespace

bool png_header_size(const std::vector<uint8_t>& file, uint32_t& width, uint32_t& height) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type
    // and 4 for each side.
    if (file.size() < 24) return false;
    const uint8_t* p = file.data();
    if (std::memcmp(p, kSignature, 8) != 0 || be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
    width = be32(p + 16);
    height = be32(p + 20);
    return true;
}

bool png_size_allowed(const std::vector<uint8_t>& file) {
    uint32_t w = 0, h = 0;
    return png_header_size(file, w, h) && w >= 1 && h >= 1 && w <= kDdsMaxSide && h <= kDdsMaxSide;
}

bool decode_png_rgba(const std::vector<uint8_t>& file, Img& out) {
    Img img;
    if (!decode_as(file, LCT_RGBA, 4, img.width, img.height, img.rgba)) return false;
    out = std::move(img);
    return true;
}

bool decode_png_grey(const std::vector<uint8_t>& file, uint32_t& width, uint32_t& height,
                     std::vector<uint8_t>& grey) {
    return decode_as(file, LCT_GREY, 1, width, height, grey);
}

}  // namespace ultra_build

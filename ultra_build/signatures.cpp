/*
 * Reduces pictures to a grid of 16 x 16 mean RGBA colours. img_sig does the averaging; dds_sig
 * gives it one mip level of a BC7 file, and src_sig a source picture shrunk to the matching size.
 * Both must follow the same size rule for their signatures to be comparable, so a change to the
 * level choice in one has to be repeated in the other.
 */
#include "ultra_build/signatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ultra_build/dds_writer.h"

namespace ultra_build {

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void img_sig(const Img& img, uint8_t* sig) {
    const uint32_t W = img.width, H = img.height;
    const bool empty = W == 0 || H == 0 || img.rgba.size() < uint64_t(W) * H * 4;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t y0 = (H * i) / 16;
        // A cell covers at least one row, so small pictures use rows twice: with H = 8, cells 0
        // and 1 both read row 0.
        const uint32_t y1 = std::min(std::max((H * (i + 1)) / 16, y0 + 1), H);
        for (uint32_t j = 0; j < 16; ++j) {
            // A row of cells takes 64 bytes: row 2, column 3 starts at byte 140.
            uint8_t* cell = sig + 64 * i + 4 * j;
            std::memset(cell, 0, 4);
            if (empty) continue;
            const uint32_t x0 = (W * j) / 16;
            const uint32_t x1 = std::min(std::max((W * (j + 1)) / 16, x0 + 1), W);
            double sum[4] = {0, 0, 0, 0};
            double n = 0;
            for (uint32_t y = y0; y < y1; ++y)
                for (uint32_t x = x0; x < x1; ++x) {
                    const uint8_t* p = img.rgba.data() + (uint64_t(y) * W + x) * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                    n += 1;
                }
            if (n == 0) continue;
            // nearbyint: ties to even under the default rounding mode.
            for (int c = 0; c < 4; ++c) cell[c] = uint8_t(std::clamp(std::nearbyint(sum[c] / n), 0.0, 255.0));
        }
    }
}

// Halving goes on while both sides are at least 128, so it never takes a side below 64: 512 x 256
// becomes 256 x 128, then 128 x 64, and stops.
void src_sig(Img img, uint8_t* sig) {
    // Mirror the writer: sides rounded up to multiples of 4, then the mip chain
    // down to the level dds_sig would choose.
    if (img.width % 4 != 0 || img.height % 4 != 0)
        img = box_resize(img, (img.width + 3) / 4 * 4, (img.height + 3) / 4 * 4);
    while (img.width >= 128 && img.height >= 128) img = box_resize(img, img.width / 2, img.height / 2);
    img_sig(img, sig);
}

bool bc7_dds_header(const uint8_t* head, uint64_t size, uint32_t& width, uint32_t& height, uint32_t& mips) {
    // Must come first, since the fields read below reach up to byte 131.
    if (size < kDdsHeaderBytes) return false;
    if (std::memcmp(head, "DDS ", 4) != 0 || std::memcmp(head + 84, "DX10", 4) != 0) return false;
    const uint32_t format = le32(head + 128);
    // 98 and 99 are the DXGI numbers of BC7 in linear and sRGB form.
    if (format != 98 && format != 99) return false;
    // The DDS header stores the height before the width.
    const uint32_t h = le32(head + 12), w = le32(head + 16);
    if (h < 1 || h > kDdsMaxSide || w < 1 || w > kDdsMaxSide) return false;
    width = w;
    height = h;
    mips = le32(head + 28);
    return true;
}

bool dds_sig(const std::vector<uint8_t>& file, Dds& d, uint8_t* sig) {
    uint32_t w = 0, h = 0, mips = 0;
    if (!bc7_dds_header(file.data(), file.size(), w, h, mips)) return false;
    d.width = w;
    d.height = h;
    // A mip count of 0 is taken as a single level.
    d.levels = std::max<uint32_t>(1, mips);

    uint32_t level = 0;
    // Sides only shrink, so stop at the first level under 64; a wild mip count
    // in the header must not make this loop long.
    for (uint32_t k = 0, lw = w, lh = h; k < d.levels && lw >= 64 && lh >= 64; ++k) {
        // Keeps the last level that passed the test: 256 x 256 with a full chain ends at level 2,
        // which is 64 x 64, while 32 x 32 stays at level 0.
        level = k;
        lw = std::max<uint32_t>(1, lw / 2);
        lh = std::max<uint32_t>(1, lh / 2);
    }
    Img pic;
    if (!dds_level(file, d, level, pic)) return false;
    img_sig(pic, sig);
    return true;
}

}  // namespace ultra_build

// DDS files for the upscaled-font tests: coverage pictures written as BC7
// files by the texture pack builder's own writer, and raw headers for the
// reader's refusals and for pictures too large to encode in a test.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ultra_build/dds_writer.h"
#include "ultra_build/picture_ops.h"

namespace vavodo_test {

// A white picture whose alpha is `coverage` (w x h bytes, rows from the top).
inline ultra_build::Img coverage_picture(const std::vector<uint8_t>& coverage, uint32_t w, uint32_t h) {
    ultra_build::Img img{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0xFF)};
    for (size_t i = 0; i < size_t(w) * h; i++) img.rgba[4 * i + 3] = coverage[i];
    return img;
}

// Writes `img` as a BC7 DDS file (its folders made); false when it could not.
inline bool write_bc7(const std::filesystem::path& path, const ultra_build::Img& img) {
    std::filesystem::create_directories(path.parent_path());
    return ultra_build::bc7_write(path, img, 1, nullptr);
}

// The 148 bytes of a DX10 DDS header and `blocks` zero bytes of data (an
// all-zero BC7 block decodes to transparent black). The fields a reader
// checks are the caller's to spoil.
struct DdsHeader {
    std::string magic = "DDS ";
    std::string fourcc = "DX10";
    uint32_t width = 4, height = 4, mips = 1, format = 98;

    // Zero blocks for level 0 alone.
    uint64_t level0_bytes() const { return uint64_t((width + 3) / 4) * ((height + 3) / 4) * 16; }
    std::string bytes(uint64_t blocks) const {
        std::string h(ultra_build::kDdsHeaderBytes, '\0');
        std::memcpy(&h[0], magic.data(), std::min<size_t>(magic.size(), 4));
        put(h, 4, 124);
        put(h, 12, height);
        put(h, 16, width);
        put(h, 28, mips);
        put(h, 76, 32);
        put(h, 80, 4);
        std::memcpy(&h[84], fourcc.data(), std::min<size_t>(fourcc.size(), 4));
        put(h, 128, format);
        put(h, 132, 3);
        put(h, 140, 1);
        return h + std::string(size_t(blocks), '\0');
    }
    std::string bytes() const { return bytes(level0_bytes()); }

private:
    static void put(std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) s[at + i] = char(v >> (8 * i));
    }
};

}  // namespace vavodo_test

/*
 * Turns an RGBA picture into a BC7 DDS file with its mip levels, and decodes one level back.
 * bc7_write rounds the sides up, adds up the size of the chain, then encodes each level and
 * shrinks it into the next, and finally writes header and blocks. Levels lie back to back, largest
 * first, and level_bytes gives the offsets for both writing and reading. The encoding threads
 * share an atomic row counter, and each block row has its own place in the output.
 */
#include "ultra_build/dds_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "ultra_build/bc7.h"

namespace ultra_build {

namespace {

// Shifting byte by byte gives little-endian output whatever the host's byte order.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A partly filled block counts as a whole one: 5 x 3 pixels take 2 x 1 blocks, 32 bytes, and 1 x 1
// still takes 16.
uint64_t level_bytes(uint32_t w, uint32_t h) { return uint64_t((w + 3) / 4) * ((h + 3) / 4) * 16; }

void make_header(uint8_t* h, uint32_t width, uint32_t height, uint32_t levels) {
    std::memset(h, 0, kDdsHeaderBytes);
    std::memcpy(h, "DDS ", 4);
    put32(h + 4, 124);
    put32(h + 8, 0x000A1007);  // caps, height, width, pixel format, mip count, linear size
    put32(h + 12, height);
    put32(h + 16, width);
    // Bytes of the top level: width 8 gives 44 & ~15 = 32, two 16-byte blocks, times the number of
    // block rows.
    put32(h + 20, ((width * 4 + 12) & ~15u) * ((height + 3) / 4));
    put32(h + 28, levels);
    put32(h + 76, 32);
    put32(h + 80, 4);  // four-character code
    std::memcpy(h + 84, "DX10", 4);
    put32(h + 108, 0x00401008);  // complex, texture, mipmap
    put32(h + 128, 98);          // BC7, linear
    put32(h + 132, 3);           // 2D texture
    put32(h + 140, 1);           // array size
}

// Encodes block rows taken from `next` until none are left.
void encode_rows(const Img& lv, uint8_t* out, std::atomic<uint32_t>& next, std::atomic<uint64_t>* progress) {
    const uint32_t w = lv.width, h = lv.height;
    const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    const uint8_t* src = lv.rgba.data();
    uint8_t px[64];
    for (;;) {
        // Hands each row to exactly one thread, so no two threads write the same output bytes.
        const uint32_t r = next.fetch_add(1);
        if (r >= bh) return;
        for (uint32_t c = 0; c < bw; ++c) {
            // Edge blocks of small levels repeat the last column and row.
            for (uint32_t l = 0; l < 4; ++l) {
                // In a 2 x 2 level, rows 2 and 3 of the block read row 1 again instead of running
                // past the picture.
                const uint32_t y = std::min(4 * r + l, h - 1);
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint32_t x = std::min(4 * c + k, w - 1);
                    std::memcpy(px + (l * 4 + k) * 4, src + (uint64_t(y) * w + x) * 4, 4);
                }
            }
            bc7_encode_block(px, out + (uint64_t(r) * bw + c) * 16);
        }
        if (progress) progress->fetch_add(uint64_t(4) * w);
    }
}

void encode_level(const Img& lv, uint8_t* out, EncodePool& pool, std::atomic<uint64_t>* progress) {
    // The counter lives on this stack frame; that works because run returns only after its calls
    // of the work have ended.
    std::atomic<uint32_t> next{0};
    pool.run([&] { encode_rows(lv, out, next, progress); });
}

}  // namespace

bool bc7_write(const std::filesystem::path& path, Img img, int threads, std::atomic<uint64_t>* progress) {
    EncodePool pool(threads);
    return bc7_write(path, std::move(img), pool, progress);
}

bool bc7_write(const std::filesystem::path& path, Img img, EncodePool& pool, std::atomic<uint64_t>* progress) {
    if (img.width == 0 || img.height == 0 || img.width > kDdsMaxSide || img.height > kDdsMaxSide) return false;
    // encode_rows indexes the pixels by width and height alone, so the buffer must match them
    // exactly.
    if (img.rgba.size() != uint64_t(img.width) * img.height * 4) return false;

    const uint32_t W = (img.width + 3) / 4 * 4, H = (img.height + 3) / 4 * 4;
    if (W != img.width || H != img.height) img = box_resize(img, W, H);

    uint64_t total = 0;
    uint32_t levels = 0;
    // Must halve exactly as the encoding loop below does, or `at` would leave the buffer. For 8 x
    // 4 the levels are 8 x 4, 4 x 2, 2 x 1 and 1 x 1: 32 + 16 + 16 + 16 = 80 bytes.
    for (uint32_t w = W, h = H;; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        total += level_bytes(w, h);
        ++levels;
        if (w == 1 && h == 1) break;
    }

    std::vector<uint8_t> blocks(total);
    uint64_t at = 0;
    for (Img lv = std::move(img);;) {
        encode_level(lv, blocks.data() + at, pool, progress);
        at += level_bytes(lv.width, lv.height);
        if (lv.width == 1 && lv.height == 1) break;
        lv = box_resize(lv, std::max(1u, lv.width / 2), std::max(1u, lv.height / 2));
    }

    uint8_t header[kDdsHeaderBytes];
    make_header(header, W, H, levels);

    std::filesystem::path part = path;
    part += ".part";
    std::error_code ec;
    {
        std::ofstream f(part, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f.write(reinterpret_cast<const char*>(header), sizeof header);
        f.write(reinterpret_cast<const char*>(blocks.data()), std::streamsize(blocks.size()));
        // Closing flushes the buffered bytes, so a late write error shows in the check that
        // follows.
        f.close();
        if (!f) {
            std::filesystem::remove(part, ec);
            return false;
        }
    }
    std::filesystem::rename(part, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        return false;
    }
    return true;
}

bool dds_level(const std::vector<uint8_t>& file, const Dds& d, uint32_t level, Img& out) {
    uint32_t w = d.width, h = d.height;
    if (w == 0 || h == 0) return false;
    uint64_t offset = d.offset;
    const uint64_t size = file.size();
    // Every level holds at least one block, so a wild level number stops at
    // the end of the file.
    for (uint32_t l = 0; l < level; ++l) {
        offset += level_bytes(w, h);
        if (offset > size) return false;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    // The first test keeps size - offset from wrapping below zero.
    if (offset > size || size - offset < level_bytes(w, h)) return false;

    Img img;
    img.width = w;
    img.height = h;
    img.rgba.assign(uint64_t(w) * h * 4, 0);
    const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    uint8_t px[64];
    for (uint32_t r = 0; r < bh; ++r)
        for (uint32_t c = 0; c < bw; ++c) {
            bc7_decode_block(file.data() + offset + (uint64_t(r) * bw + c) * 16, px);
            // Crops the block to the level: of a 2 x 2 level, two rows of two pixels are copied
            // out of the decoded 4 x 4.
            for (uint32_t l = 0; l < 4 && 4 * r + l < h; ++l) {
                const uint32_t n = std::min(4u, w - 4 * c);
                std::memcpy(img.rgba.data() + ((uint64_t(4 * r + l) * w) + 4 * c) * 4, px + l * 16, n * 4);
            }
        }
    out = std::move(img);
    return true;
}

}  // namespace ultra_build

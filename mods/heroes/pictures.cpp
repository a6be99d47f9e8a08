// BMP pictures beside the program and the versus backgrounds.
#include "mods/heroes/pictures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gpu/sw3d.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/pack_files.h"
#include "platform/host_files.h"
#include "runtime/env.h"

namespace {

// Loads a BMP as top-first 0xAARRGGBB words and resamples it into a fixed-size swizzled texture.
// mk_vs_image_pixels drives the whole path: bmp_load_argb opens the file and closes it around
// load, bilerp gives a colour for each texel, and that colour is scaled by the brightness and
// stored at its swizzled place. The pixel buffer comes from the C heap and passes to whoever
// called bmp_load_argb. The destination is touched only after the load has succeeded.
constexpr uint32_t kBmpHeader = 54;

uint32_t u32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Reads exactly `length` bytes at `offset` (64 bits: no seek wraps).
bool read_at(plat_file* f, uint8_t* out, uint32_t length, uint64_t offset) {
    uint32_t error = 0;
    uint32_t done = 0;
    while (done < length) {
        // A read may return fewer bytes than asked, so the loop continues where the last one
        // stopped. Zero (end of file) or a negative result fails the whole read.
        const int64_t got = plat_file_pread(f, out + done, length - done, offset + done, &error);
        if (got <= 0) return false;
        done += static_cast<uint32_t>(got);
    }
    return true;
}

uint32_t* load(plat_file* f, int* width, int* height) {
    uint8_t header[kBmpHeader];
    if (!read_at(f, header, kBmpHeader, 0)) return nullptr;
    const int32_t w = static_cast<int32_t>(u32_at(header + 18));
    const int32_t h = static_cast<int32_t>(u32_at(header + 22));
    // The range first: -2147483648 has no magnitude as an int.
    const bool h_in_range = h != 0 && h >= -kBmpMaxSide && h <= kBmpMaxSide;
    // Negated in 64 bits, so a height of -2147483648 becomes 2147483648 and is reported as
    // INT32_MAX. Both sizes are stored before the checks, so a caller can name them when the load
    // fails.
    const int64_t magnitude = h < 0 ? -static_cast<int64_t>(h) : h;
    if (width) *width = w;
    if (height) *height = magnitude > INT32_MAX ? INT32_MAX : static_cast<int>(magnitude);
    const int bits = header[28];
    if (header[0] != 'B' || header[1] != 'M' || (bits != 24 && bits != 32)) return nullptr;
    if (w < 1 || w > kBmpMaxSide || !h_in_range) return nullptr;
    const uint32_t bytes = static_cast<uint32_t>(bits / 8);
    // BMP rows are padded to a multiple of four bytes: a 24-bit row 5 pixels wide holds 15 bytes
    // and takes 16.
    const uint32_t stride = (static_cast<uint32_t>(w) * bytes + 3) & ~3u;
    const uint64_t data = u32_at(header + 10);
    const uint32_t rows = static_cast<uint32_t>(magnitude);
    // The side limits checked above keep this at 2048 x 2048 x 4 bytes, 16 MiB, at most.
    uint32_t* pixels = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(w) * rows * 4));
    uint8_t* row = static_cast<uint8_t*>(std::malloc(stride));
    bool ok = pixels && row;
    for (uint32_t r = 0; ok && r < rows; r++) {
        // A positive height means the bottom row is stored first: with 4 rows, output row 0 comes
        // from file row 3. A negative height is already top first.
        const uint32_t file_row = h < 0 ? r : rows - 1 - r;
        if (!read_at(f, row, stride, data + static_cast<uint64_t>(file_row) * stride)) {
            ok = false;
            break;
        }
        uint32_t* out = pixels + static_cast<size_t>(r) * w;
        for (int32_t x = 0; x < w; x++) {
            const uint8_t* p = row + static_cast<size_t>(x) * bytes;
            const uint32_t alpha = bytes == 4 ? p[3] : 255u;
            out[x] = alpha << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
        }
    }
    std::free(row);
    if (!ok) {
        std::free(pixels);
        return nullptr;
    }
    return pixels;
}

int clamp_to(int v, int size) { return v < 0 ? 0 : v >= size ? size - 1 : v; }

// One channel (shift 16, 8 or 0) blended from the four neighbours.
float blend(const uint32_t* p, int width, int x0, int y0, int x1, int y1, float fx, float fy, int shift) {
    const auto c = [&](int x, int y) { return static_cast<float>((p[static_cast<size_t>(y) * width + x] >> shift) & 0xFF); };
    return c(x0, y0) * (1 - fx) * (1 - fy) + c(x1, y0) * fx * (1 - fy) + c(x0, y1) * (1 - fx) * fy +
           c(x1, y1) * fx * fy;
}

}  // namespace

uint32_t* bmp_load_argb(const char* path, int* width, int* height) {
    if (!path) return nullptr;
    uint32_t error = 0;
    plat_file* f = plat_file_open(plat_utf8_to_utf16(path).c_str(), 0x80000000u, 1 | 2, PLAT_OPEN_EXISTING, 0, &error);
    if (!f) return nullptr;
    uint32_t* pixels = load(f, width, height);
    plat_file_close(f);
    return pixels;
}

uint32_t bilerp(const uint32_t* pixels, int width, int height, float x, float y) {
    if (!pixels || width < 1 || height < 1) return 0;
    // Floor, not a cast, keeps the fractions in 0 to 1 left of the first centre: x = -0.25 gives
    // cell -1 and fraction 0.75, and both neighbours then clamp to column 0.
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
    const int ax = clamp_to(x0, width), bx = clamp_to(x0 + 1, width);
    const int ay = clamp_to(y0, height), by = clamp_to(y0 + 1, height);
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const uint32_t c = static_cast<uint32_t>(blend(pixels, width, ax, ay, bx, by, fx, fy, shift));
        out |= (c > 255 ? 255 : c) << shift;
    }
    return out;
}

int mk_vs_image_pixels(const char* name, uint32_t* destination, float brightness) {
    if (!name || !destination) return 0;
    paths();
    char path[kPackPathChars + 16];
    std::snprintf(path, sizeof path, "%s/versus/%s", s_dir, name);
    int width = 0, height = 0;
    uint32_t* pixels = bmp_load_argb(path, &width, &height);
    if (!pixels) {
        mk_dbg("[VS] picture %s: not found or not a 24/32-bit BMP\n", path);
        return 0;
    }
    for (int y = 0; y < kVsImageHeight; y++) {
        for (int x = 0; x < kVsImageWidth; x++) {
            // Maps texel centres to picture centres: a picture 1024 wide gives sx = 0.5 at x = 0,
            // an even mix of pixels 0 and 1, while one 512 wide gives sx = x.
            const float sx = (x + 0.5f) * width / kVsImageWidth - 0.5f;
            const float sy = (y + 0.5f) * height / kVsImageHeight - 0.5f;
            const uint32_t c = bilerp(pixels, width, height, sx, sy);
            uint32_t out = 0xFF000000u;
            for (int shift = 16; shift >= 0; shift -= 8) {
                // A brightness above 1 stays within its channel.
                const float v = static_cast<float>(static_cast<int>((c >> shift) & 0xFF)) * brightness;
                // Limited before the cast, so no channel spills into the next: 200 at brightness
                // 1.5 is 300 and becomes 255.
                const int b = v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v);
                out |= static_cast<uint32_t>(b) << shift;
            }
            destination[swizzle_index(x, y, kVsImageWidth, kVsImageHeight)] = out;
        }
    }
    std::free(pixels);
    mk_dbg("[VS] picture %s: %d x %d\n", path, width, height);
    return 1;
}

// The replacement picture files of the pad prompts ("prompts/*.bmp" beside
// the program), built for the tests and the fuzz target's seeds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vavodo_test {

// A BMP of w x h pixels 0xAARRGGBB (rows from the top in `pixels`), stored
// top row first (negative height) or bottom row first, with the given bits
// per pixel and pixel-data offset (54: right after the header).
inline std::string prompt_bmp(int32_t w, int32_t h, const std::vector<uint32_t>& pixels, bool top_down = true,
                              uint16_t bits = 32, uint32_t offset = 54) {
    std::string f(offset, '\0');
    const auto put = [&f](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++) f[at + size_t(i)] = char(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put(2, uint32_t(offset + pixels.size() * 4), 4);
    put(10, offset, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(top_down ? -h : h), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    for (int32_t r = 0; r < h; r++) {
        const int32_t src = top_down ? r : h - 1 - r;
        for (int32_t x = 0; x < w; x++) {
            const uint32_t v = pixels[size_t(src) * size_t(w) + size_t(x)];
            for (int i = 0; i < 4; i++) f.push_back(char(v >> (8 * i)));
        }
    }
    return f;
}

// A small picture whose every pixel differs: the pixel's place in it.
inline std::vector<uint32_t> prompt_ramp(int32_t w, int32_t h) {
    std::vector<uint32_t> p(size_t(w) * size_t(h));
    for (size_t i = 0; i < p.size(); i++) p[i] = 0x80000000u | uint32_t(i * 0x010203u & 0xFFFFFF);
    return p;
}

}  // namespace vavodo_test

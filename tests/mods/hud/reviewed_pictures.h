// Drawn pictures against the reviewed PNGs of tests/data (the prompt
// pictures' in tests/data/hud; written anew with VAVODO_WRITE_GOLDEN set),
// and single pixels of them.
#pragma once
#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_data.h"

namespace vavodo_test {

// A picture of 0xAARRGGBB pixels, filled with `fill`.
struct HudPicture {
    // The sides are widened to size_t before they are multiplied, so the product is not formed in
    // int.
    HudPicture(int w, int h, uint32_t fill = 0) : width(w), height(h), px(size_t(w) * size_t(h), fill) {}
    // Rows lie one after another: at(16, 2) in a picture 32 wide reads px[80]. Nothing checks the
    // bounds, and a column equal to the width reads the next row's first pixel.
    uint32_t at(int col, int row) const { return px[size_t(row) * size_t(width) + size_t(col)]; }
    uint32_t* data() { return px.data(); }
    int width, height;
    std::vector<uint32_t> px;
};

// Against tests/data/<folder>/<name>.png.
inline ::testing::AssertionResult is_reviewed_picture_in(const std::string& folder, const std::string& name,
                                                         const HudPicture& p) {
    const std::string file = test_data(folder + "/" + name + ".png");
    std::vector<unsigned char> rgba(p.px.size() * 4);
    for (size_t i = 0; i < p.px.size(); i++) {
        const uint32_t v = p.px[i];
        // lodepng's default layout is the bytes R, G, B, A, so 0xBF9A9AA2 becomes 9A 9A A2 BF.
        rgba[4 * i + 0] = (v >> 16) & 0xFF;
        rgba[4 * i + 1] = (v >> 8) & 0xFF;
        rgba[4 * i + 2] = v & 0xFF;
        rgba[4 * i + 3] = v >> 24;
    }
    // Writing comes before reading, so a new picture goes through the same comparison below.
    if (std::getenv("VAVODO_WRITE_GOLDEN")) lodepng::encode(file, rgba, unsigned(p.width), unsigned(p.height));
    std::vector<unsigned char> want;
    unsigned w = 0, h = 0;
    if (lodepng::decode(want, w, h, file) != 0) return ::testing::AssertionFailure() << "cannot read " << file;
    // Equal sizes give both buffers the same length, which keeps the loop's reads of want in
    // range.
    if (w != unsigned(p.width) || h != unsigned(p.height))
        return ::testing::AssertionFailure() << file << " is " << w << " x " << h;
    // The match is exact, even for the colour under zero alpha. At width 64, i = 520 is pixel 130,
    // reported as (2, 2).
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (!std::equal(rgba.begin() + long(i), rgba.begin() + long(i) + 4, want.begin() + long(i)))
            return ::testing::AssertionFailure() << "the picture differs from " << file << " first at pixel ("
                                                 << (i / 4) % size_t(p.width) << ", " << (i / 4) / size_t(p.width)
                                                 << ")";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult is_reviewed_hud_picture(const std::string& name, const HudPicture& p) {
    return is_reviewed_picture_in("hud", name, p);
}

}  // namespace vavodo_test

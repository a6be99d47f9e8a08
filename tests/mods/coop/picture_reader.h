// The co-op pictures as the overlay sees them, for tests: the published
// buffer with its version, pixels by place, and rectangles compared with one
// word; and a picture published filled with one word.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "mods/coop/pictures.h"

namespace vavodo_test {

struct picture_view {
    const uint32_t* pixels = nullptr;  // null: nothing published
    int width = 0, height = 0;
    uint32_t version = 0;

    uint32_t at(int x, int y) const { return pixels[y * width + x]; }
    // The first pixel of columns x0..x1 and rows y0..y1 (both inclusive) that
    // is not `word`, as "x,y = value"; empty when every one is.
    std::string differs(int x0, int y0, int x1, int y1, uint32_t word) const {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                if (at(x, y) != word) {
                    char text[48];
                    std::snprintf(text, sizeof text, "%d,%d = %08X", x, y, at(x, y));
                    return text;
                }
        return {};
    }
    // How many pixels of the whole picture are `word`.
    int count(uint32_t word) const { return static_cast<int>(std::count(pixels, pixels + width * height, word)); }
};

// What the overlay would take of `picture` now.
inline picture_view published(coop_picture& picture) {
    picture_view view;
    view.pixels = coop_pic_take(picture, &view.version);
    view.width = picture.width;
    view.height = picture.height;
    return view;
}

// `picture` redrawn with every pixel `word` and published as `version`.
inline picture_view publish_filled(coop_picture& picture, uint32_t version, uint32_t word) {
    std::fill_n(coop_pic_draw(picture), picture.width * picture.height, word);
    coop_pic_publish(picture, version);
    return published(picture);
}

}  // namespace vavodo_test

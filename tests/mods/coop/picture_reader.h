// Reads a published co-op picture as the overlay would take it (or the one an
// overlay item shows) and checks its words: one word, rectangles of one word,
// rectangles free of a word, runs along a row, and words against an
// expectation computed by the test.
// Rectangles are inclusive on both ends (x 10..309 is PxRect{10, y0, 309, y1}).
// A shot is a copy: later redraws do not change it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gpu/present_hooks.h"
#include "mods/coop/pictures.h"

namespace vavodo_test {

struct PxRect {
    int x0, y0, x1, y1;  // inclusive
};

struct PictureShot {
    bool taken = false;  // false: nothing was published
    uint32_t version = 0;
    int width = 0, height = 0;
    std::vector<uint32_t> words;

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // The word at (x, y); 0xDEADDEAD outside the picture or when none was taken
    // (a failure is added as well).
    uint32_t at(int x, int y) const {
        if (!taken || !inside(x, y)) {
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") outside a " << width << " x " << height
                          << (taken ? " picture" : " picture never published");
            return 0xDEADDEADu;
        }
        return words[static_cast<size_t>(y) * width + x];
    }
};

// The picture as published now (coop_pic_take, as the overlay does).
inline PictureShot take_picture(coop_picture& picture) {
    PictureShot shot;
    uint32_t version = 0;
    const uint32_t* pixels = coop_pic_take(picture, &version);
    if (!pixels) return shot;
    shot.taken = true;
    shot.version = version;
    shot.width = picture.width;
    shot.height = picture.height;
    shot.words.assign(pixels, pixels + static_cast<size_t>(picture.width) * picture.height);
    return shot;
}

// The picture an overlay item shows (its pixels copied; `version` holds the
// item's identity word, places and flags included).
inline PictureShot item_picture(const xbox_overlay_item& item) {
    PictureShot shot;
    if (!item.pixels || item.width <= 0 || item.height <= 0) return shot;
    shot.taken = true;
    shot.version = item.change;
    shot.width = item.width;
    shot.height = item.height;
    shot.words.assign(item.pixels, item.pixels + static_cast<size_t>(item.width) * item.height);
    return shot;
}

namespace picture_reader_detail {

inline std::string word_text(uint32_t w) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", w);
    return text;
}

inline std::string rect_text(const PxRect& r) {
    return "x " + std::to_string(r.x0) + ".." + std::to_string(r.x1) + " y " + std::to_string(r.y0) + ".." +
           std::to_string(r.y1);
}

inline testing::AssertionResult usable(const PictureShot& shot, const PxRect& r) {
    if (!shot.taken) return testing::AssertionFailure() << "the picture was never published";
    if (r.x0 > r.x1 || r.y0 > r.y1 || !shot.inside(r.x0, r.y0) || !shot.inside(r.x1, r.y1))
        return testing::AssertionFailure() << "rectangle " << rect_text(r) << " not inside a " << shot.width
                                           << " x " << shot.height << " picture";
    return testing::AssertionSuccess();
}

}  // namespace picture_reader_detail

// The whole picture as a rectangle.
inline PxRect whole(const PictureShot& shot) { return {0, 0, shot.width - 1, shot.height - 1}; }

// Every word of `r` for which `wanted(x, y, word)` is false is a fault; the
// first few are named (`what` says what was expected).
inline testing::AssertionResult words_match(const PictureShot& shot, const PxRect& r,
                                            const std::function<bool(int, int, uint32_t)>& wanted,
                                            const std::string& what) {
    using namespace picture_reader_detail;
    if (testing::AssertionResult ok = usable(shot, r); !ok) return ok;
    long faults = 0;
    std::string first;
    for (int y = r.y0; y <= r.y1; y++)
        for (int x = r.x0; x <= r.x1; x++) {
            const uint32_t w = shot.words[static_cast<size_t>(y) * shot.width + x];
            if (wanted(x, y, w)) continue;
            if (faults++ < 4)
                first += " (" + std::to_string(x) + ", " + std::to_string(y) + ") " + word_text(w) + ";";
        }
    if (!faults) return testing::AssertionSuccess();
    return testing::AssertionFailure() << faults << " words of " << rect_text(r) << " not " << what << ":" << first;
}

// Every word of `r` is `word`.
inline testing::AssertionResult all_words(const PictureShot& shot, const PxRect& r, uint32_t word) {
    return words_match(shot, r, [word](int, int, uint32_t w) { return w == word; },
                       picture_reader_detail::word_text(word));
}

// No word of `r` is `word`.
inline testing::AssertionResult no_word(const PictureShot& shot, const PxRect& r, uint32_t word) {
    return words_match(shot, r, [word](int, int, uint32_t w) { return w != word; },
                       "other than " + picture_reader_detail::word_text(word));
}

// Every word of `outer` outside `inner` is `word` (a frame around an inside).
inline testing::AssertionResult all_words_around(const PictureShot& shot, const PxRect& outer, const PxRect& inner,
                                                 uint32_t word) {
    return words_match(
        shot, outer,
        [&](int x, int y, uint32_t w) {
            const bool in = x >= inner.x0 && x <= inner.x1 && y >= inner.y0 && y <= inner.y1;
            return in || w == word;
        },
        picture_reader_detail::word_text(word) + " around " + picture_reader_detail::rect_text(inner));
}

// Every word of `r` is what `expected(x, y)` says.
inline testing::AssertionResult words_equal(const PictureShot& shot, const PxRect& r,
                                            const std::function<uint32_t(int, int)>& expected) {
    using namespace picture_reader_detail;
    if (testing::AssertionResult ok = usable(shot, r); !ok) return ok;
    long faults = 0;
    std::string first;
    for (int y = r.y0; y <= r.y1; y++)
        for (int x = r.x0; x <= r.x1; x++) {
            const uint32_t w = shot.words[static_cast<size_t>(y) * shot.width + x], e = expected(x, y);
            if (w == e) continue;
            if (faults++ < 4)
                first += " (" + std::to_string(x) + ", " + std::to_string(y) + ") " + word_text(w) + " for " +
                         word_text(e) + ";";
        }
    if (!faults) return testing::AssertionSuccess();
    return testing::AssertionFailure() << faults << " words of " << rect_text(r) << " not as expected:" << first;
}

// How many words of `r` are `word`.
inline long count_words(const PictureShot& shot, const PxRect& r, uint32_t word) {
    if (!picture_reader_detail::usable(shot, r)) {
        ADD_FAILURE() << picture_reader_detail::usable(shot, r).message();
        return -1;
    }
    long n = 0;
    for (int y = r.y0; y <= r.y1; y++)
        for (int x = r.x0; x <= r.x1; x++) n += shot.words[static_cast<size_t>(y) * shot.width + x] == word;
    return n;
}

// How many words of row y from x on, left to right, are `word` before the
// first that is not (0 when (x, y) itself is not).
inline int run_of(const PictureShot& shot, int x, int y, uint32_t word) {
    if (!shot.taken || !shot.inside(x, y)) {
        ADD_FAILURE() << "run from (" << x << ", " << y << ") outside the picture";
        return -1;
    }
    int n = 0;
    while (x + n < shot.width && shot.words[static_cast<size_t>(y) * shot.width + x + n] == word) n++;
    return n;
}

}  // namespace vavodo_test

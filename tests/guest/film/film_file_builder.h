// Film files as the end-to-end tests and the film benchmark build them,
// without a test framework: the header (30 frames a second), one sound
// track's size, format and id, the frame index (frame 1 the key frame) and
// per frame a sound packet followed by the picture's planes behind the luma
// length word.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "guest/film/film_layout.h"

namespace vavodo_test {

// The film's picture size and its one track's size and format word.
struct FilmFileLayout {
    uint32_t width, height, track_size, track_format;
};

// The frame rate every built film's header gives: numerator, denominator.
constexpr uint32_t kFilmFileRateNum = 30, kFilmFileRateDen = 1;

// The whole file: header, track table, index, then the frames' words.
inline std::vector<uint8_t> film_file(const FilmFileLayout& l, const std::vector<std::vector<uint32_t>>& frames,
                                      uint32_t padded_to = 0) {
    const uint32_t n = static_cast<uint32_t>(frames.size()), tables = film::file::kHeaderBytes + 12;
    const uint32_t frames_at = tables + 4 * (n + 1);
    std::vector<uint32_t> offsets, words;
    uint32_t at = frames_at, largest = 0;
    for (const auto& f : frames) {
        offsets.push_back(at);
        at += 4 * static_cast<uint32_t>(f.size());
        largest = std::max(largest, 4 * static_cast<uint32_t>(f.size()));
    }
    offsets.push_back(at);
    const uint32_t size = std::max(at, padded_to);
    words = {0x694B4942, size - 8, n, largest, n, l.width, l.height, kFilmFileRateNum, kFilmFileRateDen,
             0, 1, l.track_size, l.track_format, 0};
    for (uint32_t k = 0; k <= n; k++) words.push_back(offsets[k] | (k == 0));
    for (const auto& f : frames) words.insert(words.end(), f.begin(), f.end());
    std::vector<uint8_t> bytes(size, 0);
    for (uint32_t k = 0; k < words.size(); k++)
        for (uint32_t b = 0; b < 4; b++) bytes[4 * k + b] = static_cast<uint8_t>(words[k] >> (8 * b));
    return bytes;
}

// One frame's words: the packet (its byte count, the decoded bytes wanted,
// the block's words) and the picture (the luma length word, then each
// plane's words).
inline std::vector<uint32_t> film_frame_words(const std::vector<uint32_t>& block, uint32_t decoded_bytes,
                                              const std::vector<std::vector<uint32_t>>& planes) {
    std::vector<uint32_t> w = {4 + 4 * static_cast<uint32_t>(block.size()), decoded_bytes};
    w.insert(w.end(), block.begin(), block.end());
    w.push_back(4 + 4 * static_cast<uint32_t>(planes.at(0).size()));
    for (const auto& p : planes) w.insert(w.end(), p.begin(), p.end());
    return w;
}

}  // namespace vavodo_test

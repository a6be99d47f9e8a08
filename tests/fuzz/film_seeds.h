// The film target's seeds: a film file as the film player's end-to-end test lays one out (the header,
// one stereo track's tables, the frame index with its key bit, frames each
// with a sound packet of whole sound blocks and a picture's luma length).
// The blocks are written for the tables the target plants (the band edges
// of its set-up): 22 bands per channel for a 22050 Hz track coded channel
// by channel, 24 for the same track folded into one transform.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "../guest/film/sound_block_writer.h"
#include "wave_seeds.h"

namespace vavodo_fuzz {

// One sound block: per coded channel the two float codes, the band bytes
// and runs of 8 over coefficients 2 .. n - 1, the first run coded, the rest
// zero (the block's size then does not hang on the image's run lengths).
inline std::vector<uint32_t> film_sound_block(bool cosine, uint32_t channels, uint32_t n, uint32_t bands,
                                              uint32_t seed) {
    vavodo_test::BitWriter w;
    if (cosine) w.put(3, 2);
    for (uint32_t c = 0; c < channels; c++) {
        vavodo_test::put_float(w, 18 + c, 0x123456 * (seed + 1) & 0x7FFFFF, c == 1);
        vavodo_test::put_float(w, 17, 0x0ABCDE + seed, seed % 2 == 1);
        for (uint32_t k = 0; k < bands; k++) w.put((k * 11 + seed * 5) & 0xFF, 8);
        vavodo_test::put_run(w, 3, {1, -2, 3, 0, -1, 2, 0, static_cast<int32_t>(seed % 7)});
        for (uint32_t i = 10; i < n; i += 8) vavodo_test::put_run(w, 0, {});
    }
    return w.words();
}

// A frame's sound packet: its length, the decoded bytes wanted (every
// block's share after the overlap) and the blocks.
inline std::string film_sound_packet(bool cosine, uint32_t blocks, uint32_t seed) {
    const uint32_t n = cosine ? 1024 : 2048, channels = cosine ? 2 : 1, bands = cosine ? 22 : 24;
    const uint32_t block_bytes = 2 * n * channels;
    std::string p;
    put32(p, 4, blocks * (block_bytes - block_bytes / 16));
    for (uint32_t b = 0; b < blocks; b++)
        for (uint32_t word : film_sound_block(cosine, channels, n, bands, seed + b))
            put32(p, static_cast<uint32_t>(p.size()), word);
    put32(p, 0, static_cast<uint32_t>(p.size()) - 4);
    return p;
}

inline std::string film_file(uint32_t frames, uint32_t picture_bytes, uint32_t width, uint32_t height,
                             bool cosine) {
    std::vector<std::string> data;
    uint32_t largest = 0;
    for (uint32_t k = 0; k < frames; k++) {
        std::string frame = film_sound_packet(cosine, 1 + k % 2, k);
        const uint32_t picture = static_cast<uint32_t>(frame.size());
        put32(frame, picture, 8);  // luma length
        frame.resize(picture + picture_bytes);
        if (frame.size() > largest) largest = static_cast<uint32_t>(frame.size());
        data.push_back(frame);
    }
    const uint32_t tables = 44 + 12, frames_at = tables + 4 * (frames + 1);
    std::string f;
    const uint32_t header[11] = {0x694B4942, 0, frames, largest, frames, width, height, 30, 1, 0, 1};
    for (uint32_t k = 0; k < 11; k++) put32(f, 4 * k, header[k]);
    put32(f, 44, 8192);  // track size
    // 16-bit stereo, playable; its channels coded apart or folded into one.
    put32(f, 48, (cosine ? 0x70000000u : 0xE0000000u) | 22050);
    put32(f, 52, 0);  // id 0
    uint32_t at = frames_at;
    for (uint32_t k = 0; k <= frames; k++) {
        put32(f, tables + 4 * k, at | (k == 0));
        if (k < frames) at += static_cast<uint32_t>(data[k].size());
    }
    for (const std::string& frame : data) f += frame;
    put32(f, 4, static_cast<uint32_t>(f.size()) - 8);
    return f;
}

inline std::vector<std::string> film_seeds() {
    return {film_file(3, 16, 32, 16, true), film_file(2, 32, 64, 48, false)};
}

}  // namespace vavodo_fuzz

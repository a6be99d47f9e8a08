// The film target's seeds: a film file as the film player's end-to-end test lays one out (the header,
// one stereo track's tables, the frame index with its key bit, three frames
// each with a sound packet and a picture's luma length).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "wave_seeds.h"

namespace vavodo_fuzz {

inline std::string film_file(uint32_t frames, uint32_t frame_bytes, uint32_t width, uint32_t height) {
    const uint32_t tables = 44 + 12, frames_at = tables + 4 * (frames + 1);
    std::string f;
    const uint32_t header[11] = {0x694B4942, frames_at + frame_bytes * frames - 8, frames, frame_bytes, frames,
                                 width, height, 30, 1, 0, 1};
    for (uint32_t k = 0; k < 11; k++) put32(f, 4 * k, header[k]);
    put32(f, 44, 8192);                 // track size
    put32(f, 48, 0x70000000u | 22050);  // 16-bit stereo, playable, separate channels
    put32(f, 52, 0);                    // id 0
    for (uint32_t k = 0; k <= frames; k++) put32(f, tables + 4 * k, (frames_at + frame_bytes * k) | (k == 0));
    for (uint32_t k = 0; k < frames; k++) {
        const uint32_t frame = frames_at + frame_bytes * k;
        put32(f, frame + 0, 12);   // packet: count and 8 bytes of data
        put32(f, frame + 4, 128);  // decoded bytes wanted
        put32(f, frame + 16, 8);   // luma length
    }
    f.resize(frames_at + frame_bytes * frames);
    return f;
}

inline std::vector<std::string> film_seeds() {
    return {film_file(3, 32, 32, 16), film_file(2, 48, 64, 48)};
}

}  // namespace vavodo_fuzz

// The versus sound target's seeds: the choice byte, then a file from the
// builders the sound tests use.
#pragma once
#include <string>
#include <vector>

#include "../mods/versus/sound_files.h"

namespace vavodo_fuzz {

// The readers, by the input's first byte (modulo their count).
enum VsSoundReader : unsigned char {
    kVsCueWav,         // a versus cue file
    kVsSongWav,        // a credits song file
    kVsMemoryBank,     // an in-memory wave bank with its cue table
    kVsStreamBank,     // a streaming bank asked for a named wave
    kVsRingBank,       // the interface bank's Options ring
    kVsCreditsBank,    // the interface streaming bank's song entries
    kVsTrollRecords,   // the troll battle records text
    kVsSoundReaders,
};

inline std::string vs_sound_seed(VsSoundReader reader, const std::string& file) {
    return std::string(1, static_cast<char>(reader)) + file;
}

inline std::vector<std::string> vs_sound_seeds() {
    using namespace vavodo_test;
    const std::string ramp = pcm16_bytes({0, 1000, -1000, 32767, -32768, 5, 6, 7});
    std::vector<std::string> out;
    for (VsSoundReader r : {kVsCueWav, kVsSongWav}) {
        out.push_back(vs_sound_seed(r, wav16(2, 48000, {1, 2, 3, 4})));
        out.push_back(vs_sound_seed(r, wav16(1, 44100, {1, 2, 3, 4, 5})));
        out.push_back(vs_sound_seed(r, wav_file(1, 1, 8000, 8, std::string("\x80\x00\xFF", 3))));
        out.push_back(vs_sound_seed(r, wav_file(1, 2, 22050, 24, std::string(12, '\x7F'))));
        out.push_back(vs_sound_seed(r, wav_file(3, 1, 8000, 32, std::string("\0\0\xC0\x3F\0\0\xC0\xBF", 8))));
        out.push_back(vs_sound_seed(r, riff_wave({{"fmt ", fmt_extensible(1, 2, 48000, 16)},
                                                  {"LIST", "INFOodd"},
                                                  {"data", ramp}})));
    }
    out.push_back(vs_sound_seed(kVsCreditsBank, credits_bank({{1 | 1 << 2 | 44100 << 5, 0, 3u << 20},
                                                              {1 | 2 << 2 | 48000 << 5, 3u << 20, 4096}})));
    return out;
}

}  // namespace vavodo_fuzz

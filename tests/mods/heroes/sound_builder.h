// Builders of the game's sound files for the hero sound tests: ADPCM waves
// made with the encoder, version-1 banks with their ".tbl" tables (the
// layout of pack_fixture.h's hero_wave_bank and hero_sound_table), version-2
// streaming banks (the versus sounds' builder) and planted signals.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../versus/sound_files.h"
#include "mods/heroes/sound_banks.h"
#include "pack_fixture.h"

namespace vavodo_test {

using Pcm = std::vector<int16_t>;

// Format words of mono ADPCM at a rate: a version-1 entry's codec 3 in bits
// 0-4, a version-2 entry's bits 0-1 = 1 and 2-4 = 1 (one channel).
constexpr uint32_t v1_adpcm(uint32_t rate) { return rate << 5 | 3; }
constexpr uint32_t v2_adpcm(uint32_t rate) { return rate << 5 | 1 << 2 | 1; }

// The encoder's blocks of `samples`.
inline Bytes adpcm_of(const Pcm& samples) {
    uint64_t size = 0;
    uint8_t* b = adpcm_enc(samples.data(), samples.size(), &size);
    Bytes out(b, b + size);
    std::free(b);
    return out;
}
// The decoder's samples of `blocks`.
inline Pcm pcm_of(const Bytes& blocks) {
    uint64_t count = 0;
    int16_t* s = adpcm_dec(blocks.data(), blocks.size(), &count);
    Pcm out(s, s + count);
    std::free(s);
    return out;
}

// `n` samples of a sine of `amplitude` and `period` samples.
inline Pcm sine(size_t n, double amplitude, double period) {
    Pcm s(n);
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(6.283185307179586 * static_cast<double>(i) / period)));
    return s;
}
// A square wave between -32768 and 32767, `half` samples a level.
inline Pcm square(size_t n, size_t half) {
    Pcm s(n);
    for (size_t i = 0; i < n; i++) s[i] = (i / half) % 2 ? -32768 : 32767;
    return s;
}
// Noise of at most `amplitude` from a fixed generator.
inline Pcm noise(size_t n, int amplitude, uint32_t seed = 12345) {
    Pcm s(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<int16_t>(static_cast<int>((seed >> 16) % (2 * amplitude + 1)) - amplitude);
    }
    return s;
}

// A version-2 streaming bank of named waves, as the versus sounds' builder
// lays it out (its StreamWave takes the data as text).
inline std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }
inline Bytes stream_bank_of(const std::vector<StreamWave>& waves, uint32_t entry_size = 24, uint32_t name_size = 64) {
    const std::string s = stream_bank(waves, entry_size, name_size);
    return Bytes(s.begin(), s.end());
}

}  // namespace vavodo_test

// Builders of the game's sound files as the versus sounds read them: Xbox
// ADPCM blocks, in-memory wave banks ("WB_%s.xwb") with their cue tables
// ("%s.tbl"), and streaming banks with named waves. Shared by the tests and
// the fuzz target's seeds.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vavodo_test {

using WaveBytes = std::vector<uint8_t>;

inline void wave_put32(WaveBytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// `blocks` Xbox ADPCM blocks whose 65 samples all hold `sample` (step index 0
// and every code 0 keep the sample where it is).
inline WaveBytes adpcm_flat(uint32_t blocks, int16_t sample) {
    WaveBytes b(static_cast<size_t>(blocks) * 36, 0);
    for (uint32_t k = 0; k < blocks; k++) {
        b[36 * k] = static_cast<uint8_t>(sample & 0xFF);
        b[36 * k + 1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
    }
    return b;
}

// An in-memory bank's format word: codec 3, `channels` field, rate.
inline uint32_t bank_format(uint32_t rate, uint32_t channels = 0) { return rate << 5 | channels << 2 | 3; }

struct BankWave {
    uint32_t format;
    WaveBytes data;
};
// "WBND", the count at +12, entries of 20 bytes from +80 {format, offset,
// length}, the header at least `header` bytes, the waves' data at the end in
// entry order.
inline WaveBytes wave_bank(const std::vector<BankWave>& waves, size_t header = 256) {
    WaveBytes b(std::max<size_t>(header, 80 + 20 * waves.size()), 0);
    std::memcpy(b.data(), "WBND", 4);
    wave_put32(b, 12, static_cast<uint32_t>(waves.size()));
    uint32_t offset = 0;
    for (size_t i = 0; i < waves.size(); i++) {
        wave_put32(b, 80 + 20 * i, waves[i].format);
        wave_put32(b, 84 + 20 * i, offset);
        wave_put32(b, 88 + 20 * i, static_cast<uint32_t>(waves[i].data.size()));
        offset += static_cast<uint32_t>(waves[i].data.size());
    }
    for (const BankWave& w : waves) b.insert(b.end(), w.data.begin(), w.data.end());
    return b;
}

// A cue table: the count at +4, entries of 8 bytes from +8, the cue id first.
inline WaveBytes cue_table(const std::vector<uint32_t>& cues) {
    WaveBytes b(8 + 8 * cues.size(), 0);
    wave_put32(b, 4, static_cast<uint32_t>(cues.size()));
    for (size_t i = 0; i < cues.size(); i++) wave_put32(b, 8 + 8 * i, cues[i]);
    return b;
}

// A streaming bank's format word: codec 1, `channels`, rate.
inline uint32_t stream_format(uint32_t rate, uint32_t channels = 1, uint32_t codec = 1) {
    return rate << 5 | channels << 2 | codec;
}
struct StreamWave {
    std::string name;
    uint32_t format;
    WaveBytes data;
};
// The 48-byte header {"WBND", version 2, bank data, metadata, names, wave
// data}, bank data of 36 bytes {count at +4, metadata size at +24, name size
// at +28}, metadata entries {+4 format, +8 offset, +12 length}, NUL-padded
// names, then the waves' data.
inline WaveBytes stream_bank(const std::vector<StreamWave>& waves, uint32_t meta_size = 24, uint32_t name_size = 64) {
    const uint32_t n = static_cast<uint32_t>(waves.size());
    const uint32_t data_at = 48, meta_at = data_at + 36, names_at = meta_at + n * meta_size,
                   waves_at = names_at + n * name_size;
    WaveBytes b(waves_at, 0);
    std::memcpy(b.data(), "WBND", 4);
    wave_put32(b, 4, 2);
    wave_put32(b, 8, data_at);
    wave_put32(b, 16, meta_at);
    wave_put32(b, 24, names_at);
    wave_put32(b, 32, waves_at);
    wave_put32(b, data_at + 4, n);
    wave_put32(b, data_at + 24, meta_size);
    wave_put32(b, data_at + 28, name_size);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < n; i++) {
        const StreamWave& w = waves[i];
        wave_put32(b, meta_at + i * meta_size + 4, w.format);
        wave_put32(b, meta_at + i * meta_size + 8, offset);
        wave_put32(b, meta_at + i * meta_size + 12, static_cast<uint32_t>(w.data.size()));
        std::memcpy(b.data() + names_at + i * name_size, w.name.data(), std::min<size_t>(w.name.size(), name_size));
        offset += static_cast<uint32_t>(w.data.size());
    }
    for (const StreamWave& w : waves) b.insert(b.end(), w.data.begin(), w.data.end());
    return b;
}

}  // namespace vavodo_test

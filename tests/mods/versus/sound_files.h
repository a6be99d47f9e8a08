// The versus sound files that tests and the fuzz seeds build: WAV files,
// the game's in-memory wave banks with their cue tables, streaming banks
// (named waves) and the interface bank's song entries. Pure byte builders.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vavodo_test {

inline void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
inline void poke32(std::string& s, size_t at, uint32_t v) {
    if (s.size() < at + 4) s.resize(at + 4, '\0');
    for (int i = 0; i < 4; i++) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// --- WAV ---------------------------------------------------------------------------

struct WavChunk {
    std::string id;    // four characters
    std::string data;  // an odd size gets its pad byte
    uint32_t size = 0xFFFFFFFFu;  // the size written: the data's unless set
};

// "RIFF" size "WAVE" and the chunks in order.
inline std::string riff_wave(const std::vector<WavChunk>& chunks) {
    std::string body = "WAVE";
    for (const WavChunk& c : chunks) {
        body += c.id.substr(0, 4);
        put32(body, c.size != 0xFFFFFFFFu ? c.size : static_cast<uint32_t>(c.data.size()));
        body += c.data;
        if (c.data.size() & 1) body += '\0';
    }
    std::string out = "RIFF";
    put32(out, static_cast<uint32_t>(body.size()));
    return out + body;
}

// A 16-byte "fmt " body; an extensible one (tag 0xFFFE) of 40 bytes with
// `sub_tag` in its sub-format.
inline std::string fmt_body(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits) {
    std::string f;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * channels * (bits / 8));
    put16(f, channels * (bits / 8));
    put16(f, bits);
    return f;
}
inline std::string fmt_extensible(uint32_t sub_tag, uint32_t channels, uint32_t rate, uint32_t bits) {
    std::string f = fmt_body(0xFFFE, channels, rate, bits);
    put16(f, 22);    // extra bytes
    put16(f, bits);  // valid bits
    put32(f, channels == 2 ? 3 : 4);
    put16(f, sub_tag);
    f += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return f;
}

// A plain WAV file: "fmt " then "data".
inline std::string wav_file(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, const std::string& data) {
    return riff_wave({{"fmt ", fmt_body(tag, channels, rate, bits)}, {"data", data}});
}
inline std::string pcm16_bytes(const std::vector<int16_t>& samples) {
    std::string s;
    for (int16_t v : samples) put16(s, static_cast<uint16_t>(v));
    return s;
}
// 16-bit PCM, channels interleaved in `samples`.
inline std::string wav16(uint32_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
    return wav_file(1, channels, rate, 16, pcm16_bytes(samples));
}
// `frames` frames of 16-bit PCM whose sample n (interleaved) is f(n).
template <class F>
inline std::string wav16_of(uint32_t channels, uint32_t rate, uint32_t frames, F f) {
    std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
    for (size_t n = 0; n < samples.size(); n++) samples[n] = static_cast<int16_t>(f(n));
    return wav16(channels, rate, samples);
}

// --- the game's wave banks ----------------------------------------------------------

// A format word: bits 0-1 codec, 2-4 channels field, 5.. rate.
inline uint32_t xbox_format(uint32_t codec, uint32_t channels, uint32_t rate) {
    return (codec & 3) | (channels & 7) << 2 | rate << 5;
}

// Xbox ADPCM: one 36-byte block (first sample, step index, a byte unread,
// 32 bytes of nibbles, low nibble first) giving 65 samples.
inline std::string adpcm_block(int16_t first, uint8_t index, uint8_t nibble_byte = 0) {
    std::string b;
    put16(b, static_cast<uint16_t>(first));
    b += static_cast<char>(index);
    b += '\0';
    b += std::string(32, static_cast<char>(nibble_byte));
    return b;
}
inline std::string adpcm_blocks(int n, int16_t first = 0, uint8_t index = 0, uint8_t nibble_byte = 0) {
    std::string s;
    for (int i = 0; i < n; i++) s += adpcm_block(first, index, nibble_byte);
    return s;
}

struct BankWave {
    uint32_t format;
    std::string data;
};

// An in-memory bank: "WBND", count at +12, entries of 20 bytes from +80
// {format, offset, length}; the data segment (the waves one after another,
// offsets from its start) is the file's last bytes.
inline std::string memory_bank(const std::vector<BankWave>& waves) {
    std::string out = "WBND";
    poke32(out, 12, static_cast<uint32_t>(waves.size()));
    out.resize(80, '\0');
    uint32_t offset = 0;
    for (const BankWave& w : waves) {
        put32(out, w.format);
        put32(out, offset);
        put32(out, static_cast<uint32_t>(w.data.size()));
        put32(out, 0);
        put32(out, 0);
        offset += static_cast<uint32_t>(w.data.size());
    }
    for (const BankWave& w : waves) out += w.data;
    return out;
}
// Its cue table: +4 count, entries of 8 bytes from +8 (the cue id first).
inline std::string cue_table(const std::vector<uint32_t>& ids) {
    std::string out;
    put32(out, 0);
    put32(out, static_cast<uint32_t>(ids.size()));
    for (uint32_t id : ids) {
        put32(out, id);
        put32(out, 0);
    }
    return out;
}

struct StreamWave {
    std::string name;
    uint32_t format;
    std::string data;
};

// A streaming bank's metadata entry at `at`: {+0 flags and duration, +4
// format, +8 offset, +12 length}. The first word is planted with a value no
// reader may take for the format, the offset or the length.
inline void poke_stream_entry(std::string& out, size_t at, uint32_t format, uint32_t offset, uint32_t length) {
    poke32(out, at, 0xA5C3E1F7u ^ static_cast<uint32_t>(at));
    poke32(out, at + 4, format);
    poke32(out, at + 8, offset);
    poke32(out, at + 12, length);
}

// A streaming bank: the 48-byte header {"WBND", version 2, then the
// {offset, length} of the bank data (+8), the entry metadata (+16), the
// names (+24) and the wave data (+32)}; bank data {+4 count, +24 metadata
// size, +28 name size}; metadata entries {+4 format, +8 offset, +12 length};
// fixed-size NUL-padded names.
inline std::string stream_bank(const std::vector<StreamWave>& waves, uint32_t meta_size = 24,
                               uint32_t name_size = 64) {
    const uint32_t n = static_cast<uint32_t>(waves.size());
    const uint32_t bank_at = 48, meta_at = bank_at + 36, names_at = meta_at + n * meta_size,
                   data_at = names_at + n * name_size;
    std::string out = "WBND";
    poke32(out, 4, 2);
    poke32(out, 8, bank_at);
    poke32(out, 12, 36);
    poke32(out, 16, meta_at);
    poke32(out, 20, n * meta_size);
    poke32(out, 24, names_at);
    poke32(out, 28, n * name_size);
    poke32(out, 32, data_at);
    poke32(out, bank_at + 4, n);
    poke32(out, bank_at + 24, meta_size);
    poke32(out, bank_at + 28, name_size);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t length = static_cast<uint32_t>(waves[i].data.size());
        poke_stream_entry(out, meta_at + static_cast<size_t>(i) * meta_size, waves[i].format, offset, length);
        offset += length;
    }
    out.resize(names_at, '\0');
    for (const StreamWave& w : waves) out += (w.name + std::string(name_size, '\0')).substr(0, name_size);
    for (const StreamWave& w : waves) out += w.data;
    poke32(out, 36, offset);
    return out;
}

// The interface streaming bank as the credits read its first 2048 bytes:
// the song entries' table at M (+16) with its length (+20), the wave data
// at W (+32); entry i at M + 24 i, laid out as every streaming bank's
// (poke_stream_entry: the offset from W). Padded to `size` bytes (at least
// the header and table).
struct SongEntry {
    uint32_t format, offset, length;
};
inline std::string credits_bank(const std::vector<SongEntry>& entries, uint32_t wave_at = 0x800,
                                size_t size = 2048, uint32_t table_at = 48) {
    std::string out = "WBND";
    poke32(out, 4, 2);
    poke32(out, 16, table_at);
    poke32(out, 20, static_cast<uint32_t>(entries.size() * 24));
    poke32(out, 32, wave_at);
    for (size_t i = 0; i < entries.size(); i++)
        poke_stream_entry(out, table_at + 24 * i, entries[i].format, entries[i].offset, entries[i].length);
    if (out.size() < size) out.resize(size, '\0');
    return out;
}

}  // namespace vavodo_test

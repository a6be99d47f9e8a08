// The sound files target's input form and its seeds: a choice of reader and
// its choices, then the file. The files as the engine reads them: a wave
// bank (its 80-byte head with the magic, version and sound count, the sound
// table, the wave data), an id list (a count at +4, then id and position
// pairs from +8) and sound banks as `SoundBuilder` writes them (one of them
// with an event list pointing past the bank).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "guest/sound/sound_builder.h"

namespace vavodo_fuzz {

// The readers, by the input's first byte (modulo their count).
enum SoundReader : uint8_t {
    kWaveBankRead = 0,
    kIdListRead = 1,
    kSoundBankRead = 2,
    kSetLoadRead = 3,
    kSoundReaders = 4
};
// The input: the reader, the sector size's choice, an id to look up, a
// name to look up (8 bytes, NUL padded), then the file.
inline constexpr size_t kSoundChoiceBytes = 14;

inline void put_word(std::string& s, uint32_t at, uint32_t v) {
    if (s.size() < at + 4) s.resize(at + 4);
    for (int i = 0; i < 4; i++) s[at + i] = static_cast<char>(v >> (8 * i));
}

inline std::string sound_choices(SoundReader reader, uint32_t id, const std::string& name) {
    std::string c(kSoundChoiceBytes, '\0');
    c[0] = static_cast<char>(reader);
    c[1] = 1;  // sectors of 1024 bytes
    put_word(c, 2, id);
    c.replace(6, std::min<size_t>(name.size(), 8), name.substr(0, 8));
    return c;
}

// A sound's format word: bit 0 compressed, bits 1-3 channels, bits 4-30 the
// rate, bit 31 16-bit samples.
inline constexpr uint32_t pcm16_format(uint32_t channels, uint32_t rate) {
    return 0x80000000u | rate << 4 | channels << 1;
}

// Its sounds share the data equally, one after another; each entry is
// {format word, offset into the data, size, 8 bytes unused}.
inline std::string wave_bank_file(uint32_t sounds, uint32_t data_bytes,
                                  uint32_t format = pcm16_format(1, 22050)) {
    std::string f(80 + 20 * sounds + data_bytes, '\0');
    put_word(f, 0, 0x444E4257);  // the magic
    put_word(f, 4, 1);           // the version
    put_word(f, 12, sounds);
    const uint32_t each = data_bytes / sounds;
    for (uint32_t i = 0; i < sounds; i++) {
        put_word(f, 80 + 20 * i, format);
        put_word(f, 80 + 20 * i + 4, each * i);
        put_word(f, 80 + 20 * i + 8, each);
    }
    for (uint32_t i = 0; i < data_bytes; i++) f[80 + 20 * sounds + i] = static_cast<char>(i * 7);
    return f;
}

inline std::string id_list_file(const std::vector<std::pair<uint32_t, uint32_t>>& ids) {
    std::string f(8 + 8 * ids.size(), '\0');
    put_word(f, 4, static_cast<uint32_t>(ids.size()));
    for (size_t i = 0; i < ids.size(); i++) {
        put_word(f, 8 + 8 * static_cast<uint32_t>(i), ids[i].first);
        put_word(f, 12 + 8 * static_cast<uint32_t>(i), ids[i].second);
    }
    return f;
}

inline std::string sound_bank_file() {
    using vavodo_test::SoundEvent;
    vavodo_test::SoundBuilder b;
    b.buckets(5).wave_reference("ambience").wave_reference("voices");
    b.entry("wind", b.sound({.tracks = {{SoundEvent(0).u16(8, 1).u16(10, 0)}}}));
    b.entry("bell", b.sound({.levels = 5, .category = 2,
                             .tracks = {{SoundEvent(0), SoundEvent(4, 20).flags(0x20).steps(4).u16(66, 400),
                                         SoundEvent(10, 40).u32(8, 0xCAFEF00D)},
                                        {SoundEvent(1).u16(8, 2).u16(10, 1), SoundEvent(7, 10).u32(8, 4000)}}}),
            0x04);
    const uint16_t music = b.sound({.flags = 0x18});
    b.entry_with_variations("music", {{music, 0, 16000}, {0, 16001, 32766}});
    return b.bytes();
}

// Where the target places another object past the engine's sound-bank
// block, as an offset from the bank's data: a stepped ramp's bytes, which a
// bank's event list may point at.
inline constexpr uint32_t kObjectPastTheBank = 11264;

// A bank whose one sound's track lists one event, in the object past the
// bank's block.
inline std::string bank_pointing_past_itself() {
    using vavodo_test::SoundEvent;
    vavodo_test::SoundBuilder b;
    b.entry("wind", b.sound({.tracks = {{SoundEvent(0)}}}));
    std::string f = b.bytes();
    const uint32_t record = b.record_offset(0);
    const uint32_t table = static_cast<uint8_t>(f[record]) | static_cast<uint8_t>(f[record + 1]) << 8;
    put_word(f, table, 1u | kObjectPastTheBank << 8);
    return f;
}

inline std::vector<std::string> sound_seeds() {
    return {sound_choices(kWaveBankRead, 0, "") + wave_bank_file(3, 0x300),
            sound_choices(kIdListRead, 7, "") + id_list_file({{7, 1}, {9, 2}, {4000, 0}}),
            sound_choices(kSoundBankRead, 0, "bell") + sound_bank_file(),
            sound_choices(kSoundBankRead, 0, "wind") + bank_pointing_past_itself(),
            sound_choices(kSetLoadRead, 0, "bell") + sound_bank_file(),
            sound_choices(kSetLoadRead, 0, "wind") + bank_pointing_past_itself()};
}

}  // namespace vavodo_fuzz

// The wave file target's input form and its seeds: a wave file header as the
// audio runtime's tests lay it out (the format block at 0x40 with its name,
// entry count, stride and block size; the entry table at 0x100; the data area
// at 0x800), with entries that prefetch their start and their loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "guest/sound/runtime_layout.h"

namespace vavodo_fuzz {

// The input: the packet and preload times in milliseconds (a byte each),
// then the file.
inline constexpr size_t kWaveChoiceBytes = 2;

inline void put32(std::string& s, uint32_t at, uint32_t v) {
    if (s.size() < at + 4) s.resize(at + 4);
    for (int i = 0; i < 4; i++) s[at + i] = static_cast<char>(v >> (8 * i));
}

inline std::string wave_file(uint32_t block, uint32_t entries, uint32_t entry_flags) {
    using namespace audio_runtime;
    const uint32_t format = 0x40, table = 0x100, data = 0x800;
    std::string f(data + 0x400, '\0');
    put32(f, header::kFormatOffset, format);
    put32(f, header::kTableOffset, table);
    put32(f, header::kTableBytes, wave_entry::kBytes * entries);
    put32(f, header::kDataOffset, data);
    put32(f, header::kDataLength, 0x400);
    put32(f, format + format_block::kFlags, wave_source::kStreamed);
    put32(f, format + format_block::kEntryCount, entries);
    const char name[] = "ambience";
    for (uint32_t i = 0; i < sizeof name; i++) f[format + wave_source::kName + i] = name[i];
    put32(f, format + format_block::kEntryStride, wave_entry::kBytes);
    put32(f, format + format_block::kBlockSize, block);
    for (uint32_t i = 0; i < entries; i++) {
        const uint32_t e = table + wave_entry::kBytes * i;
        put32(f, e + wave_entry::kFlags, entry_flags);
        put32(f, e + wave_entry::kFormat, (i & 1) | (2u << 2) | (22050u << 5) | 0x80000000u);
        put32(f, e + wave_entry::kDataOffset, 0x100 * i);
        put32(f, e + wave_entry::kDataLength, 0x100);
        put32(f, e + wave_entry::kLoopStart, 0x40);
        put32(f, e + wave_entry::kLoopLength, 0x80);
    }
    return f;
}

inline std::vector<std::string> wave_seeds() {
    using namespace audio_runtime;
    const std::string times = {char(20), char(40)};
    return {times + wave_file(512, 2, wave_entry::kPrefetchStart | wave_entry::kPrefetchLoop),
            times + wave_file(2048, 3, wave_entry::kPrefetchStart), times + wave_file(36, 1, 0)};
}

}  // namespace vavodo_fuzz

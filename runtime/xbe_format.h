// The executable image's fixed header fields and address keys, as the loader
// and the checks before it read them from the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace xbe {

constexpr uint32_t kBaseField = 0x104;          // the image's base address
constexpr uint32_t kHeadersField = 0x108;       // the size of its headers
constexpr uint32_t kSectionCountField = 0x11C;
constexpr uint32_t kSectionTableField = 0x120;  // the section headers' address
constexpr uint32_t kEntryField = 0x128;         // the entry point, encoded
constexpr uint32_t kThunkField = 0x158;         // the kernel import table's address, encoded
constexpr uint32_t kEntryRetailKey = 0xA8FC57AB, kEntryDebugKey = 0x94859D4B;
constexpr uint32_t kThunkRetailKey = 0x5B6D40B6, kThunkDebugKey = 0xEFB1F152;
constexpr uint32_t kSectionHeaderBytes = 56;
constexpr uint32_t kMaxSections = 64;  // the loader reads no more
constexpr uint32_t kMaxThunks = 378;   // the loader counts no more

// A word of the file; 0 where it would run past the end.
inline uint32_t u32(const uint8_t* image, size_t length, uint64_t at) {
    uint32_t v = 0;
    if (at + 4 <= length) memcpy(&v, image + at, 4);
    return v;
}

// An encoded address: the retail key's decoding where `usable` takes it, else
// the debug key's.
template <typename Usable>
uint32_t decode(uint32_t stored, uint32_t retail_key, uint32_t debug_key, Usable usable) {
    const uint32_t va = stored ^ retail_key;
    return usable(va) ? va : stored ^ debug_key;
}

// One clause of a refusal, formatted.
template <typename... Args>
std::string clause(const char* format, Args... args) {
    char text[300];
    snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace xbe

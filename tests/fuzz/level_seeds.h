// The level package target's input form and its seeds: a package file as
// the area package read takes it (the tag byte, the directory's offset at 4,
// the directory's count and its 12-byte entries of type, data offset and
// key), with chunks of every family the level build hands on: the world,
// resources of each factory slot, a script image, effects, data tables,
// placement records and the attachments of chunks 906 and 907.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "wave_seeds.h"

namespace vavodo_fuzz {

// The input: one byte of choices, then the package file.
inline constexpr uint8_t kLevelFactoryFails = 0x01;  // the resource factory builds nothing
inline constexpr uint8_t kLevelNoOwner = 0x02;       // the 906/907 chunks find no resource

// A chunk of `bytes` words of a pattern (the type plus the offset), or the
// data given.
struct PackageChunk {
    uint32_t type, key, bytes;
    std::string data = {};
};

inline std::string package_file(const std::vector<PackageChunk>& chunks) {
    std::string f(8, '\0');
    f[0] = 9;
    std::vector<uint32_t> offsets;
    for (const PackageChunk& c : chunks) {
        offsets.push_back(static_cast<uint32_t>(f.size()));
        std::string data = c.data;
        if (data.empty()) {
            data.assign(c.bytes, '\0');
            for (uint32_t k = 0; k + 4 <= c.bytes; k += 4) put32(data, k, c.type + k);
        }
        f += data;
    }
    const uint32_t d = static_cast<uint32_t>(f.size());
    put32(f, 4, d);
    put32(f, d, static_cast<uint32_t>(chunks.size()));
    for (size_t i = 0; i < chunks.size(); i++) {
        const uint32_t e = d + 4 + 12 * static_cast<uint32_t>(i);
        put32(f, e, chunks[i].type);
        put32(f, e + 4, offsets[i]);
        put32(f, e + 8, chunks[i].key);
    }
    return f;
}

inline std::vector<std::string> level_seeds() {
    const std::string every = package_file({{0, 0, 64},     {100, 0x111, 16}, {150, 0x151, 16}, {200, 0x201, 16},
                                            {300, 0x301, 16}, {350, 0, 8},      {400, 0, 32},     {700, 0, 16},
                                            {750, 0x751, 16}, {800, 0x801, 16}, {905, 0x905, 16}, {905, 15, 16},
                                            {950, 0, 16},     {960, 0, 8},      {970, 0, 8},      {980, 0, 8},
                                            {1400, 0x1401, 16}, {906, 0x905, 8}, {907, 15, 8},    {910, 0, 8},
                                            {911, 0, 8},      {912, 0, 8},      {913, 0, 8},      {940, 0, 8},
                                            {500, 0x501, 32}, {500, 0x502, 32}});
    return {std::string(1, 0) + every, std::string(1, kLevelFactoryFails | kLevelNoOwner) + every,
            std::string(1, 0) + package_file({{500, 1, 16}, {0, 0, 16}})};
}

}  // namespace vavodo_fuzz

// Reading the program's own image file for its symbols, the same on both
// tiers; each tier parses its own format (ELF, PE/COFF).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

// The whole file, or nothing when it cannot be read.
std::vector<uint8_t> read_whole_file(const char* path);

inline bool in_file(size_t file_size, uint64_t offset, uint64_t bytes) {
    return offset <= file_size && bytes <= file_size - offset;
}

template <typename T>
T read_at(const uint8_t* file, uint64_t offset) {
    T value;
    memcpy(&value, file + offset, sizeof value);
    return value;
}

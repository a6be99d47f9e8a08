// The pack's pictures: BC7 DDS files with the DX10 header. The header is
// checked before any size it gives is used; the levels read are those the
// size really has.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr size_t ULTRA_DDS_HEADER = 148;
inline constexpr uint32_t ULTRA_DDS_MAX_SIDE = 16384;

struct ultra_dds_info {
    uint32_t width, height;
    uint32_t levels;  // the levels summed: the header's count (1 for 0), never past 1 × 1
    uint64_t bytes;   // of those levels
};
// Checks a header; null when it is a BC7 picture the loader takes, else why not.
const char* ultra_dds_check(const uint8_t* header, size_t size, ultra_dds_info* out);

// Reads a picture file: its blocks in a new[] block (`*data`, freed by the
// caller with delete[]). Null when read, else why not.
const char* ultra_dds_read(const char* path, ultra_dds_info* info, uint8_t** data);

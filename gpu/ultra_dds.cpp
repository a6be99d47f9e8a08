/*
 * Checks and reads BC7 DDS pictures. The header check works on bytes in memory and works out the
 * size of the levels, so the file reader knows how much to allocate before it reads them. Both
 * report failure as a constant string and success as null.
 */
#include "gpu/ultra_dds.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/system.h"

namespace {
uint32_t rd32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
bool side_ok(uint32_t v) {
    return v >= 1 && v <= ULTRA_DDS_MAX_SIDE && v % 4 == 0;
}
}  // namespace

const char* ultra_dds_check(const uint8_t* h, size_t size, ultra_dds_info* out) {
    if (size < ULTRA_DDS_HEADER) return "too short for a DDS header";
    if (memcmp(h, "DDS ", 4) != 0) return "not a DDS file";
    if (memcmp(h + 84, "DX10", 4) != 0) return "no DX10 header";
    if (rd32(h + 128) != 98) return "not BC7";
    const uint32_t height = rd32(h + 12), width = rd32(h + 16);
    if (!side_ok(width) || !side_ok(height)) return "a side not a multiple of 4 in 4 to 16384";
    uint32_t count = rd32(h + 28);
    if (!count) count = 1;
    uint64_t bytes = 0;
    uint32_t levels = 0, w = width, hh = height;
    // Blocks are 4 × 4 texels of 16 bytes, with sides rounded up. An 8 × 4 picture with all its
    // levels takes 32 + 16 + 16 + 16 = 80 bytes in 4 levels, whatever larger count the header
    // gives.
    while (levels < count) {
        bytes += uint64_t{(w + 3) / 4} * ((hh + 3) / 4) * 16;
        levels++;
        if (w == 1 && hh == 1) break;
        w = w > 1 ? w / 2 : 1;
        hh = hh > 1 ? hh / 2 : 1;
    }
    *out = {width, height, levels, bytes};
    return nullptr;
}

const char* ultra_dds_read(const char* path, ultra_dds_info* info, uint8_t** data) {
    *data = nullptr;
    FILE* f = plat_fopen_read(path);
    if (!f) return "cannot open";
    uint8_t header[ULTRA_DDS_HEADER];
    const size_t got = fread(header, 1, sizeof header, f);
    const char* why = ultra_dds_check(header, got, info);
    if (!why) {
        uint8_t* block = new (std::nothrow) uint8_t[info->bytes];
        if (!block)
            why = "out of memory";
        else if (fread(block, 1, info->bytes, f) != info->bytes) {
            // The block goes here, so `*data` stays null on failure and the caller has nothing to
            // free.
            delete[] block;
            why = "shorter than its levels";
        } else {
            *data = block;
        }
    }
    fclose(f);
    return why;
}

// The image tables the graphics library's deferred state flush reads, for
// the benchmarks whose draws reach the flush.
#pragma once

#include <cstdint>

#include "runtime/guest_memory.h"

namespace bench_guest {

// The image tables the flush reads, with the contents the disc holds in
// kind: the combiner set-up's argument and operation blocks by case
// address, the filter codes, the vertex-layout sizes, the constants.
inline void plant_flush_tables() {
    static const uint32_t kArguments[6] = {0x00122743, 0x00122739, 0x001226FD, 0x00122717, 0x0012271E, 0x00122732};
    static const uint32_t kOperations[27] = {
        0x0012284E, 0x0012284E, 0x00122898, 0x001228B0, 0x001228F5, 0x001228EA, 0x001228C5, 0x00122922, 0x0012291A,
        0x0012290F, 0x0012293D, 0x00122958, 0x00122984, 0x00122984, 0x00122984, 0x00122984, 0x001229B5, 0x001229DA,
        0x00122A16, 0x00122A42, 0x00122A49, 0x00122A75, 0x00122AE1, 0x00122B26, 0x00122B4F, 0x00122AB3, 0x00122AB3};
    for (uint32_t a = 0; a < 16; a++) wr32(0x00122774 + 4 * a, kArguments[a < 6 ? a : 0]);
    for (uint32_t op = 0; op < 27; op++) wr32(0x00122D04 + 4 * op, kOperations[op]);
    static const uint32_t kCodes[9] = {0x00010000, 0x00030000, 0x00050000, 0x00010000, 0x00030000,
                                       0x00050000, 0x00020000, 0x00040000, 0x00060000};
    for (uint32_t k = 0; k < 9; k++) wr32(0x00123424 + 4 * k, kCodes[k]);
    static const uint32_t kCoordinateSizes[4] = {2, 3, 4, 1};
    for (uint32_t k = 0; k < 4; k++) wr32(0x00123110 + 4 * k, kCoordinateSizes[k]);
    static const uint8_t kComponents[8] = {0, 1, 2, 3, 4, 0, 0, 4}, kTypeBytes[8] = {1, 2, 4, 0, 1, 2, 4, 0};
    for (uint32_t k = 0; k < 8; k++) {
        wr8(0x00122EA0 + k, kComponents[k]);
        wr8(0x00122EA8 + k, kTypeBytes[k]);
    }
    for (uint32_t k = 0; k < 16; k++) wrf(0x00122E60 + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    wrf(0x0018AC34, 0.5f);
    wrf(0x0018AC38, 1.0f);
    wrf(0x0018AC50, 3.0f);
    wrf(0x00170A60, 1.0f / 255.0f);
    wrf(0x00124094, 64.0f);
    wrf(0x001711FC, 8.0f);
    wrf(0x001850E8, 256.0f);
    wrf(0x0012409C + 8, 1.0f);
}

}  // namespace bench_guest

// The 64-bit words of the input and event records, low word first.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace actors {

inline uint64_t rd_bits(uint32_t at) {
    return static_cast<uint64_t>(rd32(at + 4)) << 32 | rd32(at);
}
inline void wr_bits(uint32_t at, uint64_t v) {
    wr32(at, static_cast<uint32_t>(v));
    wr32(at + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace actors

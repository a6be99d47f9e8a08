// The tests every read through a guest pointer in the combat passes: an
// object lies in [0x10000, 0x88000000), and a read of `bytes` from it needs
// the whole span below 0x88000000 (so no read wraps the 4 GB window or
// leaves guest RAM); a field read from the game's own data needs its bytes
// mapped too.
#pragma once
#include <cstdint>

#include "mods/fixes/game_words.h"

inline bool coop_valid(uint32_t p) { return p >= 0x00010000u && p < 0x88000000u; }

inline bool coop_span_ok(uint32_t p, uint32_t bytes) { return coop_valid(p) && bytes <= 0x88000000u - p; }

// `bytes` (at least 1) at p + offset inside the valid range, first and last mapped.
inline bool coop_read_ok(uint32_t p, uint32_t offset, uint32_t bytes) {
    if (!coop_valid(p)) return false;
    const uint64_t first = static_cast<uint64_t>(p) + offset, end = first + bytes;
    if (end > 0x88000000u) return false;
    return fixes::readable(static_cast<uint32_t>(first)) && fixes::readable(static_cast<uint32_t>(end - 1));
}

// The test every read through a guest pointer in the combat's logs passes:
// an object lies in [0x10000, 0x88000000), and a read of `bytes` from it
// needs the whole span below 0x88000000 (so no read wraps the 4 GB window
// or leaves guest RAM).
#pragma once
#include <cstdint>

inline bool coop_span_ok(uint32_t p, uint32_t bytes) {
    return p >= 0x00010000u && p < 0x88000000u && bytes <= 0x88000000u - p;
}

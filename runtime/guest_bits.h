// Bit scans for routines that define the zero case. Other bit scans and
// rotations are std::countr_zero, std::countl_zero and std::rotl of <bit>;
// sign extension is a cast through int8_t or int16_t.
#pragma once
#include <bit>
#include <cstdint>

// The number of the lowest set bit of mask, or if_zero when none is set.
inline uint32_t vavodo_bsf(uint32_t mask, uint32_t if_zero) {
    return mask ? static_cast<uint32_t>(std::countr_zero(mask)) : if_zero;
}

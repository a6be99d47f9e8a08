// The plane decoder's mask tables at the values its code relies on: the
// pattern masks (nibble n sets byte j of the first mask for each set bit j,
// the second mask its complement) and the scaled masks (two halves),
// through any planter with ImagePlanter's u32.
#pragma once
#include <cstdint>

#include "guest/film/picture_decoder.h"

namespace vavodo_test {

template <class Planter>
inline void plant_picture_masks(const Planter& odd) {
    using namespace film;
    for (uint32_t n = 0; n < 16; n++) {
        uint32_t m = 0;
        for (uint32_t j = 0; j < 4; j++)
            if (n >> j & 1) m |= 0xFFu << (8 * j);
        odd.u32(kFilmPatternMask1 + 4 * n, m).u32(kFilmPatternMask2 + 4 * n, ~m);
    }
    for (uint32_t t = 0; t < 4; t++) {
        const uint32_t m = (t & 1 ? 0x0000FFFFu : 0) | (t & 2 ? 0xFFFF0000u : 0);
        odd.u32(kFilmScaledMask1 + 4 * t, m).u32(kFilmScaledMask2 + 4 * t, ~m);
    }
}

}  // namespace vavodo_test

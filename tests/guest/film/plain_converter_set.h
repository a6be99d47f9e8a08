// The plain 32-bit converter set and the MMX lanes' constants its group
// blitters read, planted through any planter with ImagePlanter's u32 (the
// tests' ImagePlanter, a benchmark's own), without a test framework.
#pragma once
#include <cstdint>

namespace vavodo_test {

// The plain 32-bit set 0x8F0260 with the span blitters of its blit entry:
// groups of four, the two group blitters, the edge and row blitters.
template <class Planter>
inline void plant_plain_blitters(const Planter& planter) {
    planter.u32(0x008F0260, 4).u32(0x008F0260 + 0x04, 2).u32(0x008F0260 + 0x0C, 2).u32(0x008F0260 + 0x58, 0);
    planter.u32(0x008F0260 + 0x08, 0x0014C5B0).u32(0x008F0260 + 0x10, 0x0014C800);
    planter.u32(0x008F0260 + 0x74, 0x0014C360).u32(0x008F0260 + 0x78, 0x0014C440);
}

// The MMX lanes' constants at the studio-range expansion the tables use.
template <class Planter>
inline void plant_studio_lanes(const Planter& planter) {
    for (uint32_t k = 0; k < 2; k++)
        planter.u32(0x001D8648 + 4 * k, 0x00100010).u32(0x001D8650 + 4 * k, 0x4A854A85).u32(0x001D8658 + 4 * k, 0x7F007F00);
}

}  // namespace vavodo_test

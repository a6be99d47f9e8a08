// The ground sample shared by entities and characters: the probe straight
// below, the set-down on a hit and the world sweep into the caller's four
// outputs. A character also takes the ground's area and notes the object it
// stands on.
#pragma once
#include <cstdint>

namespace entity {

struct GroundSample {
    uint32_t handler;         // the guest exception handler of the routine
    uint32_t return_address;  // the first of the routine's ten
    bool takes_area;          // the area id of the ground into +0x11A
    uint32_t standing_on;     // field for the object under it, 0 for none
};

// Runs on the caller's entry state: ecx the object, (a1, a2, a3, a4) the
// outputs; pops 16.
void ground_sample(const GroundSample& how);

// The longer collision probe below the point p (x, y, z, w) and the sample
// of the element it hits into (colour, word, second, further), or with no
// hit the world's second colour alone; true on a hit. Its calls return to
// ra (the probe), ra + 1 (the second colour) and ra + 2 (the sample).
bool probe_sample(uint32_t p, uint32_t colour, uint32_t word, uint32_t second, uint32_t further, uint32_t ra);

}  // namespace entity

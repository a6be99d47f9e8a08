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

}  // namespace entity

// Attach points of the extra hero's skeleton (see attach_points.h).
#include "mods/heroes/attach_points.h"

uint32_t guest_bone_for(const uint8_t*, uint64_t, const uint8_t*, uint64_t, int, uint32_t) { return 0; }

uint64_t skel_repair(uint8_t*, uint64_t, uint64_t header_end, const uint8_t*, uint64_t, const uint8_t*, uint64_t, int,
                     int) {
    return header_end;
}

void attach_points_reset_for_tests() {}

// The shared camera's framing point on the tower level, where the plain
// midpoint of players on opposite sides falls inside the tower. Game thread
// only.
#pragma once
#include <cstdint>

struct coop_cam_frame;

// Moves the followed character `target` (already on the plain framing
// point) to the players' mean bearing round the tower's axis at their mean
// distance from it; `saved` holds player 1's real position. Only on the
// tower level and without MK_COOP_OBSIMID; z is left as it is.
void coop_obsi_frame(uint32_t target, const coop_cam_frame* saved);

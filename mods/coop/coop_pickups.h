// Pickups for several players: an extra player takes the level's placed
// pickups himself; at the harder difficulties the full potions are made small
// and the health drops thinned (coop_potions_frame is in coop_place.h).
// Game thread only.
#pragma once

// One extra player's pass over the level's pickups; the live slot's.
void coop_p2_placed_pickups();

// Tests: the file's program-wide state back to start-up.
void coop_pickups_reset_for_tests();

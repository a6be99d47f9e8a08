// The Mount Cinder carry: on the volcano level a hero who drops off a ledge
// above the lava, or stalls against the ground's seams, is held at the
// height he last stood at and carried along his stick over the walkable
// cells until he stands on ground again. Game thread only.
#pragma once

// Once per versus frame, after the held-still watch.
void vs_cinder_walk();

// Tests: every player's carry back to its start.
void vs_cinder_reset_for_tests();

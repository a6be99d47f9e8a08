// The shield hunt of shield mode: while the shield lies in the arena the
// banner points both players to it, and the first player to reach it carries
// it. Game thread only.
#pragma once

// Step 18 of the versus frame in shield mode: the compass banner and the
// pick-up of the shield laid at the round start.
void vs_shield_hunt();

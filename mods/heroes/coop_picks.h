// Co-op hero picks for a level pack: which of players 2 to 4 get a skin of
// their own in the rebuilt pack and which play a copy of player 1's hero; a
// pick that would only repeat player 1's hero is replaced, with enough
// players, by a playable hero nobody plays. The result stands in s_playas,
// s_coop_skin and s_px_skin (mods/fixes/hero_state.h) until the next level
// pack opens. Game thread only.
#pragma once

// Settles the picks for the level pack `basename` and clears the co-op skin
// pair lists.
void coop_picks(const char* basename);

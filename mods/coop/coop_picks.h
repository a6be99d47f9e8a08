// Hero picks of players 2 to 4: the skin name each extra player plays in a
// level (null: player 1's hero), decided when the level's resources are
// redirected, from a switch, the story levels that fix it, the co-op menu's
// choice or, for players 3 and 4, the retail heroes nobody plays yet.
// Game thread only.
#pragma once

// Player 2's pick for the level file `level` (may be null); stored as the
// live slot's pick. Null outside clone mode, everything left unchanged.
const char* mk_coop_p2_char(const char* level);
// The pick of player index + 2 (index 1 or 2) when he exists; stored, with
// whether he keeps player 1's weapons, in slot index.
const char* mk_coop_px_char(int index, const char* level);
// Sets slot index's pick (index 1 or 2) to a copy of `name` (at most 31
// characters); the live slot is restored.
void mk_coop_px_char_set(int index, const char* name);
// Sets the live slot's pick to `text` and gives it.
const char* mk_coop_p2_char_set(const char* text);

// Tests: the kept copies of picks back to empty.
void coop_picks_reset_for_tests();

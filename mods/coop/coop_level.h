// The co-op state at a new level: slot 0 live, players 3 and 4 pristine,
// player 2's level state cleared and his level experience kept for the next
// take-over.
#pragma once

// Runs for every file the game opens from its worlds folder.
void coop_level_reset();

// Tests: the once-in-the-run switch back to unread.
void coop_level_reset_for_tests();

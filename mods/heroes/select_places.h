// The character select's places and unlocks: the eleven cursor places, the
// lock rule and Halvard's wins kept per save in heroes/unlocks.txt.
#pragma once

// Wins Halvard needs for each skin 0 to 6 (in place order 2, 3, ... 8).
extern const int s_unlock_at[7];
// Halvard's finishes of the Tower of Obsidan in the current save (-1 not read yet).
extern int s_halvard_wins;

// The newest save's count from the unlock file (cached in s_halvard_wins).
int halvard_wins();
// The count of `save` in the unlock file: 0 for an empty name, no file or no line.
int wins_read(const char* save);

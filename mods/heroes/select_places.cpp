// The character select's places and unlocks.
#include "mods/heroes/select_places.h"

const int s_unlock_at[7] = {2, 3, 4, 5, 6, 8, 7};
int s_halvard_wins = -1;

int halvard_wins() { return s_halvard_wins < 0 ? 0 : s_halvard_wins; }

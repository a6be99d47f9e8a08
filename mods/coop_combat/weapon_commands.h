// Player 2's weapon ids and the weapon script commands replayed for him.
#pragma once

// Gives each of player 2's weapons the id his hero has for its slot and
// loads that id's stats; `tag` names the caller in the log.
void coop_p2_weapon_ids(const char* tag);

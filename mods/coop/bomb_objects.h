// The level's explosive props as the test switches pick them: world objects
// of the weapon-object class with role 7, health of at least 1 and "BOMB" in
// the first 60 characters of their name (any letter case). Game thread.
#pragma once
#include <cstdint>

// The (n+1)-th of them in the world-object list (n from 0) whose label holds
// `label` (null: any), its name stored in `name`; 0 when there is none.
uint32_t coop_bomb_object(long n, const char* label, char (&name)[64]);

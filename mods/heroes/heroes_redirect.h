// The extra heroes' file-open redirect: a guest path in, the host path that
// serves it out (null: the game's own file). Asked first by the path-redirect
// chain for every guest path, on whichever thread translates it; it also
// watches the game's file traffic (the prologue puts hero 4's guest aside,
// the next level or the main menu brings him back).
#pragma once
#include <cstdint>

const char* heroes_redirect(const char* path);

// The hero-4 guest put aside while the prologue runs: -2 nothing aside, -1
// the prologue began with no guest, else the skin.
extern int32_t redirect_saved;

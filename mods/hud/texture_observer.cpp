// The alternative HUD's texture observer (no edits yet: the pixels pass as decoded).
#include "mods/hud/texture_observer.h"

void e3_tex(uint32_t, uint32_t*, uint32_t, uint32_t) {}

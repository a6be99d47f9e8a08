// The game's hint texts that name pad buttons ("Press the A button to
// continue.", the ranged-weapon tips, the pause hint), found in guest memory
// by a background scan and rewritten in place with the bound keys or the
// current pad family's button names.
#pragma once
#include <cstdint>

#include "mods/hud/prompts.h"

// Tests only: the hint state back to its start (a running scan is stopped).
void hint_texts_reset_for_tests();

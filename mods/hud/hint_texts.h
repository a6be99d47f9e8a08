// The game's hint texts that name pad buttons ("Press the A button to
// continue.", the ranged-weapon tips, the pause hint), found in guest memory
// by a background scan and rewritten in place with the bound keys or the
// current pad family's button names (kb_txt_apply, in prompts.h).
#pragma once
#include <cstdint>

#include "mods/hud/prompts.h"

// Expands a hint template (translated first) into at most 255 UTF-16 units
// and a terminating 0 in `out` (256 units): "{d}" names the controls bound
// to action d, "{M}" the movement controls. Returns the length.
int kb_txt_make(const char* templ, uint16_t* out);

// The scan's body: walks the guest RAM for the game's hint texts and hands
// the places over to the next kb_txt_apply. Returns 0. Started by
// kb_txt_apply on a runtime thread, which the layout shutdown stops.
int kb_scan_thread(void* param);

// A scan is running.
bool hint_scan_running();

// Tests only: the hint state back to its start (a running scan is stopped).
void hint_texts_reset_for_tests();

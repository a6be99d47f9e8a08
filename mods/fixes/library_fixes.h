// The overrides in the game's linked graphics and sound libraries: the gamma
// ramp set, the voice status query's stuck-voice watch and the texture-set log.
#pragma once

// Tests only: the voice watch and the texture log's caller slots back to
// their start.
void library_fixes_reset();

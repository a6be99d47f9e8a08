// Small overrides around the heroes' progress and level results, and the
// queries other modifications ask about the extra hero and the level.
#pragma once

// The skin of the extra hero playing as hero 4, or -1 (extra heroes off,
// another hero, or none chosen).
int mk_heroes_guest();
// 1 while the prologue level is loaded or loading.
int mk_level_is_prologue();
// The level index the level-byte hook was asked last, -1 before any or for 0.
int mk_heroes_q14_level();

// Tests only: the upgrade counter's clock and carried fraction back to their
// start.
void hero_overrides_reset();

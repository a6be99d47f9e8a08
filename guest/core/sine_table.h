// The game's sine table: 512 pairs of floats (sine, cosine) at g:0x8D2978,
// its angles from image constants, and the ready byte. The game start-up and
// the routines that rebuild the table share this fill.
#pragma once

// Fills the 512 pairs and sets the ready byte.
void core_fill_sine_table();

// The co-op character select: every player picks a hero on the game's own
// select screen in turn. After player 1 confirms, an injected B backs the
// game out, players 2 to 4 move the same cursor (the pad filter merges the
// turn's pad) and each pick is kept as a skin key; then the cursor is
// stepped back to player 1's hero and START confirms it. Two lines above the
// select say whose turn it is; a Ready line ends it. Game thread only.
#pragma once

// The turn logic, once a front-end frame (after the pointer's frame).
void coop_select_tick();
// After the select's element is drawn: the two lines and the Ready line.
void mk_coop_select_draw();
// 1 while a player other than player 1 chooses.
int mk_coop_p2_turn();
// Player 1's hero key for an online game: his place's title lowered when it
// is one of the twelve heroes' keys, else "caldrin".
const char* mk_net_p1_key();

// The Ready picture made now from the game's font 3 into the overlay's
// slot (the select does it once, when Ready first shows): 1 when made. For
// tests and the fuzz target of the game's font.
int coop_ready_picture();

// Tests: the select's state (and the once-a-process Ready picture) back to
// the start.
void coop_select_reset_for_tests();

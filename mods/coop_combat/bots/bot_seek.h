// The goal seeker: a debugging driver of the virtual pads that walks a
// player's character to an enemy by the left stick alone, learning how stick
// directions turn into world directions from his movement (no camera), and
// presses buttons in a fixed rhythm once there. Game thread only, inside the
// pad poll (player 1's pad too).
#pragma once
#include <cstdint>

// One step of seeking for the character `seeker` with state entry `which` of
// coop_sk (0 player 1's seeker, 1 the extra players'; any other entry does
// nothing): the left stick or one analog button of pad, or nothing.
void coop_seek_for(unsigned char* pad, uint32_t seeker, int which);
// coop_seek_for for the live slot's character.
void coop_seek(unsigned char* pad);
// Clears pad, walks the live slot's character to its nearest enemy with the
// bot walker and presses the rhythm's button there.
void coop_seek_near(unsigned char* pad);
// The analog button (0 A, 1 B, 2 X, 3 Y, ... 7) the rhythm presses at now;
// -1 for an entry of MK_COOP_SEEKSEQ that names no analog button.
int coop_seek_btn(uint32_t now);

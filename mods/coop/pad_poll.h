// The controller overrides of the extra players' virtual pads: the port
// update opens ports 1 to 3 for them with fixed handles, and the pad poll
// answers those handles with packets built on the host (his own host pad,
// the pad script, the bot or a seek test) and masks player 1's real pad
// while he is down or a versus round has not begun. Game thread only.
#pragma once
#include <cstdint>

// The handles written into empty port words: player 1's idle test pad on
// port 0, and one per extra player (slot s on port s + 1).
constexpr uint32_t kCoopIdleHandle = 0xFEED0000;
constexpr uint32_t kCoopPadHandle = 0xFEED0001;

// Tests: the poll's and the port update's own statics back to their start.
void coop_pad_poll_reset_for_tests();
void coop_port_update_reset_for_tests();

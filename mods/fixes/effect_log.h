// The effect creation log (MK_PARTLOG: which effects the game creates and
// from where, the glow command's arguments) and the one dump of the game's
// weapon table (MK_WDBDUMP).
#pragma once
#include <cstdint>

// Kind 0 an effect start (effect id, position pointer, its third word), 1
// the glow script command (its three stack words); the creating code's
// return address on top of the guest stack.
void mk_partlog(int kind, uint32_t w1, uint32_t w2, uint32_t w3);

// Tests only: the cached switches, counters and the dump's once-flag back
// to their start.
void effect_log_reset();

// The AC97 bus-master write trap: the game's sound library starts a channel
// reset by writing the reset bit of a channel's control byte and then waits
// for it to clear. The page is read-only; after each write the handler
// clears the reset bit of all eight channels, so a reset reads as done at once.
#pragma once
#include <cstdint>

#include "platform/faults.h"

// Puts ac97_write_veh at the front of the exception chain (1 on success).
// The caller then makes the page at 0xFEC00000 read-only.
int xbox_ac97_trap_arm();
// Takes the handler out again and gives the page back its write access.
void xbox_ac97_trap_disarm();
int ac97_write_veh(plat_fault* fault);

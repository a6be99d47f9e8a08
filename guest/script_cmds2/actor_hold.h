// What the commands that put a character under a script's hold (taking
// control, the ladder) switch together: six actor flag bits through their
// setters in one fixed order, and the script control byte with the stance.
#pragma once
#include <cstdint>

#include "guest/script_commands/command_frame.h"

namespace script_commands {

// The actor's brain word, the script control byte and the two brain word
// bits the hold sets.
const uint32_t kBrain = 0x494, kScriptHeld = 0x3B9;
const uint32_t kBrainHeld = 0x20000, kBrainOnLadder = 0x40000;

// Bits 0x20, 0x400, 0x800, 0x20 again (directly), 0x40, 0x80 and 0x100 of
// A's flags cleared (on 0) or set (on 1), each through its own setter.
void switch_actor_flags(CommandFrame& f, uint32_t a, uint32_t on);

// The script control byte, then the stance (held: 2; let go: 6).
void hold_character(CommandFrame& f, uint32_t a, bool held);

// The brain word's bits set or cleared.
void switch_brain_bits(uint32_t a, uint32_t bits, bool on);

}  // namespace script_commands

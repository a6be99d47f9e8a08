// The library's waits on the audio processor, each bounded: the emulation
// may not exist (no sound) or may never answer (nothing emulates the signal
// processors), and the game must go on either way.
#pragma once
#include <cstdint>

namespace dsound {

const uint32_t kFreeSpaceRegister = 0xFE820010;

// Reads the front end's free space until it reaches `bound`: in bytes, or
// in methods (the value / 4) when `in_methods`. Returns at once without an
// audio processor (sound is silent) and after 100 ms of host time without
// enough space; each logs once. Returns the last value read (raw bytes; 0
// without a processor).
uint32_t wait_free_space(uint32_t bound, bool in_methods);

// Waits for the effects processor to clear the mailbox word at `word` after
// `command`; after 50 ms of host time stores 0 itself (logged once), as
// nothing else will. Reads never hoisted out of the loop.
void wait_mailbox(uint32_t word, uint32_t command);

// Reports once that an AC97 channel stayed in reset (the runtime's write
// trap that ends a reset could not be armed).
void report_channel_reset_stuck(uint32_t channel);

// Tests: the once-only log lines may appear again.
void apu_waits_reset_for_tests();

}  // namespace dsound

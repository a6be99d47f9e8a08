// The library lock and the locked-entry shape every public implementation
// of the library follows: enter (only at passive IRQL), fail with 0x80004005
// once the audio processor is shut down, run the body, leave when entered.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "runtime/vavodo.h"

namespace dsound {

// Calls the lock routine 0x00128C07 from `return_address`; the entered flag.
uint8_t lock_enter(uint32_t return_address);
// The inline leave of every caller: the kernel's critical-section leave
// through its import slot, only when the lock was entered.
void lock_leave(uint8_t entered, uint32_t return_address);

// Enter, shutdown test, body, leave. `body` runs with the lock held (or at
// raised IRQL without it) and returns the status; a shut-down library gives
// 0x80004005 without running it. The status is left in eax.
template <class Body>
void locked_entry(uint32_t enter_ra, uint32_t leave_ra, Body body);

// The public entries that only pass on to the voice of their object
// (argument 0, whose word at `voice_field` is the voice): a locked entry
// whose body calls `routine` with thiscall and `args`. The lock, the leave
// and the call return to entry + 1, + 2 and + 3; the entry's exit removes
// `pops` argument bytes.
void forward_to_voice(uint32_t voice_field, vavodo_fn routine, uint32_t entry, std::initializer_list<uint32_t> args,
                      uint32_t pops);

}  // namespace dsound

#include "guest/dsound/dsound_lock_impl.h"

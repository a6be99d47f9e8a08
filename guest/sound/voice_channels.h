// The channel pool as the play paths use it: a free channel taken from the
// stack, and a channel record found by its id.
#pragma once

#include <cstdint>

namespace sound {

constexpr uint32_t kNoChannel = 0xFFFFFFFFu;

// The channel at stack[taken] (taken is increased first), or kNoChannel when
// none is free, the entry is 0 or its id negative.
uint32_t take_free_channel();

// The record whose id is `id`, searched two stack entries per step from
// position 0; 0 when none has it.
uint32_t find_channel(uint32_t id);

}  // namespace sound

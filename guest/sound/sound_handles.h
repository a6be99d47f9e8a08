// The packed sound handle: bits 0-5 the first channel, 6-11 the second
// (63 = none), 12-31 a serial; 0 is no sound.
#pragma once

#include <cstdint>

namespace sound {

constexpr uint32_t kNoSecondChannel = 63;

constexpr uint32_t first_channel(uint32_t handle) { return handle & 0x3F; }
constexpr uint32_t second_channel(uint32_t handle) { return (handle >> 6) & 0x3F; }

// The handle names a sound that still plays: nonzero, its channels valid,
// and each channel's record still holding it.
bool handle_current(uint32_t handle);

// A new handle of channels first and second (63 = none), taking the next
// serial; 0 (no serial taken) when a channel is out of range.
uint32_t make_handle(uint32_t first, uint32_t second);

}  // namespace sound

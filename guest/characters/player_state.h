// The player control globals that the hero code, the spawning code and the
// script commands share (each player's copy in co-op): the player
// character, its camera view, the weapon effect slots and the gate word.
#pragma once
#include <cstdint>

namespace player_state {

constexpr uint32_t kPlayer = 0x0043B15C;        // Character
constexpr uint32_t kCameraView = 0x0043B164;
constexpr uint32_t kEffectSlots = 7;
constexpr uint32_t kEffectIds = 0x0043B22C;     // 7 ids, 0 = none
constexpr uint32_t kEffectObjects = 0x0043B248; // 7 effect objects, 0 = none
constexpr uint32_t kGate = 0x0043B1A8;
constexpr uint32_t kGateClock = 0x001B0C44;     // f32

}  // namespace player_state

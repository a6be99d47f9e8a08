// The game's words the fixes read throughout, and the tests a guest pointer
// from game data passes before it is followed.
#pragma once
#include <cstdint>

#include "runtime/address_space.h"

namespace fixes {

constexpr uint32_t kHeroByte = 0x004AB69D;  // the current hero 1 to 4 (4 the one extra heroes replace)
constexpr uint32_t kScreenId = 0x004AD050;  // the application's screen id (6 play)
constexpr uint32_t kPlayer = 0x0043B15C;    // the player character

// A pointer into the game's heap, guest RAM 0x80000000 to 0x87FFFFFF.
inline bool guest_ram(uint32_t p) { return p >= 0x80000000u && p <= 0x87FFFFFFu; }
// Memory the word holding byte `p` lies in is there to be read.
inline bool readable(uint32_t p) { return xbox_IsMappedWord(p & ~3u) != 0; }
// A guest RAM pointer whose `bytes` from it are there to be read.
inline bool there(uint32_t p, uint32_t bytes) {
    return guest_ram(p) && guest_ram(p + bytes - 1) && readable(p) && readable(p + bytes - 1);
}

}  // namespace fixes

// The game records the troll's combat fixes read, and the gate every troll
// path passes: the troll skin plays as hero 4 with the debug byte clear and a
// player character in the game's heap.
#pragma once
#include <cstdint>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "runtime/guest_memory.h"

namespace fixes {

constexpr int kTrollSkin = 9;
constexpr uint32_t kTrollDebugByte = 0x0043BABC;  // every troll path needs it 0

// Attack record.
namespace attack {
constexpr uint32_t kOwner = 0x08, kWeapon = 0x14, kDamage = 0x18, kKind = 0x1C, kMode = 0x24, kVictims = 0x28;
}
// Weapon object: its two placements (row-vector 4x4 matrices), kind and model.
namespace weapon {
constexpr uint32_t kMatrixNow = 0x60, kMatrixBefore = 0xA0, kKind = 0x2F4, kModel = 0x494;
constexpr uint32_t kAxisRow = 0x70, kOrigin = 0x90;  // of the matrix at kMatrixNow
}
// Character: position and class word.
namespace character {
constexpr uint32_t kPosition = 0x90, kClass = 0x2F0;
}

// The mace head lies this far along the weapon's axis row from its origin.
constexpr float kMaceHead = 5.196826f;

// Objects of the game's heap the troll code follows.
inline bool troll_object(uint32_t p) { return p >= 0x80000000u && p <= 0x83FFEFFFu; }
// Stack or image records (attack records live on the stack).
inline bool troll_record(uint32_t p) { return p >= 0x00010000u && p <= 0x83FFEFFFu; }
// Where the sweep test's outputs may be written.
inline bool troll_output(uint32_t p) { return p >= 0x00010000u && p <= 0x83FFFFEFu; }

// The troll skin plays as hero 4 and the debug byte is clear.
inline bool troll_plays() {
    return s_guest == kTrollSkin && rd8(kHeroByte) == 4 && rd8(kTrollDebugByte) == 0;
}
// ... and the player character is a heap object (the combat log's rows).
inline bool troll_gate() { return troll_plays() && troll_object(rd32(kPlayer)); }

}  // namespace fixes

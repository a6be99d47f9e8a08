// Guest layouts the game fixes read in the game's own lists: the counted
// list (count, head, tail), the effect manager's globals and the game pool's
// allocation selector.
#pragma once
#include <cstdint>

#include "guest/weapons/effect_object.h"

namespace game_lists {

// A counted list: count word, head node, tail node.
namespace counted_list {
constexpr uint32_t kCount = 0, kHead = 4, kTail = 8;
}  // namespace counted_list

// The effect manager: the 64 object pointers made at its set-up (the first
// word changes whenever the game rebuilds the pool), the live and the free
// list of effect nodes.
constexpr uint32_t kEffectTable = effect_object::kObjects;  // 0x0043AC08
constexpr uint32_t kEffectsLive = effect_object::kRunning;  // 0x0043AD1C
constexpr uint32_t kEffectsFree = effect_object::kFree;     // 0x0043AD2C
constexpr uint32_t kGamePoolEffects = effect_object::kCap;

// The game pool's allocation selector: a nonzero byte serves requests from
// the arena whose next address and remaining-count word's address follow.
constexpr uint32_t kArenaOn = 0x006B1CEC;     // u8
constexpr uint32_t kArenaNext = 0x006B1D00;
constexpr uint32_t kArenaLeftWord = 0x006B1D04;

}  // namespace game_lists

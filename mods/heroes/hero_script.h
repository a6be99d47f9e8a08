// Player 2's animation machine when he plays one of the game's own heroes in
// a level loaded for another: the script image of that hero's variant of the
// current level, copied into guest memory for the co-op code to run. Game
// thread.
#pragma once
#include <cstdint>

// The guest address of the copied script image of the hero named `key`
// (caldrin, ithvane or borrik, any case), its length stored through `size`;
// 0 (and a size of 0) when that hero has no variant, the variant cannot be
// read or its script holds no machine of his. Each co-op slot keeps its own
// block, reused while it is large enough.
uint32_t mk_heroes_hero_script(const char* key, uint32_t* size);

// The guest block of each co-op slot and its capacity (tests read them).
constexpr int kHeroScriptSlots = 3;
extern uint32_t hero_script_mem[kHeroScriptSlots];  // not per player
extern uint32_t hero_script_cap[kHeroScriptSlots];  // not per player

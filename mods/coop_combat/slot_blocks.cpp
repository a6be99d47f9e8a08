// The run-long guest blocks of the extra players' slots.
#include "mods/coop_combat/slot_blocks.h"

#include "mods/coop/coop_slots.h"
#include "runtime/contiguous_memory.h"

namespace {

constexpr int kSlots = 3;
constexpr uint32_t kAlignment = 16;

static uint32_t s_blocks[COOP_BLOCK_USES][kSlots];  // not per player: one table for the run

}  // namespace

uint32_t coop_slot_block(coop_slot_block_use use) {
    const int slot = coop_slot_cur;
    if (use < 0 || use >= COOP_BLOCK_USES || slot < 0 || slot >= kSlots) return 0;
    uint32_t& block = s_blocks[use][slot];
    if (block == 0) block = xbox_ContiguousAlloc(coop_slot_block_bytes(use), kAlignment);
    return block;
}

void coop_slot_blocks_reset_for_tests() {
    for (auto& use : s_blocks)
        for (uint32_t& block : use) block = 0;
}

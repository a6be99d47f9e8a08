// Guest blocks that live for the whole run, one per extra player's slot and
// use. The level reset wipes the per-player words of players 3 and 4, so a
// per-player word that holds such a block takes it from this table again
// rather than allocating another. Game thread only.
#pragma once
#include <cstdint>

enum coop_slot_block_use {
    COOP_BLOCK_START_RECORDS,  // the launch pre-hook's four 16-byte start records (64 bytes)
    COOP_BLOCK_EVENT_RECORD,   // the copy weapons' death-event argument record (64 bytes)
    COOP_BLOCK_HUD_OWN_STRIP,  // the HUD's copy of the player's own sword strip (27 elements)
    COOP_BLOCK_HUD_ALLY_LISTS, // the HUD's moved top-right lists (6 lists of 64 elements)
    COOP_BLOCK_HUD_BOSS_LISTS, // the HUD's moved boss bars (4 lists of 32 elements)
    COOP_BLOCK_USES
};

// The size of `use`'s block in bytes (its users check theirs against it).
constexpr uint32_t coop_slot_block_bytes(coop_slot_block_use use) {
    constexpr uint32_t bytes[COOP_BLOCK_USES] = {64, 64, 27 * 220, 6 * 64 * 220, 4 * 32 * 220};
    return use >= 0 && use < COOP_BLOCK_USES ? bytes[use] : 0;
}

// The live slot's block (alignment 16) for `use`, allocated from the
// contiguous window on first need; 0 when that fails (asked again next time).
uint32_t coop_slot_block(coop_slot_block_use use);

// Tests: the table forgotten (each test's guest memory is fresh).
void coop_slot_blocks_reset_for_tests();

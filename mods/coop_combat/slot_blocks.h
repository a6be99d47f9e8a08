// Guest blocks that live for the whole run, one per extra player's slot and
// use. The level reset wipes the per-player words of players 3 and 4, so a
// per-player word that holds such a block takes it from this table again
// rather than allocating another. Game thread only.
#pragma once
#include <cstdint>

enum coop_slot_block_use {
    COOP_BLOCK_START_RECORDS,  // the launch pre-hook's four 16-byte start records
    COOP_BLOCK_EVENT_RECORD,   // the copy weapons' death-event argument record
    COOP_BLOCK_USES
};

// The live slot's 64-byte block (alignment 16) for `use`, allocated from the
// contiguous window on first need; 0 when that fails (asked again next time).
uint32_t coop_slot_block(coop_slot_block_use use);

// Tests: the table forgotten (each test's guest memory is fresh).
void coop_slot_blocks_reset_for_tests();

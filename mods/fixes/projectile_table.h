// The game's projectile parameter table, found where it lies in guest RAM,
// and the release of the select screen's voice cues.
#pragma once
#include <cstdint>

// The guest address of the record of projectile `type`, 0 when the table
// or that record is not found.
uint32_t proj_record(uint32_t type);
// Every frame: 400 ms after the hooks put an extra hero's voice into the
// two select cues, gives them back to the game.
void select_gone();
// The interface sound bank, whose cues the select voice uses, is loaded.
bool interface_bank_loaded();

// Tests only: the table's address found last (0 none).
extern uint32_t s_prec_va;

// The heroes' progress while an extra hero stands in for hero 4: the level
// bytes the select screen asks (id 14), Halvard's own record kept in a save
// (id 12), the select state reset after a load (id 11), and the logs of the
// current hero and of setting it (ids 4 and 5).
#pragma once
#include <cstdint>

#include "mods/fixes/hero_hooks.h"
#include "mods/heroes/menu_saves.h"
#include "mods/heroes/select_places.h"

// The hero the level-byte hook was asked for last (with s_q14_lv).
extern uint32_t s_q14_he;
// The owner put aside for a save: -1 none, -2 done (the owner is back).
extern int s_rec_saving_owner;
// The save name of the last load, kept twice, is s_loaded_key and s_save_key
// (mods/heroes/menu_saves.h); Halvard's wins of the tower level in it are
// s_halvard_wins (mods/heroes/select_places.h).

// Level byte j of hero h (1 to 4) in the game's progress.
constexpr uint32_t level_byte(uint32_t h, uint32_t j) { return 0x004AB68F + 15 * h + j; }

int current_hero_enter(HookRegs& regs);
int current_hero_leave(HookRegs& regs);
void set_hero_log(const HookRegs& regs, int phase);
int save_load_enter(HookRegs& regs);
int save_load_leave(HookRegs& regs);
int save_store_enter(HookRegs& regs);
int save_store_leave(HookRegs& regs);
int level_byte_enter(HookRegs& regs);
int level_byte_leave(HookRegs& regs);

// Every value above, the logged keys and the one-time line back to their start.
void hook_progress_reset();

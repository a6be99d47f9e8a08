// The projectile launch (id 22) and hit pass (id 23) while an extra hero
// plays: the Pellin skin throws a stone, the rock throwers rocks with a fire
// rock and every few throws a fire pot, player 2 shoots his character's
// projectile; the rocks are registered for their trails and bursts, and many
// switches log the launch.
#pragma once
#include "mods/fixes/hero_hooks.h"

int launch_enter(HookRegs& regs);
int launch_leave(HookRegs& regs);
int hits_enter(HookRegs& regs);
int hits_leave(HookRegs& regs);

// The projectile type player 2's character `name` shoots (13 for a name not
// in the table).
uint32_t coop_shot_type(const char* name);

// Tests only: the throw count, the log budgets and the tracked projectile
// back to their start.
void hook_launch_reset();

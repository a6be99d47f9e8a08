// The hero's weapons in the scripted scenes' weapon steps (id 21) and the
// resource lookups they make (id 2): Halvard's weapon lookups ask for the
// extra hero's, a second-hand weapon gets a second run of the step, and the
// hero's weapon resources and objects are kept for the launch and bolt work.
// The object-creation step (id 1) only logs.
#pragma once
#include "mods/fixes/hero_hooks.h"

int weapon_step_enter(HookRegs& regs);
int weapon_step_leave(HookRegs& regs);
void weapon_step_log(const HookRegs& regs, int phase);
int weapon_lookup_enter(HookRegs& regs);
int weapon_lookup_leave(HookRegs& regs);
void weapon_lookup_log(const HookRegs& regs, int phase);
void object_step_log(const HookRegs& regs, int phase);

// Tests only: the one-time table dumps may run again.
void hook_weapons_reset();

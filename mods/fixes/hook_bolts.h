// The bolt-casting extra heroes' magic bolts: marked at their launch (id 22
// before the game's launch), sent straight to the end of their path after
// it with the caster's weapon model, their colour and a trail of particle
// effects from the staff tip; player 2's trails wait until a hooked call
// runs outside his context. Game thread only.
#pragma once
#include "mods/fixes/hero_hooks.h"

// Before the launch: the hero's bolt (the launch is not player 2's), and
// player 2's bolt cast by `skin` (his launch, once its type is set).
void bolt_mark_hero(const HookRegs& regs);
void bolt_mark_p2(const HookRegs& regs, int skin);
// After the launch of s_launching.
void bolt_send();
// Before each hit pass of the projectile in ecx (MK_COOP_BEAMLOG).
void bolt_progress_log(const HookRegs& regs);
// Player 2's waiting trails, made when his context is not the live one.
void mk_heroes_drain_p2_trails();

// Player 2's trails waiting: effect id, step count n, start and delta.
struct BoltTrail {
    uint32_t effect;
    int32_t n;
    float start[3], delta[3];
};
constexpr int kTrailsWaiting = 4;
extern BoltTrail s_p2beam[kTrailsWaiting];
extern int s_p2beam_n;

// Tests only: the queue, the shot counters and the logs back to their start.
void hook_bolts_reset();

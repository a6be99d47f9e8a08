// Animated models advance by exactly speed x ticks over time: the game's
// step cuts each step's product to whole ticks, the fraction it loses is
// carried into the model's next step.
#pragma once
#include <cstdint>

// The whole ticks the game's step took after carried steps, this report
// window (the statistics' delivered figure).
extern double g_mk_anim_deliv;
// The bits of the game clock's frame time seen last (a new value is a new frame).
extern uint32_t g_mk_anim_lastdt;

// Tests only: the carry table, the statistics and the cached switch back
// to their start.
void anim_carry_reset();

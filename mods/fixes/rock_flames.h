// The troll's thrown rocks: flames and a trail while they fly, and a fire
// pot that ends its flight whole burst by the game's own burst routine,
// unless the game burst it itself.
#pragma once
#include <cstdint>

// 1 while the rock section runs the game's burst routine; the bursts the
// game made by itself.
extern uint8_t s_self_burst;
extern uint32_t s_burst_n;

// An effect start seen by the effect creation log: effect `id` at the
// guest point `position`, created from `return_address`. A fire pot's burst
// by the game marks the nearest flying slot burst.
void fire_rock_burst_seen(uint32_t id, uint32_t position, uint32_t return_address);

// The frame hook's rock section: each occupied rock slot gets its trail
// and flame while it flies, and is freed when its flight has ended (a fire
// pot left whole burst first).
void fire_rock_frame();

// Tests only: the burst state and the cached switches back to their start.
void rock_flames_reset();

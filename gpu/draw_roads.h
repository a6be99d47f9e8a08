// The Direct3D 11 roads of one draw, chosen after the shared preparation of
// sw3d_batch: the raw road, the processor transform road and the hardware
// vertex-program road. Render thread only.
#pragma once
#include <cstdint>

void gpu_draw_on_card();

// Draws of the processor transform road in program mode.
extern uint32_t g_hwvp_stat_cpu;

// Tests: forget the switches read.
void gpu_draw_roads_reset_for_tests();

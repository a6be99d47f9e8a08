// The image blit: subchannel 2's size method copies a rectangle between the
// surfaces that subchannel 3 describes (registers in s_blit, nv2a_state.h).
#pragma once
#include <cstdint>

// Runs the blit for the size word (width low 16 bits, height high 16 bits).
void gpu_blit(uint32_t size);

// Tests only: stands in for the device mode when set. (The Direct3D copy
// between guest surfaces is gpu_blit_copy, gpu/gpu_blit_copy.h.)
struct gpu_blit_hooks {
    int (*device_on)();
};
extern gpu_blit_hooks g_blit_hooks;

// Blits so far (the first 20 are logged).
extern uint32_t g_blit_count;

// Tests only: count and hooks back to the start.
void gpu_blit_reset_for_tests();

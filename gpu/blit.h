// The image blit: subchannel 2's size method copies a rectangle between the
// surfaces that subchannel 3 describes (registers in s_blit, nv2a_state.h).
#pragma once
#include <cstdint>

// Runs the blit for the size word (width low 16 bits, height high 16 bits).
void gpu_blit(uint32_t size);

// The Direct3D half of the blit, null until the device back end installs it.
struct gpu_blit_hooks {
    // The Direct3D copy between guest surfaces. Asked only for 4-byte pixels
    // with the device on; returns 1 when it did the copy (a surface with a
    // texture exists at the source), 0 to leave it to the processor path.
    int (*gpu_copy)(uint32_t src, uint32_t dst, uint32_t size);
    // Tests only: stands in for the device mode when set.
    int (*device_on)();
};
extern gpu_blit_hooks g_blit_hooks;

// Blits so far (the first 20 are logged).
extern uint32_t g_blit_count;

// Tests only: count and hooks back to the start.
void gpu_blit_reset_for_tests();

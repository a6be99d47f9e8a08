// The display mode and the video encoder: the front buffer goes to the game
// window and the graphics emulation; encoder options answer fixed values.
#include <cstdio>

#include "kernel/bridge.h"
#include "kernel/hal_services.h"
#include "kernel/upper_hooks.h"
#include "kernel/memory_services_access.h"

// A guest mode call passes the framebuffer's address and pitch to the window, then to the graphics
// hook if one is installed, and last records the mode in g_av_display_mode. Encoder option 1 reads
// that variable back and option 2 overwrites it, so both services share one state. The reset
// clears the mode but leaves the hook installed.
uint32_t g_av_display_mode;
void (*xbox_set_display_framebuffer_hook)(uint32_t va, uint32_t pitch);

void xbox_AvSetDisplayMode(uint32_t step, uint32_t mode, uint32_t format, uint32_t pitch, uint32_t framebuffer) {
    g_av_display_mode = mode;
    xbox_log(XBOX_LOG_INFO, "HAL", "AvSetDisplayMode: step=%u mode=0x%X format=0x%X pitch=%u fb=0x%X", step, mode,
             format, pitch, framebuffer);
}

// (adapter, step, mode, format, pitch, framebuffer)
void bridge_AvSetDisplayMode() {
    uint32_t step = bridge_arg(1), mode = bridge_arg(2), format = bridge_arg(3), pitch = bridge_arg(4),
             framebuffer = bridge_arg(5);
    fprintf(stderr, "  [AV] SetDisplayMode mode=0x%08X format=0x%08X pitch=%u fb=0x%08X\n", mode, format, pitch,
            framebuffer);
    fflush(stderr);
    // A physical address: its place in the contiguous window.
    uint32_t va = framebuffer >= 1 && framebuffer <= 0x3FFFFFF ? framebuffer + 0x80000000u : framebuffer;
    // Values 1 to 0x3FFFFFF have gained 0x80000000 (0x3C00000 becomes 0x83C00000); zero and higher
    // addresses pass unchanged. Window, hook and xbox_AvSetDisplayMode get this same address,
    // while the stderr line above shows the raw one.
    xbox_FramebufferWindowSet(va, pitch);
    xbox_FramebufferWindowStart();
    if (xbox_set_display_framebuffer_hook) xbox_set_display_framebuffer_hook(va, pitch);
    xbox_AvSetDisplayMode(step, mode, format, pitch, va);
    g_eax = 0;
}

void xbox_AvSendTVEncoderOption(uint32_t option, uint32_t parameter, uint32_t* result) {
    xbox_log(XBOX_LOG_DEBUG, "HAL", "AvSendTVEncoderOption: option=0x%02X param=0x%X", option, parameter);
    uint32_t answer = 0;
    switch (option) {
    case 1:
        answer = g_av_display_mode;
        break;
    case 2:
        // Changes the recorded mode only: window and hook are not told, and the answer stays 0.
        g_av_display_mode = parameter;
        break;
    case 6:
        answer = 0x400104;
        break;
    case 8:
        answer = 4;
        break;
    case 9:
    case 14:
        answer = 0x57;
        break;
    case 10:
    case 11:
    case 12:
    case 13:
        break;
    default:
        xbox_log(XBOX_LOG_WARN, "HAL", "AvSendTVEncoderOption: unknown option 0x%02X", option);
        break;
    }
    if (result) *result = answer;
}

// (adapter, option, parameter, result pointer)
void bridge_AvSendTVEncoderOption() {
    uint32_t result_ptr = bridge_arg(3);
    uint32_t answer = 0;
    // Answering into a local lets option 2 take effect even when the guest gives no result
    // pointer.
    xbox_AvSendTVEncoderOption(bridge_arg(1), bridge_arg(2), &answer);
    if (result_ptr) kmem_put32(result_ptr, answer);
    g_eax = 0;
}

void xbox_hal_services_reset() {
    g_av_display_mode = 0;
}

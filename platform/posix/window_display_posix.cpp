#include "platform/window_display.h"

// No display of our own on this host: full screen keeps the desktop's mode.
bool plat_screen_mode_get(uint32_t, plat_screen_mode*) {
    return false;
}

bool plat_screen_registry_mode(plat_screen_mode*) {
    return false;
}

bool plat_screen_mode_set(const plat_screen_mode*) {
    return false;
}

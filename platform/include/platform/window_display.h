// The display's modes, for exclusive full screen: enumeration, the mode the
// user set for the desktop, and temporary full-screen mode changes. Headless
// hosts have no display: every call fails.
#pragma once
#include <cstdint>

struct plat_screen_mode {
    uint32_t width, height, bits_per_pixel, refresh_hz;
};

// Mode number `index` of the default display; false past the last one.
bool plat_screen_mode_get(uint32_t index, plat_screen_mode* out);
// The desktop's own mode (as stored by the system, not the current one).
bool plat_screen_registry_mode(plat_screen_mode* out);
// Switches to `mode` for this program only; null returns to the desktop's mode.
bool plat_screen_mode_set(const plat_screen_mode* mode);

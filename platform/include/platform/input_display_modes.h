// The display modes of the default display, for the full-screen resolution
// choices of the overlay settings.
#pragma once
#include <cstdint>

struct plat_display_mode {
    uint32_t width, height, bits_per_pixel;
};

// Mode number `index` of the default display; false past the last one.
bool plat_display_mode_get(uint32_t index, plat_display_mode* out);

// Headless hosts: the list reported above (empty until set). Where the system
// enumerates the modes itself (Windows) this does nothing.
void plat_display_modes_set(const plat_display_mode* modes, uint32_t count);

#include <windows.h>

#include "platform/input_display_modes.h"

bool plat_display_mode_get(uint32_t index, plat_display_mode* out) {
    if (!out) return false;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(nullptr, index, &mode)) return false;
    out->width = mode.dmPelsWidth;
    out->height = mode.dmPelsHeight;
    out->bits_per_pixel = mode.dmBitsPerPel;
    return true;
}

void plat_display_modes_set(const plat_display_mode*, uint32_t) {
}

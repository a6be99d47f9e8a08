/*
 * Translates between plat_screen_mode and the DEVMODE records with which Windows lists, reads and
 * changes the mode of the default display. Both readers fill the caller's record only on success.
 */
#include <windows.h>

#include "platform/window_display.h"

namespace {

plat_screen_mode from_devmode(const DEVMODEA& dm) {
    return {dm.dmPelsWidth, dm.dmPelsHeight, dm.dmBitsPerPel, dm.dmDisplayFrequency};
}

}  // namespace

// Callers list the modes by raising index from 0 until false comes back.
bool plat_screen_mode_get(uint32_t index, plat_screen_mode* out) {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    if (!EnumDisplaySettingsA(nullptr, index, &dm)) return false;
    *out = from_devmode(dm);
    return true;
}

bool plat_screen_registry_mode(plat_screen_mode* out) {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    if (!EnumDisplaySettingsA(nullptr, ENUM_REGISTRY_SETTINGS, &dm)) return false;
    *out = from_devmode(dm);
    return true;
}

bool plat_screen_mode_set(const plat_screen_mode* mode) {
    // No mode means a return to the one stored in the registry.
    if (!mode) return ChangeDisplaySettingsExA(nullptr, nullptr, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL;
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    dm.dmPelsWidth = mode->width;
    dm.dmPelsHeight = mode->height;
    dm.dmBitsPerPel = mode->bits_per_pixel;
    dm.dmDisplayFrequency = mode->refresh_hz;
    // CDS_FULLSCREEN makes the change temporary, so the registry mode stays intact for that
    // return.
    return ChangeDisplaySettingsExA(nullptr, &dm, nullptr, CDS_FULLSCREEN, nullptr) == DISP_CHANGE_SUCCESSFUL;
}

// Headless display: the mode list is what was last reported (none at start).
#include <mutex>
#include <vector>

#include "platform/input_display_modes.h"

namespace {
std::mutex s_lock;
std::vector<plat_display_mode> s_modes;
}  // namespace

bool plat_display_mode_get(uint32_t index, plat_display_mode* out) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (!out || index >= s_modes.size()) return false;
    *out = s_modes[index];
    return true;
}

void plat_display_modes_set(const plat_display_mode* modes, uint32_t count) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_modes.assign(modes, modes + (modes ? count : 0));
}

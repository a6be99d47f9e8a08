// Headless desktop: no system keyboard to ask, so the key state and the front
// window are whatever was last reported through the setters.
#include <atomic>

#include "platform/input_keys.h"

namespace {
std::atomic<uint8_t> s_keys[256];
std::atomic<uintptr_t> s_front;
std::atomic<int> s_front_ours;
}  // namespace

int plat_async_key_down(uint32_t code) {
    return code < 256 ? s_keys[code].load(std::memory_order_relaxed) : 0;
}

uintptr_t plat_foreground_window(int* ours) {
    uintptr_t w = s_front.load(std::memory_order_relaxed);
    if (ours) *ours = w ? s_front_ours.load(std::memory_order_relaxed) : 0;
    return w;
}

int plat_is_wine() {
    return 0;
}

void plat_async_key_set(uint32_t code, int down) {
    if (code < 256) s_keys[code].store(down ? 1 : 0, std::memory_order_relaxed);
}

void plat_foreground_set(uintptr_t window, int ours) {
    s_front_ours.store(ours ? 1 : 0, std::memory_order_relaxed);
    s_front.store(window, std::memory_order_relaxed);
}

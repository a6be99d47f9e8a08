/*
 * Register reads, writes and the presence check each test one shared pointer: null leads to the
 * processor emulation, anything else to the installed window.
 */
#include "guest/dsound/apu_access.h"

#include "audio/apu.h"

namespace dsound {

namespace {
// Not owned: nothing here deletes a window, so it must outlive its installation.
ApuWindow* g_window = nullptr;
}

uint32_t apu_read(uint32_t address) {
    if (g_window) [[unlikely]]
        return g_window->read(address);
    return xbox_apu_r32(address);
}

void apu_write(uint32_t address, uint32_t value) {
    if (g_window) [[unlikely]] {
        g_window->write(address, value);
        return;
    }
    xbox_apu_w32(address, value);
}

bool apu_present() {
    if (g_window) [[unlikely]]
        return g_window->present();
    return apu_current_state() != nullptr;
}

ApuWindow* apu_window_for_tests(ApuWindow* window) {
    ApuWindow* before = g_window;
    g_window = window;
    return before;
}

}  // namespace dsound

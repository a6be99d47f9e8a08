// The sound library's one way to the audio processor's register window:
// every register read and write, including those the guest did as plain
// stores, goes through these two, so a trapped window and an untrapped one
// behave alike and no store costs a fault round trip. Tests point them at a
// recorder.
#pragma once
#include <cstdint>

namespace dsound {

uint32_t apu_read(uint32_t address);
void apu_write(uint32_t address, uint32_t value);
// Whether an audio processor exists to answer (without one, reads give 0
// and writes are dropped).
bool apu_present();

// A stand-in for the register window (tests): reads and writes go to it
// instead of the audio processor emulation while it is installed.
class ApuWindow {
public:
    virtual ~ApuWindow() = default;
    virtual uint32_t read(uint32_t address) = 0;
    virtual void write(uint32_t address, uint32_t value) = 0;
    virtual bool present() { return true; }
};

// Installs `window` (nullptr: back to the emulation); returns the one before.
ApuWindow* apu_window_for_tests(ApuWindow* window);

}  // namespace dsound

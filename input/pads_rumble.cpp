// Rumble routing: what the game wants per player goes to whichever device
// the player holds, scaled by the rumble strength, silent in the background,
// and only when it changed.
#include <cstring>

#include "input/controllers.h"
#include "input/gfx_settings.h"
#include "input/pad_state.h"
#include "input/pads_internal.h"

namespace {

// Per player {left, right}, written by the game's rumble calls.
uint32_t s_vib_want[4];

// The last value handed on for a player and the device it went to. A false valid makes the next
// vib_apply send whatever the player wants. Guarded by s_vib_lock.
struct vib_sent {
    uint32_t device, value;
    bool valid;
};
std::mutex s_vib_lock;
vib_sent s_vib_sent[4];

// Settings row of the rumble strength; -2 means it has not been looked up. Any other negative
// result is kept and counts as full strength.
std::atomic<int> s_vibration_row{-2};

int strength() {
    int row = s_vibration_row.load();
    if (row == -2) {
        row = xbox_GfxFind("vibration");
        s_vibration_row.store(row);
    }
    if (row < 0) return 100;
    int percent = static_cast<int>(xbox_GfxGetF(row));
    return percent < 0 ? 0 : percent;
}

}  // namespace

void xbox_InputSetVibrationDeferred(uint32_t port, uint16_t left, uint16_t right) {
    if (port >= 4) return;
    // Both motors share one atomic word, so a reader never pairs a new left value with an old
    // right one. Nothing is sent here; the value waits for vib_apply.
    __atomic_store_n(&s_vib_want[port], static_cast<uint32_t>(left) | static_cast<uint32_t>(right) << 16,
                     __ATOMIC_RELAXED);
}

uint32_t xbox_InputWantedVibration(uint32_t port) {
    return port < 4 ? __atomic_load_n(&s_vib_want[port], __ATOMIC_RELAXED) : 0;
}

void vib_apply(uint32_t port) {
    if (port >= 4) return;
    uint32_t device = pad_for(port);
    if (device == PAD_NONE) return;
    uint32_t want = xbox_InputWantedVibration(port);
    uint32_t left = want & 0xFFFF, right = want >> 16;
    // Just the local copy is silenced. The stored wish stays, so a vib_apply with the game in
    // front again sends it.
    if (!xbox_InputGameInFront()) left = right = 0;
    int percent = strength();
    // 50 percent turns a left value of 65535 into 32767. From 100 percent up the values pass
    // unscaled, so neither can outgrow its 16 bits.
    if (percent <= 99) {
        left = left * static_cast<uint32_t>(percent) / 100;
        right = right * static_cast<uint32_t>(percent) / 100;
    }
    uint32_t value = left | right << 16;
    std::lock_guard<std::mutex> hold(s_vib_lock);
    vib_sent& sent = s_vib_sent[port];
    // The device is compared too: a player who moves to another controller gets the same rumble
    // sent there again.
    if (sent.valid && sent.device == device && sent.value == value) return;
    if (device < 4) {
        xi_start();
        xi_want_rumble(device, value);
    } else if (device >= PAD_SDL_FIRST && device < PAD_SDL_FIRST + 8 && sp_state() == 1) {
        // Taken while s_vib_lock is held. Code that needs both locks must keep this order.
        std::lock_guard<std::mutex> slots(s_sp_lock);
        sdl_pad_slot& slot = s_sp[device - PAD_SDL_FIRST];
        slot.want_left = static_cast<uint16_t>(left);
        slot.want_right = static_cast<uint16_t>(right);
    } else {
        // Nothing is recorded, so the same value is tried again once the SDL thread is running.
        return;
    }
    sent = {device, value, true};
}

uint32_t xbox_InputSetState(uint32_t port, const uint32_t* value) {
    if (port >= 4 || !value || pad_for(port) == PAD_NONE) return XPAD_NOT_CONNECTED;
    __atomic_store_n(&s_vib_want[port], *value, __ATOMIC_RELAXED);
    vib_apply(port);
    return 0;
}

void xbox_InputStopRumble() {
    if (p_XInputSetState) {
        for (uint32_t slot = 0; slot < 4; slot++) {
            plat_xinput_vibration zero{0, 0};
            p_XInputSetState(slot, &zero);
        }
        xi_clear_rumble();
    }
    if (sp_state() == 1) {
        std::lock_guard<std::mutex> hold(s_sp_lock);
        for (sdl_pad_slot& slot : s_sp) {
            if (!slot.open || !slot.controller) continue;
            slot.want_left = slot.want_right = 0;
            // Marking zero as already sent keeps the SDL thread from seeing a change to send.
            slot.sent_left = slot.sent_right = 0;
            s_sdl.GameControllerRumble(slot.controller, 0, 0, 0);
        }
    }
    std::lock_guard<std::mutex> hold(s_vib_lock);
    for (int p = 0; p < 4; p++) {
        __atomic_store_n(&s_vib_want[p], 0u, __ATOMIC_RELAXED);
        // With the record gone, the next vib_apply goes through even if it carries the value sent
        // before.
        s_vib_sent[p] = {};
    }
}

void pads_rumble_reset() {
    std::lock_guard<std::mutex> hold(s_vib_lock);
    memset(s_vib_want, 0, sizeof s_vib_want);
    for (vib_sent& s : s_vib_sent) s = {};
    s_vibration_row.store(-2);
}

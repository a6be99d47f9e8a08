// The SDL controllers' slots and the rumble the game wants per player.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "input/controllers.h"

namespace {

struct sdl_pad_slot {
    bool open;
    bool has_state;
    uint32_t model;
    char name[64];
};

// Guards all of s_sp. Names are longer than one atomic store, so without the lock a reader could
// copy half of an old name and half of a new one.
std::mutex s_sp_lock;
sdl_pad_slot s_sp[8];

// Per player {left, right}, written by the game's rumble calls.
uint32_t s_vib_want[4];

}  // namespace

void controllers_assign_reset_for_tests();

// On false the buffer is left untouched, so the caller has to supply its own text.
bool sp_slot_name(uint32_t slot, char* buffer, size_t size) {
    if (slot >= 8 || !buffer || !size) return false;
    std::lock_guard<std::mutex> hold(s_sp_lock);
    if (!s_sp[slot].open) return false;
    snprintf(buffer, size, "%s", s_sp[slot].name);
    return true;
}

uint32_t sp_slot_model(uint32_t slot) {
    if (slot >= 8) return 0;
    std::lock_guard<std::mutex> hold(s_sp_lock);
    return s_sp[slot].open ? s_sp[slot].model : 0;
}

bool sp_slot_has_state(uint32_t slot) {
    if (slot >= 8) return false;
    std::lock_guard<std::mutex> hold(s_sp_lock);
    return s_sp[slot].open && s_sp[slot].has_state;
}

// Both motors travel in one store, so a reader can't pair a new left with an old right. Left
// 0x1234 and right 0x00FF are kept as 0x00FF1234.
void xbox_InputSetVibrationDeferred(uint32_t port, uint16_t left, uint16_t right) {
    if (port >= 4) return;
    __atomic_store_n(&s_vib_want[port], static_cast<uint32_t>(left) | static_cast<uint32_t>(right) << 16,
                     __ATOMIC_RELAXED);
}

uint32_t xbox_InputWantedVibration(uint32_t port) {
    return port < 4 ? __atomic_load_n(&s_vib_want[port], __ATOMIC_RELAXED) : 0;
}

// The slot is wiped before it is filled, so nothing of its last controller remains, and a null
// name leaves it closed.
void sp_slot_set_for_tests(uint32_t slot, const char* name, uint32_t model, bool has_state) {
    if (slot >= 8) return;
    std::lock_guard<std::mutex> hold(s_sp_lock);
    s_sp[slot] = {};
    if (!name) return;
    s_sp[slot].open = true;
    s_sp[slot].has_state = has_state;
    s_sp[slot].model = model;
    snprintf(s_sp[slot].name, sizeof s_sp[slot].name, "%s", name);
}

void controllers_reset_for_tests() {
    {
        std::lock_guard<std::mutex> hold(s_sp_lock);
        memset(s_sp, 0, sizeof s_sp);
    }
    memset(s_vib_want, 0, sizeof s_vib_want);
    controllers_assign_reset_for_tests();
}

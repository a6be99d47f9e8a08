// SDL2's game controllers: loading, the SDL thread that opens and closes
// controllers as they come and go, mirrors their states into eight slots and
// sends them their rumble.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/controllers.h"
#include "input/pads_internal.h"
#include "platform/hostsync.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/service_threads.h"

std::mutex s_sp_lock;
sdl_pad_slot s_sp[8];
plat_sdl_api s_sdl;

namespace {

std::atomic<int> s_sp_state;   // 0 undecided, -1 off, 1 running
int s_load_st;                 // 0 not tried, -1 failed, 1 loaded
std::atomic<bool> s_sp_started;
// Recursive, so a thread that already holds it through xbox_SDLInitLock can take it again.
std::recursive_mutex s_sdl_init_cs;

// Makes the first pass look for controllers whatever the clock says.
bool s_checked_once;
uint64_t s_last_check;
// -1 until the environment has been asked, then 0 or 1.
int s_padlog = -1;
int s_padlog_lines;
host_pad_state s_logged[8];

// Pairs an SDL button number with the bit it sets. Several buttons may share a bit: 4 and 20 both
// give HPAD_BACK.
struct button_map {
    int sdl;
    uint16_t bit;
};
const button_map kMap[] = {
    {0, HPAD_A},        {1, HPAD_B},          {2, HPAD_X},          {3, HPAD_Y},           {9, HPAD_LB},
    {10, HPAD_RB},      {6, HPAD_START},      {4, HPAD_BACK},       {20, HPAD_BACK},       {11, HPAD_DPAD_UP},
    {12, HPAD_DPAD_DOWN}, {13, HPAD_DPAD_LEFT}, {14, HPAD_DPAD_RIGHT}, {7, HPAD_LS_CLICK}, {8, HPAD_RS_CLICK},
};

const char* type_label(int type) {
    switch (type) {
    case PLAT_SDL_TYPE_PS3: return "PlayStation 3";
    case PLAT_SDL_TYPE_PS4: return "PlayStation 4";
    case PLAT_SDL_TYPE_SWITCH_PRO: return "Nintendo Switch";
    case PLAT_SDL_TYPE_PS5: return "PlayStation 5";
    default: return "SDL";
    }
}

uint32_t model_of(int type) {
    switch (type) {
    case PLAT_SDL_TYPE_PS3: return 3;
    case PLAT_SDL_TYPE_PS4: return 4;
    case PLAT_SDL_TYPE_PS5: return 5;
    default: return 0;
    }
}

void sdl_load() {
    if (s_load_st != 0) return;
    // Failure is assumed first, so each early return below leaves the load marked as failed and it
    // is not tried again.
    s_load_st = -1;
    if (vavodo_cgetenv("VAVODO_NO_SDL_PADS")) return;
    plat_library* lib = g_pads_os.open_sdl();
    if (!lib) return;
    // Filled locally and copied to s_sdl only when every function was found, so a partial table
    // never gets into use.
    plat_sdl_api api{};
    for (int i = 0; i < PLAT_SDL_API_COUNT; i++) {
        void* fn = g_pads_os.symbol(lib, plat_sdl_api_names[i]);
        if (!fn) {
            mk_dbg("  [INPUT] SDL2.dll lacks %s; PlayStation pads off\n", plat_sdl_api_names[i]);
            return;
        }
        // Stores function i as the table's i-th pointer: with 8-byte pointers, i = 3 lands at
        // offset 24. plat_sdl_api must therefore hold nothing but pointers, in the order of
        // plat_sdl_api_names.
        memcpy(reinterpret_cast<char*>(&api) + i * sizeof(void*), &fn, sizeof(void*));
    }
    s_sdl = api;
    s_load_st = 1;
}

void sp_thread() {
    uint32_t generation = s_pads_generation.load();
    xbox_UnpinServiceThread();
    // The set-up runs on this thread, so SDL is started, updated and asked for controllers from
    // one thread.
    if (!sp_begin()) return;
    while (s_pads_generation.load() == generation) {
        sp_pass();
        hs_sleep(4, false);
    }
}

// Reads the slots without s_sp_lock: apart from the test helpers, only the SDL thread opens and
// closes them, and this runs on that thread.
bool holds_instance(int32_t id) {
    for (const sdl_pad_slot& s : s_sp)
        if (s.open && s.controller && s.instance == id) return true;
    return false;
}

void check_controllers() {
    // Unplugged controllers go first, so their slots are free for the new ones found below. Slots
    // without an SDL object, as tests make them, are left alone.
    for (sdl_pad_slot& slot : s_sp) {
        if (!slot.open || !slot.controller || s_sdl.GameControllerGetAttached(slot.controller)) continue;
        mk_dbg("  [INPUT] controller unplugged: %s\n", slot.name);
        std::lock_guard<std::mutex> hold(s_sp_lock);
        s_sdl.GameControllerClose(slot.controller);
        slot = {};
    }
    int count = s_sdl.NumJoysticks();
    for (int i = 0; i < count; i++) {
        if (!s_sdl.IsGameController(i)) continue;
        // Compared by instance, because a device's index i can shift when others come or go while
        // its instance number stays.
        if (holds_instance(s_sdl.JoystickGetDeviceInstanceID(i))) continue;
        int index_type = s_sdl.GameControllerTypeForIndex(i);
        // Xbox pads are XInput's.
        if (index_type == PLAT_SDL_TYPE_XBOX360 || index_type == PLAT_SDL_TYPE_XBOXONE) continue;
        int free_slot = -1;
        for (int k = 0; k < 8 && free_slot < 0; k++)
            if (!s_sp[k].open) free_slot = k;
        // No later device could fit either. A ninth controller waits until a later check finds a
        // free slot.
        if (free_slot < 0) break;
        plat_sdl_controller* c = s_sdl.GameControllerOpen(i);
        if (!c) continue;
        // Built outside the lock and copied in whole, so readers never see a half-filled slot and
        // do not wait for SDL's open. Its has_state is 0, which keeps it out of the scan until
        // sp_read has run.
        sdl_pad_slot fresh{};
        fresh.open = true;
        fresh.controller = c;
        fresh.instance = s_sdl.JoystickInstanceID(s_sdl.GameControllerGetJoystick(c));
        fresh.model = model_of(s_sdl.GameControllerGetType(c));
        const char* name = s_sdl.GameControllerName(c);
        snprintf(fresh.name, sizeof fresh.name, "%s", name ? name : "controller");
        {
            std::lock_guard<std::mutex> hold(s_sp_lock);
            s_sp[free_slot] = fresh;
        }
        mk_dbg("  [INPUT] controller connected: %s (%s, rumble %s)\n", fresh.name, type_label(index_type),
               s_sdl.GameControllerHasRumble(c) ? "yes" : "no");
        if (fresh.model) s_sdl.GameControllerSetLED(c, 0, 160, 40);
    }
}

void log_state(int slot, const char* name, const host_pad_state& s) {
    if (s_padlog < 0) s_padlog = vavodo_cgetenv("VAVODO_PADLOG") ? 1 : 0;
    // The first 12 bytes are the buttons, both triggers and the four axes; the packet number after
    // them is left out, so a mere count is not logged as a change. The limit of 200 lines is
    // shared by all slots.
    if (!s_padlog || s_padlog_lines >= 200 || !memcmp(&s, &s_logged[slot], 12)) return;
    s_padlog_lines++;
    s_logged[slot] = s;
    mk_dbg("  [PADLOG] %s: buttons %04X lt %u rt %u left %d,%d right %d,%d\n", name, s.buttons, s.lt, s.rt, s.lx, s.ly,
           s.rx, s.ry);
}

// Brings 0..32767 down to 0..255: 32767 gives 255, 16384 gives 128, and anything below 128 gives
// 0. Negative values count as released.
uint8_t trigger(int16_t axis) {
    return axis > 0 ? static_cast<uint8_t>(axis >> 7) : 0;
}

// Reads one controller into a local state without the lock, then publishes it and settles the
// rumble under the lock. The slot needs a controller, which sp_pass checks.
void sp_read(int index, uint64_t now) {
    sdl_pad_slot& slot = s_sp[index];
    plat_sdl_controller* c = slot.controller;
    host_pad_state s{};
    for (const button_map& m : kMap)
        if (s_sdl.GameControllerGetButton(c, m.sdl)) s.buttons |= m.bit;
    s.lt = trigger(s_sdl.GameControllerGetAxis(c, 4));
    s.rt = trigger(s_sdl.GameControllerGetAxis(c, 5));
    // SDL's y grows downwards; the complement maps -32768..32767 onto 32767..-32768.
    s.lx = s_sdl.GameControllerGetAxis(c, 0);
    s.ly = static_cast<int16_t>(~s_sdl.GameControllerGetAxis(c, 1));
    s.rx = s_sdl.GameControllerGetAxis(c, 2);
    s.ry = static_cast<int16_t>(~s_sdl.GameControllerGetAxis(c, 3));
    log_state(index, slot.name, s);
    std::lock_guard<std::mutex> hold(s_sp_lock);
    // The packet number rises by one only when buttons, triggers or axes differ from the last
    // state, so equal numbers in a row mean nothing moved.
    s.packet = memcmp(&s, &slot.state, 12) ? slot.state.packet + 1 : slot.state.packet;
    slot.state = s;
    slot.has_state = 1;
    bool changed = slot.want_left != slot.sent_left || slot.want_right != slot.sent_right;
    bool on = slot.want_left || slot.want_right;
    // Each call asks SDL for 2000 ms of rumble and is renewed after 1000 ms, so a steady rumble
    // has no gaps, yet it dies out by itself if this thread stalls. A change is sent at once, and
    // zero is not repeated.
    if (changed || (on && now - slot.sent_ms >= 1000)) {
        s_sdl.GameControllerRumble(c, slot.want_left, slot.want_right, on ? 2000 : 0);
        slot.sent_left = slot.want_left;
        slot.sent_right = slot.want_right;
        slot.sent_ms = now;
    }
}

}  // namespace

void sp_start() {
    if (s_sp_started.exchange(true)) return;
    sdl_load();
    // When the thread does start, the state stays 0 until sp_begin settles it. Callers test for 1,
    // so they leave SDL alone in the meantime.
    if (s_load_st != 1 || !g_pads_os.start_thread(sp_thread, 256 * 1024, 0)) s_sp_state.store(-1);
}

int sp_state() {
    return s_sp_state.load();
}

// Enter and leave must be paired on the same thread, as the mutex belongs to the thread that
// locked it.
void xbox_SDLInitLock(int enter) {
    if (enter)
        s_sdl_init_cs.lock();
    else
        s_sdl_init_cs.unlock();
}

bool sp_begin() {
    static const char* const kOn[] = {
        "SDL_JOYSTICK_HIDAPI_PS4_RUMBLE",        "SDL_JOYSTICK_HIDAPI_PS5_RUMBLE",
        "SDL_JOYSTICK_HIDAPI_PS3",               "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS",
        "SDL_JOYSTICK_HIDAPI_SWITCH",            "SDL_JOYSTICK_HIDAPI_JOY_CONS",
        "SDL_JOYSTICK_HIDAPI_COMBINE_JOY_CONS",  "SDL_JOYSTICK_HIDAPI_SWITCH_HOME_LED",
        "SDL_JOYSTICK_HIDAPI_SWITCH_PLAYER_LED", "SDL_JOYSTICK_HIDAPI_PS4",
        "SDL_JOYSTICK_HIDAPI_PS5",               "SDL_JOYSTICK_HIDAPI_PS5_PLAYER_LED"};
    static const char* const kOff[] = {"SDL_JOYSTICK_RAWINPUT", "SDL_JOYSTICK_WGI", "SDL_JOYSTICK_HIDAPI_XBOX"};
    // The hints are set before the sub-system starts, because SDL reads many of them while it
    // brings up its joystick drivers.
    for (const char* h : kOn) s_sdl.SetHint(h, "1");
    for (const char* h : kOff) s_sdl.SetHint(h, "0");
    s_sdl.SetHint("SDL_JOYSTICK_THREAD", "1");
    int rc;
    {
        std::lock_guard<std::recursive_mutex> hold(s_sdl_init_cs);
        rc = s_sdl.InitSubSystem(PLAT_SDL_INIT_GAMECONTROLLER);
    }
    if (rc != 0) {
        const char* why = s_sdl.GetError();
        mk_dbg("  [INPUT] SDL game controllers unavailable: %s\n", why ? why : "");
        s_sp_state.store(-1);
        return false;
    }
    // The thread polls: no events.
    s_sdl.JoystickEventState(0);
    s_sdl.GameControllerEventState(0);
    // Set only after the set-up, since other threads take 1 as leave to use the slots and s_sdl.
    s_sp_state.store(1);
    mk_dbg("  [INPUT] SDL game controllers on (%d joystick(s) now)\n", s_sdl.NumJoysticks());
    s_checked_once = false;
    return true;
}

void sp_pass() {
    uint64_t now = mk_tick_ms();
    // With events off, this call is what refreshes the buttons and axes that sp_read asks for.
    s_sdl.GameControllerUpdate();
    // Looking for devices is spaced out to about twice a second, while states are read on every
    // pass.
    if (!s_checked_once || now - s_last_check >= 501) {
        check_controllers();
        s_checked_once = true;
        s_last_check = now;
    }
    for (int i = 0; i < 8; i++)
        if (s_sp[i].open && s_sp[i].controller) sp_read(i, now);
}

// Copies the name under the lock, so the caller keeps no pointer into a slot that may be cleared.
// A name too long for the buffer is cut and still terminated.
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

// A null name empties the slot. Otherwise the slot is open without an SDL object, so sp_pass skips
// it and its buttons and axes stay zero.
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

void pads_sdl_reset() {
    {
        std::lock_guard<std::mutex> hold(s_sp_lock);
        for (sdl_pad_slot& s : s_sp) s = {};
    }
    s_sdl = {};
    s_sp_state.store(0);
    // Back to not tried, so the next sp_start loads again through whatever g_pads_os then holds.
    s_load_st = 0;
    s_sp_started.store(false);
    s_checked_once = false;
    s_last_check = 0;
    s_padlog = -1;
    s_padlog_lines = 0;
    memset(s_logged, 0, sizeof s_logged);
}

// The local pad state of one player: his host pad through the pad bindings,
// dead zone and trigger threshold, merged with the keyboard when he is the
// keyboard player, neutral while the game is in the background.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "input/input_host.h"
#include "input/keyboard.h"
#include "input/pad_script.h"
#include "input/pad_state_internal.h"
#include "runtime/env.h"

uint32_t g_controller_connected[4];
uint32_t xbox_input_kb_lstick, xbox_input_kb_lt;

namespace {

std::atomic<uint16_t> s_prev_buttons;  // player 1's previous host buttons
std::mutex s_raw_lock;
host_pad_state s_raw_last;  // raw pad-script mode: the previous raw state
std::atomic<uint32_t> s_bgpacket;

const uint16_t kActBit[8] = {XPAD_START,     XPAD_BACK,       XPAD_DPAD_UP,  XPAD_DPAD_DOWN,
                             XPAD_DPAD_LEFT, XPAD_DPAD_RIGHT, XPAD_LS_CLICK, XPAD_RS_CLICK};

// Raw mode: the script acts on player 1's host pad before the bindings.
uint32_t apply_raw_script(host_pad_state* hp, uint32_t result) {
    if (result != 0) {
        *hp = {};
        result = 0;
    }
    input_store(g_controller_connected[0], 1);
    xbox_pad_state sc{};
    pad_script(&sc);
    hp->buttons |= sc.buttons & 0x00FF;
    static const uint16_t kFace[4] = {HPAD_A, HPAD_B, HPAD_X, HPAD_Y};
    for (int k = 0; k < 4; k++)
        if (sc.analog[k]) hp->buttons |= kFace[k];
    if (sc.lx) hp->lx = sc.lx;
    if (sc.ly) hp->ly = sc.ly;
    std::lock_guard<std::mutex> hold(s_raw_lock);
    hp->packet = memcmp(hp, &s_raw_last, 12) != 0 ? s_raw_last.packet + 1 : s_raw_last.packet;
    s_raw_last = *hp;
    return result;
}

void map_host_pad(uint32_t port, const host_pad_state& hp, xbox_pad_state* s) {
    memset(s, 0, sizeof *s);
    s->packet = hp.packet;
    for (int a = 0; a < BIND_PAD_ACTIONS; a++) {
        uint32_t number = port == 0 ? xbox_BindPad(a) : xbox_BindPadP(static_cast<int>(port) + 1, a);
        if (number == PADB_NONE) continue;
        uint8_t v = number == PADB_LT   ? hp.lt
                    : number == PADB_RT ? hp.rt
                                        : ((hp.buttons & bind_pad_mask(number)) ? 255 : 0);
        if (a < 8) {
            if (v > s->analog[a]) s->analog[a] = v;
        } else if (v >= 31) {
            s->buttons |= kActBit[a - 8];
        }
    }
    s->lx = hp.lx;
    s->ly = hp.ly;
    s->rx = hp.rx;
    s->ry = hp.ry;
}

int16_t clamp_axis(float v) {
    if (v > 32767.0f) v = 32767.0f;
    if (v < -32768.0f) v = -32768.0f;
    return static_cast<int16_t>(v);  // toward zero
}

// Radial: inside the zone nothing, outside rescaled to the full range.
void dead_zone(int16_t* x, int16_t* y, int dz) {
    float fx = *x, fy = *y;
    float m = sqrtf(fx * fx + fy * fy);
    if (static_cast<float>(dz) >= m) {
        *x = *y = 0;
        return;
    }
    float f = fminf(1.0f, (m - static_cast<float>(dz)) / static_cast<float>(32767 - dz)) / m;
    // Each axis back on its own range: a full push keeps its end, -32768
    // below as a real pad reports it (a game may wait for both ends).
    *x = clamp_axis(fx * f * (fx < 0 ? 32768.0f : 32767.0f));
    *y = clamp_axis(fy * f * (fy < 0 ? 32768.0f : 32767.0f));
}

void shape_sticks_and_triggers(xbox_pad_state* s) {
    int p = static_cast<int>(xbox_GfxGetF(GFX_STICK_DEADZONE));
    p = p < 0 ? 0 : p > 50 ? 50 : p;
    int dz = p * 32767 / 100;
    if (dz > 0) {
        dead_zone(&s->lx, &s->ly, dz);
        dead_zone(&s->rx, &s->ry, dz);
    }
    int t = static_cast<int>(xbox_GfxGetF(GFX_TRIGGER_THRESHOLD));
    if (t > 0)
        for (int k = XPAD_LT; k <= XPAD_RT; k++)
            if (s->analog[k] * 100 < t * 255) s->analog[k] = 0;
}

bool pad_use(const xbox_pad_state& s) {
    return s.buttons || abs(s.lx) >= 16001 || abs(s.ly) >= 16001 || s.analog[XPAD_A] > 64 || s.analog[XPAD_B] > 64 ||
           s.analog[XPAD_X] > 64 || s.analog[XPAD_Y] > 64;
}

bool shows_anything(const xbox_pad_state& s) {
    if (s.buttons || s.lx || s.ly || s.rx || s.ry) return true;
    for (uint8_t v : s.analog)
        if (v >= 31) return true;
    return false;
}

void note_pad_use(uint32_t port, const xbox_pad_state& s) {
    if (!pad_use(s)) return;
    s_last_kbm.store(0);
    s_last_pad_port.store(port);
}

void merge_keyboard(uint32_t port, const host_pad_state& hp, xbox_pad_state* s) {
    xbox_pad_state kb;
    keyboard_state(&kb);
    if (shows_anything(kb))
        s_last_kbm.store(1);
    else
        note_pad_use(port, *s);
    uint8_t pad_lt = s->analog[XPAD_LT];
    s->buttons |= kb.buttons;
    for (int k = 0; k < 8; k++)
        if (kb.analog[k] > s->analog[k]) s->analog[k] = kb.analog[k];
    input_store(xbox_input_kb_lstick, 0);
    input_store(xbox_input_kb_lt, hp.lt < 31 && kb.analog[XPAD_LT] >= 31 && kb.analog[XPAD_LT] >= pad_lt ? 1 : 0);
    // A stick the pad really holds wins over the keys.
    bool left_held = abs(s->lx) >= 7850 || abs(s->ly) >= 7850;
    bool right_held = abs(s->rx) >= 8690 || abs(s->ry) >= 8690;
    if (!left_held && (kb.lx || kb.ly)) {
        s->lx = kb.lx;
        s->ly = kb.ly;
        input_store(xbox_input_kb_lstick, 1);
    }
    if (!right_held && (kb.rx || kb.ry)) {
        s->rx = kb.rx;
        s->ry = kb.ry;
    }
    s->packet = kb.packet;
}

}  // namespace

uint32_t xbox_InputGetStateLocal(uint32_t port, xbox_pad_state* state) {
    if (port >= 4 || !state) return XPAD_NOT_CONNECTED;
    const input_host_services& host = g_input_host;
    host_pad_state hp{};
    uint32_t device = host.pad_for(port);
    uint32_t result = device == PAD_NONE ? XPAD_NOT_CONNECTED : host.pad_read(device, &hp);
    if (result != 0) hp = {};
    if (port == 0 && vavodo_cgetenv("VAVODO_PAD_SCRIPT_RAW")) result = apply_raw_script(&hp, result);
    if (port == 0) {
        uint16_t prev = s_prev_buttons.exchange(hp.buttons);
        if ((hp.buttons & HPAD_START) && !(prev & HPAD_START)) s_start_down.store(1);
    }
    uint32_t keyboard_port = xbox_InputKeyboardPort();
    if (result == 0) {
        input_store(g_controller_connected[port], 1);
        map_host_pad(port, hp, state);
        shape_sticks_and_triggers(state);
        if (port != keyboard_port)
            note_pad_use(port, *state);
        else if (input_keyboard_enabled())
            merge_keyboard(port, hp, state);
    } else {
        input_store(g_controller_connected[port], 0);
        if (port != keyboard_port || !input_keyboard_enabled()) return result;
        keyboard_state(state);
        input_store(xbox_input_kb_lstick, 1);
        input_store(xbox_input_kb_lt, 1);
        if (shows_anything(*state)) s_last_kbm.store(1);
        result = 0;
    }
    // In the background (or while netplay's chat line is open) the player
    // stays connected but presses nothing.
    if (!xbox_InputGameInFront() || input_load(xbox_pad_blocked)) {
        uint32_t packet = (s_bgpacket.fetch_add(1) + 1) | 0x40000000u;
        memset(state, 0, sizeof *state);
        state->packet = packet;
    }
    if (port == 0) host.menu_pad(state);
    return 0;
}

void pad_state_local_reset_for_tests() {
    s_prev_buttons = 0;
    s_raw_last = {};
    s_bgpacket = 0;
    for (uint32_t& c : g_controller_connected) c = 0;
    xbox_input_kb_lstick = xbox_input_kb_lt = 0;
}

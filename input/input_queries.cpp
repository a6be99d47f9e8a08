// Who the keyboard player is, the small queries of the prompts and menus,
// and the input layer's switches.
#include <atomic>
#include <cstring>

#include "input/input_host.h"
#include "input/pad_state_internal.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"

uint32_t xbox_input_two_players;
uint32_t xbox_input_players = 2;
// One entry a player. A choice of 0 is what xbox_InputKeyboardPort looks for when it places the
// keyboard; the starting -1 names no device.
int32_t xbox_input_dev_choice[4] = {-1, -1, -1, -1};

std::atomic<int> s_last_kbm{-1};
std::atomic<uint32_t> s_last_pad_port;
std::atomic<int> s_start_down;

namespace {

// In these three, -1 means the environment has not been read yet.
std::atomic<int> s_keyboard_on{-1}, s_background{-1}, s_script{-1};

bool switch_on(const char* v) {
    return v && v[0] && v[0] != '0';
}

// The environment is read on the first call only, so a later change goes unseen until the slot is
// -1 again. Two threads may both take that first call; they store the same answer, so relaxed
// order is enough.
bool cached(std::atomic<int>& slot, const char* name, bool (*rule)(const char*)) {
    int v = slot.load(std::memory_order_relaxed);
    if (v < 0) {
        v = rule(vavodo_cgetenv(name)) ? 1 : 0;
        slot.store(v, std::memory_order_relaxed);
    }
    return v != 0;
}

int32_t choice(int player) {
    return __atomic_load_n(&xbox_input_dev_choice[player], __ATOMIC_RELAXED);
}

}  // namespace

bool input_keyboard_enabled() {
    return cached(s_keyboard_on, "VAVODO_KEYBOARD", switch_on);
}

bool input_background_input() {
    return cached(s_background, "VAVODO_BACKGROUND_INPUT", switch_on);
}

// Unlike the two switches above, being set is enough here: a value of "0" still counts.
bool input_pad_script_set() {
    return cached(s_script, "VAVODO_PAD_SCRIPT", [](const char* v) { return v != nullptr; });
}

// The lowest player whose choice is 0 gets the keyboard, but players 3 and 4 count only when that
// many play: with xbox_input_players at 2, choice(2) == 0 is ignored. If nobody chose it, a lone
// pad on port 0 moves the keyboard to port 1.
uint32_t xbox_InputKeyboardPort() {
    if (vavodo_hook_get(xbox_pad_net) || !input_load(xbox_input_two_players) || choice(0) == 0) return 0;
    uint32_t players = input_load(xbox_input_players);
    if (choice(1) == 0) return 1;
    if (players >= 3 && choice(2) == 0) return 2;
    if (players >= 4 && choice(3) == 0) return 3;
    return g_input_host.pad_for(0) != PAD_NONE && g_input_host.pad_for(1) == PAD_NONE ? 1 : 0;
}

uint32_t xbox_InputGameInFront() {
    if (input_background_input() || input_pad_script_set()) return 1;
    return !g_input_host.window() || input_front_window() == FRONT_GAME ? 1 : 0;
}

uint32_t xbox_InputIsConnected(uint32_t port) {
    if (port >= 4) return 0;
    if (auto net = vavodo_hook_get(xbox_pad_net)) {
        int answer = net(port, nullptr);
        // A negative answer means the hook has nothing to say about this port, so the local state
        // decides.
        if (answer >= 0) return answer != 0;
    }
    return input_load(g_controller_connected[port]) ? 1 : 0;
}

uint32_t xbox_InputGetCapabilities(uint32_t port, uint8_t* caps) {
    if (port >= 4 || !caps) return XPAD_NOT_CONNECTED;
    bool connected = false;
    int answer = -1;
    if (auto net = vavodo_hook_get(xbox_pad_net)) answer = net(port, nullptr);
    if (answer >= 0) {
        connected = answer > 0;
    } else {
        uint32_t device = g_input_host.pad_for(port);
        host_pad_state hp{};
        // The pad is read now rather than looked up in g_controller_connected, so the answer does
        // not depend on an earlier poll.
        connected = device != PAD_NONE && g_input_host.pad_read(device, &hp) == 0;
    }
    if (!connected) return XPAD_NOT_CONNECTED;
    // The caller's buffer must hold at least 26 bytes. It is left untouched on every failure
    // return.
    memset(caps, 0, 26);
    caps[0] = 1;
    caps[1] = 1;
    return 0;
}

uint32_t xbox_InputPlayerHasDevice(uint32_t port) {
    if (port >= 4) return 0;
    if (auto net = vavodo_hook_get(xbox_pad_net)) {
        int answer = net(port, nullptr);
        // The hook's number is passed on as it is, not reduced to 0 or 1 as in
        // xbox_InputIsConnected.
        if (answer >= 0) return static_cast<uint32_t>(answer);
    }
    return g_input_host.pad_for(port) != PAD_NONE || port == xbox_InputKeyboardPort() ? 1 : 0;
}

int xbox_InputLastDevice() {
    return s_last_kbm.load();
}

uint32_t xbox_InputLastPadPort() {
    return s_last_pad_port.load();
}

int xbox_InputLastWasKeyboard() {
    int last = s_last_kbm.load();
    // Before any device is recorded the value is -1, and the keyboard is assumed exactly when
    // player 0 has no pad.
    if (last == 0 || last == 1) return last;
    return g_input_host.pad_for(0) == PAD_NONE ? 1 : 0;
}

void xbox_InputInit() {
    g_input_host.pad_for(0);
    for (uint32_t& c : g_controller_connected) input_store(c, 0);
}

void input_queries_reset_for_tests() {
    s_keyboard_on = s_background = s_script = -1;
    s_last_kbm = -1;
    s_last_pad_port = 0;
    s_start_down = 0;
    xbox_input_two_players = 0;
    xbox_input_players = 2;
    for (int32_t& c : xbox_input_dev_choice) c = -1;
}

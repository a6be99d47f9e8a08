// The game-facing read: the background pause and mute, the netplay source,
// and the filter and observer hooks around the local state.
#include <atomic>
#include <cstdlib>

#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "input/input_host.h"
#include "input/pad_state_internal.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"

int (*xbox_pad_net)(uint32_t, xbox_pad_state*);
void (*xbox_pad_filter)(uint32_t, xbox_pad_state*);
void (*xbox_pad_observer)(uint32_t, xbox_pad_state*);
uint32_t xbox_pad_blocked;

namespace {

std::atomic<int> s_muted_by_us;
std::atomic<int> s_start_lines;

void unmute_if_ours() {
    if (s_muted_by_us.exchange(0)) g_input_host.set_audio_muted(0);
}

// A fresh look: a script can be switched on while the game waits.
bool pad_script_set_now() {
    char* v = plat_env_get("VAVODO_PAD_SCRIPT");
    free(v);
    return v != nullptr;
}

bool game_window_behind() {
    return g_input_host.window() && input_front_window() != FRONT_GAME;
}

// While the window is in the background: mute, and hold the game thread
// still inside this call for as long as the pause setting asks.
void background_rule() {
    if (!game_window_behind() || input_pad_script_set()) {
        unmute_if_ours();
        return;
    }
    bool pause = xbox_GfxGet(GFX_PAUSE_UNFOCUSED) != 0;
    bool mute = xbox_GfxGet(GFX_MUTE_UNFOCUSED) != 0;
    if (mute || pause) {
        if (!s_muted_by_us.exchange(1)) g_input_host.set_audio_muted(1);
    } else {
        unmute_if_ours();
    }
    if (!pause || vavodo_hook_get(xbox_pad_net)) return;
    mk_dbg("  [INPUT] paused: the window is in the background\n");
    do {
        g_input_host.sleep_ms(30);
    } while (game_window_behind() && !pad_script_set_now() && xbox_GfxGet(GFX_PAUSE_UNFOCUSED));
    mk_dbg("  [INPUT] back in front: the game goes on\n");
    if (!xbox_GfxGet(GFX_MUTE_UNFOCUSED)) unmute_if_ours();
}

}  // namespace

uint32_t xbox_InputGetState(uint32_t port, xbox_pad_state* state) {
    // No hook ever sees a missing record or a port the console has not got.
    if (port >= 4 || !state) return XPAD_NOT_CONNECTED;
    if (port == 0) background_rule();
    bool from_net = false;
    uint32_t result;
    auto net = vavodo_hook_get(xbox_pad_net);
    int answer = net ? net(port, state) : -1;
    if (answer >= 0) {
        result = answer > 0 ? 0 : XPAD_NOT_CONNECTED;
        from_net = true;
    } else {
        result = xbox_InputGetStateLocal(port, state);
        if (result == 0) g_input_host.vib_apply(port);
    }
    if (port == 0 && s_start_down.exchange(0) && s_start_lines.fetch_add(1) < 12) {
        bool sent = result == 0 && (state->buttons & XPAD_START);
        mk_dbg("  [INPUT] controller Start pressed: %s (buttons to the game %04X, window in front %d, bound to %s)\n",
               sent ? "sent to the game" : "NOT sent to the game", result == 0 ? state->buttons : 0,
               static_cast<int>(xbox_InputGameInFront()), xbox_BindPadName(xbox_BindPad(ACT_START)));
    }
    if (result != 0) return result;
    if (auto filter = vavodo_hook_get(xbox_pad_filter)) {
        if (from_net) {
            // The filter may look at what netplay delivered, not change it.
            xbox_pad_state copy = *state;
            filter(port, &copy);
        } else {
            filter(port, state);
        }
    }
    if (auto observer = vavodo_hook_get(xbox_pad_observer)) observer(port, state);
    return 0;
}

void pad_state_game_reset_for_tests() {
    s_muted_by_us = 0;
    s_start_lines = 0;
    vavodo_hook_set(xbox_pad_net, decltype(xbox_pad_net){});
    vavodo_hook_set(xbox_pad_filter, decltype(xbox_pad_filter){});
    vavodo_hook_set(xbox_pad_observer, decltype(xbox_pad_observer){});
    xbox_pad_blocked = 0;
}

// Whether a key is held. Two witnesses can disagree: the system's
// asynchronous key state and the game window's record of key messages. A key
// released while another program has the focus never reaches the window as a
// release, and on Wine the asynchronous state cannot be trusted, so the test
// combines both and lets go of keys that stay "held" against the evidence.
#include <atomic>

#include "input/bindings.h"
#include "input/input_host.h"
#include "input/keyboard.h"
#include "runtime/clock.h"
#include "runtime/env.h"

uint32_t xbox_mouse_buttons_taken;

namespace {

std::atomic<int> s_async_works{-1};  // -1 not decided yet
std::atomic<int> s_is_wine;
std::atomic<uint32_t> s_stale_since[256];  // lowest bit set, so a stamp is never 0
std::atomic<int> s_letgo_lines;

// How long the window's record may claim a key the system denies.
constexpr uint32_t kStaleMs = 251;

bool is_mouse_button(uint32_t code) {
    return code == 1 || code == 2 || code == 4 || code == 5 || code == 6;
}

}  // namespace

int key_down(uint32_t code) {
    key_scan scan;
    return key_down(scan, code);
}

int key_down(key_scan& scan, uint32_t code) {
    const input_host_services& host = g_input_host;
    if (s_async_works.load() < 0) {
        int wine = host.is_wine() ? 1 : 0;
        s_is_wine.store(wine);
        int undecided = -1;
        s_async_works.compare_exchange_strong(undecided, wine ? 0 : 1);
    }
    // Alt+Enter belongs to the window's full-screen switch.
    if (code == 13 && host.async_key_down(18)) return 0;

    if (scan.front < 0) scan.front = input_front_window();
    const input_front front = static_cast<input_front>(scan.front);
    bool ours = front == FRONT_GAME || front == FRONT_OURS;
    if (ours && host.async_key_down(code)) {
        s_async_works.store(1);
        if (code < 256) s_stale_since[code].store(0);
        return 1;
    }
    int record = code < 256 ? host.window_key_down(code) : 0;
    if (record && s_async_works.load() == 1 && !s_is_wine.load() && (is_mouse_button(code) || !ours)) {
        host.window_key_clear(code);
        s_stale_since[code].store(0);
        if (s_letgo_lines.fetch_add(1) < 20)
            mk_dbg("  [INPUT] %s 0x%02X held with no release: let go\n",
                   is_mouse_button(code) ? "mouse button" : "key (another window in front)", code);
        return 0;
    }
    if (!ours || !record) return record;
    // Ours in front, the system says released, the record says held.
    if (s_async_works.load() == 0) return 1;
    uint32_t now = static_cast<uint32_t>(mk_tick_ms());
    uint32_t stamp = s_stale_since[code].load();
    if (!stamp) {
        s_stale_since[code].store(now | 1);
        return 1;
    }
    if (now - (stamp & ~1u) < kStaleMs) return 1;
    host.window_key_clear(code);
    s_stale_since[code].store(0);
    mk_dbg("  [INPUT] key 0x%02X was held with no release: let go\n", code);
    return 0;
}

int xbox_InputKeyDown(uint32_t code) {
    return key_down(code);
}

int act_down(int action) {
    key_scan scan;
    return act_down(scan, action);
}

int act_down(key_scan& scan, int action) {
    uint32_t taken = __atomic_load_n(&xbox_mouse_buttons_taken, __ATOMIC_RELAXED);
    for (int s = 0; s < 3; s++) {
        uint32_t key = xbox_BindKey(action, s);
        if (!key) continue;
        if (is_mouse_button(key) && taken) {
            uint32_t bit = key == 1 ? 2 : key == 2 ? 4 : 8;
            if (taken == 1 || (taken & bit)) continue;
        }
        if (key_down(scan, key)) return 1;
    }
    return 0;
}

uint32_t xbox_InputMouseButtons() {
    key_scan scan;
    return (key_down(scan, 1) ? 1u : 0u) | (key_down(scan, 2) ? 2u : 0u) | (key_down(scan, 4) ? 4u : 0u);
}

void input_keys_reset_for_tests() {
    s_async_works = -1;
    s_is_wine = 0;
    for (auto& s : s_stale_since) s = 0;
    s_letgo_lines = 0;
    xbox_mouse_buttons_taken = 0;
}

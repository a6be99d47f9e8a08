// The keyboard player's pad state from the held keys.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/bindings.h"
#include "input/input_host.h"
#include "input/keyboard.h"
#include "input/pad_script.h"
#include "runtime/clock.h"
#include "runtime/env.h"

namespace {

// Counts keyboard reads across all callers; the first read after a reset is packet 1.
std::atomic<uint32_t> s_packet;
std::atomic<int> s_walk_part{-1};

// Diagnostic of movement keys that stay held: approximate across threads.
std::atomic<int> s_lx0, s_ly0;
// Both are tick stamps with the lowest bit set, so that 0 can mean no stamp.
std::atomic<uint32_t> s_since, s_logged;
std::atomic<int> s_held_lines, s_said;

const int kMoveDiag[4] = {ACT_MOVE_LEFT, ACT_MOVE_RIGHT, ACT_MOVE_UP, ACT_MOVE_DOWN};

// Percentage of full deflection while walking, read once. Numbers from 5 to 100 are taken and text
// after the digits is ignored: "60x" gives 60, while "3" or "abc" leaves 45.
int walk_part() {
    int part = s_walk_part.load(std::memory_order_relaxed);
    if (part < 0) {
        part = 45;
        if (const char* v = vavodo_cgetenv("VAVODO_WALK_PART")) {
            char* end;
            long n = strtol(v, &end, 10);
            if (end != v && n >= 5 && n <= 100) part = static_cast<int>(n);
        }
        s_walk_part.store(part, std::memory_order_relaxed);
    }
    return part;
}

// Opposite keys held together cancel out, just like neither being held. The negative end is
// -32767, so both directions are equally long.
int16_t axis(key_scan& scan, int plus, int minus) {
    int p = act_down(scan, plus), m = act_down(scan, minus);
    return p == m ? 0 : p ? 32767 : -32767;
}

// Has to see every read: a changed or centred stick restarts the timing, and only an unbroken run
// of equal values grows old enough to be logged.
void log_held_movement(int lx, int ly) {
    uint32_t now = static_cast<uint32_t>(mk_tick_ms());
    bool same = (lx || ly) && lx == s_lx0.load() && ly == s_ly0.load();
    s_lx0 = lx;
    s_ly0 = ly;
    if (!same) {
        s_since = 0;
        return;
    }
    uint32_t since = s_since.load();
    if (!since) {
        s_since = now | 1;
        return;
    }
    // Unsigned subtraction stays right when the tick counter wraps. The forced low bit is masked
    // off, because a stamp 1 ms ahead of the clock would otherwise give a huge duration.
    uint32_t held = now - (since & ~1u);
    uint32_t logged = s_logged.load();
    // A line needs more than 4 s of holding and more than 5 s since the last line, with 40 lines
    // at most. s_logged survives a change of direction, so the 5 s gap also applies between
    // separate pushes.
    if (held <= 4000 || (logged && now - logged <= 5000) || s_held_lines.load() >= 40) return;
    s_held_lines++;
    s_logged = now | 1;
    char keys[256] = "";
    size_t used = 0;
    for (int action : kMoveDiag)
        for (int s = 0; s < 3; s++) {
            uint32_t code = xbox_BindKey(action, s);
            if (!code) continue;
            int async = g_input_host.async_key_down(code);
            int record = code < 256 ? g_input_host.window_key_down(code) : 0;
            if (!async && !record) continue;
            int n = snprintf(keys + used, sizeof keys - used, " %02X(%s%s)", code, async ? "keyboard" : "",
                             record ? " window" : "");
            // snprintf returns the length it wanted, not what fitted. Stopping at 255 keeps the
            // remaining size at least 1 instead of letting it wrap round.
            if (n > 0)
                used = used + static_cast<size_t>(n) < sizeof keys ? used + static_cast<size_t>(n) : sizeof keys - 1;
        }
    input_front front = input_front_window();
    mk_dbg("  [INPUT] movement keys held %lu s, the stick %d,%d:%s | in front: %s\n",
           static_cast<unsigned long>(held / 1000), lx, ly, keys,
           front == FRONT_GAME   ? "the game window"
           : front == FRONT_OURS ? "a window of ours"
                                 : "another program");
}

}  // namespace

uint32_t keyboard_state(xbox_pad_state* state) {
    memset(state, 0, sizeof *state);
    // Some seventy keys a read: the window in front is asked once.
    key_scan scan;
    static const uint16_t kBits[8] = {XPAD_START,     XPAD_BACK,       XPAD_DPAD_UP,  XPAD_DPAD_DOWN,
                                      XPAD_DPAD_LEFT, XPAD_DPAD_RIGHT, XPAD_LS_CLICK, XPAD_RS_CLICK};
    // Relies on eight consecutive action numbers from ACT_START in the order of kBits; the next
    // loop needs the same from ACT_A in the order of the XPAD_A values.
    for (int k = 0; k < 8; k++)
        if (act_down(scan, ACT_START + k)) state->buttons |= kBits[k];
    for (int k = 0; k < 8; k++) state->analog[k] = act_down(scan, ACT_A + k) ? 255 : 0;

    int lx = axis(scan, ACT_MOVE_RIGHT, ACT_MOVE_LEFT);
    int ly = axis(scan, ACT_MOVE_UP, ACT_MOVE_DOWN);
    // A diagonal as long as a straight push.
    if (lx && ly) {
        // 32767 divided by the square root of 2 is about 23170.
        lx = lx > 0 ? 23170 : -23170;
        ly = ly > 0 ? 23170 : -23170;
    }
    if ((lx || ly) && act_down(scan, ACT_WALK)) {
        // At the default 45, a straight push becomes 32767 * 45 / 100 = 14745 and a diagonal 10426
        // on each axis. The look stick is not scaled.
        lx = lx * walk_part() / 100;
        ly = ly * walk_part() / 100;
    }
    state->lx = static_cast<int16_t>(lx);
    state->ly = static_cast<int16_t>(ly);
    // Comes before the script step, so the log describes what the held keys gave.
    log_held_movement(lx, ly);

    state->rx = axis(scan, ACT_LOOK_RIGHT, ACT_LOOK_LEFT);
    state->ry = axis(scan, ACT_LOOK_UP, ACT_LOOK_DOWN);

    // The exchange runs only once some input is present, so idle reads do not use up the single
    // message.
    if ((state->buttons || state->lx || state->ly || state->analog[XPAD_A] || state->analog[XPAD_X]) &&
        !s_said.exchange(1))
        mk_dbg("  [INPUT] keyboard/mouse input seen (buttons %04X, stick %d,%d)\n", state->buttons, state->lx,
               state->ly);

    if (!vavodo_cgetenv("VAVODO_PAD_SCRIPT_RAW")) pad_script(state);

    // Set after the script step, so the record and the return value carry the same number whatever
    // the script did.
    uint32_t packet = s_packet.fetch_add(1) + 1;
    state->packet = packet;
    return packet;
}

void keyboard_state_reset_for_tests() {
    s_packet = 0;
    s_walk_part = -1;
    s_lx0 = s_ly0 = 0;
    s_since = s_logged = 0;
    s_held_lines = s_said = 0;
}

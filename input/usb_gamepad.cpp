/*
 * Plays the part of a USB gamepad whose buttons and sticks are those of player 0. Control requests
 * are sorted by kind and answered from fixed tables, from the stored address and configuration, or
 * with a fresh input report; the result is a byte count, or -1 for a refusal. Input reports merge
 * the player's state with optional test presses and stamp g_usb_report_ms, from which the XInput
 * poll thread tells how long the game has gone without one. Output reports travel the other way
 * and become player 0's wanted rumble.
 */
#include "input/usb_gamepad.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "input/controllers.h"
#include "input/input_host.h"
#include "input/pad_state.h"
#include "runtime/clock.h"
#include "runtime/env.h"

// Low 32 bits of the millisecond clock at the last report, with bit 0 set; 0 means no report yet.
uint32_t g_usb_report_ms;

namespace {

const uint8_t kDevice[18] = {0x12, 0x01, 0x10, 0x01, 0x00, 0x00, 0x00, 0x08, 0x5E,
                             0x04, 0x89, 0x02, 0x21, 0x01, 0x00, 0x00, 0x00, 0x01};
const uint8_t kConfiguration[32] = {
    0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32,  // configuration
    0x09, 0x04, 0x00, 0x00, 0x02, 0x58, 0x42, 0x00, 0x00,  // interface
    0x07, 0x05, 0x81, 0x03, 0x20, 0x00, 0x04,              // IN 1
    0x07, 0x05, 0x02, 0x03, 0x20, 0x00, 0x04,              // OUT 2
};
const uint8_t kXid[16] = {0x10, 0x42, 0x00, 0x01, 0x01, 0x02, 0x14, 0x06,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kInputCaps[20] = {0x00, 0x14, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kOutputCaps[6] = {0x00, 0x06, 0xFF, 0xFF, 0xFF, 0xFF};

uint32_t s_address, s_configuration;

// Periodic presses for tests of the game's pad handling.
struct synthetic_buttons {
    // -1 until the environment has been read, then 0 for off or 1 for on. The times below are in
    // milliseconds; end is a reading of mk_tick_ms itself, while after counts from start.
    int configured = -1;
    uint32_t mask = 0, period = 0, hold = 0, end = 0;
    uint64_t start = 0;
    uint32_t after = 0;
} s_synth;

int s_diag = -1;
uint64_t s_diag_last;
bool s_diag_said;
int s_output_said;

// Reads one number and moves p past it, the spaces around it and one comma. Base 0 accepts hex:
// "0x10, 2000" gives 16 and leaves p at "2000". Without digits the result is 0 and present is
// false.
uint32_t parse_number(const char*& p, bool* present) {
    while (*p == ' ') p++;
    char* end = nullptr;
    unsigned long v = strtoul(p, &end, 0);
    *present = end != p;
    p = end;
    while (*p == ' ') p++;
    if (*p == ',') p++;
    return static_cast<uint32_t>(v);
}

void synth_configure() {
    // Set before the early returns, so an absent or empty setting is not looked up again for every
    // report.
    s_synth.configured = 0;
    const char* text = vavodo_cgetenv("VAVODO_PAD_PRESS");
    if (!text || !*text) return;
    const char* p = text;
    bool has;
    uint32_t mask = parse_number(p, &has) & 0xFF;
    uint32_t period = parse_number(p, &has);
    if (!has || period == 0) period = 2000;
    uint32_t hold = parse_number(p, &has);
    if (!has) hold = 250;
    // The press must be shorter than its period, or the button would never be released: a hold of
    // 3000 in a period of 2000 becomes 500.
    if (hold == 0 || hold >= period) hold = period / 4;
    uint32_t end = parse_number(p, &has);
    if (!has) end = 0;
    if (!mask) return;
    const char* after = vavodo_cgetenv("VAVODO_PAD_PRESS_AFTER");
    s_synth = {1, mask, period, hold, end, mk_tick_ms(), after ? static_cast<uint32_t>(strtoul(after, nullptr, 0)) : 0};
    mk_dbg("  PAD: synthesising button mask 0x%02X for %u ms every %u ms\n", mask, hold, period);
}

uint8_t synth_mask() {
    if (s_synth.configured < 0) synth_configure();
    if (s_synth.configured != 1) return 0;
    uint64_t now = mk_tick_ms();
    if (s_synth.end && now >= s_synth.end) return 0;
    uint64_t since = now - s_synth.start;
    if (since < s_synth.after) return 0;
    // With a period of 2000 and a hold of 250, 4100 ms after the start is 100 into a period and
    // pressed, 4300 is not. The periods count from start, not from the end of the delay: a delay
    // of 3000 gives the first press at 4000.
    return since % s_synth.period < s_synth.hold ? static_cast<uint8_t>(s_synth.mask) : 0;
}

// Copies no more than the data holds, the host asked for and the buffer takes. A host asking for 9
// bytes of the 32-byte configuration gets the first 9, and a negative room gives 0.
int answer(uint8_t* buffer, int room, const uint8_t* data, int size, uint16_t wanted) {
    int n = std::min({size, static_cast<int>(wanted), room});
    if (n < 0) n = 0;
    if (n) memcpy(buffer, data, n);
    return n;
}

int standard_request(const usb_setup_packet& s, uint8_t* buffer, int room) {
    // Bit 7 of the request type means data flows from device to host.
    bool to_host = s.request_type & 0x80;
    switch (s.request) {
    case 0:  // GET_STATUS
        if (!to_host || room < 2) return -1;
        buffer[0] = buffer[1] = 0;
        return std::min(2, static_cast<int>(s.length));
    case 1:   // CLEAR_FEATURE
    case 3:   // SET_FEATURE
    case 11:  // SET_INTERFACE
        return 0;
    case 5:
        s_address = s.value & 0x7F;
        return 0;
    case 6:
        // The high byte of the value selects the descriptor; kinds other than 1 and 2 are refused.
        switch (s.value >> 8) {
        case 1: return answer(buffer, room, kDevice, sizeof kDevice, s.length);
        case 2: return answer(buffer, room, kConfiguration, sizeof kConfiguration, s.length);
        default: return -1;
        }
    case 8:
        if (!to_host || room < 1) return -1;
        buffer[0] = static_cast<uint8_t>(s_configuration);
        return std::min(1, static_cast<int>(s.length));
    case 9:
        s_configuration = s.value & 0xFF;
        return 0;
    default:
        return -1;
    }
}

}  // namespace

int usb_gamepad_control(const usb_setup_packet& s, uint8_t* buffer, int room) {
    bool to_host = s.request_type & 0x80;
    // Bits 5 and 6 give the kind: 0 standard, 1 class, 2 vendor. 0xA1 shifts to 5 and masks to 1,
    // 0xC1 shifts to 6 and masks to 2.
    switch ((s.request_type >> 5) & 3) {
    case 0:
        return standard_request(s, buffer, room);
    case 1:
        if (s.request == 1 && to_host) {
            // Built at full size first, because usb_gamepad_report writes nothing into a buffer
            // under 20 bytes; answer then cuts it to what was asked.
            uint8_t report[20];
            usb_gamepad_report(report, sizeof report);
            return answer(buffer, room, report, sizeof report, s.length);
        }
        return -1;
    case 2:
        // Vendor requests towards the device are accepted without any effect.
        if (!to_host) return 0;
        if (s.request == 6 && (s.value >> 8) == 0x42) return answer(buffer, room, kXid, sizeof kXid, s.length);
        if (s.request == 1) {
            if ((s.value >> 8) == 1) return answer(buffer, room, kInputCaps, sizeof kInputCaps, s.length);
            if ((s.value >> 8) == 2) return answer(buffer, room, kOutputCaps, sizeof kOutputCaps, s.length);
        }
        return -1;
    default:
        return -1;
    }
}

int usb_gamepad_report(uint8_t* buffer, int size) {
    uint8_t mask = synth_mask();
    if (!buffer || size < 20) return 0;
    uint64_t now = mk_tick_ms();
    // Setting bit 0 keeps the stamp from ever being 0, the mark for no report, at the cost of at
    // most 1 ms.
    __atomic_store_n(&g_usb_report_ms, static_cast<uint32_t>(now) | 1, __ATOMIC_RELAXED);
    memset(buffer, 0, 20);
    buffer[1] = 20;
    if (s_diag < 0) s_diag = vavodo_cgetenv("VAVODO_INPUT_DIAG") ? 1 : 0;
    if (s_diag && (!s_diag_said || now - s_diag_last >= 1000)) {
        s_diag_said = true;
        s_diag_last = now;
        xbox_pad_state st{};
        uint32_t r = xbox_InputGetState(0, &st);
        mk_dbg("  [INPUT] kbd_env=%d window_has_RETURN=%d InputGetState=%lu buttons=0x%04X\n",
               vavodo_cgetenv("VAVODO_KEYBOARD") ? 1 : 0, g_input_host.window_key_down(0x0D) ? 1 : 0,
               static_cast<unsigned long>(r), r == 0 ? st.buttons : 0);
    }
    xbox_pad_state st{};
    if (xbox_InputGetState(0, &st) == 0) {
        // Test presses are added to the real buttons, so neither hides the other. Bytes 2 and 3
        // hold the buttons, 4 to 11 the analog values and 12 to 19 the four axes.
        buffer[2] = static_cast<uint8_t>(mask | (st.buttons & 0xFF));
        buffer[3] = static_cast<uint8_t>(st.buttons >> 8);
        memcpy(buffer + 4, st.analog, 8);
        int16_t axes[4] = {st.lx, st.ly, st.rx, st.ry};
        memcpy(buffer + 12, axes, 8);
    } else {
        // Without a controller the report is still complete, with everything but the test presses
        // at zero.
        buffer[2] = mask;
    }
    return 20;
}

void usb_gamepad_output(const uint8_t* data, int length) {
    // Reports of another kind, or too short for both motors, are dropped and the wanted rumble
    // stays. Each motor is two bytes, low one first: 0x00, 0x80 gives 0x8000.
    if (!data || length < 6 || data[0] != 0 || data[1] < 6) return;
    uint16_t left = static_cast<uint16_t>(data[2] | data[3] << 8);
    uint16_t right = static_cast<uint16_t>(data[4] | data[5] << 8);
    if ((left || right) && !s_output_said) {
        s_output_said = 1;
        mk_dbg("  [INPUT] rumble from the game (left %u, right %u): passed to the controller\n", left, right);
    }
    // This only records the wish; a later vib_apply for port 0 sends it to the controller.
    xbox_InputSetVibrationDeferred(0, left, right);
}

uint32_t usb_gamepad_address() {
    return s_address;
}

void usb_gamepad_reset_for_tests() {
    s_address = s_configuration = 0;
    s_synth = synthetic_buttons{};
    s_diag = -1;
    s_diag_last = 0;
    s_diag_said = false;
    s_output_said = 0;
    g_usb_report_ms = 0;
}

/*
 * Serves guest calls for a USB gamepad with data from the host's input layer. The overrides work
 * on the guest stack: they pop their arguments themselves or, with direct reading off, leave it
 * untouched for the translated body. Opening yields one fixed handle, and the capability, state,
 * rumble and close calls compare against it before acting. A state read copies the host pad into
 * guest memory and raises a packet number when the data changed. Mode, open count and log limits
 * are file-wide variables shared by these functions.
 */
#include "runtime/controller_overrides.h"

#include <cstring>

#include "input/controllers.h"
#include "input/pad_state.h"
#include "input/usb_gamepad.h"
#include "platform/system.h"
#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

int32_t mk_pad_open;
uint32_t mk_in_hle;
mk_usb_hle_state mk_usb_hle = {-1};
uint32_t (*g_pad_state_for_tests)(uint32_t, xbox_pad_state*);
void (*g_usb_body_for_tests)(uint32_t);

namespace {

constexpr uint32_t kPadHandle = 0x00F0CA00;
constexpr uint32_t kGamepadType = 0x00168634;
constexpr uint32_t kCoopFirst = 0xFEED0001, kCoopLast = 0xFEED0003;
constexpr uint32_t kScreen = 0x004AD050;
constexpr uint32_t kNotConnected = 1167, kPending = 997;

// The packet number and the 18 bytes last seen.
uint32_t s_packet;
// Compared as raw bytes, so it must cover the pad state from its buttons to its last stick: 2 + 8
// + 4 * 2 = 18. All zeros at the start, so a first read of an idle pad leaves the packet number at
// 0.
uint8_t s_seen[18];
uint32_t s_opens_logged, s_closes_logged, s_no_open_logged;
bool s_rumble_seen, s_coop_rumble_seen;
uint32_t s_rumble_lines;
int s_rumble_log = -1;
uint32_t s_title_reads, s_title_buttons, s_title_lines, s_pad_lines;
uint64_t s_title_logged;

// A switch counts as set unless it is missing, empty or begins with '0', so "0" and "01" are both
// off.
bool on(const char* v) { return v && *v && *v != '0'; }

}  // namespace

int mk_usb_direct() {
    // Only a value beginning with '0' selects the library; unset or empty keeps direct reading.
    // The answer is stored, so later changes of the variable do nothing until the tests' reset
    // puts -1 back.
    if (mk_usb_hle.on < 0) {
        const char* v = mk_getenv("MK_USB_HLE");
        mk_usb_hle.on = v && v[0] == '0' ? 0 : 1;
        mk_dbg("  [INPUT] controllers %s\n", mk_usb_hle.on ? "read directly (no USB imitation)"
                                                            : "through the console's USB stack (MK_USB_HLE=0)");
    }
    return mk_usb_hle.on != 0 ? 1 : 0;
}

namespace {

bool direct() { return mk_usb_direct() != 0; }

bool rumble_log() {
    if (s_rumble_log < 0) s_rumble_log = on(mk_getenv("MK_RUMBLE_LOG")) ? 1 : 0;
    return s_rumble_log != 0;
}

void body(uint32_t address, void (*gen)()) { mk_usb_library_body(address, gen); }

uint32_t host_thread() { return plat_thread_id(); }

}  // namespace

void mk_usb_library_body(uint32_t address, void (*gen)()) {
    if (g_usb_body_for_tests)
        g_usb_body_for_tests(address);
    else
        gen();
}

void controller_overrides_reset_for_tests() {
    mk_pad_open = 0;
    mk_in_hle = 0;
    // Putting -1 here and in the rumble switch makes both environment variables be read again; the
    // other switches are looked up at each use and need no reset.
    mk_usb_hle.on = -1;
    s_packet = 0;
    std::memset(s_seen, 0, sizeof s_seen);
    s_opens_logged = s_closes_logged = s_no_open_logged = 0;
    s_rumble_seen = s_coop_rumble_seen = false;
    s_rumble_lines = 0;
    s_rumble_log = -1;
    s_title_reads = s_title_buttons = s_title_lines = s_pad_lines = 0;
    s_title_logged = 0;
    g_pad_state_for_tests = nullptr;
    g_usb_body_for_tests = nullptr;
}

// Start-up of the device layer (two words): keeps 8 KB of contiguous memory
// as the library's own start-up would; pops 8.
void sub_0016989A() {
    if (!direct()) return body(0x0016989A, sub_0016989A_gen);
    xbox_ContiguousAlloc(8192, 4096);
    vavodo_ret(8);
}

// (device type): eax 1 for the gamepad type (a pad on port 0); pops 4.
void sub_0016989F() {
    if (!direct()) return body(0x0016989F, sub_0016989F_gen);
    vavodo_take_over(vavodo_arg(0) == kGamepadType ? 1 : 0, 4);
}

// (device type, insertions out, removals out): no changes; pops 12.
void sub_001698C1() {
    if (!direct()) return body(0x001698C1, sub_001698C1_gen);
    // The device query reports the pad as present from the start, so no change is announced here
    // even when the host controller is unplugged; a failed read shows up as an idle pad instead.
    wr32(vavodo_arg(1), 0);
    wr32(vavodo_arg(2), 0);
    vavodo_take_over(0, 12);
}

// (device type, port, slot, polling parameters): eax the fixed handle for a
// gamepad on port 0, else 0; pops 16.
void sub_00169599() {
    if (!direct()) return body(0x00169599, sub_00169599_gen);
    if (vavodo_arg(0) != kGamepadType || vavodo_arg(1) != 0) return vavodo_take_over(0, 16);
    // Every open returns the same handle, so this count is the sole record of how many are
    // outstanding: two opens and one close leave 1.
    mk_pad_open++;
    if (s_opens_logged < 20) {
        s_opens_logged++;
        mk_dbg("  [INPUT] the game opens pad 0 (from %06X, screen %u): %d open\n", vavodo_caller_ra(), rd32(kScreen),
               mk_pad_open);
    }
    vavodo_take_over(kPadHandle, 16);
}

// (handle): closes it; pops 4.
void sub_001695EF() {
    if (!direct()) return body(0x001695EF, sub_001695EF_gen);
    if (vavodo_arg(0) == kPadHandle) {
        // Stops at 0. A surplus close that went to -1 would make the next open come out as 0,
        // which the state read takes for closed.
        if (mk_pad_open > 0) mk_pad_open--;
        if (s_closes_logged < 20) {
            s_closes_logged++;
            mk_dbg("  [INPUT] the game closes pad 0 (from %06X, screen %u): %d open\n", vavodo_caller_ra(),
                   rd32(kScreen), mk_pad_open);
        }
    }
    vavodo_ret(4);
}

// (handle, capabilities out): eax 0 or 1167; pops 8.
void sub_001695FB() {
    if (!direct()) return body(0x001695FB, sub_001695FB_gen);
    if (vavodo_arg(0) != kPadHandle) return vavodo_take_over(kNotConnected, 8);
    const uint32_t caps = vavodo_arg(1);
    wr8(caps + 0, 1);
    wr8(caps + 1, 0);
    wr16(caps + 2, 0);
    // From here on the offsets match those of the state block: a 16-bit button mask at 4, eight
    // analog bytes at 6 and four 16-bit sticks at 14. Two more words end the block at offset 26.
    wr16(caps + 4, 0x00FF);
    for (uint32_t i = 0; i < 8; i++) wr8(caps + 6 + i, 0xFF);
    for (uint32_t i = 0; i < 4; i++) wr16(caps + 14 + 2 * i, 0xFFFF);
    wr16(caps + 22, 0xFFFF);
    wr16(caps + 24, 0xFFFF);
    vavodo_take_over(0, 8);
}

// (handle, state out): player 1's pad from the input layer; pops 8.
void sub_001697D9_hle() {
    const uint32_t handle = vavodo_arg(0), out = vavodo_arg(1);
    if (handle != kPadHandle) return vavodo_take_over(kNotConnected, 8);
    if (mk_pad_open <= 0) {
        if (on(mk_getenv("MK_PAD_STRICTOPEN"))) return vavodo_take_over(kNotConnected, 8);
        if (s_no_open_logged < 3) {
            s_no_open_logged++;
            mk_dbg("  [INPUT] pad 0 read with no open left (closed under the game's own record): answered\n");
        }
    }
    // The low bit is forced on so that the stamp is never 0, even at tick 0; it can be 1 ms ahead
    // because of that.
    __atomic_store_n(&g_usb_report_ms, static_cast<uint32_t>(mk_tick_ms()) | 1, __ATOMIC_RELAXED);
    __atomic_store_n(&mk_in_hle, 1u, __ATOMIC_RELAXED);
    xbox_pad_state pad{};
    const uint32_t failed = g_pad_state_for_tests ? g_pad_state_for_tests(0, &pad) : xbox_InputGetState(0, &pad);
    // A failed read counts as a pad with nothing pressed, and the call still returns 0. A button
    // held when the controller drops out is therefore released, which also raises the packet
    // number.
    if (failed) pad = xbox_pad_state{};
    __atomic_store_n(&mk_in_hle, 0u, __ATOMIC_RELAXED);

    uint8_t now[18];
    std::memcpy(now, reinterpret_cast<const uint8_t*>(&pad) + 4, 18);
    if (std::memcmp(now, s_seen, 18) != 0) {
        std::memcpy(s_seen, now, 18);
        s_packet++;
    }
    wr32(out + 0, s_packet);
    wr16(out + 4, pad.buttons);
    for (uint32_t i = 0; i < 8; i++) wr8(out + 6 + i, pad.analog[i]);
    wr16(out + 14, static_cast<uint16_t>(pad.lx));
    wr16(out + 16, static_cast<uint16_t>(pad.ly));
    wr16(out + 18, static_cast<uint16_t>(pad.rx));
    wr16(out + 20, static_cast<uint16_t>(pad.ry));

    if (on(mk_getenv("MK_TITLELOG")) && rd32(kScreen) == 4) {
        s_title_reads++;
        if (pad.buttons) s_title_buttons++;
        const uint64_t t = mk_tick_ms();
        if (s_title_lines < 40 && (s_title_logged == 0 || t - s_title_logged >= 2000)) {
            s_title_lines++;
            // 0 means that no line was printed yet, so a tick of 0 is stored as 1.
            s_title_logged = t ? t : 1;
            mk_dbg("[HLEPOLL] thread %lu: %lu reads of pad 0 on screen 4, %lu with buttons\n",
                   static_cast<unsigned long>(host_thread()), static_cast<unsigned long>(s_title_reads),
                   static_cast<unsigned long>(s_title_buttons));
        }
        if ((pad.buttons || pad.analog[0] > 30) && s_pad_lines < 60) {
            s_pad_lines++;
            mk_dbg("[HLEPAD] thread %lu: the game's read gets %02X%02X A %u into %08X (packet %u)\n",
                   static_cast<unsigned long>(host_thread()), pad.buttons >> 8, pad.buttons & 0xFF, pad.analog[0],
                   out, s_packet);
        }
    }
    vavodo_take_over(0, 8);
}

// (handle, feedback): rumble; pops 8.
void sub_00169845() {
    const uint32_t handle = vavodo_arg(0), feedback = vavodo_arg(1);
    const bool log = rumble_log();
    // Tested before the mode, so co-op rumble works with either. The handle gives the host port:
    // 0xFEED0002 is player 3 and goes to port 2.
    if (handle >= kCoopFirst && handle <= kCoopLast) {
        if (feedback != 0 && !on(mk_getenv("MK_COOP_NOP2RUMBLE"))) {
            const uint16_t left = rd16(feedback + 66), right = rd16(feedback + 68);
            const uint32_t player = handle - kCoopFirst + 2;
            if ((left || right) && !s_coop_rumble_seen) {
                s_coop_rumble_seen = true;
                mk_dbg("  [INPUT] rumble for player 2 (left %u, right %u): passed to his controller\n", left, right);
            }
            if (log && (left || right) && s_rumble_lines < 400) {
                s_rumble_lines++;
                mk_dbg("[RUMBLE] P%u SetState L=%u R=%u\n", player, left, right);
            }
            xbox_InputSetVibrationDeferred(player - 1, left, right);
            wr32(feedback + 0, 0);
        }
        return vavodo_take_over(0, 8);
    }
    if (!direct()) {
        // The strengths are taken before the library's body runs, so the log shows what the game
        // asked for, whatever the body does to the block.
        const uint16_t left = feedback ? rd16(feedback + 66) : 0, right = feedback ? rd16(feedback + 68) : 0;
        body(0x00169845, sub_00169845_gen);
        if (log && s_rumble_lines < 40) {
            s_rumble_lines++;
            const uint32_t device = rd32(handle + 163), ext = rd32(handle + 0);
            mk_dbg("[RUMBLE] SetState h=%08X fb=%08X L=%u R=%u -> %u; dev flags %02X; ext %08X pipe %08X type %02X "
                   "outsz %02X\n",
                   handle, feedback, left, right, g_eax, device ? rd8(device + 40) : 0, ext, rd32(handle + 16),
                   ext ? rd8(ext + 4) : 0, ext ? rd8(ext + 13) : 0);
        }
        return;
    }
    if (handle != kPadHandle || feedback == 0) return vavodo_take_over(kNotConnected, 8);
    const uint16_t left = rd16(feedback + 66), right = rd16(feedback + 68);
    if ((left || right) && !s_rumble_seen) {
        s_rumble_seen = true;
        mk_dbg("  [INPUT] rumble from the game (left %u, right %u): passed to the controller\n", left, right);
    }
    if (log && s_rumble_lines < 40) {
        s_rumble_lines++;
        mk_dbg("[RUMBLE] SetState L=%u R=%u\n", left, right);
    }
    xbox_InputSetVibrationDeferred(0, left, right);
    // The block's first word is already 0 on return although eax says pending; nothing here writes
    // to the block later. The co-op branch clears the same word but answers 0.
    wr32(feedback + 0, 0);
    vavodo_take_over(kPending, 8);
}

// The controller port records: opened at start-up, then once per frame the
// poll closes and opens ports as pads come and go, reads each open pad,
// turns its sticks into processed values and its state into control bits,
// derives the released bits, runs the auto-repeat timers and sends the
// rumble levels the game has set. Game code reads controllers only through
// these records and the queries.
#include <cmath>

#include "guest/core/controller_ports.h"
#include "runtime/vavodo.h"

using namespace pad;

namespace {

// The gamepad's device-type descriptor in the controller library.
const uint32_t kGamepadType = 0x168634;
// Set once the pads have been opened at start-up.
const uint32_t kOpenedAtStartUp = 0x6B2C98;
// The library sets a feedback record's status word to this while busy with it.
const uint32_t kFeedbackBusy = 997;

// Image constants of the stick processing: offset A, scale B, dead zone D,
// range scale K, zero Z, and the negative and positive signs N and P.
const uint32_t kStickOffset = 0x18AC34, kStickScale = 0x17C71C, kDeadZone = 0x1741BC, kRangeScale = 0x17C718,
               kZero = 0x18AC58, kNegative = 0x170334, kPositive = 0x18AC38;
// The rumble levels' factor to motor speeds.
const uint32_t kRumbleFactor = 0x170A64;
// GameTime.frame_seconds.
const uint32_t kFrameSeconds = 0x4B8BA0;

// The poll's kind table: a byte per control 0..17 selecting one of two
// targets; the first makes the ControlMap entry the mask itself (a button),
// the second makes it a bit above the buttons, as every control above 17 is.
const uint32_t kKindBytes = 0xE8284, kKindTargets = 0xE827C;
const uint32_t kKindButton = 0xE817A, kKindBit = 0xE8180;
const uint32_t kLastTabledKind = 17;

// The controls whose ControlMap entries give the four sticks' direction
// bits: left X, left Y, right X, right Y.
const uint32_t kStickControls[4] = {9, 10, 18, 19};

uint32_t control_bit(uint32_t entry) {
    return 1u << ((entry + 8) & 31);
}

uint32_t map_entry(uint32_t control) {
    return rd16(kControlMap + 2 * control);
}

// One raw stick word to its processed value; in double, rounded to float
// where the game stores.
float process_stick(int16_t raw) {
    const double zero = rdf(kZero);
    const float v = vavodo_f32(static_cast<double>(rdf(kStickScale)) * (static_cast<double>(rdf(kStickOffset)) + raw));
    const double sign = !(static_cast<double>(v) >= zero) ? rdf(kNegative) : rdf(kPositive);  // below or unordered
    double m = (std::fabs(static_cast<double>(v)) - static_cast<double>(rdf(kDeadZone))) * static_cast<double>(rdf(kRangeScale));
    if (m < zero) m = zero;
    return vavodo_f32(sign * m);
}

// The C runtime's truncating conversion of level x factor, as 16 bits.
uint16_t motor_speed(uint32_t level, uint32_t return_address) {
    vavodo_fpush(static_cast<double>(rdf(level)) * static_cast<double>(rdf(kRumbleFactor)));
    vavodo_call(sub_000FF7BC, return_address);
    return static_cast<uint16_t>(g_eax);
}

}  // namespace

// Start-up: wait until the USB stack has enumerated, open the pads, note it.
void sub_000E82E0() {
    vavodo_call_args(sub_000F8F31, 0x000E82E1, {750});
    vavodo_call(sub_000E7D30, 0x000E82E2);
    wr8(kOpenedAtStartUp, 1);
    vavodo_ret();
}

// Open all: every record cleared, each port holding a gamepad opened with
// its capabilities read; eax = 0.
void sub_000E7D30() {
    vavodo_call_args(sub_0016989F, 0x000E7D31, {kGamepadType});
    const uint32_t present = g_eax;
    for (uint32_t port = 0; port < kPorts; port++) {
        const uint32_t rec = record(port);
        vavodo_fill(rec, 0, kRecordBytes);
        if (!(present >> port & 1)) continue;
        vavodo_call_args(sub_00169599, 0x000E7D32, {kGamepadType, port, 0, 0});
        wr32(rec + kHandle, g_eax);
        vavodo_call_args(sub_001695FB, 0x000E7D33, {rd32(rec + kHandle), rec + kCapabilities});
    }
    g_eax = 0;
    vavodo_ret();
}

// The poll. The insertion and removal words and the pad's 22-byte state
// live on the guest stack, where the library writes them.
void sub_000E7DB0_gen() {
    const uint32_t mark = g_esp;
    const uint32_t locals = vavodo_locals(32, 4);
    const uint32_t insertions = locals, removals = locals + 4, state = locals + 8;
    vavodo_call_args(sub_001698C1, 0x000E7DB1, {kGamepadType, insertions, removals});

    for (uint32_t port = 0; port < kPorts; port++) {
        const uint32_t rec = record(port);
        const uint8_t removed = rd32(removals) >> port & 1;
        wr8(rec + kRemoved, removed);
        if (removed) {
            vavodo_call_args(sub_001695EF, 0x000E7DB2, {rd32(rec + kHandle)});
            wr32(rec + kHandle, 0);
            wr16(rec + kLeftSpeed, 0);
            wr16(rec + kRightSpeed, 0);
        }
        const uint8_t inserted = rd32(insertions) >> port & 1;
        wr8(rec + kInserted, inserted);
        if (inserted) {
            vavodo_call_args(sub_00169599, 0x000E7DB3, {kGamepadType, port, 0, 0});
            wr32(rec + kHandle, g_eax);
            vavodo_call_args(sub_001695FB, 0x000E7DB4, {rd32(rec + kHandle), rec + kCapabilities});
        }
        if (rd32(rec + kHandle) == 0) continue;

        // The read's result is not looked at: a failed read leaves the record
        // whatever the state buffer holds.
        vavodo_call_args(sub_001697D9, 0x000E7DB5, {rd32(rec + kHandle), state});
        for (uint32_t i = 0; i < 18; i++) wr8(rec + i, rd8(state + 4 + i));

        const float zero = rdf(kZero);
        uint32_t bits = rd16(rec + kButtons);
        for (uint32_t stick = 0; stick < 4; stick++) {
            const float value = process_stick(static_cast<int16_t>(rd16(rec + kStickRaw + 2 * stick)));
            wrf(rec + kStick + 4 * stick, value);
            if (!(value == zero)) bits |= control_bit(map_entry(kStickControls[stick]));  // NaN counts as moved
        }
        for (uint32_t i = 0; i < 8; i++)
            if (rd8(rec + kAnalog + i)) bits |= 1u << (8 + i);
        wr32(rec + kPollBits, bits);

        wr32(rec + kReleased, rd32(rec + kHeld) & ~bits);
        wr32(rec + kHeld, bits);
        wr32(rec + kConsumed, rd32(rec + kConsumed) & bits);
        wr32(rec + kRepeat, rd32(rec + kRepeat) & bits);

        for (uint32_t control = 0; control < kControls; control++) {
            uint32_t mask = control_bit(map_entry(control));
            if (control <= kLastTabledKind) {
                const uint32_t target = rd32(kKindTargets + 4 * rd8(kKindBytes + control));
                switch (target) {
                case kKindButton: mask = map_entry(control); break;
                case kKindBit: break;
                default:
                    vavodo_locals_release(mark);
                    vavodo_ijump(target);
                    return;
                }
            }
            if (!(rd32(rec + kRepeat) & mask)) continue;
            const uint32_t timer = rec + kRepeatTimer + 4 * control;
            // The game sets the x87 unit to single precision at start-up, so
            // the new value is compared as stored.
            const float left = vavodo_f32(static_cast<double>(rdf(timer)) - static_cast<double>(rdf(kFrameSeconds)));
            wrf(timer, left);
            if (left <= zero) {  // NaN never runs out
                wr32(rec + kConsumed, rd32(rec + kConsumed) & ~mask);
                wr32(timer, rd32(rec + kRepeatInterval + 4 * control));
            }
        }
    }

    for (uint32_t port = 0; port < kPorts; port++) {
        const uint32_t rec = record(port);
        if (rd32(rec + kHandle) == 0 || rd32(rec + kFeedback) == kFeedbackBusy) continue;
        wr16(rec + kLeftSpeed, motor_speed(rec + kMotorLeft, 0x000E7DB6));
        wr16(rec + kRightSpeed, motor_speed(rec + kMotorRight, 0x000E7DB7));
        vavodo_call_args(sub_00169845, 0x000E7DB8, {rd32(rec + kHandle), rec + kFeedback});
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// The game's per-frame poll entry continues into the poll.
void sub_000E8B20_gen() {
    vavodo_jump(sub_000E7DB0);
}

// (port, level as float bits): the right and left motors' rumble levels;
// ports above 3 are ignored.
void sub_000E82A0() {
    const uint32_t port = vavodo_arg(0);
    if (port <= 3) wr32(record(port) + kMotorRight, vavodo_arg(1));
    vavodo_ret();
}

void sub_000E82C0() {
    const uint32_t port = vavodo_arg(0);
    if (port <= 3) wr32(record(port) + kMotorLeft, vavodo_arg(1));
    vavodo_ret();
}

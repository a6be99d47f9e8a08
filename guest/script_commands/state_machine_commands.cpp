// The commands a machine script builds its actor's state machine with:
// states, masks over states, condition nodes and links, for the two actor
// classes that carry such machines. The machine holds 64 states and 64
// masks and links states below 64: a command that would pass more on adds
// nothing.
#include "guest/script_commands/command_frame.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kStateCount = 0x170, kMaskCount = 0x174;
const int32_t kMachineRoom = 64;

// The two machine kinds: where the masks lie and the method that adds one.
struct MachineKind {
    uint32_t masks;
    vavodo_fn add_mask;
};
const MachineKind kFirstKind{0x280, sub_000527C0}, kSecondKind{0x278, sub_000558D0};

int32_t states_of(uint32_t self) {
    return static_cast<int32_t>(rd32(self + kStateCount));
}
int32_t masks_of(uint32_t self) {
    return static_cast<int32_t>(rd32(self + kMaskCount));
}
void machine_full(uint32_t handler) {
    VAVODO_LOG_ONCE("[SCRIPT] sub_%08X: machine full\n", handler);
}

// The guest C runtime's 64-bit shift: the low byte of the count, 0 from 64.
uint64_t state_bit(int32_t n) {
    const uint32_t count = static_cast<uint32_t>(n) & 0xFF;
    return count >= 64 ? 0 : uint64_t{1} << count;
}

// The mask commands: union (OR from 0) or toggle (XOR from all ones) of
// the listed states and stored masks, appended as the next mask.
void mask_command(uint32_t handler, const MachineKind& kind, bool toggle) {
    CommandFrame f(handler);
    uint64_t mask = toggle ? ~uint64_t{0} : 0;
    const uint32_t self = f.self();
    if (self == 0) {
        f.no_self();
        f.push_number(0.0f);
        f.done(1);
        return;
    }
    for (uint32_t i = 1; i <= f.height(); i++) {
        if (!f.type_ok(kTagNumber, i)) continue;
        const int32_t n = f.arg_int(i);
        const int32_t states = states_of(self), masks = masks_of(self);
        uint64_t part = 0;
        if (n < states) {
            part = state_bit(n);
        } else if (n - states < masks && n - states < kMachineRoom) {
            const uint32_t at = self + kind.masks + 8 * static_cast<uint32_t>(n - states);
            part = rd32(at) | (static_cast<uint64_t>(rd32(at + 4)) << 32);
        }
        mask = toggle ? mask ^ part : mask | part;
    }
    if (masks_of(self) >= kMachineRoom) {
        machine_full(handler);
        f.push_number(0.0f);
    } else {
        f.push_integer(static_cast<int32_t>(f.method(kind.add_mask, self, f.next_ra(),
                                                     {static_cast<uint32_t>(mask), static_cast<uint32_t>(mask >> 32)})));
    }
    f.done(1);
}

// A link the machine can hold: to a state below 64 from a state below 64
// or from a stored mask.
bool link_fits(uint32_t self, int32_t from, int32_t to) {
    const int32_t states = states_of(self);
    return to < kMachineRoom && (from < kMachineRoom || (from >= states && from - states < masks_of(self)));
}

}  // namespace

// (state) 1: int, 2: flag, 3: number, 4: number: self's new state; pushes
// its number (33 when not added); eax 1.
void sub_000A0630() {
    CommandFrame f(0x000A0630);
    int32_t result = 33;
    const uint32_t self = f.self();
    if (f.checks(4, {kTagNumber, kTagNumber, kTagNumber, kTagNumber})) {
        const int32_t a = f.arg_int(1);
        const uint8_t flag = f.arg_flag(2);
        const float x = f.arg_float(3), y = f.arg_float(4);
        if (self == 0) {
            f.no_self();
        } else if (states_of(self) >= kMachineRoom) {
            machine_full(0x000A0630);
        } else {
            result = static_cast<int32_t>(f.method(sub_00052720, self, f.next_ra(),
                                                   {static_cast<uint32_t>(a), flag, vavodo_bits(x), vavodo_bits(y)}));
        }
    }
    f.push_integer(result);
    f.done(1);
}

// (state) ints: the union mask; pushes its number; eax 1.
void sub_000A0730() {
    mask_command(0x000A0730, kFirstKind, false);
}

// (state) ints: the toggle mask; pushes its number; eax 1.
void sub_000A0810() {
    mask_command(0x000A0810, kFirstKind, true);
}

// (state) 1 ... 5: ints: links state a1 to a2 (arguments 3 and 4 reach
// the method swapped; unset ones are 0); pushes the method's al when it
// was called; eax 1, else 0.
void sub_000A08F0() {
    CommandFrame f(0x000A08F0);
    int32_t a[6] = {0, -1, -1, 0, 0, 0};
    const uint32_t self = f.self();
    for (uint32_t i = 1; i <= f.height(); i++) {
        if (!f.type_ok(kTagNumber, i)) continue;
        if (i <= 5) a[i] = f.arg_int(i);
    }
    if (self == 0) {
        f.no_self();
    } else if ((a[1] | a[2]) >= 0) {
        if (!link_fits(self, a[1], a[2])) {
            machine_full(0x000A08F0);
        } else {
            const uint32_t r = f.method(sub_00052A30, self, f.next_ra(),
                                        {static_cast<uint32_t>(a[1]), static_cast<uint32_t>(a[2]), static_cast<uint32_t>(a[4]),
                                         static_cast<uint32_t>(a[3]), static_cast<uint32_t>(a[5])});
            f.push_integer(static_cast<int32_t>(r & 0xFF));
            f.done(1);
            return;
        }
    }
    f.done(0);
}

// (state) 1 ... 3: ints: links every ordered pair of different states
// (unset arguments are 0); eax 0.
void sub_000A0A30() {
    CommandFrame f(0x000A0A30);
    int32_t a[4] = {0, 0, 0, 0};
    const uint32_t self = f.self();
    for (uint32_t i = 1; i <= f.height(); i++) {
        if (!f.type_ok(kTagNumber, i)) continue;
        if (i <= 3) a[i] = f.arg_int(i);
    }
    if (self == 0) {
        f.no_self();
    } else {
        int32_t n = states_of(self);
        if (n > kMachineRoom) {
            machine_full(0x000A0A30);
            n = kMachineRoom;
        }
        for (int32_t s = 0; s < n; s++) {
            for (int32_t t = 0; t < n; t++) {
                if (s == t) continue;
                f.method(sub_00052A30, self, f.next_ra(),
                         {static_cast<uint32_t>(s), static_cast<uint32_t>(t), static_cast<uint32_t>(a[2]),
                          static_cast<uint32_t>(a[1]), static_cast<uint32_t>(a[3])});
            }
        }
    }
    f.done(0);
}

// (state) 1: int, 2: name, 3: int, 4: number, 5: flag: a condition node
// of the first node kind; eax 0.
void sub_000A0B10() {
    CommandFrame f(0x000A0B10);
    const uint32_t self = f.self();
    if (f.checks(5, {kTagNumber, kTagString, kTagNumber, kTagNumber, kTagNumber})) {
        const int32_t a1 = f.arg_int(1);
        const uint32_t text = f.arg_text(2);
        const int32_t a3 = f.arg_int(3);
        const float x4 = f.arg_float(4);
        const uint8_t f5 = f.arg_flag(5);
        if (self == 0) f.no_self();
        else f.method(sub_00052B40, self, f.next_ra(), {static_cast<uint32_t>(a1), static_cast<uint32_t>(a3), text, vavodo_bits(x4), f5});
    }
    f.done(0);
}

// (state) 1: int, 2: name, 3: number: a condition node of the second node
// kind; pushes the method's result (0 when not called); eax 1.
void sub_000A0C20() {
    CommandFrame f(0x000A0C20);
    int32_t result = 0;
    if (f.checks(3, {kTagNumber, kTagString, kTagNumber})) {
        const int32_t a1 = f.arg_int(1);
        const uint32_t text = f.arg_text(2);
        const float x3 = f.arg_float(3);
        const uint32_t self = f.self();
        if (self == 0) f.no_self();
        else result = static_cast<int32_t>(f.method(sub_00052C80, self, f.next_ra(), {static_cast<uint32_t>(a1), text, vavodo_bits(x3)}));
    }
    f.push_integer(result);
    f.done(1);
}

// (state) 1: number: a value entry on the last node; pushes the method's
// al as 1 or 0 (0 when not called); eax 1.
void sub_000A0CD0() {
    CommandFrame f(0x000A0CD0);
    float result = 0.0f;
    if (f.checks(1, {kTagNumber})) {
        const float x1 = f.arg_float(1);
        const uint32_t self = f.self();
        if (self == 0) f.no_self();
        else result = (f.method(sub_00052DA0, self, f.next_ra(), {vavodo_bits(x1)}) & 0xFF) != 0 ? 1.0f : 0.0f;
    }
    f.push_number(result);
    f.done(1);
}

// (state) 1: int, 2: number: a keyed value on the last node; eax 0.
void sub_000A0D40() {
    CommandFrame f(0x000A0D40);
    if (f.checks(2, {kTagNumber, kTagNumber})) {
        const int32_t a1 = f.arg_int(1);
        const float x2 = f.arg_float(2);
        const uint32_t self = f.self();
        if (self == 0) f.no_self();
        else f.method(sub_00052C50, self, f.next_ra(), {static_cast<uint32_t>(a1), vavodo_bits(x2)});
    }
    f.done(0);
}

// (state) 1 ... 3: numbers: a state of the second kind; pushes its number
// (-1 when not added); eax 1.
void sub_000A1470() {
    CommandFrame f(0x000A1470);
    int32_t result = -1;
    const uint32_t self = f.self();
    if (f.checks(3, {kTagNumber, kTagNumber, kTagNumber})) {
        const float x1 = f.arg_float(1), x2 = f.arg_float(2), x3 = f.arg_float(3);
        if (self == 0) {
            f.no_self();
        } else if (states_of(self) >= kMachineRoom) {
            machine_full(0x000A1470);
        } else {
            result = static_cast<int32_t>(
                f.method(sub_00055840, self, f.next_ra(), {vavodo_bits(x1), vavodo_bits(x2), vavodo_bits(x3)}));
        }
    }
    f.push_integer(result);
    f.done(1);
}

// (state) ints: the second kind's union mask; eax 1.
void sub_000A1530() {
    mask_command(0x000A1530, kSecondKind, false);
}

// (state) ints: the second kind's toggle mask; eax 1.
void sub_000A1610() {
    mask_command(0x000A1610, kSecondKind, true);
}

// (state) 1: int, 2: name, 3: int, 4: number: a condition node of the
// second kind's machine; eax 0.
void sub_000A16F0() {
    CommandFrame f(0x000A16F0);
    const uint32_t self = f.self();
    if (f.checks(4, {kTagNumber, kTagString, kTagNumber, kTagNumber})) {
        const int32_t a1 = f.arg_int(1);
        const uint32_t text = f.arg_text(2);
        const int32_t a3 = f.arg_int(3);
        const float x4 = f.arg_float(4);
        if (self == 0) f.no_self();
        else f.method(sub_00055A40, self, f.next_ra(), {static_cast<uint32_t>(a1), static_cast<uint32_t>(a3), text, vavodo_bits(x4)});
    }
    f.done(0);
}

// (state) 1: int, 2: number: a keyed value on the second kind's last
// node; eax 0.
void sub_000A17C0() {
    CommandFrame f(0x000A17C0);
    const uint32_t self = f.self();
    if (f.checks(2, {kTagNumber, kTagNumber})) {
        const int32_t a1 = f.arg_int(1);
        const float x2 = f.arg_float(2);
        if (self == 0) f.no_self();
        else f.method(sub_00055B30, self, f.next_ra(), {static_cast<uint32_t>(a1), vavodo_bits(x2)});
    }
    f.done(0);
}

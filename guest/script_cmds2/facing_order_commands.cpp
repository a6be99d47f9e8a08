// The facing tests, tracked objects and actor orders: an object turns
// towards another or, when it already faces it, acts; an object is
// registered among the tracked ones; an actor is sent on a timed move to
// another's position through its combat tracker; an actor's brain is
// handed a point with its motion settings. Every one answers eax 0. A name
// that names no object skips the body with one line, unless the command
// tests its object itself.
#include "guest/script_commands/command_frame.h"
#include "runtime/guest_math.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kTurnScale = 0x0043B98C, kAngleScale = 0x0043B97C;
const uint32_t kConeScale = 0x0018AC40;  // a double
const uint32_t kOne = 0x3F800000, kEighth = 0x3E000000, kQuarter = 0x3E800000;
const uint32_t kVector = 16, kMatrix = 64;
const uint32_t kState = 0x5EC, kStateBits = 0x600, kStateOn = 0x200;
const uint32_t kTurnAnimation = 6;

void put_vector(uint32_t at, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    wr32(at, x);
    wr32(at + 4, y);
    wr32(at + 8, z);
    wr32(at + 12, w);
}

// B, or the related object at its +0x11C when B is of the substituted
// classes and that object is a character.
uint32_t stand_in(uint32_t b) {
    if ((rd32(b + 0x124) & 0xA0) == 0) return b;
    const uint32_t r = rd32(b + 0x11C);
    return r != 0 && (rd32(r + 0x124) & 0x200) != 0 ? r : b;
}

// True when A, turned by `turn`, faces B within `cone`, both measured in
// the horizontal plane.
bool faces(CommandFrame& f, uint32_t a, uint32_t b, float turn, float cone) {
    b = stand_in(b);
    const double theta = static_cast<double>(turn) * static_cast<double>(rdf(kTurnScale));
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(kMatrix + 3 * kVector, 16);
    const uint32_t v = m + kMatrix, facing = v + kVector, d = facing + kVector;
    put_vector(v, vavodo_bits(vavodo_f32(-rc_sin(theta))), vavodo_bits(vavodo_f32(rc_cos(theta))), 0, kOne);
    g_ecx = m;
    vavodo_call(sub_0001FED0, f.next_ra());
    f.method(sub_00024030, m, f.next_ra(), {rd32(a + 0xE0)});
    f.method(sub_0002B590, m, f.next_ra(), {rd32(a + 0xE4)});
    f.method(sub_0002B680, m, f.next_ra(), {rd32(a + 0xE8)});
    f.method(sub_0002F710, m, f.next_ra(), {facing, v});
    f.method(sub_0001BC10, b + 0xF0, f.next_ra(), {d, a + 0xF0});
    wr32(facing + 8, 0);
    wr32(d + 8, 0);
    vavodo_call_args(sub_000FF0C2, f.next_ra(), {facing, facing});
    vavodo_call_args(sub_000FF0C2, f.next_ra(), {d, d});
    vavodo_call_cdecl(sub_0001D800, f.next_ra(), {facing, d});
    vavodo_call(sub_000FF834, f.next_ra());
    const double angle = vavodo_fpop() * static_cast<double>(rdf(kAngleScale));
    vavodo_locals_release(mark);
    return static_cast<double>(cone) * rdd(kConeScale) >= angle;  // NaN on either side: not facing
}

// The turn towards B on A's combat tracker.
void turn_towards(CommandFrame& f, uint32_t a) {
    f.helper(sub_000C5F40, {a, kEighth, kQuarter, 0});
}

// Reads names 1 and 2 and looks up A, then B; false (with the line) when
// either names nothing.
bool pair(CommandFrame& f, uint32_t& a, uint32_t& b) {
    const uint32_t ta = f.arg_text(1), tb = f.arg_text(2);
    a = f.lookup(ta, f.next_ra());
    b = f.lookup(tb, f.next_ra());
    if (a == 0) f.no_object(ta);
    else if (b == 0) f.no_object(tb);
    return a != 0 && b != 0;
}

}  // namespace

// (state) 1: object, 2: number: a weapon's state bit 0x1 cleared and the
// object registered among the tracked ones with the number; nothing for no
// object or another class.
void sub_000ACAB0() {
    CommandFrame f(0x000ACAB0);
    RowArgs a;
    if (f.row("ox", a) && a[1] != 0 && (rd32(a[1] + 0x124) & 0x20) != 0) {
        wr32(a[1] + kState, rd32(a[1] + kState) & ~1u);
        vavodo_call_cdecl(sub_00088C70, f.next_ra(), {a[1], a[2]});
    }
    f.done(0);
}

// (state) 1, 2: objects A, B, 3, 4: numbers, 5: turn, 6: cone: A turns
// towards B, or when it faces B its tracked record takes the two numbers.
void sub_000ACB40() {
    CommandFrame f(0x000ACB40);
    if (f.checks(6, {kTagString, kTagString, kTagNumber, kTagNumber, kTagNumber, kTagNumber})) {
        uint32_t a = 0, b = 0;
        const float n3 = f.arg_float(3), n4 = f.arg_float(4), turn = f.arg_float(5), cone = f.arg_float(6);
        if (pair(f, a, b)) {
            if (!faces(f, a, b, turn, cone)) turn_towards(f, a);
            else vavodo_call_cdecl(sub_00088C20, f.next_ra(), {a, vavodo_bits(n3), vavodo_bits(n4)});
        }
    }
    f.done(0);
}

// (state) 1, 2: objects A, B, 3: turn, 4: cone: unless A's state is
// already on, A turns towards B, or when it faces B its state goes on with
// the turn animation.
void sub_000ACDD0() {
    CommandFrame f(0x000ACDD0);
    if (f.checks(4, {kTagString, kTagString, kTagNumber, kTagNumber})) {
        uint32_t a = 0, b = 0;
        const float turn = f.arg_float(3), cone = f.arg_float(4);
        if (pair(f, a, b) && (rd32(a + kState) & kStateBits) != kStateOn) {
            if (!faces(f, a, b, turn, cone)) turn_towards(f, a);
            else f.method(sub_00091D40, a, f.next_ra(), {1, kTurnAnimation});
        }
    }
    f.done(0);
}

// (state) 1, 2: objects A, B, 3-5: offset, 6-8: second vector, 9: time: A
// moves to B's position over the time, posted on A's combat tracker (a
// time of 0 gives the vector routine's infinite or NaN speed).
void sub_000AD680() {
    CommandFrame f(0x000AD680);
    RowArgs n;
    if (f.row("ttxxxxxxx", n)) {
        uint32_t a = 0, b = 0;
        const uint32_t ta = n.text[1], tb = n.text[2];
        a = f.lookup(ta, f.next_ra());
        b = f.lookup(tb, f.next_ra());
        if (a == 0 || b == 0) {
            f.no_object(a == 0 ? ta : tb);
            f.done(0);
            return;
        }
        const uint32_t mark = g_esp;
        const uint32_t diff = vavodo_locals(5 * kVector, 16);
        const uint32_t vel = diff + kVector, second = vel + kVector, offset = second + kVector, rest = offset + kVector;
        f.method(sub_0001BC10, b + 0xF0, f.next_ra(), {diff, a + 0xF0});
        f.method(sub_0001D7B0, diff, f.next_ra(), {vel, n[9]});
        put_vector(second, n[6], n[7], n[8], kOne);
        put_vector(offset, n[3], n[4], n[5], kOne);
        put_vector(rest, 0, 0, 0, kOne);
        f.method(sub_000C29E0, a + 0x130, f.next_ra(), {vel, second, offset, rest, n[9]});
        vavodo_locals_release(mark);
    }
    f.done(0);
}

// (state) 1: object, 2-4: point, 5, 6: ints, 7: number, 8, 9: flags: the
// object's brain handed the point with 1.0 and the settings; nothing for no
// object.
void sub_000AE660() {
    CommandFrame f(0x000AE660);
    RowArgs a;
    if (f.row("oxxxiixff", a) && a[1] != 0) f.helper(sub_000C6440, {a[1], a[2], a[3], a[4], kOne, a[5], a[6], a[7], a[8], a[9]});
    f.done(0);
}

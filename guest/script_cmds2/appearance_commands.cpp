// The object appearance commands: rendered or not, alpha (clamped, or
// only for characters and weapons), a state bit and a mode word, the
// render offset matrix, and a projected record registered at the object's
// position. Each acts on the object named by argument 1; a name that names
// no object skips the body with one line. None pushes a value: every one
// answers 0 in eax.
#include <cstring>

#include "guest/script_commands/command_frame.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kAlphaSlot = 0x14;
const uint32_t g_offset_angle_scale = 0x0043B9A8;
const uint32_t kMarkScale = 0x00172554;
const uint32_t kMarkBytes = 32;

bool has(uint32_t o, uint32_t bit) { return (rd32(o + game_object::kClassFlags) & bit) != 0; }

// The row checked and read; true when its object exists (else one line).
bool named(CommandFrame& f, const char* kinds, RowArgs& a) {
    return f.row(kinds, a) && f.found(kinds, a);
}

float as_float(uint32_t w) {
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}

// The checks of a name followed by `numbers` numbers; then the name read
// and looked up (0 with its line when it names nothing).
uint32_t named_first(CommandFrame& f, uint32_t numbers) {
    if (!f.count_ok(numbers + 1) || !f.type_ok(kTagString, 1)) return 0;
    for (uint32_t k = 2; k <= numbers + 1; k++) {
        if (!f.type_ok(kTagNumber, k)) return 0;
    }
    const uint32_t name = f.arg_text(1);
    const uint32_t o = f.lookup(name, f.next_ra());
    if (o == 0) f.no_object(name);
    return o;
}

}  // namespace

// (state) 1: object, 2: flag: the object's rendered switch.
void sub_000B1DC0_gen() {
    CommandFrame f(0x000B1DC0);
    RowArgs a;
    // The rendered switch at slot +0x3C; the co-op hide guard knows the call
    // by its return address.
    if (named(f, "of", a)) vavodo_vcall_args(a[1], 0x3C, 0x000B1E39, {a[2]});
    f.done(0);
}

// (state) 1: object, 2: alpha: held to 1.0 above the equal form's float
// and to 0.0 below the no-number value, then set on any object.
void sub_000B1E40() {
    CommandFrame f(0x000B1E40);
    RowArgs a;
    if (named(f, "ox", a)) {
        const float v = as_float(a[2]);
        uint32_t alpha = a[2];
        if (v > rdf(kFlagTrue)) alpha = vavodo_bits(1.0f);
        else if (v < rdf(kFlagFalse)) alpha = vavodo_bits(0.0f);
        vavodo_vcall_args(a[1], kAlphaSlot, f.next_ra(), {alpha});
    }
    f.done(0);
}

// (state) 1: object, 2: alpha: set unchanged on a character or weapon.
void sub_000B1EF0_gen() {
    CommandFrame f(0x000B1EF0);
    RowArgs a;
    if (named(f, "ox", a) &&
        (has(a[1], game_object::class_flag::kCharacterBase) || has(a[1], game_object::class_flag::kWeaponObject)))
        vavodo_vcall_args(a[1], kAlphaSlot, f.next_ra(), {a[2]});
    f.done(0);
}

// (state) 1: object, 2: flag: bit 0x40000 of the state word = the flag.
void sub_000B2090() {
    CommandFrame f(0x000B2090);
    RowArgs a;
    if (named(f, "of", a)) {
        const uint32_t state = rd32(a[1] + game_object::kFlags) & ~game_object::flag::kSecondDrawPath;
        wr32(a[1] + game_object::kFlags, state | (a[2] != 0 ? game_object::flag::kSecondDrawPath : 0));
    }
    f.done(0);
}

// (state) 1: object, 2: flag: a character's mode word through its setter.
void sub_000B2290() {
    CommandFrame f(0x000B2290);
    RowArgs a;
    if (named(f, "of", a) && has(a[1], game_object::class_flag::kCharacterBase))
        f.method(sub_00086660, a[1], f.next_ra(), {a[2]});
    f.done(0);
}

// (state) 1: object, 2-4: offset, 5-7: angles (times the offset angle
// scale): the object's render offset matrix, rotated then moved.
void sub_000B2320_gen() {
    CommandFrame f(0x000B2320);
    const uint32_t o = named_first(f, 6);
    if (o != 0) {
        RowArgs a;
        for (uint32_t k = 2; k <= 7; k++) a.word[k] = vavodo_bits(f.arg_float(k));
        const uint32_t mark = g_esp;
        const uint32_t m = vavodo_locals(64, 16);
        g_ecx = m;
        vavodo_call(sub_0001FED0, f.next_ra());
        const double k = static_cast<double>(rdf(g_offset_angle_scale));
        uint32_t angle[3];
        for (uint32_t i = 0; i < 3; i++) angle[i] = vavodo_bits(vavodo_f32(static_cast<double>(as_float(a[5 + i])) * k));
        f.method(sub_00025800, m, f.next_ra(), {angle[0], angle[1], angle[2]});
        for (uint32_t i = 0; i < 3; i++) wr32(m + 48 + 4 * i, a[2 + i]);
        for (uint32_t at = 0; at < 64; at += 4) wr32(o + game_object::kAuxMatrix + at, rd32(m + at));
        vavodo_locals_release(mark);
    }
    f.done(0);
}

// (state) 1: object, 2: int, 3: size, 4, 5: extents (times the mark
// scale, to ints): a projected record registered at the object's position.
void sub_000B2520() {
    CommandFrame f(0x000B2520);
    const uint32_t o = named_first(f, 4);
    if (o != 0) {
        const uint32_t mark = g_esp;
        const uint32_t record = vavodo_locals(kMarkBytes, 4);
        g_ecx = record;
        vavodo_call(sub_0004DDF0, f.next_ra());
        wr32(record + 0x1C, static_cast<uint32_t>(f.arg_int(2)));
        wr32(record + 0x00, vavodo_bits(f.arg_float(3)));
        const double scale = static_cast<double>(rdf(kMarkScale));
        for (uint32_t k = 0; k < 2; k++) {
            const double v = static_cast<double>(f.arg_float(4 + k));
            wr32(record + 0x14 + 4 * k, static_cast<uint32_t>(f.truncate(v * scale)));
        }
        for (uint32_t k = 0; k < 16; k += 4) wr32(record + 0x04 + k, rd32(o + game_object::kPosition + k));
        g_esp -= kMarkBytes;
        f.method(sub_0004DF70, g_esp, f.next_ra(), {record});
        vavodo_call(sub_0004E0D0, f.next_ra());
        g_esp += kMarkBytes;
        vavodo_locals_release(mark);
    }
    f.done(0);
}

// The object flag, value and link commands: links between two named
// objects, flag bits of characters and weapons, signed bytes and values
// read back (with their defaults for objects of another class), the
// amount changed by a mode name and held to its maximum, and a wake-up
// message. Every one takes the state and answers in eax the number of
// values pushed. A name that names no object skips the body with one line,
// unless the command tests its object itself.
#include <limits>

#include "guest/script_commands/command_frame.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kModeAdd = 0x0017AA08, kModeSet = 0x0017A9FC, kModeFraction = 0x0017A9F4;
const uint32_t kWakeMessage = 1;

bool is(uint32_t o, uint32_t mask) { return (rd32(o + game_object::kClassFlags) & mask) != 0; }

void set_bit(uint32_t at, uint32_t bit, uint32_t on) {
    wr32(at, (rd32(at) & ~bit) | (on != 0 ? bit : 0));
}

// (state) 1: object, 2: flag: `bit` of the word at `offset` = the flag.
void flag_bit(uint32_t handler, uint32_t offset, uint32_t bit) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row("of", a) && f.found("o", a)) set_bit(a[1] + offset, bit, a[2]);
    f.done(0);
}

// (state) 1: object: the signed byte at `offset` pushed.
void signed_byte(uint32_t handler, uint32_t offset, uint32_t need) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a) && (need == 0 || is(a[1], need))) {
        f.push_integer(static_cast<int8_t>(rd8(a[1] + offset)));
        f.done(1);
        return;
    }
    f.done(0);
}

// (state) 1: object: the float at `offset` of an object of class `need`,
// else `fallback`, pushed.
void class_value(uint32_t handler, uint32_t offset, uint32_t need, float fallback) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) {
        f.push_number(is(a[1], need) ? rdf(a[1] + offset) : fallback);
        f.done(1);
        return;
    }
    f.done(0);
}

// (state) 1: object: bit 0x20000 of a character's flags set or cleared.
void character_bit(uint32_t handler, bool on) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a) && is(a[1], game_object::class_flag::kCharacter))
        set_bit(a[1] + 0x49C, 0x20000, on ? 1 : 0);
    f.done(0);
}

}  // namespace

// (state) 1, 2: names, 3: flag: with the flag, object 2's +0x3BC = object 1
// (0 when none), else 0 without looking object 1 up. Object 2 is looked up
// first.
void sub_000AEBC0() {
    CommandFrame f(0x000AEBC0);
    RowArgs a;
    if (f.row("ttf", a)) {
        const uint32_t b = f.lookup(a.text[2], f.next_ra());
        if (b == 0) {
            f.no_object(a.text[2]);
        } else {
            const uint32_t link = a[3] != 0 ? f.lookup(a.text[1], f.next_ra()) : 0;
            wr32(b + 0x3BC, link);
        }
    }
    f.done(0);
}

// (state) 1, 2: objects: object 1's +0x3C0 = object 2 (0 when none).
void sub_000AEC80() {
    CommandFrame f(0x000AEC80);
    RowArgs a;
    if (f.row("oo", a) && f.found("o", a)) wr32(a[1] + 0x3C0, a[2]);
    f.done(0);
}

// (state) 1: object, 2: flag: bit 0x80000 of +0x110 = the flag.
void sub_000AECF0() { flag_bit(0x000AECF0, 0x110, 0x80000); }
void sub_000AECE7() { vavodo_jump(sub_000AECF0); }

// (state) 1: object, 2: flag: bit 0x8 of +0x3F8 = the flag.
void sub_000AFD80() { flag_bit(0x000AFD80, 0x3F8, 0x8); }

// (state) 1: object: the signed bytes +0x5F0, +0x5F1 and, of a weapon
// only, +0x5F2 pushed (a weapon-less object pushes nothing).
void sub_000AEE00() { signed_byte(0x000AEE00, 0x5F0, 0); }
void sub_000AEE60() { signed_byte(0x000AEE60, 0x5F1, 0); }
void sub_000AF650() { signed_byte(0x000AF650, 0x5F2, game_object::class_flag::kWeaponObject); }

// (state) 1: object, 2: int: a weapon's bit 0x100 of +0x5EC = (int != 0);
// nothing for no object or another class.
void sub_000AFAE0() {
    CommandFrame f(0x000AFAE0);
    RowArgs a;
    if (f.row("oi", a) && a[1] != 0 && is(a[1], game_object::class_flag::kWeaponObject))
        set_bit(a[1] + 0x5EC, 0x100, a[2] != 0 ? 1 : 0);
    f.done(0);
}

// (state) 1: object: an actor's value through its reader, else 0.0, pushed.
void sub_000AFB80() {
    CommandFrame f(0x000AFB80);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) {
        float v = 0.0f;
        if (is(a[1], game_object::class_flag::kSceneObject)) {
            g_ecx = a[1];
            vavodo_call(sub_000DD500, f.next_ra());
            v = vavodo_f32(vavodo_fpop());
        }
        f.push_number(v);
        f.done(1);
        return;
    }
    f.done(0);
}

// (state) 1: object, 2: number: an actor's +0x2A8 = the number.
void sub_000AFC00() {
    CommandFrame f(0x000AFC00);
    RowArgs a;
    if (f.row("ox", a) && f.found("o", a) && is(a[1], game_object::class_flag::kSceneObject)) wr32(a[1] + 0x2A8, a[2]);
    f.done(0);
}

// (state) 1: object: a character's +0x2C0, else FLT_MAX, pushed.
void sub_000AFF10() {
    class_value(0x000AFF10, 0x2C0, game_object::class_flag::kCharacter, std::numeric_limits<float>::max());
}

// (state) 1: object: an entity's +0x308, else 0.0, pushed; 0.0 also when a
// check fails or the name names nothing.
void sub_000B02A0() {
    CommandFrame f(0x000B02A0);
    RowArgs a;
    float v = 0.0f;
    if (f.row("o", a) && f.found("o", a) && is(a[1], game_object::class_flag::kEntity)) v = rdf(a[1] + 0x308);
    f.push_number(v);
    f.done(1);
}

// (state) 1: object, 2: int: a character of kind 11 or 94 gets +0x550 =
// the int held to 3 (unsigned: negative ints give 3); the kind test
// answers for a missing object.
void sub_000AFF90() {
    CommandFrame f(0x000AFF90);
    RowArgs a;
    if (f.row("oi", a)) {
        vavodo_call_cdecl(sub_00086BE0, f.next_ra(), {a[1]});
        if ((g_eax & 0xFF) != 0) wr32(a[1] + 0x550, a[2] < 3 ? a[2] : 3);
    }
    f.done(0);
}

// (state) 1: object: a character's bit 0x20000 of +0x49C set, cleared.
void sub_000B04A0() { character_bit(0x000B04A0, true); }
void sub_000B0500() { character_bit(0x000B0500, false); }

// (state) 1: object, 2: int: a character's bit 0x40000 of +0x49C =
// (int != 0).
void sub_000B0670_gen() {
    CommandFrame f(0x000B0670);
    RowArgs a;
    if (f.row("oi", a) && f.found("o", a) && is(a[1], game_object::class_flag::kCharacter))
        set_bit(a[1] + 0x49C, 0x40000, a[2] != 0 ? 1 : 0);
    f.done(0);
}

// (state) 1: amount, 2: mode name, 3: object: an entity's i16 +0x304
// added to, set, or set to the fraction of its maximum +0x306 by the
// image's three mode names (case ignored, in order; another name changes
// nothing), then held to the maximum whatever the mode.
void sub_000AEEC0() {
    CommandFrame f(0x000AEEC0);
    if (f.checks(3, {kTagNumber, kTagString, kTagString})) {
        const double v = static_cast<double>(f.arg_float(1));
        const uint32_t mode_name = f.arg_text(2), name = f.arg_text(3);
        const uint32_t o = f.lookup(name, f.next_ra());
        if (o == 0) {
            f.no_object(name);
            f.done(0);
            return;
        }
        if (!is(o, game_object::class_flag::kEntity)) {
            f.done(0);
            return;
        }
        const uint32_t modes[3] = {kModeAdd, kModeSet, kModeFraction};
        int32_t mode = -1;
        for (int32_t i = 0; i < 3 && mode < 0; i++) {
            vavodo_call_cdecl(sub_001012E4, f.next_ra(), {mode_name, modes[i]});
            if (g_eax == 0) mode = i;
        }
        const int16_t maximum = static_cast<int16_t>(rd16(o + 0x306));
        if (mode == 0) wr16(o + 0x304, static_cast<uint16_t>(rd16(o + 0x304) + static_cast<uint32_t>(f.truncate(v))));
        if (mode == 1) wr16(o + 0x304, static_cast<uint16_t>(f.truncate(v)));
        if (mode == 2) wr16(o + 0x304, static_cast<uint16_t>(f.truncate(v * static_cast<double>(maximum))));
        if (static_cast<int16_t>(rd16(o + 0x304)) > maximum) wr16(o + 0x304, static_cast<uint16_t>(maximum));
    }
    f.done(0);
}

// (state) 1: object: the wake-up message posted to it, then its byte
// +0x3B8 cleared.
void sub_000AFD20() {
    CommandFrame f(0x000AFD20);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) {
        f.method(sub_000C7030, g_message_queue, f.next_ra(), {kWakeMessage, a[1], 0, 0});
        wr8(a[1] + 0x3B8, 0);
    }
    f.done(0);
}

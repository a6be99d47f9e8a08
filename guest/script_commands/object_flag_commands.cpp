// The object flag, slot, record and HUD commands: single flag bits through
// the object's setters, its eight object slots and flag word, the table
// records that belong to it, the scripted projectile parameters and the
// HUD record's mode by name. Every one returns 0; a name that names no
// object skips the body.
#include "guest/script_commands/command_frame.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kHudModeTexts[] = {0x0017A9EC, 0x0017A9E0, 0x0017A9D4, 0x0017A9C8};
const uint32_t kHudModes[] = {1, 2, 3, 0};

// A flag setter on O with `value`: (state) 1: object.
void flag_command(uint32_t handler, vavodo_fn setter, uint32_t value) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) f.method(setter, a[1], f.next_ra(), {value});
    f.done(0);
}

// The first pair's setter, its lookup at the return site the modifications
// know.
void first_flag(CommandFrame& f, uint32_t text, uint32_t o, uint32_t value) {
    if (o == 0) f.no_object(text);
    else f.method(sub_000DD520, o, f.next_ra(), {value});
    f.done(0);
}

// An object-slot method on O1 with O2: (state) 1, 2: objects.
void slot_command(uint32_t handler, vavodo_fn fn) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row("oo", a) && f.found("oo", a)) f.method(fn, a[1], f.next_ra(), {a[2]});
    f.done(0);
}

}  // namespace

// (state) 1: object: bit 0x40 (with 0x1 of +0x2A4) set and cleared.
void sub_000A5D80() {
    CommandFrame f(0x000A5D80);
    if (f.checks(1, {kTagString})) {
        const uint32_t text = f.arg_text(1);
        vavodo_call_cdecl(sub_000B4690, 0x000A5DB3, {text});
        first_flag(f, text, g_eax, 1);
        return;
    }
    f.done(0);
}
void sub_000A5E20() {
    CommandFrame f(0x000A5E20);
    if (f.checks(1, {kTagString})) {
        const uint32_t text = f.arg_text(1);
        vavodo_call_cdecl(sub_000B4690, 0x000A5E53, {text});
        first_flag(f, text, g_eax, 0);
        return;
    }
    f.done(0);
}

// Bits 0x100 (with 0x2), 0x80 (with 0x4), 0x400 and 0x800, set and cleared.
void sub_000A5DD0() { flag_command(0x000A5DD0, sub_000DD5C0, 1); }
void sub_000A5E70() { flag_command(0x000A5E70, sub_000DD5C0, 0); }
void sub_000A6050() { flag_command(0x000A6050, sub_000DD570, 1); }
void sub_000A60A0() { flag_command(0x000A60A0, sub_000DD570, 0); }
void sub_000A5F10() { flag_command(0x000A5F10, sub_000DD610, 1); }
void sub_000A5F60() { flag_command(0x000A5F60, sub_000DD610, 0); }
void sub_000A5FB0() { flag_command(0x000A5FB0, sub_000DD630, 1); }
void sub_000A6000() { flag_command(0x000A6000, sub_000DD630, 0); }

// (state) 1: object: its +0x2A0 word set to 3.
void sub_000A5EC0() { flag_command(0x000A5EC0, sub_000DD4F0, 3); }

// (state) 1, 2: objects: O2 put in O1's first empty slot, or taken out.
void sub_000A6CF0() { slot_command(0x000A6CF0, sub_0008D750); }
void sub_000A6D60() { slot_command(0x000A6D60, sub_0008D780); }

// (state) 1: object, 2-6: flags: O's flag word rebuilt; argument 1 is
// read and looked up before the flags are read; eax 0.
void sub_000A7050() {
    CommandFrame f(0x000A7050);
    RowArgs a;
    if (f.checks(6, {kTagString, kTagNumber, kTagNumber, kTagNumber, kTagNumber, kTagNumber})) {
        f.read_row("o", a);
        for (uint32_t k = 2; k <= 6; k++) a.word[k] = f.arg_flag(k);
        if (f.found("o", a)) f.method(sub_0008C7D0, a[1], f.next_ra(), {a[2], a[3], a[4], a[5], a[6]});
    }
    f.done(0);
}

// (state) 1: object, 2, 3: numbers: the table records that belong to O
// receive both numbers. Without O nothing (the walk would hand them to
// every record of no object); eax 0.
void sub_000A6A40() {
    CommandFrame f(0x000A6A40);
    RowArgs a;
    if (f.row("oxx", a) && f.found("o", a)) vavodo_call_cdecl(sub_00088C20, f.next_ra(), {a[1], a[2], a[3]});
    f.done(0);
}

// (state) 1-4: numbers, 5-7: ints: the scripted projectile parameters
// switched on and stored; eax 0.
void sub_000A6BB0() {
    CommandFrame f(0x000A6BB0);
    RowArgs a;
    if (f.row("xxxxiii", a)) vavodo_call_cdecl(sub_000D3FA0, f.next_ra(), {1, a[1], a[2], a[3], a[4], a[5], a[6], a[7]});
    f.done(0);
}

// (state) 1: number, 2: name: the HUD record's mode by the name (the
// image's four texts, case ignored, in order); nothing for another name;
// eax 0.
void sub_000A6E40() {
    CommandFrame f(0x000A6E40);
    RowArgs a;
    if (f.row("xt", a)) {
        for (uint32_t i = 0; i < 4; i++) {
            vavodo_call_cdecl(sub_001012E4, f.next_ra(), {a.text[2], kHudModeTexts[i]});
            if (g_eax == 0) {
                vavodo_call_cdecl(sub_000CF3B0, f.next_ra(), {a[1], kHudModes[i]});
                break;
            }
        }
    }
    f.done(0);
}

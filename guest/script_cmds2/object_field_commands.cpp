// The object field and flag commands: single fields, bytes and flag bits of
// a named object, the factory kind's two parameters, the render record made
// for an object, and two fields read back (a record's name, a debug value).
// Every one takes the state and answers in eax the number of values pushed.
// A name that names no object skips the body with one line.
#include "guest/script/report_texts.h"
#include "guest/script_commands/command_frame.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kDebugValueFormat = 0x0017AAA8;
const uint32_t kRecordBlockBytes = 60;
const uint32_t kOne = 0x3F800000, kFifty = 0x42480000;

// (state) 1: object, 2: kinds[1]: `write` on the object and the second
// argument's word; eax 0.
template <typename Write>
void field_command(uint32_t handler, const char* kinds, Write write) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row(kinds, a) && f.found(kinds, a)) write(a[1], a[2]);
    f.done(0);
}

// The word at `at` with `bit` set to `on`, the other bits kept.
void set_bit(uint32_t at, uint32_t bit, uint32_t on) {
    wr32(at, (rd32(at) & ~bit) | (on != 0 ? bit : 0));
}

}  // namespace

// (state) 1: object, 2: int: +0x378 = the int.
void sub_000AD030() {
    field_command(0x000AD030, "oi", [](uint32_t o, uint32_t v) { wr32(o + 0x378, v); });
}

// (state) 1: object: bit 0x80 of +0x49C set.
void sub_000AD400() {
    field_command(0x000AD400, "o", [](uint32_t o, uint32_t) { wr32(o + 0x49C, rd32(o + 0x49C) | 0x80); });
}

// (state) 1: object, 2: number: +0x3A8 = the number.
void sub_000AD8F0() {
    field_command(0x000AD8F0, "ox", [](uint32_t o, uint32_t v) { wr32(o + 0x3A8, v); });
}

// (state) 1: object, 2: flag: bit 0x1000 of +0x49C = the flag, and +0x444
// 0.0 with the flag, 1.0 without.
void sub_000AD950() {
    field_command(0x000AD950, "of", [](uint32_t o, uint32_t flag) {
        set_bit(o + 0x49C, 0x1000, flag);
        wr32(o + 0x444, flag != 0 ? 0 : kOne);
    });
}

// (state) 1: object, 2: flag: byte +0x3B9 = the flag.
void sub_000ADBB0() {
    field_command(0x000ADBB0, "of", [](uint32_t o, uint32_t flag) { wr8(o + 0x3B9, static_cast<uint8_t>(flag)); });
}

// (state) 1: object: bits 0x4 and 0x400000 of +0x324 set.
void sub_000AE1E0() {
    field_command(0x000AE1E0, "o", [](uint32_t o, uint32_t) { wr32(o + 0x324, rd32(o + 0x324) | 0x4); });
}
void sub_000AE230() {
    field_command(0x000AE230, "o", [](uint32_t o, uint32_t) { wr32(o + 0x324, rd32(o + 0x324) | 0x400000); });
}

// (state) 1: object, 2: flag: bit 0x4 of +0x110 = the flag.
void sub_000AE5D0() {
    field_command(0x000AE5D0, "of", [](uint32_t o, uint32_t flag) { set_bit(o + 0x110, 0x4, flag); });
}

// (state) 1: object, 2, 3: numbers: the factory object reset, then its two
// parameters +0x170 and +0x174.
void sub_000AD450() {
    CommandFrame f(0x000AD450);
    RowArgs a;
    if (f.row("oxx", a) && f.found("oxx", a)) {
        f.method(sub_0008E0A0, a[1], f.next_ra(), {});
        wr32(a[1] + 0x170, a[2]);
        wr32(a[1] + 0x174, a[3]);
    }
    f.done(0);
}

// (state) 1: object, 2: a string never read: a render record made from the
// parameter block in this frame (the words +4 … +32 as the stack holds
// them), kept at +0x4FC.
void sub_000ADB20() {
    CommandFrame f(0x000ADB20);
    RowArgs a;
    if (f.checks(2, {kTagString, kTagString})) {
        f.read_row("o", a);
        if (f.found("o", a)) {
            const uint32_t mark = g_esp;
            const uint32_t block = vavodo_locals(kRecordBlockBytes, 4);
            wr32(block + 0, 0);
            wr32(block + 36, 0);
            wr32(block + 40, 0);
            wr32(block + 44, 0);
            wr32(block + 48, kFifty);
            wr32(block + 52, 0);
            wr32(block + 56, 0);
            vavodo_call_cdecl(sub_00023410, f.next_ra(), {block});
            vavodo_locals_release(mark);
            wr32(a[1] + 0x4FC, g_eax);
        }
    }
    f.done(0);
}

// (state) 1: object: the name of the record at +0x11C pushed; nothing when
// there is no object or no record (a missing object is no fault here).
void sub_000AEB60() {
    CommandFrame f(0x000AEB60);
    RowArgs a;
    if (f.row("o", a) && a[1] != 0) {
        const uint32_t record = rd32(a[1] + 0x11C);
        if (record != 0) {
            f.push_string(rd32(record + 0x18));
            f.done(1);
            return;
        }
    }
    f.done(0);
}

// (state) 1: object: the object's debug value (its slot +0x98) printed with
// its name.
void sub_000ADA00() {
    CommandFrame f(0x000ADA00);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) {
        vavodo_vcall(a[1], 0x98, f.next_ra());
        const uint32_t value = g_eax;
        report_print(kDebugValueFormat, "si", {rd32(a[1] + 0x18), value}, f.next_ra());
    }
    f.done(0);
}

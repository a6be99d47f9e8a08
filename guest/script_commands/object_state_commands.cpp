// The object state commands: flag bits of an object, its brain or a
// weapon, the trigger bits, an Entity's counter and limits from its data
// record, a weapon's on switch, taking an object out of play, and fields
// of the current hero's progress record. Every one returns 0. A name that
// names no object (or a missing brain or self) skips the body.
#include "guest/crt/crt.h"
#include "guest/script/script_values.h"
#include "guest/script_commands/command_frame.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kRecordId = 0x2F0, kCounter = 0x2FC, kOverLimit = 0x300;
const uint32_t kTrigger = 0x324, kRespawn = 0x3B8, kBrain = 0x494, kOrderTarget = 0xB4, kCharacterFlags = 0x49C;
const uint32_t kCounted = 0x500, kWeaponFlags = 0x5EC;
const uint32_t kRemoveSlot = 0x90, kValueSlot = 0x98, kSetValueSlot = 0x9C, kTestSlot = 0xA0, kLimitSlot = 0xA4;
const uint32_t kUnit = 0x0018AC38, kTurnLow = 0x00170448, kTurnHigh = 0x00170994, kTurnBias = 0x00170598;
const uint32_t kOpAdd = 0x0017AA08, kOpSet = 0x0017A9FC, kOpScale = 0x0017A9F4;
const uint32_t kOne = 0x3F800000;

bool is(uint32_t o, uint32_t mask) { return (rd32(o + game_object::kClassFlags) & mask) != 0; }

void set_bit(uint32_t at, uint32_t bit, bool on) { wr32(at, on ? rd32(at) | bit : rd32(at) & ~bit); }

// A bit of the object's word, or of its brain's flags: (state) 1: object,
// 2: flag (`by_int`: an int, true when not 0).
void object_bit(uint32_t handler, uint32_t offset, uint32_t bit, bool of_brain, bool by_int = false) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row(by_int ? "oi" : "of", a) && f.found("o", a)) {
        uint32_t at = a[1] + offset;
        if (of_brain) {
            const uint32_t brain = rd32(a[1] + kBrain);
            if (brain == 0) {
                f.no_brain(a.text[1]);
                f.done(0);
                return;
            }
            at = brain;
        }
        set_bit(at, bit, a[2] != 0);
    }
    f.done(0);
}

// Trigger bits, set only: (state) 1: object.
void trigger_bits(uint32_t handler, uint32_t bits) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) wr32(a[1] + kTrigger, rd32(a[1] + kTrigger) | bits);
    f.done(0);
}

int32_t slot_int(CommandFrame& f, uint32_t o, uint32_t slot) {
    vavodo_vcall(o, slot, f.next_ra());
    return static_cast<int32_t>(g_eax);
}

// The current hero's progress record; 0 with a line.
uint32_t progress(CommandFrame& f, uint32_t handler) {
    vavodo_call(sub_00098EE0, f.next_ra());
    if (g_eax == 0) VAVODO_LOG_ONCE("[SCRIPT] sub_%08X: no hero progress record\n", handler);
    return g_eax;
}

}  // namespace

// (state) 1: object, 2-7: numbers, 8: int: an Entity's counter and limits
// from the arguments and its data record's defaults; ecx is left as the
// caller had it; eax 0.
void sub_000A9E80_gen() {
    const uint32_t caller_ecx = g_ecx;
    CommandFrame f(0x000A9E80);
    const int32_t num = kTagNumber;
    if (f.checks(8, {kTagString, num, num, num, num, num, num, num})) {
        const uint32_t text = f.arg_text(1);
        float n[8] = {};
        for (uint32_t k = 2; k <= 7; k++) n[k] = f.arg_float(k);
        const bool b = f.arg_int(8) != 0;
        const uint32_t o = f.lookup(text, f.next_ra());
        if (o == 0) f.no_object(text);
        if (o != 0 && (slot_int(f, o, kTestSlot) & 0xFF) != 0) {
            const float no_number = rdf(kFlagFalse);
            uint32_t record = 0;
            bool looked = false;
            // A field from its argument, or the record's default when the
            // argument is below the no-number value (kept without a record).
            auto field = [&](uint32_t offset, float v, uint32_t default_offset) {
                if (!(v < no_number)) {
                    wr32(o + offset, vavodo_bits(v));
                    return;
                }
                if (!looked) {
                    vavodo_call_cdecl(sub_0006CAB0, f.next_ra(), {rd32(o + kRecordId)});
                    record = g_eax;
                    looked = true;
                    if (record == 0) VAVODO_LOG_ONCE("[SCRIPT] sub_000A9E80: no data record %d\n", static_cast<int32_t>(rd32(o + kRecordId)));
                }
                if (record != 0) wr32(o + offset, rd32(record + default_offset));
            };
            field(0x318, n[2], 0xC8);
            field(0x31C, n[3], 0xCC);
            field(0x368, n[7], 0x110);
            const int32_t m = slot_int(f, o, kValueSlot);
            int32_t y = f.truncate(static_cast<double>(n[4]) * static_cast<double>(m));
            const int32_t h = slot_int(f, o, kLimitSlot);
            if (y > h) wr32(o + kOverLimit, static_cast<uint32_t>(y));
            else if (y < 2) y = 1;
            wr32(o + kCounter, static_cast<uint32_t>(y));
            wr32(o + 0x36C, n[5] > rdf(kUnit) ? kOne : n[5] < no_number ? 0 : vavodo_bits(n[5]));
            if (n[6] > rdf(kTurnLow)) {
                if (!(n[6] > rdf(kTurnHigh)))
                    wr32(o + 0x34C, vavodo_bits(vavodo_f32(static_cast<double>(n[6]) - static_cast<double>(rdf(kTurnBias)))));
                wr32(o + 0x348, vavodo_bits(n[6]));
            }
            set_bit(o + kCharacterFlags, 0x200, b);
        }
    }
    g_ecx = caller_ecx;
    f.done(0);
}

// (state) 1: object: the brain turns to its order target's angle; eax 0.
void sub_000AA150() {
    CommandFrame f(0x000AA150);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) {
        const uint32_t brain = rd32(a[1] + kBrain);
        const uint32_t target = brain != 0 ? rd32(brain + kOrderTarget) : 0;
        if (brain == 0) f.no_brain(a.text[1]);
        else if (target != 0)
            f.method(sub_00053E00, brain, f.next_ra(), {rd32(target + game_object::kHeading)});
    }
    f.done(0);
}

// (state) 1: object, 2: flag: brain bits 0x20000, 0x40000; O's bit 0x2.
void sub_000AA360() { object_bit(0x000AA360, 0, 0x20000, true); }
void sub_000AA480() { object_bit(0x000AA480, 0, 0x40000, true); }
void sub_000AA3F0_gen() { object_bit(0x000AA3F0, game_object::kFlags, 0x2, false); }

// (state) 1: object, 2: int: bit 0x1 of O's flags.
void sub_000AB110() { object_bit(0x000AB110, game_object::kFlags, 0x1, false, true); }

// (state), no arguments: bit 0x100000 of self's flags; eax 0.
void sub_000AA510() {
    CommandFrame f(0x000AA510);
    if (f.count_ok(0)) {
        const uint32_t self = f.self();
        if (self == 0) f.no_self();
        else
            set_bit(self + game_object::kFlags, 0x100000, true);
    }
    f.done(0);
}

// MakeReadyForRespawn: (state) 1: object, 2: flag, read after the lookup;
// nothing without O; eax 0.
void sub_000AB5B0_gen() {
    CommandFrame f(0x000AB5B0);
    RowArgs a;
    if (f.checks(2, {kTagString, kTagNumber})) {
        f.read_row("o", a);
        if (a[1] != 0) wr8(a[1] + kRespawn, f.arg_flag(2));
    }
    f.done(0);
}

// SetToTriggerOnPlayer and the other trigger bits.
void sub_000ABF30_gen() { trigger_bits(0x000ABF30, 0x2); }
void sub_000ABF80() { trigger_bits(0x000ABF80, 0x400080); }
void sub_000ABFD0() { trigger_bits(0x000ABFD0, 0x8); }
void sub_000AC020() { trigger_bits(0x000AC020, 0x800000); }

// (state) 1: object, 2: int: a weapon's bit 0x1, read after the lookup;
// nothing without a weapon; eax 0.
void sub_000AC320() {
    CommandFrame f(0x000AC320);
    RowArgs a;
    if (f.checks(2, {kTagString, kTagNumber})) {
        f.read_row("o", a);
        if (a[1] != 0 && is(a[1], game_object::class_flag::kWeaponObject))
            set_bit(a[1] + kWeaponFlags, 0x1, f.arg_int(2) != 0);
    }
    f.done(0);
}

// (state) (m, k) on self, or (weapon, m, k): the weapon switched off (m 0)
// or on with animation k (m 1); other counts do nothing silently; eax 0.
void sub_000AB290() {
    CommandFrame f(0x000AB290);
    const uint32_t n = f.height();
    uint32_t w = 0;
    int32_t m = -1, k = 0;
    if (n == 2 && f.type_ok(kTagNumber, 1) && f.type_ok(kTagNumber, 2)) {
        w = f.self();
        if (w == 0) f.no_self();
        m = f.arg_int(1);
        k = f.arg_int(2);
    } else if (n == 3 && f.type_ok(kTagString, 1) && f.type_ok(kTagNumber, 2) && f.type_ok(kTagNumber, 3)) {
        RowArgs a;
        f.read_row("o", a);
        if (a[1] != 0 && is(a[1], game_object::class_flag::kWeaponObject)) {
            w = a[1];
            m = f.arg_int(2);
            k = f.arg_int(3);
        }
    }
    if (w != 0 && (m == 0 || m == 1)) f.method(sub_00091D40, w, f.next_ra(), {static_cast<uint32_t>(m), static_cast<uint32_t>(k)});
    f.done(0);
}

// (state) 1: number, 2: op name, 3: object: an Entity's counter added to,
// set or scaled by the image's op names, then held to its limit; eax 0.
void sub_000AAC70() {
    CommandFrame f(0x000AAC70);
    if (f.checks(3, {kTagNumber, kTagString, kTagString})) {
        const double v = f.arg_number(1);
        const uint32_t op = f.arg_text(2);
        const uint32_t text = f.arg_text(3);
        const uint32_t o = f.lookup(text, f.next_ra());
        if (o == 0) {
            f.no_object(text);
        } else if (is(o, game_object::class_flag::kEntity)) {
            const uint32_t ops[3] = {kOpAdd, kOpSet, kOpScale};
            int32_t which = -1;
            for (int32_t i = 0; i < 3 && which < 0; i++) {
                crt_host_call(crt_strcmp, f.next_ra(), {op, ops[i]});
                if (g_eax == 0) which = i;
            }
            if (which == 0) wr32(o + kCounter, rd32(o + kCounter) + static_cast<uint32_t>(f.truncate(v)));
            if (which == 1) wr32(o + kCounter, static_cast<uint32_t>(f.truncate(v)));
            if (which == 2) {
                const int32_t u = slot_int(f, o, kLimitSlot);
                vavodo_vcall_args(o, kSetValueSlot, f.next_ra(), {static_cast<uint32_t>(f.truncate(v * static_cast<double>(u)))});
            }
            if (slot_int(f, o, kValueSlot) > slot_int(f, o, kLimitSlot)) {
                const int32_t limit = slot_int(f, o, kLimitSlot);
                vavodo_vcall_args(o, kSetValueSlot, f.next_ra(), {static_cast<uint32_t>(limit)});
            }
        }
    }
    f.done(0);
}

// (state) 1: object: taken out of play (a counted character off the HUD
// counter first); eax 0.
void sub_000AB200() {
    CommandFrame f(0x000AB200);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) {
        const uint32_t o = a[1];
        if (is(o, game_object::class_flag::kCharacter)) {
            if (rd8(o + kCounted) != 0) {
                vavodo_call(sub_000CC910, f.next_ra());
                vavodo_call_cdecl(sub_000CC890, f.next_ra(), {g_eax - 1});
                wr8(o + kCounted, 0);
            }
            vavodo_vcall(o, kRemoveSlot, f.next_ra());
        } else if (is(o, game_object::class_flag::kEntity)) {
            vavodo_vcall(o, kRemoveSlot, f.next_ra());
        }
    }
    f.done(0);
}

// (state) 1: object: an Entity drops its item; a character's empty
// routine; nothing without O; eax 0.
void sub_000AC2C0() {
    CommandFrame f(0x000AC2C0);
    RowArgs a;
    if (f.row("o", a) && a[1] != 0 && is(a[1], game_object::class_flag::kEntity))
        f.method(sub_0008CAD0, a[1], f.next_ra(), {});
    f.done(0);
}
void sub_000AC3B0() {
    CommandFrame f(0x000AC3B0);
    RowArgs a;
    if (f.row("o", a) && a[1] != 0 && is(a[1], game_object::class_flag::kCharacter))
        f.method(sub_000E47D0, a[1], f.next_ra(), {});
    f.done(0);
}

// (state) 1: object, 2-4: numbers: a character's point; eax 0.
void sub_000ABBC0() {
    CommandFrame f(0x000ABBC0);
    RowArgs a;
    if (f.row("oxxx", a) && f.found("o", a) && is(a[1], game_object::class_flag::kCharacter))
        f.method(sub_000813C0, a[1], f.next_ra(), {a[2], a[3], a[4]});
    f.done(0);
}

// (state) 1: any, the count check only: the record's +0x80 word; eax 0.
void sub_000AC070() {
    CommandFrame f(0x000AC070);
    if (f.count_ok(1)) {
        const int32_t n = f.arg_int(1);
        const uint32_t record = progress(f, 0x000AC070);
        if (record != 0) wr32(record + 0x80, static_cast<uint32_t>(n));
    }
    f.done(0);
}

// (state) 1-3: numbers: the record's three floats from +0x84; eax 0.
void sub_000AC0B0() {
    CommandFrame f(0x000AC0B0);
    RowArgs a;
    if (f.row("xxx", a)) {
        const uint32_t record = progress(f, 0x000AC0B0);
        if (record != 0) {
            for (uint32_t k = 0; k < 3; k++) wr32(record + 0x84 + 4 * k, a[k + 1]);
        }
    }
    f.done(0);
}

// The HUD, counter and marker commands: countdown and counter marker
// records through the message wrappers, the HUD counter and its counted
// objects, HUD items by kind, single HUD words, the timer and the mode, the
// checkpoint id and one float global. A name that names no object posts no
// record and touches no object; the HUD calls beside it still run.
#include "guest/script_commands/command_frame.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t g_script_float = 0x001B0C60;
const uint32_t kUnit = 0x0018AC38, kFlagFalseValue = 0x0018AC58, kHundred = 0x001705F8, kHalf = 0x0018AC34;
const uint32_t kCounted = 0x500;
const uint32_t kCounterItem = 10, kVillagerItem = 11;
const int32_t kItemKinds = 21, kItemSlots = 8, kTimerModes = 3;

// A plain HUD routine: the caller pops.
void hud(CommandFrame& f, vavodo_fn fn, std::initializer_list<uint32_t> args) {
    vavodo_call_cdecl(fn, f.next_ra(), args);
}

// The kind-10 item shown or hidden with the newest kind-38 record.
void counter_item(uint32_t handler, vavodo_fn item, vavodo_fn record) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row("o", a)) {
        hud(f, item, {kCounterItem});
        if (f.found("o", a)) f.helper(record, {a[1]});
    }
    f.done(0);
}

// The counter value moved by `step` (through its reader and writer).
void step_counter(CommandFrame& f, int32_t step) {
    vavodo_call(sub_000CC910, f.next_ra());
    hud(f, sub_000CC890, {g_eax + static_cast<uint32_t>(step)});
}

// A HUD routine without arguments: (state), count 0.
void hud_command(uint32_t handler, vavodo_fn fn, std::initializer_list<uint32_t> args) {
    CommandFrame f(handler);
    if (f.count_ok(0)) hud(f, fn, args);
    f.done(0);
}

// A float clamped into [low, high] by the image's bounds in single
// precision; an unordered value passes.
uint32_t clamp(float v, uint32_t high, float to_high, uint32_t low, float to_low) {
    if (v > rdf(high)) return vavodo_bits(to_high);
    if (v < rdf(low)) return vavodo_bits(to_low);
    return vavodo_bits(v);
}

}  // namespace

// (state) 1, 2: objects A, B, 3: number t, 4: flag: a held kind-37
// countdown for A that messages B; eax 0.
void sub_000A77D0() {
    CommandFrame f(0x000A77D0);
    RowArgs a;
    if (f.row("ooxf", a) && f.found("oo", a)) f.helper(sub_000C68A0, {a[1], a[2], a[3], a[4]});
    f.done(0);
}

// (state) 1: object: its countdown held or run.
void sub_000A78B0() { helper_command(0x000A78B0, "o", sub_000C68B0); }
void sub_000A7900() { helper_command(0x000A7900, "o", sub_000C68C0); }

// (state) 1: o1, 2: dropped, 3: target, 4: v, 5: i, 6: o2, 7: o3, 8: w,
// 9: s, 10: o4: the HUD counter set up and a kind-38 record posted (not
// when o1, o3 or o4 names nothing); eax 0.
void sub_000A7950() {
    CommandFrame f(0x000A7950);
    if (f.checks(10, {kTagString, kTagNumber, kTagNumber, kTagNumber, kTagNumber, kTagString, kTagString, kTagNumber,
                      kTagNumber, kTagString})) {
        RowArgs a;
        a.text[1] = f.arg_text(1);
        a.word[1] = f.lookup(a.text[1], f.next_ra());
        f.arg_number(2);
        const int32_t target = f.arg_int(3);
        const uint32_t v = clamp(f.arg_float(4), kUnit, 1.0f, kFlagFalseValue, 0.0f);
        const int32_t i = f.arg_int(5);
        for (uint32_t k : {6u, 7u}) {
            a.text[k] = f.arg_text(k);
            a.word[k] = f.lookup(a.text[k], f.next_ra());
        }
        const uint32_t w = clamp(f.arg_float(8), kHundred, 100.0f, kUnit, 1.0f);
        const uint32_t s = clamp(f.arg_float(9), kHundred, 100.0f, kHalf, 0.5f);
        hud(f, sub_000CC8F0, {s});
        hud(f, sub_000CC860, {static_cast<uint32_t>(target)});
        hud(f, sub_000CC890, {0});
        a.text[10] = f.arg_text(10);
        a.word[10] = f.lookup(a.text[10], f.next_ra());
        const uint32_t missing = a[1] == 0 ? 1 : a[7] == 0 ? 7 : a[10] == 0 ? 10 : 0;
        if (missing != 0) f.no_object(a.text[missing]);
        else f.helper(sub_000C68D0, {a[1], v, static_cast<uint32_t>(i), a[6], a[7], w, a[10]});
    }
    f.done(0);
}

// (state) 1: object: HUD item 10 shown or hidden with the newest kind-38
// record.
void sub_000A7BB0() { counter_item(0x000A7BB0, sub_000CC450, sub_000C68E0); }
void sub_000A7C00() { counter_item(0x000A7C00, sub_000CC820, sub_000C68F0); }

// (state) 1: object: counted (the counter up one, the mark not tested
// first); eax 0.
void sub_000A7C50() {
    CommandFrame f(0x000A7C50);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) {
        wr8(a[1] + kCounted, 1);
        step_counter(f, 1);
    }
    f.done(0);
}

// (state) 1: object: taken off the counter when it was counted; eax 0.
void sub_000A7CA0() {
    CommandFrame f(0x000A7CA0);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a) && rd8(a[1] + kCounted) != 0) {
        step_counter(f, -1);
        wr8(a[1] + kCounted, 0);
    }
    f.done(0);
}

// (state), no arguments: HUD item 11 set up; one villager off; the HUD
// count down one.
void sub_000A7D00() { hud_command(0x000A7D00, sub_000CC450, {kVillagerItem}); }
void sub_000A7D20() { hud_command(0x000A7D20, sub_000CC9C0, {}); }
void sub_000A7D90() { hud_command(0x000A7D90, sub_000CCA40, {}); }

// (state) 1: number: a HUD word; eax 0.
void sub_000A7D40() {
    CommandFrame f(0x000A7D40);
    RowArgs a;
    if (f.row("x", a)) hud(f, sub_000CC940, {a[1]});
    f.done(0);
}

// (state) 1: int, 2: number: two HUD words from n, two from v; eax 0.
void sub_000A7DB0() {
    CommandFrame f(0x000A7DB0);
    RowArgs a;
    if (f.row("ix", a)) {
        hud(f, sub_000CC920, {a[1]});
        hud(f, sub_000CC930, {a[1]});
        hud(f, sub_000CC980, {a[2]});
        hud(f, sub_000CC990, {a[2]});
    }
    f.done(0);
}

// (state) 1: int kind, 2: int on: a HUD item shown or hidden; kinds past
// 0 … 20 do nothing (the setter indexes its flags unbounded); eax 0.
void sub_000A7E30() {
    CommandFrame f(0x000A7E30);
    RowArgs a;
    if (f.row("ii", a)) {
        const int32_t kind = static_cast<int32_t>(a[1]);
        if (kind < 0 || kind >= kItemKinds) VAVODO_LOG_ONCE("[SCRIPT] sub_000A7E30: no HUD item kind %d\n", kind);
        else hud(f, sub_000CC830, {a[1], a[2] != 0 ? 1u : 0u});
    }
    f.done(0);
}

// (state) 1: int key, 2: number: a HUD setting by key; eax 0.
void sub_000A7EA0() {
    CommandFrame f(0x000A7EA0);
    RowArgs a;
    if (f.row("ix", a)) hud(f, sub_000CC950, {a[1], a[2]});
    f.done(0);
}

// (state) 1: int: the HUD mode word; eax 0.
void sub_000A7F10() {
    CommandFrame f(0x000A7F10);
    RowArgs a;
    if (f.row("i", a)) hud(f, sub_000CCB00, {a[1]});
    f.done(0);
}

// (state) 1: int n, 2: int on: byte 0 of HUD item n; items past 0 … 7
// do nothing (the setter writes past the array); eax 0.
void sub_000A7F50() {
    CommandFrame f(0x000A7F50);
    RowArgs a;
    if (f.row("ii", a)) {
        const int32_t n = static_cast<int32_t>(a[1]);
        if (n < 0 || n >= kItemSlots) VAVODO_LOG_ONCE("[SCRIPT] sub_000A7F50: no HUD item %d\n", n);
        else hud(f, sub_000CC9A0, {a[1], a[2] != 0 ? 1u : 0u});
    }
    f.done(0);
}

// (state), nothing read: pushes the checkpoint record's id (its signed
// word +0); eax 1.
void sub_000A8980() {
    CommandFrame f(0x000A8980);
    vavodo_call(sub_000D24E0, f.next_ra());
    const uint32_t record = g_eax;
    int32_t id = 0;
    if (record == 0) VAVODO_LOG_ONCE("[SCRIPT] sub_000A8980: no checkpoint record\n");
    else id = static_cast<int16_t>(rd16(record));
    f.push_integer(id);
    f.done(1);
}

// (state) 1: int mode, 2: flag: the HUD timer for modes 0 … 2; eax 0.
void sub_000A8A60() {
    CommandFrame f(0x000A8A60);
    RowArgs a;
    if (f.row("if", a) && a[1] < static_cast<uint32_t>(kTimerModes)) hud(f, sub_000CC350, {a[1], a[2]});
    f.done(0);
}

// (state) 1: int: the float global, truncated first; eax 0.
void sub_000A8B20() {
    CommandFrame f(0x000A8B20);
    RowArgs a;
    if (f.row("i", a)) wr32(g_script_float, vavodo_bits(vavodo_f32(static_cast<double>(static_cast<int32_t>(a[1])))));
    f.done(0);
}

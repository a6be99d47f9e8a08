// The actor, brain and message commands: objects switched on and off,
// combat actions and brain orders through the actor script helpers, fields
// of a character or of self's brain, and messages posted on the queue. A
// name that names no object (or a missing self or brain) skips the body.
#include "guest/actors/actor_layout.h"
#include "guest/script_commands/command_frame.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kBrain = 0x494, kOrderWord = 0xB4;
const uint32_t kWakeMessage = 53;

// Activate and Deactivate: every string argument's object switched at
// once; a failed check skips only that argument.
void switch_objects(uint32_t handler, vavodo_fn fn) {
    CommandFrame f(handler);
    for (uint32_t k = 1; k <= f.height(); k++) {
        if (!f.type_ok(kTagString, k)) continue;
        const uint32_t o = f.lookup(f.arg_text(k), f.next_ra());
        if (o != 0) f.helper(fn, {o});
    }
    f.done(0);
}

// The count-only commands that read nothing.
void count_only(uint32_t handler, uint32_t n) {
    CommandFrame f(handler);
    f.count_ok(n);
    f.done(0);
}

// A method of the player: (state) 1: object; only when it is the player.
void player_method(uint32_t handler, vavodo_fn fn) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a) && a[1] == rd32(g_player_character)) f.method(fn, a[1], f.next_ra(), {});
    f.done(0);
}

// The approach order: (state) 1: actor; target 0 (the brain's current
// target).
void approach(uint32_t handler, float range) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) f.helper(sub_000C63C0, {a[1], 0, vavodo_bits(range)});
    f.done(0);
}

// A character field with an optional number: (state) 1: object, 2: number.
void optional_number(uint32_t handler, vavodo_fn fn) {
    CommandFrame f(handler);
    float x = 0.0f;
    const uint32_t n = f.height();
    if (n != 0 && f.type_ok(kTagString, 1)) {
        const uint32_t text = f.arg_text(1);
        const uint32_t o = f.lookup(text, f.next_ra());
        if (n >= 2 && f.type_ok(kTagNumber, 2)) x = f.arg_float(2);
        if (o == 0) f.no_object(text);
        else f.helper(fn, {o, vavodo_bits(x)});
    }
    f.done(0);
}

// A field of self's brain: (state) 1: number or int.
void self_value(uint32_t handler, const char* kinds, vavodo_fn fn) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row(kinds, a)) {
        const uint32_t self = f.self();
        if (self == 0) f.no_self();
        else f.helper(fn, {self, a[1]});
    }
    f.done(0);
}

// A message from O1 to O2 on the queue, O2 looked up first.
bool queued_pair(CommandFrame& f, const char* kinds, RowArgs& a) {
    return f.row(kinds, a, {2, 1}) && f.found(kinds, a);
}

}  // namespace

// Activate, Deactivate: (state) every argument an object; eax 0.
void sub_000A4330_gen() { switch_objects(0x000A4330, sub_000C5E20); }
void sub_000A4390_gen() { switch_objects(0x000A4390, sub_000C5E40); }

// (state) 1: int: the hero code's empty function; eax 0.
void sub_000A43F0() {
    CommandFrame f(0x000A43F0);
    RowArgs a;
    if (f.row("i", a)) vavodo_call_args(sub_0009D3B0, f.next_ra(), {a[1]});
    f.done(0);
}

// (state) 1, 2: objects, 3: number, 4, 5: ints: the first kind-16 action
// (O2 looked up first; nothing without O2); eax 0.
void sub_000A4440() {
    CommandFrame f(0x000A4440);
    RowArgs a;
    if (f.row("ooxii", a, {2, 1}) && a[2] != 0 && f.found("o", a))
        f.helper(sub_000C5E90, {a[1], a[2], a[3], a[4], a[5]});
    f.done(0);
}

// (state) 1: object, 2-5: numbers, 6, 7: ints: the second kind-16 action.
void sub_000A4540() { helper_command(0x000A4540, "oxxxxii", sub_000C5EC0); }

// Count checks only.
void sub_000A4680() { count_only(0x000A4680, 4); }
void sub_000A46A0() { count_only(0x000A46A0, 6); }

// (state) 1, 2: objects, 3: number: a type-51 message to O1 from O2.
void sub_000A46C0() { helper_command(0x000A46C0, "oox", sub_000C5F20); }

// (state) 1: object, 2, 3: numbers, 4: int: a kind-18 action.
void sub_000A4760() { helper_command(0x000A4760, "oxxi", sub_000C5F40); }

// (state) 1: object: its outgoing action kept alive this frame; eax 0.
void sub_000A4820() {
    CommandFrame f(0x000A4820);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) f.method(sub_000C26D0, a[1] + actors::actor::kCombatTracker, f.next_ra(), {});
    f.done(0);
}

// (state) 1: object: hero methods on the player only; eax 0.
void sub_000A4870() { player_method(0x000A4870, sub_00098670); }
void sub_000A48C0() { player_method(0x000A48C0, sub_000E47D0); }

// (state) 1: object: input 9 and the actions dropped.
void sub_000A4910() { helper_command(0x000A4910, "o", sub_000C5FF0); }

// (state) 1, 2: objects: O1's brain targets O2 (nothing without O2).
void sub_000A4960() {
    CommandFrame f(0x000A4960);
    RowArgs a;
    if (f.row("oo", a) && a[2] != 0 && f.found("o", a)) f.helper(sub_000C6010, {a[1], a[2]});
    f.done(0);
}

// (state) 1: object: the approach within the default range (the flag
// value's 0.0 picks it in the helper) or within 1.0; eax 0.
void sub_000A49E0() { approach(0x000A49E0, 0.0f); }
void sub_000A4A30() { approach(0x000A4A30, 1.0f); }

// (state) 1: object: the approach to the brain's order word within 4.0.
void sub_000A4A80() {
    CommandFrame f(0x000A4A80);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) {
        const uint32_t brain = rd32(a[1] + kBrain);
        if (brain == 0) f.no_brain(a.text[1]);
        else if (rd32(brain + kOrderWord) != 0) f.helper(sub_000C63C0, {a[1], rd32(brain + kOrderWord), vavodo_bits(4.0f)});
    }
    f.done(0);
}

// (state) 1: object, 2: int: a character operation.
void sub_000A4AE0() { helper_command(0x000A4AE0, "oi", sub_000C60D0); }

// (state) 1: object, 2: number (optional, 0.0 without it or when it is
// no number): the character's two range fields; eax 0.
void sub_000A4B50() { optional_number(0x000A4B50, sub_000C6110); }
void sub_000A4BE0() { optional_number(0x000A4BE0, sub_000C6130); }

// (state) 1, 2: objects, 3, 4: ints, 5: number: a type-52 message from O1
// to O2 (O2 looked up first); eax 0.
void sub_000A4C70() {
    CommandFrame f(0x000A4C70);
    RowArgs a;
    if (queued_pair(f, "ooiix", a)) f.method(sub_000C7250, g_message_queue, f.next_ra(), {a[1], a[2], a[3], a[4], a[5]});
    f.done(0);
}

// (state) 1: object: a type-53 message to it, sender 0; eax 0.
void sub_000A4D70() {
    CommandFrame f(0x000A4D70);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) f.method(sub_000C7030, g_message_queue, f.next_ra(), {kWakeMessage, a[1], 0, 0});
    f.done(0);
}

// (state) 1, 2: objects, 3: int: a type-54 message from O1 to O2 (O2
// looked up first); eax 0.
void sub_000A4DC0() {
    CommandFrame f(0x000A4DC0);
    RowArgs a;
    if (queued_pair(f, "ooi", a)) f.method(sub_000C72A0, g_message_queue, f.next_ra(), {a[1], a[2], a[3], 0});
    f.done(0);
}

// (state) 1: object, 2: object: a type-50 message to O1 from O2; O1 is
// looked up before argument 2 is checked, and a failed check sends it
// without a sender; eax 0.
void sub_000A4E60() {
    CommandFrame f(0x000A4E60);
    if (f.count_ok(2) && f.type_ok(kTagString, 1)) {
        const uint32_t text = f.arg_text(1);
        const uint32_t o1 = f.lookup(text, f.next_ra());
        const uint32_t o2 = f.type_ok(kTagString, 2) ? f.lookup(f.arg_text(2), f.next_ra()) : 0;
        if (o1 == 0) f.no_object(text);
        else f.helper(sub_000C5FD0, {o1, o2});
    }
    f.done(0);
}

// (state) 1: number or int: self's brain fields; eax 0.
void sub_000A4EE0() { self_value(0x000A4EE0, "x", sub_000C6040); }
void sub_000A4F80() { self_value(0x000A4F80, "i", sub_000C6080); }

// (state) 1: object: the kind-9 action restarted.
void sub_000A4F30() { helper_command(0x000A4F30, "o", sub_000C6060); }

// (state), nothing read: self's kind-9 action restarted, then pushes its
// brain's +0x24 word; eax 1 (0.0 pushed without self).
void sub_000A4FD0() {
    CommandFrame f(0x000A4FD0);
    const uint32_t self = f.self();
    int32_t v = 0;
    if (self == 0) {
        f.no_self();
    } else {
        f.helper(sub_000C6060, {self});
        v = static_cast<int32_t>(f.helper(sub_000C60A0, {self}));
    }
    f.push_integer(v);
    f.done(1);
}

// (state) 1: object, 2: number: the brain's +0xFC float.
void sub_000A5010() { helper_command(0x000A5010, "ox", sub_000C60B0); }

// (state) 1: object, 2: int: an input posted to it.
void sub_000A5080_gen() { helper_command(0x000A5080, "oi", sub_000C63A0); }

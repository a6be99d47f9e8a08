// The actor behaviour commands: brain flags and orders, headings and their
// locks, attack lock-outs, collision, messages and pooled actor messages.
// Every one returns 0. A name that names no object (or a missing self or
// brain) skips the body, except where a row tests its object itself.
#include "guest/script_commands/command_frame.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kBrain = 0x494, kOrderWord = 0xB4, kCharacterFlags = 0x49C, kMessageBit = 0x1000;
const uint32_t kOrderMessage = 37;
const uint32_t kShortTime = 10, kLongTime = 120;

// A command on self: (state) with `kinds`; self is read after them and
// handed to the helper first.
void self_command(uint32_t handler, const char* kinds, vavodo_fn fn) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row(kinds, a)) {
        uint32_t n = 0;
        while (kinds[n] != 0) n++;
        RowArgs s;
        s.word[1] = f.self();
        for (uint32_t k = 1; k <= n; k++) s.word[k + 1] = a[k];
        if (s[1] == 0) f.no_self();
        else f.helper_words(fn, s, n + 1);
    }
    f.done(0);
}

// The count checks that read nothing, and the helpers without arguments.
void count_then(uint32_t handler, uint32_t n, vavodo_fn fn) {
    CommandFrame f(handler);
    if (f.count_ok(n) && fn != nullptr) f.helper(fn, {});
    f.done(0);
}

// The actor and brain of argument 1; false (with a line) when either is
// missing.
bool actor_brain(CommandFrame& f, const RowArgs& a, uint32_t& brain) {
    if (!f.found("o", a)) return false;
    brain = rd32(a[1] + kBrain);
    if (brain == 0) f.no_brain(a.text[1]);
    return brain != 0;
}

// Arguments read and looked up one after the other (name, object, name,
// object), then the numbers of `kinds` from argument 3 on.
void names_in_turn(CommandFrame& f, const char* kinds, RowArgs& a) {
    for (uint32_t k = 1; k <= 2; k++) {
        a.text[k] = f.arg_text(k);
        a.word[k] = f.lookup(a.text[k], f.next_ra());
    }
    for (uint32_t k = 3; kinds[k - 1] != 0; k++)
        a.word[k] = kinds[k - 1] == 'f' ? f.arg_flag(k) : static_cast<uint32_t>(f.arg_int(k));
}

}  // namespace

// PassBrain: (state) 1: object, 2: int: bit n of the brain's flag mask
// tested and set, at the return sites the co-op layer knows; eax 0.
void sub_000A50F0_gen() {
    CommandFrame f(0x000A50F0);
    if (f.checks(2, {kTagString, kTagNumber})) {
        const uint32_t text = f.arg_text(1);
        const int32_t n = f.arg_int(2);
        vavodo_call_cdecl(sub_000B4690, 0x000A5146, {text});
        const uint32_t o = g_eax;
        if (o == 0) {
            f.no_object(text);
        } else {
            g_ecx = g_actor_script_helpers;
            vavodo_call_args(sub_000C6150, 0x000A5155, {o, static_cast<uint32_t>(n)});
        }
    }
    f.done(0);
}

// (state) 1: object, 2: int: an input posted; a flag-mask bit cleared.
void sub_000A5160() { helper_command(0x000A5160, "oi", sub_000C6420); }
void sub_000A51D0() { helper_command(0x000A51D0, "oi", sub_000C6170); }

// (state) 1, 2: objects, 3, 4: ints, 5: number, 6: int, 7: flag: a brain
// order on O2 (nothing without O2); eax 0.
void sub_000A5240() {
    CommandFrame f(0x000A5240);
    RowArgs a;
    if (f.row("ooiixif", a) && a[2] != 0 && f.found("o", a)) f.helper_words(sub_000C61D0, a, 7);
    f.done(0);
}

// (state) 1: object, 2: number, 3: flag: the character's turn (the helper
// scales x).
void sub_000A53B0() { helper_command(0x000A53B0, "oxf", sub_000C6200); }

// (state) 1, 2: objects: a type-37 message to O1 from O2 when O2 exists,
// then O1's order word cleared in either case; eax 0.
void sub_000A5460() {
    CommandFrame f(0x000A5460);
    RowArgs a;
    uint32_t brain = 0;
    if (f.row("oo", a) && actor_brain(f, a, brain)) {
        if (a[2] != 0) f.method(sub_000C7030, g_message_queue, f.next_ra(), {kOrderMessage, a[1], a[2], 0});
        wr32(brain + kOrderWord, 0);
    }
    f.done(0);
}

// (state) 1: object: the brain's pending order dropped; eax 0.
void sub_000A54F0() {
    CommandFrame f(0x000A54F0);
    RowArgs a;
    uint32_t brain = 0;
    if (f.row("o", a) && actor_brain(f, a, brain)) f.method(sub_00053DE0, brain, f.next_ra(), {});
    f.done(0);
}

// (state) 1: object, 2: int: input 9 and a move around the order target.
void sub_000A5540() { helper_command(0x000A5540, "oi", sub_000C64B0); }

// (state) 1, 2: objects, 3: angle: O1's brain heads for O2 (nothing
// without O2); eax 0.
void sub_000A55B0() {
    CommandFrame f(0x000A55B0);
    RowArgs a;
    uint32_t brain = 0;
    if (f.row("ooa", a) && a[2] != 0 && actor_brain(f, a, brain)) f.method(sub_000548D0, brain, f.next_ra(), {a[2], a[3]});
    f.done(0);
}

// (state) 1: object, 2: int: the checks only; eax 0.
void sub_000A5660() {
    CommandFrame f(0x000A5660);
    f.checks(2, {kTagString, kTagNumber});
    f.done(0);
}

// SetHeading: (state) 1: object, 2: angle.
void sub_000A56D0_gen() { helper_command(0x000A56D0, "oa", sub_000C6260); }

// (state) 1: object: the brain's bit 0x8000 set (with input 9) or cleared.
void sub_000A5750() { helper_command(0x000A5750, "o", sub_000C6190); }
void sub_000A57A0() { helper_command(0x000A57A0, "o", sub_000C61B0); }

// (state), no arguments: self's bit 0x10 set or cleared.
void sub_000A57F0() { self_command(0x000A57F0, "", sub_000C6490); }
void sub_000A5820() { self_command(0x000A5820, "", sub_000C64A0); }

// LockHeadingToTarget: (state) 1: object, 2: angle, 3: mode (the player
// only); no count check, silent below two arguments; eax 0.
void sub_000A5850_gen() {
    CommandFrame f(0x000A5850);
    if (f.height() >= 2 && f.type_ok(kTagString, 1) && f.type_ok(kTagNumber, 2)) {
        RowArgs a;
        f.read_row("oa", a);
        int32_t mode = 0;
        if (a[1] != 0 && a[1] == rd32(g_player_character) && f.height() > 2 && f.type_ok(kTagNumber, 3)) mode = f.arg_int(3);
        if (f.found("o", a)) f.helper(sub_000C6990, {a[1], a[2], static_cast<uint32_t>(mode)});
    }
    f.done(0);
}

// (state) 1: object: the player's combat lock; nothing for anyone else.
void sub_000A5910() {
    CommandFrame f(0x000A5910);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a) && a[1] == rd32(g_player_character)) f.helper(sub_000C6280, {});
    f.done(0);
}

// LockHeading, UnlockHeading: (state) 1: object.
void sub_000A5960_gen() { helper_command(0x000A5960, "o", sub_000C62A0); }
void sub_000A59B0_gen() { helper_command(0x000A59B0, "o", sub_000C62C0); }

// (state), no arguments: the count check only; eax 0.
void sub_000A5A00() { count_then(0x000A5A00, 0, nullptr); }

// (state) 1: object: the player made the brain's order target; eax 0.
void sub_000A5A20() {
    CommandFrame f(0x000A5A20);
    RowArgs a;
    uint32_t brain = 0;
    if (f.row("o", a) && actor_brain(f, a, brain)) f.method(sub_00054C00, brain, f.next_ra(), {rd32(g_player_character)});
    f.done(0);
}

// LockOutAttack: (state) 1: number: self's attacks locked out (the helper
// scales x).
void sub_000A5A70_gen() { self_command(0x000A5A70, "x", sub_000C6720); }

// (state) 1: object: its attack boxes cancelled; the lookup at the return
// site the co-op layer knows; eax 0.
void sub_000A5C90() {
    CommandFrame f(0x000A5C90);
    if (f.checks(1, {kTagString})) {
        const uint32_t text = f.arg_text(1);
        vavodo_call_cdecl(sub_000B4690, 0x000A5CC3, {text});
        const uint32_t o = g_eax;
        if (o == 0) f.no_object(text);
        else f.helper(sub_000C6790, {o});
    }
    f.done(0);
}

// ObjectCollisionOn, ObjectCollisionOff: (state) 1: object; nothing
// without it.
void sub_000A5CE0_gen() { helper_command(0x000A5CE0, "o", sub_000C67A0, true); }
void sub_000A5D30_gen() { helper_command(0x000A5D30, "o", sub_000C67B0, true); }

// (state) 1: object, 2: number, 3: int: a kind-1 actor message (flag 1).
void sub_000A60F0() { helper_command(0x000A60F0, "oxi", sub_000C66E0); }

// (state) 1: number, 2: int: the kind-1 message for self, flag 1 or 0.
void sub_000A6180() { self_command(0x000A6180, "xi", sub_000C66E0); }
void sub_000A61F0() { self_command(0x000A61F0, "xi", sub_000C6700); }

// Trigger: (state) 1: object, 2: int: a type-0 (n ≥ 0) or type-30 message
// to it with n; eax 0.
void sub_000A6300_gen() {
    CommandFrame f(0x000A6300);
    RowArgs a;
    if (f.row("oi", a) && f.found("oi", a)) f.method(sub_000C7100, g_message_queue, f.next_ra(), {a[1], a[2]});
    f.done(0);
}

// (state) 1: any, not read: every object of the mask enabled or disabled.
void sub_000A6990() { count_then(0x000A6990, 1, sub_000C6B90); }
void sub_000A69B0() { count_then(0x000A69B0, 1, sub_000C6C50); }

// (state) 1: object, 2: flag: bit 0x1000 of its flags word; eax 0.
void sub_000A71D0() {
    CommandFrame f(0x000A71D0);
    RowArgs a;
    if (f.row("of", a) && f.found("o", a)) {
        const uint32_t flags = rd32(a[1] + kCharacterFlags);
        wr32(a[1] + kCharacterFlags, a[2] ? flags | kMessageBit : flags & ~kMessageBit);
    }
    f.done(0);
}

// (state) 1, 2: objects, 3: int, 4: flag: the kind-36 handler's start,
// 10 with the flag and 120 without; eax 0.
void sub_000A7380() {
    CommandFrame f(0x000A7380);
    RowArgs a;
    if (f.checks(4, {kTagString, kTagString, kTagNumber, kTagNumber})) {
        names_in_turn(f, "ooif", a);
        const uint32_t t = a[4] ? kShortTime : kLongTime;
        if (f.found("oo", a)) f.helper(sub_000C6880, {a[1], a[2], a[3], t, vavodo_bits(0.0f), a[4]});
    }
    f.done(0);
}

// (state) 1, 2: objects: the kind-36 handler's stop; eax 0.
void sub_000A7470() {
    CommandFrame f(0x000A7470);
    RowArgs a;
    if (f.checks(2, {kTagString, kTagString})) {
        names_in_turn(f, "oo", a);
        if (f.found("oo", a)) f.helper(sub_000C6890, {a[1], a[2]});
    }
    f.done(0);
}

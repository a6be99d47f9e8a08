// The actor order and brain commands: orders posted through an actor's
// combat tracker, brain or a kind handler, queue messages, brain and input
// bits, and the notify object a later command reports to. Every one
// returns 0. A name that names no object (or a missing brain the command
// touches) skips the body; three rows test their object themselves and
// stay silent.
#include "guest/script_commands/command_frame.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t g_script_notify_object = 0x0043B1D4, g_pending_steer_object = 0x0043B96C;
const uint32_t g_random_angle_scale = 0x0043B984, g_rotate_handler = 0x0049E8B4, g_aim_list = 0x004114C0;
const uint32_t g_player_state_byte = 0x0043B1B4, g_player_state_float = 0x0043B1B0;
const uint32_t kInput = 0x3D8, kBrain = 0x494, kCharacterFlags = 0x49C;
const uint32_t kBrainTarget = 0x98, kNoScriptOrders = 0x400000, kScriptPass = 0x200000;
const uint32_t kTargetNoAim = 0x40, kMarked = 0x400;
const uint32_t kReportMessage = 28, kSteerSlot = 0xA8, kSteerTime = 5000;
const uint32_t kOne = 0x3F800000;  // 1.0f

// The brain of argument 1's object; 0 with the line when either is missing.
uint32_t brain_of(CommandFrame& f, const RowArgs& a) {
    if (!f.found("o", a)) return 0;
    const uint32_t brain = rd32(a[1] + kBrain);
    if (brain == 0) f.no_brain(a.text[1]);
    return brain;
}

// One bit of the brain's flags: (state) 1: object, 2: flag.
void brain_bit(uint32_t handler, uint32_t bit, bool inverted) {
    CommandFrame f(handler);
    RowArgs a;
    uint32_t brain = 0;
    if (f.row("of", a) && (brain = brain_of(f, a)) != 0) {
        const bool on = (a[2] != 0) != inverted;
        wr32(brain, on ? rd32(brain) | bit : rd32(brain) & ~bit);
    }
    f.done(0);
}

// The unit direction of angle a about the third axis: the translation row
// of identity × T(0, 1, 0) × R(0, 0, a), normalised, with 1.0 fourth.
void direction(CommandFrame& f, uint32_t d, uint32_t angle_bits) {
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64, 16);
    f.method(sub_0001FED0, m, f.next_ra(), {});
    f.method(sub_0001FF40, m, f.next_ra(), {0, kOne, 0});
    f.method(sub_00025800, m, f.next_ra(), {0, 0, angle_bits});
    for (uint32_t k = 0; k < 3; k++) wr32(d + 4 * k, rd32(m + 48 + 4 * k));
    wr32(d + 12, kOne);
    vavodo_locals_release(mark);
    vavodo_call_args(sub_000FF0C2, f.next_ra(), {d, d});
}

// A flag bit of the character word +0x49C, the player's state beside it:
// (state) 1: object.
void player_state_bit(uint32_t handler, vavodo_fn fn, bool set) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) {
        f.helper(fn, {a[1]});
        if (a[1] == rd32(g_player_character)) {
            wr8(g_player_state_byte, set ? 1 : 0);
            if (!set) wr32(g_player_state_float, 0);
        }
    }
    f.done(0);
}

}  // namespace

// (state) 1: object A (not used), 2: object B: B's kind-39 record; eax 0.
void sub_000A7FC0() {
    CommandFrame f(0x000A7FC0);
    RowArgs a;
    if (f.row("oo", a)) {
        if (a[2] == 0) f.no_object(a.text[2]);
        else f.method(sub_00081E50, a[2], f.next_ra(), {});
    }
    f.done(0);
}

// (state) 1, 2: objects, 3: number: the heading engage test.
void sub_000A8200() {
    CommandFrame f(0x000A8200);
    RowArgs a;
    if (f.row("oox", a) && f.found("oo", a)) f.helper(sub_000C6AE0, {a[1], a[2], a[3], 0});
    f.done(0);
}

// (state) 1: object: the notify object (0 for a name that names nothing).
void sub_000A82A0() {
    CommandFrame f(0x000A82A0);
    RowArgs a;
    if (f.row("o", a)) wr32(g_script_notify_object, a[1]);
    f.done(0);
}

// (state) 1, 2: objects: a kind-27 order with B unless A's brain refuses
// script orders; eax 0.
void sub_000A82E0() {
    CommandFrame f(0x000A82E0);
    RowArgs a;
    if (f.row("oo", a) && f.found("oo", a)) {
        const uint32_t brain = rd32(a[1] + kBrain);
        if (brain != 0 && (rd32(brain) & kNoScriptOrders) == 0) f.method(sub_00053DC0, brain, f.next_ra(), {a[2]});
    }
    f.done(0);
}

// (state) 1: object, 2: flag: brain bit 0x200000 = f, 0x400000 = not f.
void sub_000A8360() { brain_bit(0x000A8360, kScriptPass, false); }
void sub_000A8710() { brain_bit(0x000A8710, kNoScriptOrders, true); }

// (state) 1: object, 2: int: a type-0 message with p as a float on the
// next frame's list; eax 0.
void sub_000A83F0() {
    CommandFrame f(0x000A83F0);
    RowArgs a;
    if (f.row("oi", a) && f.found("o", a)) {
        const float p = vavodo_f32(static_cast<double>(static_cast<int32_t>(a[2])));
        f.method(sub_000C7060, g_message_queue, f.next_ra(), {0, a[1], 0, vavodo_bits(p)});
    }
    f.done(0);
}

// (state), nothing read: the pending steer object's slot 42 with (5000, 0),
// then the pointer cleared; eax 0.
void sub_000A87A0() {
    CommandFrame f(0x000A87A0);
    const uint32_t o = rd32(g_pending_steer_object);
    if (o != 0) {
        vavodo_vcall_args(o, kSteerSlot, f.next_ra(), {kSteerTime, 0});
        wr32(g_pending_steer_object, 0);
    }
    f.done(0);
}

// (state) 1: name, read only while a steer object is pending: the named
// actor's brain steered to it; eax 0.
void sub_000A87D0() {
    CommandFrame f(0x000A87D0);
    const uint32_t target = rd32(g_pending_steer_object);
    if (f.count_ok(1) && target != 0) {
        RowArgs a;
        f.read_row("o", a);
        const uint32_t brain = brain_of(f, a);
        if (brain != 0) f.method(sub_000548D0, brain, f.next_ra(), {target, vavodo_bits(0.0f)});
    }
    f.done(0);
}

// (state) 1: object, 2-8: numbers, 9: int: a kind-14 order with two
// vectors; eax 0.
void sub_000A8C70() {
    CommandFrame f(0x000A8C70);
    RowArgs a;
    if (f.row("oxxxxxxxi", a) && f.found("o", a))
        f.helper(sub_000C5E60, {a[1], a[2], a[3], a[4], kOne, a[5], a[6], a[7], kOne, a[8], a[9]});
    f.done(0);
}

// Rotate: (state) 1: object, 2-8: numbers: a kind-15 record of sub-kind 1
// from O through the kind-15 handler; eax 0.
void sub_000A8E30_gen() {
    CommandFrame f(0x000A8E30);
    RowArgs a;
    if (f.row("oxxxxxxx", a) && f.found("o", a)) {
        const uint32_t handler = rd32(g_rotate_handler);
        if (handler == 0) {
            VAVODO_LOG_ONCE("[SCRIPT] sub_000A8E30: no kind-15 handler\n");
        } else {
            f.method(sub_000C01B0, handler, f.next_ra(),
                     {a[2], a[3], a[4], kOne, a[5], a[6], a[7], kOne, a[1], a[8], 1, vavodo_bits(90.0f), 0});
        }
    }
    f.done(0);
}

// (state) 1: object, 2-4: angles, 5: number, 6, 7: ints: a kind-17 order
// that replaces the tracker's previous one; eax 0.
void sub_000A8FC0() {
    CommandFrame f(0x000A8FC0);
    RowArgs a;
    if (f.row("oaaaxii", a) && f.found("o", a)) f.helper(sub_000C5EF0, {a[1], a[2], a[3], a[4], kOne, a[5], a[6], a[7]});
    f.done(0);
}

// (state) 1: object A, 2: object B, 3: number, 4: int: a kind-34 order for
// A towards the angle of B (or of B's angle source); eax 0.
void sub_000A95A0() {
    CommandFrame f(0x000A95A0);
    RowArgs a;
    if (f.row("ooxi", a) && f.found("oo", a)) {
        const uint32_t source = rd32(a[2] + game_object::kHolder) != 0 ? rd32(a[2] + game_object::kHolder) : a[2];
        const uint32_t mark = g_esp;
        const uint32_t d = vavodo_locals(16, 16);
        direction(f, d, rd32(source + game_object::kHeading));
        f.helper(sub_000C5F70, {a[1], d, a[3], a[4]});
        vavodo_locals_release(mark);
    }
    f.done(0);
}

// (state) 1: object A, 2: object B, 3, 4: numbers, 5: int: a kind-35 order
// for A towards B's angle source, a random angle when B is A, else B's
// angle; eax 0.
void sub_000A9700() {
    CommandFrame f(0x000A9700);
    RowArgs a;
    if (f.row("ooxxi", a) && f.found("oo", a)) {
        uint32_t angle;
        if (rd32(a[2] + game_object::kHolder) != 0) {
            angle = rd32(rd32(a[2] + game_object::kHolder) + game_object::kHeading);
        } else if (a[2] == a[1]) {
            vavodo_call(sub_000F8980, f.next_ra());
            angle = vavodo_bits(vavodo_f32(vavodo_fpop() * static_cast<double>(rdf(g_random_angle_scale))));
        } else {
            angle = rd32(a[2] + game_object::kHeading);
        }
        const uint32_t mark = g_esp;
        const uint32_t d = vavodo_locals(16, 16);
        direction(f, d, angle);
        f.helper(sub_000C5FA0, {a[1], d, a[3], a[4], a[5]});
        vavodo_locals_release(mark);
    }
    f.done(0);
}

// (state) 1: object, 2-4: numbers, 5, 6: ints: a kind-8 brain order;
// nothing without O; eax 0.
void sub_000A9960() {
    CommandFrame f(0x000A9960);
    RowArgs a;
    if (f.row("oxxxii", a) && a[1] != 0) f.helper(sub_000C6440, {a[1], a[2], a[3], a[4], kOne, a[5], a[6], 0, 1, 0});
    f.done(0);
}

// (state) 1: object, 2: flag: bit 0x200 of its flags when its gate bit is
// set; nothing without O; eax 0.
void sub_000A98C0() {
    CommandFrame f(0x000A98C0);
    RowArgs a;
    if (f.row("of", a) && a[1] != 0 &&
        (rd32(a[1] + game_object::kClassFlags) & game_object::class_flag::kSceneObject) != 0)
        f.method(sub_0007FA50, a[1], f.next_ra(), {a[2]});
    f.done(0);
}

// (state) 1: object: marked, and reported to its brain's target; the
// lookup at the return site the modifications know; eax 0.
void sub_000A9A90() {
    CommandFrame f(0x000A9A90);
    if (f.checks(1, {kTagString})) {
        const uint32_t text = f.arg_text(1);
        vavodo_call_cdecl(sub_000B4690, 0x000A9ACD, {text});
        const uint32_t o = g_eax;
        const uint32_t brain = o != 0 ? rd32(o + kBrain) : 0;
        if (o == 0) {
            f.no_object(text);
        } else if (brain == 0) {
            f.no_brain(text);
        } else {
            wr32(o + kCharacterFlags, rd32(o + kCharacterFlags) | kMarked);
            const uint32_t target = rd32(brain + kBrainTarget);
            if (target != 0) {
                f.method(sub_000C7030, g_message_queue, f.next_ra(), {kReportMessage, target, o, 0});
                if (o == rd32(g_player_character) &&
                    (rd32(target + game_object::kClassFlags) & game_object::class_flag::kCharacter) != 0) {
                    if ((rd8(target + kCharacterFlags) & kTargetNoAim) == 0) wr32(g_aim_list, target);
                    const uint32_t notify = rd32(g_script_notify_object);
                    if (notify != 0) f.method(sub_000C7100, g_message_queue, f.next_ra(), {notify, 1});
                }
            }
        }
    }
    f.done(0);
}

// (state) 1: object: bit 0x400 of its character flags cleared; eax 0.
void sub_000A9B50() {
    CommandFrame f(0x000A9B50);
    RowArgs a;
    if (f.row("o", a) && f.found("o", a)) wr32(a[1] + kCharacterFlags, rd32(a[1] + kCharacterFlags) & ~kMarked);
    f.done(0);
}

// (state) 1: object: bit 0x20 set or cleared, and the player's state.
void sub_000A9BA0() { player_state_bit(0x000A9BA0, sub_000C60F0, true); }
void sub_000A9C00() { player_state_bit(0x000A9C00, sub_000C6100, false); }

// (state) 1: object, 2: int: input bit n of its input mask; nothing
// without O; eax 0.
void sub_000A9E10() {
    CommandFrame f(0x000A9E10);
    RowArgs a;
    if (f.row("oi", a) && a[1] != 0) f.method(sub_00053100, a[1] + kInput, f.next_ra(), {a[2]});
    f.done(0);
}

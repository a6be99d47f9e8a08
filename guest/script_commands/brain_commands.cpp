// The actor brain commands: input posts with the goal step, allies called
// onto the target, the brain's order list, behaviour selection, directed
// pushes and the aim lock. A name that names no actor, or an actor
// without a brain, skips the command's body.
#include "guest/script_commands/command_frame.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kBrain = 0x494;
const uint32_t kTarget = 0x98, kReadValue = 0xA4, kFlagMask = 0x20, kCurrentSet = 0x238;
const uint32_t kSetBehaviour = 0x08, kSetFlag = 0x70;
const uint32_t kBehaviourTable = 0x000A24EC, kBehaviourBlocks = 11;
const uint32_t g_aim_target = 0x004114B0;
const uint32_t kAimLockBehaviour = 0x2000, kAimLockBit = 46;

// The actor a name names and its brain; false (with the line) when either
// is missing.
bool actor_brain(CommandFrame& f, uint32_t text, uint32_t& actor, uint32_t& brain) {
    actor = f.lookup(text, f.next_ra());
    if (actor == 0) {
        f.no_object(text);
        return false;
    }
    brain = rd32(actor + kBrain);
    if (brain == 0) {
        f.no_brain(text);
        return false;
    }
    return true;
}

// The input handlers: (state) 1: actor, 2: number: the inputs posted, then
// the goal step around the brain's target when it has one.
void input_command(uint32_t handler, std::initializer_list<uint32_t> inputs, bool goal) {
    CommandFrame f(handler);
    uint32_t actor = 0, brain = 0;
    if (f.checks(2, {kTagString, kTagNumber})) {
        const uint32_t text = f.arg_text(1);
        const float x = f.arg_float(2);
        if (actor_brain(f, text, actor, brain)) {
            const uint32_t target = rd32(brain + kTarget);
            for (uint32_t id : inputs) f.method(sub_000C63A0, g_actor_script_helpers, f.next_ra(), {actor, id});
            if (goal && target != 0) f.method(sub_000548D0, brain, f.next_ra(), {target, vavodo_bits(x)});
        }
    }
    f.done(0);
}

// The directed pushes: (state) 1: actor, 2: number.
void push_command(uint32_t handler, uint32_t mode) {
    CommandFrame f(handler);
    uint32_t actor = 0, brain = 0;
    if (f.checks(2, {kTagString, kTagNumber})) {
        const uint32_t text = f.arg_text(1);
        const float x = f.arg_float(2);
        const uint32_t target = actor_brain(f, text, actor, brain) ? rd32(brain + kTarget) : 0;
        if (target != 0) {
            const uint32_t mark = g_esp;
            const uint32_t d = vavodo_locals(16, 16);
            f.method(sub_0001BC10, target + game_object::kPosition, f.next_ra(), {d, actor + game_object::kPosition});
            f.method(sub_000C6620, g_actor_script_helpers, f.next_ra(),
                     {actor, rd32(d), rd32(d + 4), rd32(d + 8), rd32(d + 12), mode, target, vavodo_bits(x)});
            vavodo_locals_release(mark);
        }
    }
    f.done(0);
}

}  // namespace

// this = a brain: the current order set's two behaviour words cleared;
// pops 0.
void sub_000A1D40() {
    const uint32_t set = brain_order_set(g_ecx);
    wr32(set + kSetBehaviour, 0);
    wr32(set + kSetBehaviour + 4, 0);
    vavodo_ret();
}

// The input commands (state) 1: actor, 2: number; eax 0.
void sub_000A1950() { input_command(0x000A1950, {31}, true); }
void sub_000A19E0() { input_command(0x000A19E0, {31, 23}, true); }
void sub_000A1A80() { input_command(0x000A1A80, {36, 21}, true); }
void sub_000A1B20() { input_command(0x000A1B20, {36, 22}, true); }
void sub_000A1BC0() { input_command(0x000A1BC0, {}, true); }

// (state) 1: actor, 2: radius: allies within the radius called onto the
// brain's target; eax 0.
void sub_000A18E0() {
    CommandFrame f(0x000A18E0);
    uint32_t actor = 0, brain = 0;
    if (f.checks(2, {kTagString, kTagNumber})) {
        const uint32_t text = f.arg_text(1);
        const float x = f.arg_float(2);
        if (actor_brain(f, text, actor, brain)) f.method(sub_00054C50, brain, f.next_ra(), {vavodo_bits(x)});
    }
    f.done(0);
}

// (state) 1: actor: pushes the brain's value at +0xA4; eax 1, or 0 when
// the checks fail or there is no brain.
void sub_000A1C40() {
    CommandFrame f(0x000A1C40);
    uint32_t actor = 0, brain = 0;
    if (f.checks(1, {kTagString}) && actor_brain(f, f.arg_text(1), actor, brain)) {
        f.push_number(rdf(brain + kReadValue));
        f.done(1);
        return;
    }
    f.done(0);
}

// (state) 1: actor: a re-evaluation request; eax 0.
void sub_000A1CA0() {
    CommandFrame f(0x000A1CA0);
    uint32_t actor = 0, brain = 0;
    if (f.checks(1, {kTagString}) && actor_brain(f, f.arg_text(1), actor, brain))
        f.method(sub_000539D0, brain, f.next_ra(), {});
    f.done(0);
}

// (state) 1: actor, 2: object, 3, 4: numbers: an object order; eax 0.
void sub_000A1D60() {
    CommandFrame f(0x000A1D60);
    uint32_t actor = 0, brain = 0;
    if (f.checks(4, {kTagString, kTagString, kTagNumber, kTagNumber})) {
        const uint32_t t1 = f.arg_text(1), t2 = f.arg_text(2);
        const float x3 = f.arg_float(3), x4 = f.arg_float(4);
        if (actor_brain(f, t1, actor, brain)) {
            const uint32_t other = f.lookup(t2, f.next_ra());
            if (other == 0) f.no_object(t2);
            else f.method(sub_000538B0, brain_order_set(brain), f.next_ra(), {other, vavodo_bits(x3), vavodo_bits(x4)});
        }
    }
    f.done(0);
}

// (state) 1: actor, 2: bit number, 3, 4: numbers: a bit-value order (the
// bit number taken modulo 32); eax 0.
void sub_000A1F10() {
    CommandFrame f(0x000A1F10);
    uint32_t actor = 0, brain = 0;
    if (f.checks(4, {kTagString, kTagNumber, kTagNumber, kTagNumber})) {
        const uint32_t t1 = f.arg_text(1);
        const int32_t a2 = f.arg_int(2);
        const float x3 = f.arg_float(3), x4 = f.arg_float(4);
        if (actor_brain(f, t1, actor, brain))
            f.method(sub_00053870, brain_order_set(brain), f.next_ra(), {1u << (a2 & 31), vavodo_bits(x3), vavodo_bits(x4)});
    }
    f.done(0);
}

// (state) 1: actor, 2: a number read as its text, 3, 4: numbers: a text
// order; eax 0.
void sub_000A1E40() {
    CommandFrame f(0x000A1E40);
    uint32_t actor = 0, brain = 0;
    if (f.checks(4, {kTagString, kTagNumber, kTagNumber, kTagNumber})) {
        const uint32_t t1 = f.arg_text(1), t2 = f.arg_text(2);
        const float x3 = f.arg_float(3), x4 = f.arg_float(4);
        if (t2 != 0 && actor_brain(f, t1, actor, brain))
            f.method(sub_000538F0, brain_order_set(brain), f.next_ra(), {t2, vavodo_bits(x3), vavodo_bits(x4)});
    }
    f.done(0);
}

// (state) 1: actor, 2: object: that object's order removed; eax 0.
void sub_000A1FF0() {
    CommandFrame f(0x000A1FF0);
    uint32_t actor = 0, brain = 0;
    if (f.checks(2, {kTagString, kTagString})) {
        const uint32_t t1 = f.arg_text(1), t2 = f.arg_text(2);
        if (actor_brain(f, t1, actor, brain)) {
            const uint32_t other = f.lookup(t2, f.next_ra());
            f.method(sub_00054290, brain_order_set(brain), f.next_ra(), {other});
        }
    }
    f.done(0);
}

// (state) 1: actor, 2: bit number: the bit-value order removed; eax 0.
void sub_000A2100() {
    CommandFrame f(0x000A2100);
    uint32_t actor = 0, brain = 0;
    if (f.checks(2, {kTagString, kTagNumber})) {
        const uint32_t t1 = f.arg_text(1);
        const int32_t a2 = f.arg_int(2);
        if (actor_brain(f, t1, actor, brain)) f.method(sub_00054390, brain_order_set(brain), f.next_ra(), {1u << (a2 & 31)});
    }
    f.done(0);
}

// (state) 1: actor, 2: a number read as its text: the text order removed;
// eax 0.
void sub_000A2070() {
    CommandFrame f(0x000A2070);
    uint32_t actor = 0, brain = 0;
    if (f.checks(2, {kTagString, kTagNumber})) {
        const uint32_t t1 = f.arg_text(1), t2 = f.arg_text(2);
        if (t2 != 0 && actor_brain(f, t1, actor, brain)) f.method(sub_00054310, brain_order_set(brain), f.next_ra(), {t2});
    }
    f.done(0);
}

// (state) 1: actor: every order cleared; eax 0.
void sub_000A2180() {
    CommandFrame f(0x000A2180);
    uint32_t actor = 0, brain = 0;
    if (f.checks(1, {kTagString}) && actor_brain(f, f.arg_text(1), actor, brain))
        f.method(sub_00053930, brain_order_set(brain), f.next_ra(), {});
    f.done(0);
}

// (state) 1: actor: the other order set becomes current; eax 0.
void sub_000A2520() {
    CommandFrame f(0x000A2520);
    uint32_t actor = 0, brain = 0;
    if (f.checks(1, {kTagString}) && actor_brain(f, f.arg_text(1), actor, brain)) {
        const int32_t current = static_cast<int8_t>(rd8(brain + kCurrentSet));
        wr8(brain + kCurrentSet, static_cast<uint8_t>(static_cast<int8_t>((current + 1) % 2)));
    }
    f.done(0);
}

// (state) 1: actor, 2: behaviour number 0 ... 10: the behaviour block the
// image's table names for it; eax 0.
void sub_000A21E0() {
    CommandFrame f(0x000A21E0);
    uint32_t actor = 0, brain = 0;
    if (f.checks(2, {kTagString, kTagNumber})) {
        const uint32_t text = f.arg_text(1);
        const uint32_t found = f.lookup(text, f.next_ra());
        const uint32_t n = static_cast<uint32_t>(f.arg_int(2));
        actor = found;
        brain = actor ? rd32(actor + kBrain) : 0;
        if (actor == 0) f.no_object(text);
        else if (brain == 0) f.no_brain(text);
        else if (n < kBehaviourBlocks) {
            const uint32_t target = rd32(kBehaviourTable + 4 * n);
            static const uint32_t k0[] = {0, 1}, k1[] = {4, 1}, k2[] = {5, 1}, k3[] = {0, 6, 1}, k4[] = {8, 1}, k5[] = {10},
                                  k7[] = {9}, k8[] = {11}, k9[] = {12}, k10[] = {13};
            struct Row {
                uint32_t address;
                const uint32_t* bits;
                uint32_t count;
                bool or_flag, set_flag;
            };
            static const Row rows[] = {
                {0x000A2253, k0, 2, false, false}, {0x000A2295, k1, 2, true, false}, {0x000A22E3, k2, 2, false, true},
                {0x000A2325, k3, 3, false, false}, {0x000A2374, k4, 2, false, false}, {0x000A23B6, k5, 1, false, false},
                {0x000A23EB, k0, 2, true, false},  {0x000A2415, k7, 1, false, false}, {0x000A244A, k8, 1, false, false},
                {0x000A247F, k9, 1, false, false}, {0x000A24B4, k10, 1, false, false},
            };
            const Row* row = nullptr;
            for (const Row& r : rows)
                if (r.address == target) row = &r;
            if (row == nullptr) {
                vavodo_ijump(target);
                return;
            }
            wr8(brain_order_set(brain) + kSetFlag, row->set_flag ? 1 : 0);
            f.method(sub_000A1D40, brain, f.next_ra(), {});
            for (uint32_t k = 0; k < row->count; k++) f.method(sub_00097AE0, brain, f.next_ra(), {row->bits[k]});
            if (row->or_flag) wr32(brain, rd32(brain) | 0x100000);
        }
    }
    f.done(0);
}

// The directed pushes (state) 1: actor, 2: strength; eax 0.
void sub_000A2590() { push_command(0x000A2590, 0x01); }
void sub_000A2670() { push_command(0x000A2670, 0x02); }
void sub_000A2750() { push_command(0x000A2750, 0x44); }
void sub_000A2830() { push_command(0x000A2830, 0x48); }
void sub_000A2910() { push_command(0x000A2910, 0x4F); }

// (state) 1: actor name, 2: target name, 3: int: the aim lock on the
// target (n not 0) or off, for a brain whose behaviour allows it; eax 0.
void sub_000A29F0() {
    CommandFrame f(0x000A29F0);
    if (f.count_ok(3)) {
        uint32_t o1 = 0, o2 = 0;
        if (f.named_pair(o1, o2)) {
            const int32_t n = f.arg_int(3);
            const uint32_t brain = rd32(o1 + kBrain);
            if (brain != 0 && (rd32(brain_order_set(brain) + kSetBehaviour) & kAimLockBehaviour) != 0) {
                f.method(n != 0 ? sub_00055C70 : sub_00055CB0, brain + kFlagMask, f.next_ra(), {kAimLockBit});
                wr32(g_aim_target, n != 0 ? o2 : 0);
            }
        }
    }
    f.done(0);
}

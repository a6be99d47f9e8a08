// The animation machine's decisions and announcements: the walks of its
// state-change list A and its event list B over a controller's state and
// inputs, the state change with its left and entered messages of type 9,
// the tick poster and the random animation rate.
#include "guest/actors/anim_machine.h"
#include "guest/actors/machine_shared.h"
#include "guest/actors/message_queue.h"
#include "guest/actors/transition_rules.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

// The left and entered posters: (p3, p4, other record, recipient, sender,
// p6, p7) on the record in ecx.
void post_change(uint32_t phase, uint32_t return_address) {
    const uint32_t record = g_ecx, sender = vavodo_arg(4);
    g_eax = 0;
    if (sender)
        post_state(vavodo_arg(3), sender, rd32(record + state::kNumber), rd32(vavodo_arg(2) + state::kNumber),
                   vavodo_arg(0), vavodo_arg(1), vavodo_arg(5), vavodo_arg(6), phase, anim::kStateMessage,
                   return_address);
    vavodo_ret(28);
}

void change_state(uint32_t machine, uint32_t to, uint32_t from, uint32_t p3, uint32_t p4, uint32_t sender,
                  uint32_t p6, uint32_t p7, uint32_t return_address) {
    g_ecx = machine;
    vavodo_call_args(sub_00052800, return_address, {to, from, p3, p4, sender, p6, p7});
}

}  // namespace

// (new, old, p3, p4, sender, p6, p7): the same state gives one entered
// message about it (whatever the sender); a change gives the left message
// of the old state, then the entered message of the new one. al = 1.
void sub_00052800() {
    const uint32_t machine = g_ecx, to = vavodo_arg(0), from = vavodo_arg(1), p3 = vavodo_arg(2),
                   p4 = vavodo_arg(3), sender = vavodo_arg(4), p6 = vavodo_arg(5), p7 = vavodo_arg(6);
    if (to == from) {
        post_state(machine, sender, to, to, p3, p4, p6, p7, anim::kEntered, anim::kStateMessage, 0x00052801);
    } else if (anim_index_ok(to) && anim_index_ok(from)) {
        const uint32_t left = rd32(machine + anim::kStateRecords + 4 * from),
                       entered = rd32(machine + anim::kStateRecords + 4 * to);
        g_ecx = left;
        vavodo_call_args(sub_00052F20, 0x00052802, {p3, p4, entered, machine, sender, p6, p7});
        g_ecx = entered;
        vavodo_call_args(sub_00052EE0, 0x00052803, {p3, p4, left, machine, sender, p6, p7});
    }
    g_eax = 1;
    vavodo_ret(28);
}

// Entered message (p3, p4, other record, recipient, sender, p6, p7) on the
// entered state's record: eax the poster's, 0 without a sender.
void sub_00052EE0() {
    post_change(anim::kEntered, 0x00052EE1);
}

// Left message, the same on the left state's record.
void sub_00052F20() {
    post_change(anim::kLeft, 0x00052F21);
}

// Tick (recipient, sender) on a state's record: eax the poster's, 0
// without a sender.
void sub_00052F60() {
    const uint32_t record = g_ecx, recipient = vavodo_arg(0), sender = vavodo_arg(1);
    const uint32_t none = 0xFFFFFFFFu;
    g_eax = sender ? post_state(recipient, sender, rd32(record + state::kNumber), none, none, none, 0, 0,
                                anim::kTick, anim::kStateMessage, 0x00052F61)
                   : 0;
    vavodo_ret(8);
}

// List A (state pointer, p3, p4, sender, p6, p7): the first node for the
// state whose rule fires decides; al = 2 when it changed the state, else 1.
// The cursor is left on the deciding node, or 0.
void sub_000528A0() {
    const uint32_t machine = g_ecx, pointer = vavodo_arg(0), p3 = vavodo_arg(1), p4 = vavodo_arg(2),
                   sender = vavodo_arg(3), p6 = vavodo_arg(4), p7 = vavodo_arg(5);
    const uint32_t s = rd32(pointer);
    uint32_t result = 1;
    if (first_firing_node(anim::kShape, machine, anim::kListA, pointer, p3, p4, 0x000528A0)) {
        const uint32_t next = rd32(pointer);
        if (next != s) {
            change_state(machine, next, s, p3, p4, sender, p6, p7, 0x000528A3);
            result = 2;
        }
    }
    g_eax = result;
    vavodo_ret(24);
}

// List B (state, p3, p4, sender, p6, p7): every node for the state whose
// rule fires at an event state announces that event state once. al = 1.
void sub_00052960() {
    const uint32_t machine = g_ecx, slot = g_esp + 4, s = vavodo_arg(0), p3 = vavodo_arg(1), p4 = vavodo_arg(2),
                   sender = vavodo_arg(3), p6 = vavodo_arg(4), p7 = vavodo_arg(5);
    wr32(machine + anim::kCursor, rd32(machine + anim::kListB));
    if (rd32(machine + anim::kCursor)) {
        const uint64_t bit = id_mask(s, 0x00052961);
        for (uint32_t node; (node = rd32(machine + anim::kCursor)) != 0;
             wr32(machine + anim::kCursor, rd32(node + rule::kNext))) {
            wr32(slot, s);
            if (!node_applies(node, bit) || !node_fires(node, slot, p3, p4, 0x00052962)) continue;
            const int32_t t = static_cast<int32_t>(rd32(slot));
            if (t >= static_cast<int32_t>(rd32(machine + anim::kStates) + rd32(machine + anim::kGroups)))
                change_state(machine, static_cast<uint32_t>(t), static_cast<uint32_t>(t), p3, p4, sender, p6, p7,
                             0x00052963);
        }
    }
    g_eax = 1;
    vavodo_ret(24);
}

// The character's random animation rate: base + spread x (2u - 1) on the
// x87 stack.
void sub_00052F90() {
    const uint32_t character = g_ecx;
    vavodo_call(sub_000F8980, 0x00052F91);
    const double u = vavodo_fpop();
    const double spread = rdf(character + character::kRateSpread);
    vavodo_fpush(rdf(character + character::kRateBase) + (spread * u * 2.0 - spread));
    vavodo_ret();
}

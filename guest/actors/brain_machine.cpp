// Building a brain machine from its level script (timed states, groups, the
// condition node list with weighted targets, the reset) and its decisions:
// the list walk, the state change and its messages of type 10. Indexes from
// the script outside the 64-entry tables are refused.
#include "guest/actors/brain_machine.h"

#include "guest/actors/anim_machine.h"
#include "guest/actors/machine_shared.h"
#include "guest/actors/message_queue.h"
#include "guest/actors/transition_rules.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;
using brain_machine::kShape;

// The left and entered posters: (p3, p4, other record, recipient, sender)
// on the record in ecx.
void post_change(uint32_t phase, uint32_t return_address) {
    const uint32_t record = g_ecx, sender = vavodo_arg(4);
    g_eax = 0;
    if (sender)
        post_state(vavodo_arg(3), sender, rd32(record + brain_state::kNumber),
                   rd32(vavodo_arg(2) + brain_state::kNumber), vavodo_arg(0), vavodo_arg(1), 0, 0, phase,
                   brain_machine::kStateMessage, return_address);
    vavodo_ret(20);
}

void clear_state_record(uint32_t record) {
    wr32(record + brain_state::kEventTime, 0);
    wr32(record + brain_state::kTimerUpper, 0);
    wr32(record + brain_state::kTimerSpread, 0);
    g_eax = record;
    vavodo_ret();
}

}  // namespace

// (event-3 time, timer lower end, timer upper end): eax the new state's
// number; with the table full, the count unchanged.
void sub_00055840() {
    const uint32_t machine = g_ecx;
    const uint32_t states = rd32(machine + brain_machine::kStates);
    if (!anim_index_ok(states)) {
        g_eax = states;
        vavodo_ret(12);
        return;
    }
    vavodo_call_cdecl(sub_000E6B50, 0x00055841, {brain_state::kBytes});
    const uint32_t record = g_eax;
    g_ecx = record;
    vavodo_call(sub_00055B90, 0x00055842);
    wr32(machine + brain_machine::kStatePointers + 4 * states, record);
    const float lower = vavodo_argf(1), upper = vavodo_argf(2);
    wr32(record + brain_state::kNumber, states);
    wr32(record + brain_state::kEventTime, vavodo_arg(0));
    wrf(record + brain_state::kTimerSpread, vavodo_f32(static_cast<double>(upper) - lower));
    wrf(record + brain_state::kTimerUpper, upper);
    wr32(machine + brain_machine::kStates, states + 1);
    g_eax = states;
    vavodo_ret(12);
}

// State record: timers cleared; eax the record. The image has the routine
// twice.
void sub_00055B90() {
    clear_state_record(g_ecx);
}
void sub_00055B8A() {
    clear_state_record(g_ecx);
}

// (mask low, mask high): eax the group's number n_s + index; with the table
// full, n_s + n_g unchanged.
void sub_000558D0() {
    g_eax = actors::add_group(kShape, g_ecx, vavodo_arg(0), vavodo_arg(1));
    vavodo_ret(8);
}

// (state): eax its record pointer, 0 outside the table.
void sub_00055910() {
    g_eax = machine_record(g_ecx, brain_machine::kStatePointers, vavodo_arg(0));
    vavodo_ret(4);
}

// (from, target, text, weight): a node at the list's tail; al = 1.
void sub_00055A40() {
    append_node(kShape, g_ecx, brain_machine::kListHead, vavodo_arg(0), vavodo_arg(2), false, vavodo_arg(1),
                vavodo_arg(3), 0x00055A40);
    vavodo_set_al(1);
    vavodo_ret(16);
}

// (state, weight): a further target of the node at the cursor; al = 1, 0
// before the first node.
void sub_00055B30() {
    const uint32_t node = cursor_node(kShape, g_ecx);
    if (node) add_target(node, vavodo_arg(0), vavodo_arg(1), 0x00055B31);
    g_eax = node ? 1 : 0;
    vavodo_ret(8);
}

// The virtual reset: no states, groups or nodes (the first 32 state
// pointers cleared); the script side restarted and type 8 sent at once.
void sub_000557F0() {
    const uint32_t machine = g_ecx;
    vavodo_fill(machine + brain_machine::kStatePointers, 0, 4 * brain_machine::kResetStates);
    for (uint32_t field :
         {brain_machine::kStates, brain_machine::kGroups, brain_machine::kListHead, brain_machine::kListTail})
        wr32(machine + field, 0);
    g_ecx = machine;
    vavodo_call(sub_00092250, 0x000557F1);
    g_ecx = kMessageQueue;
    vavodo_call_args(sub_000C7000, 0x000557F2, {8, machine, 0});
    vavodo_ret();
}

// (new, old, p3, p4, sender): the left message of the old state, then the
// entered message of the new one; al = 1. States without a record are
// refused.
void sub_00055920() {
    const uint32_t machine = g_ecx, to = vavodo_arg(0), from = vavodo_arg(1), p3 = vavodo_arg(2), p4 = vavodo_arg(3),
                   sender = vavodo_arg(4);
    const uint32_t left = present_record(machine, brain_machine::kStatePointers, from),
                   entered = present_record(machine, brain_machine::kStatePointers, to);
    if (left && entered) {
        g_ecx = left;
        vavodo_call_args(sub_00055BE0, 0x00055921, {p3, p4, entered, machine, sender});
        g_ecx = entered;
        vavodo_call_args(sub_00055BA0, 0x00055922, {p3, p4, left, machine, sender});
    }
    vavodo_set_al(1);
    vavodo_ret(20);
}

// Entered and left messages (p3, p4, other record, recipient, sender):
// eax the poster's, 0 without a sender.
void sub_00055BA0() {
    post_change(anim::kEntered, 0x00055BA1);
}
void sub_00055BE0() {
    post_change(anim::kLeft, 0x00055BE1);
}

// Tick (recipient, sender): eax the poster's, 0 without a sender.
void sub_00055C20() {
    const uint32_t record = g_ecx, recipient = vavodo_arg(0), sender = vavodo_arg(1);
    const uint32_t none = 0xFFFFFFFFu;
    g_eax = sender ? post_state(recipient, sender, rd32(record + brain_state::kNumber), none, none, none, 0, 0,
                                anim::kTick, brain_machine::kStateMessage, 0x00055C21)
                   : 0;
    vavodo_ret(8);
}

// The walk (state pointer, p3, p4, sender): the first node for the state
// whose rule fires decides; al = 2 when it changed the state, else 1.
void sub_00055980() {
    const uint32_t machine = g_ecx, pointer = vavodo_arg(0), p3 = vavodo_arg(1), p4 = vavodo_arg(2),
                   sender = vavodo_arg(3);
    const uint32_t s = rd32(pointer);
    vavodo_set_arg(0, s);
    uint32_t result = 1;
    if (first_firing_node(kShape, machine, brain_machine::kListHead, pointer, p3, p4, 0x00055980)) {
        const uint32_t next = rd32(pointer);
        if (next != s) {
            g_ecx = machine;
            vavodo_call_args(sub_00055920, 0x00055983, {next, s, p3, p4, sender});
            result = 2;
        }
    }
    g_eax = result;
    vavodo_ret(16);
}

// The building and walking steps the animation and brain machines share.
#include "guest/actors/machine_shared.h"

#include "guest/actors/anim_machine.h"
#include "guest/actors/message_queue.h"
#include "guest/actors/transition_rules.h"
#include "runtime/vavodo.h"

namespace actors {

namespace {

// Read as signed so that set_from_states can compare and subtract ids in signed arithmetic.
int32_t count(uint32_t machine, uint32_t field) {
    return static_cast<int32_t>(rd32(machine + field));
}

uint32_t allocate(uint32_t bytes, uint32_t return_address) {
    vavodo_call_cdecl(sub_000E6B50, return_address, {bytes});
    return g_eax;
}

// The from-state set of a node: one state's bit, a group's mask, or left
// as the node's constructor left it.
void set_from_states(const MachineShape& shape, uint32_t machine, uint32_t node, uint32_t from,
                     uint32_t return_address) {
    const int32_t states = count(machine, shape.states), groups = count(machine, shape.groups);
    const int32_t f = static_cast<int32_t>(from);
    // State ids come first and group ids follow them: with 5 states and 2 groups, 3 selects the
    // single bit 0x8, while 6 selects group mask 1, 8 bytes into the mask table.
    if (f < states) {
        const uint64_t bit = id_mask(from, return_address);
        wr32(node + rule::kMaskLow, static_cast<uint32_t>(bit));
        wr32(node + rule::kMaskHigh, static_cast<uint32_t>(bit >> 32));
    } else if (f < states + groups && anim_index_ok(static_cast<uint32_t>(f - states))) {
        const uint32_t mask = machine + shape.group_masks + 8 * static_cast<uint32_t>(f - states);
        wr32(node + rule::kMaskLow, rd32(mask));
        wr32(node + rule::kMaskHigh, rd32(mask + 4));
    }
}

}  // namespace

// Runs the guest's 64-bit shift with 1 in edx:eax and the id in ecx. The caller's ecx is put back
// afterwards, but eax and edx stay overwritten.
uint64_t id_mask(uint32_t id, uint32_t return_address) {
    const uint32_t ecx = g_ecx;
    g_eax = 1;
    g_edx = 0;
    g_ecx = id;
    vavodo_call(sub_00100030, return_address);
    g_ecx = ecx;
    return static_cast<uint64_t>(g_edx) << 32 | g_eax;
}

// The returned id counts on from the states: with 5 states and 1 group it is 6. Since
// set_from_states subtracts the current state count, adding a state later would shift the meaning
// of ids already handed out. With a full table nothing is stored and the count stays.
uint32_t add_group(const MachineShape& shape, uint32_t machine, uint32_t low, uint32_t high) {
    const uint32_t groups = rd32(machine + shape.groups);
    if (anim_index_ok(groups)) {
        wr32(machine + shape.group_masks + 8 * groups, low);
        wr32(machine + shape.group_masks + 8 * groups + 4, high);
        wr32(machine + shape.groups, groups + 1);
    }
    return rd32(machine + shape.states) + groups;
}

uint32_t machine_record(uint32_t machine, uint32_t records, uint32_t n) {
    return anim_index_ok(n) ? rd32(machine + records + 4 * n) : 0;
}

// Unlike machine_record, an empty slot is logged, once; a refused index gives 0 silently.
uint32_t present_record(uint32_t machine, uint32_t records, uint32_t n) {
    if (!anim_index_ok(n)) return 0;
    const uint32_t record = rd32(machine + records + 4 * n);
    if (!record) VAVODO_LOG_ONCE("[ACTOR] machine %08X has no state %d\n", machine, static_cast<int32_t>(n));
    return record;
}

// The condition is built in token order: opening bracket, the text's tokens, the optional time
// token, closing bracket. Each guest call gets its own return address, counted up from start.
void append_node(const MachineShape& shape, uint32_t machine, uint32_t list, uint32_t from, uint32_t text,
                 bool time_token, uint32_t target, uint32_t weight, uint32_t start) {
    const uint32_t node = allocate(rule::kBytes, start + 1);
    g_ecx = node;
    vavodo_call(sub_000C8240, start + 2);
    set_from_states(shape, machine, node, from, start + 3);
    rule_append(node, rule::kAndOpen);
    g_ecx = node;
    vavodo_call_args(sub_000C86B0, start + 4, {text});
    if (time_token) rule_append(node, anim::kTimeInState);
    rule_append(node, rule::kAndClose);
    const uint32_t head = allocate(choice::kBytes, start + 5);
    g_ecx = head;
    vavodo_call(sub_000C8170, start + 6);
    g_ecx = head;
    vavodo_call_args(sub_000C8460, start + 7, {target, weight});
    // The list head is taken from eax, not from the allocated choice, so whatever head the
    // insertion answers is kept; add_target does the same.
    wr32(node + rule::kChoices, g_eax);
    // The cursor must still be this list's last node. Lists share one cursor and first_firing_node
    // moves it, so a list has to be completed before another is begun or walked.
    if (rd32(machine + list) == 0)
        wr32(machine + list, node);
    else
        wr32(rd32(machine + shape.cursor) + rule::kNext, node);
    wr32(machine + shape.cursor, node);
}

uint32_t cursor_node(const MachineShape& shape, uint32_t machine) {
    const uint32_t node = rd32(machine + shape.cursor);
    if (!node) VAVODO_LOG_ONCE("[ACTOR] machine %08X has no node for a further target\n", machine);
    return node;
}

void add_target(uint32_t node, uint32_t state, uint32_t weight, uint32_t return_address) {
    g_ecx = rd32(node + rule::kChoices);
    vavodo_call_args(sub_000C8460, return_address, {state, weight});
    wr32(node + rule::kChoices, g_eax);
}

uint32_t post_state(uint32_t recipient, uint32_t sender, uint32_t number, uint32_t other, uint32_t p3, uint32_t p4,
                    uint32_t p6, uint32_t p7, uint32_t phase, uint32_t type, uint32_t return_address) {
    g_ecx = kMessageQueue;
    vavodo_call_args(sub_000C7190, return_address, {recipient, sender, number, other, p3, p4, p6, p7, phase, type});
    return g_eax;
}

bool node_applies(uint32_t node, uint64_t bit) {
    return ((static_cast<uint64_t>(rd32(node + rule::kMaskHigh)) << 32 | rd32(node + rule::kMaskLow)) & bit) != 0;
}

// The state parameter is the address of the state word, not its number. Only the low byte of eax
// is the answer.
bool node_fires(uint32_t node, uint32_t state, uint32_t p3, uint32_t p4, uint32_t return_address) {
    g_ecx = node;
    vavodo_call_args(sub_000C8810, return_address, {state, p3, p4});
    return (g_eax & 0xFF) != 0;
}

// On success the cursor rests on the firing node, where the caller can find its choices; on
// failure or an empty list it ends at 0. The state's bit is computed once, before the walk.
bool first_firing_node(const MachineShape& shape, uint32_t machine, uint32_t head, uint32_t pointer, uint32_t p3,
                       uint32_t p4, uint32_t start) {
    const uint64_t bit = id_mask(rd32(pointer), start + 1);
    wr32(machine + shape.cursor, rd32(machine + head));
    for (uint32_t node; (node = rd32(machine + shape.cursor)) != 0;
         wr32(machine + shape.cursor, rd32(node + rule::kNext)))
        if (node_applies(node, bit) && node_fires(node, pointer, p3, p4, start + 2)) return true;
    return false;
}

}  // namespace actors

// What the animation and brain machines share: the offsets that tell them
// apart, the 64-bit set of an id through the runtime's shift, the state
// record lookup bounded to the 64-entry table, the building of a condition
// node with its target and its link at a list's tail, further targets, the
// state-machine poster and the walk to the first node that holds.
#pragma once
#include <cstdint>

namespace actors {

struct MachineShape {
    uint32_t states, groups, group_masks, cursor;
};

// The 64-bit mask 1 << id, made by the runtime's shift (64 or more: empty);
// ecx kept.
uint64_t id_mask(uint32_t id, uint32_t return_address);

// Adds a group of the mask (low, high) unless the 64 groups are taken;
// answers its number n_s + index (n_s + n_g when refused).
uint32_t add_group(const MachineShape& shape, uint32_t machine, uint32_t low, uint32_t high);

// The record pointer of state n in the table at `records`; 0 with the
// index refused ("machine index out of range") outside 0 .. 63.
uint32_t machine_record(uint32_t machine, uint32_t records, uint32_t n);

// The same for a state whose record is then read: a missing record is
// refused too ("machine %08X has no state %d").
uint32_t present_record(uint32_t machine, uint32_t records, uint32_t n);

// A node for `from` whose code is 203, the compiled text, the time token
// when asked, 204, with one weighted target, linked at the tail of the list
// at `list`. Return addresses start + 1 ... start + 7.
void append_node(const MachineShape& shape, uint32_t machine, uint32_t list, uint32_t from, uint32_t text,
                 bool time_token, uint32_t target, uint32_t weight, uint32_t start);

// The node at the cursor that further targets go to; 0 (logged) before
// the first node.
uint32_t cursor_node(const MachineShape& shape, uint32_t machine);
void add_target(uint32_t node, uint32_t state, uint32_t weight, uint32_t return_address);

// The state-machine poster: (recipient, sender, state, other, p3, p4, p6,
// p7, phase, type); eax its answer.
uint32_t post_state(uint32_t recipient, uint32_t sender, uint32_t number, uint32_t other, uint32_t p3, uint32_t p4,
                    uint32_t p6, uint32_t p7, uint32_t phase, uint32_t type, uint32_t return_address);

// Walks the list from `head` with the cursor for the first node whose state
// set holds state *pointer and whose rule fires on (p3, p4); answers whether
// one did (its choice is then behind the pointer). The cursor is left on it,
// or 0. Return addresses start + 1 (the shift) and start + 2 (the rule).
bool first_firing_node(const MachineShape& shape, uint32_t machine, uint32_t head, uint32_t pointer, uint32_t p3,
                       uint32_t p4, uint32_t start);

// Whether a node's state set meets `bit`, and its rule test on (state
// pointer, p3, p4).
bool node_applies(uint32_t node, uint64_t bit);
bool node_fires(uint32_t node, uint32_t state, uint32_t p3, uint32_t p4, uint32_t return_address);

}  // namespace actors

// Building an animation machine from its level script: states with their
// records, state groups, transition cells, the two condition node lists
// with their weighted targets, the reset, and the cell accessors and
// lookups. Indexes from the script outside the 64-entry tables are refused.
#include "guest/actors/actor_layout.h"
#include "guest/actors/anim_machine.h"
#include "guest/actors/machine_shared.h"
#include "guest/actors/message_queue.h"
#include "guest/actors/transition_rules.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

int32_t count(uint32_t machine, uint32_t field) {
    return static_cast<int32_t>(rd32(machine + field));
}

uint32_t allocate(uint32_t bytes, uint32_t return_address) {
    vavodo_call_cdecl(sub_000E6B50, return_address, {bytes});
    return g_eax;
}

// A new cell at [from][to] with its three values, through the cell's own
// clear and setters.
void make_cell(uint32_t machine, uint32_t from, uint32_t to, uint32_t blend, uint32_t blend_flag,
               uint32_t second) {
    const uint32_t c = allocate(cell::kBytes, 0x00052A31);
    g_ecx = c;
    vavodo_call(sub_00053630, 0x00052A32);
    wr32(machine + anim::cell_slot(from, to), c);
    g_ecx = c;
    vavodo_call_args(sub_00053680, 0x00052A33, {blend});
    g_ecx = c;
    vavodo_call_args(sub_00053690, 0x00052A34, {second});
    g_ecx = c;
    vavodo_call_args(sub_00053670, 0x00052A35, {blend_flag});
}

// The next event state's number.
uint32_t number_event(uint32_t machine) {
    const int32_t events = count(machine, anim::kEvents);
    wr32(machine + anim::kEvents, static_cast<uint32_t>(events + 1));
    return static_cast<uint32_t>(count(machine, anim::kStates) + count(machine, anim::kGroups) + events);
}

uint32_t cell_word(uint32_t machine, uint32_t offset, uint32_t missing) {
    const uint32_t from = vavodo_arg(0), to = vavodo_arg(1);
    if (!anim_index_ok(from) || !anim_index_ok(to)) return missing;
    const uint32_t c = rd32(machine + anim::cell_slot(from, to));
    return c ? rd32(c + offset) : missing;
}

}  // namespace

// (animation id, loop, rate, duration): eax the new state's number; with
// the table full, the count unchanged.
void sub_00052720() {
    const uint32_t machine = g_ecx;
    const uint32_t states = rd32(machine + anim::kStates);
    if (!anim_index_ok(states)) {
        g_eax = states;
        vavodo_ret(16);
        return;
    }
    const uint32_t record = allocate(state::kBytes, 0x00052721);
    g_ecx = record;
    vavodo_call(sub_00052EC0, 0x00052722);
    wr32(machine + anim::kStateRecords + 4 * states, record);
    wr32(record + state::kNumber, states);
    wr32(record + state::kAnimation, vavodo_arg(0));
    wr8(record + state::kLoop, static_cast<uint8_t>(vavodo_arg(1)));
    wr32(record + state::kRate, vavodo_arg(2));
    wr32(record + state::kDuration, vavodo_arg(3));
    wr32(machine + anim::kStates, states + 1);
    g_eax = states;
    vavodo_ret(16);
}

// State record defaults: loop on, rate 1.0, no duration; eax the record.
void sub_00052EC0() {
    const uint32_t record = g_ecx;
    wr8(record + state::kLoop, 1);
    wrf(record + state::kRate, 1.0f);
    wrf(record + state::kDuration, 0.0f);
    g_eax = record;
    vavodo_ret();
}

// (mask low, mask high): eax the group's number n_s + index; with the table
// full, n_s + n_g unchanged.
void sub_000527C0() {
    g_eax = actors::add_group(anim::kShape, g_ecx, vavodo_arg(0), vavodo_arg(1));
    vavodo_ret(8);
}

// (state): eax its record pointer, 0 outside the table.
void sub_00052890() {
    const uint32_t n = vavodo_arg(0);
    g_eax = anim_index_ok(n) ? rd32(g_ecx + anim::kStateRecords + 4 * n) : 0;
    vavodo_ret(4);
}

// (from state or group, to, blend length, blend flag, second value): cells
// [from][to], or [i][to] for every existing state i of the group; al = 1,
// 0 when an index is refused.
void sub_00052A30() {
    const uint32_t machine = g_ecx;
    const uint32_t from = vavodo_arg(0), to = vavodo_arg(1), blend = vavodo_arg(2), blend_flag = vavodo_arg(3),
                   second = vavodo_arg(4);
    const int32_t states = count(machine, anim::kStates);
    const bool is_state = static_cast<int32_t>(from) < states;
    const uint32_t group = from - static_cast<uint32_t>(states);
    if (!anim_index_ok(to) || !anim_index_ok(is_state ? from : group)) {
        g_eax = 0;
        vavodo_ret(20);
        return;
    }
    if (is_state) {
        make_cell(machine, from, to, blend, blend_flag, second);
    } else {
        const uint32_t mask = machine + anim::kGroupMasks + 8 * group;
        const uint64_t members = static_cast<uint64_t>(rd32(mask + 4)) << 32 | rd32(mask);
        for (int32_t i = 0; i < states; i++)
            if (members >> i & 1) make_cell(machine, static_cast<uint32_t>(i), to, blend, blend_flag, second);
    }
    g_eax = 1;
    vavodo_ret(20);
}

// (from, target, text, weight, timing byte): a list A node; al = 1.
void sub_00052B40() {
    append_node(anim::kShape, g_ecx, anim::kListA, vavodo_arg(0), vavodo_arg(2), (vavodo_arg(4) & 0xFF) == 0,
                vavodo_arg(1), vavodo_arg(3), 0x00052B40);
    g_eax = 1;
    vavodo_ret(20);
}

// (from, text, weight): a list B node whose target is a new event state;
// eax its number.
void sub_00052C80() {
    const uint32_t machine = g_ecx;
    const uint32_t event = number_event(machine);
    append_node(anim::kShape, machine, anim::kListB, vavodo_arg(0), vavodo_arg(1), false, event, vavodo_arg(2),
                0x00052C80);
    g_eax = event;
    vavodo_ret(12);
}

// (state, weight): a further target of the node at the cursor; al = 1, 0
// before the first node.
void sub_00052C50() {
    const uint32_t node = cursor_node(anim::kShape, g_ecx);
    if (node) add_target(node, vavodo_arg(0), vavodo_arg(1), 0x00052C51);
    g_eax = node ? 1 : 0;
    vavodo_ret(8);
}

// (weight): a new event state as a further target of the node at the
// cursor; al = 1 unless the new number is 0 (or there is no node).
void sub_00052DA0() {
    const uint32_t machine = g_ecx, node = cursor_node(anim::kShape, machine);
    uint32_t event = 0;
    if (node) {
        event = number_event(machine);
        add_target(node, event, vavodo_arg(0), 0x00052DA1);
    }
    g_eax = event != 0 ? 1 : 0;
    vavodo_ret(4);
}

// The virtual reset: no states, no groups, no events, no lists; the cells
// of rows and columns 0 .. 31 cleared; the script side restarted and type 7
// sent at once. The row loop keeps ebx rows left, edx the row and esi the
// machine, with the saved ebx, esi, edi on the stack (its head 0x526C0 is
// an entry of its own).
static void body_000526A0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto row_loop;
    }
    vavodo_push32(g_ebx);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_esi = g_ecx;
    g_edi = g_esi + anim::kStateRecords;
    g_ecx = anim::kSlots;
    g_eax = 0;
    vavodo_rep_stos(4);
    g_ebx = anim::kResetRows;
    g_edx = g_esi + anim::kCells;
    do {
    row_loop:
        VAVODO_LABEL(0x000526C0);
        g_edi = g_edx;
        g_ecx = anim::kResetRows;
        g_eax = 0;
        vavodo_rep_stos(4);
        g_edx += 256;
    } while (--g_ebx);
    for (uint32_t field : {anim::kStates, anim::kGroups, anim::kEvents, anim::kListA, anim::kListB, anim::kCursor})
        wr32(g_esi + field, 0);
    g_ecx = g_esi;
    g_eax = 0;
    vavodo_call(sub_00092250, 0x000526A1);
    g_ecx = kMessageQueue;
    vavodo_call_args(sub_000C7000, 0x000526A2, {7, g_esi, 0});
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_ebx = vavodo_pop32();
    vavodo_ret();
}
void sub_000526A0() {
    body_000526A0(0);
}
void sub_000526C0() {
    body_000526A0(1);
}

// Cell: cleared; eax the cell.
void sub_00053630() {
    const uint32_t c = g_ecx;
    wr32(c + cell::kBlend, 0);
    wr32(c + cell::kBlendFlag, 0);
    wr8(c + cell::kUnused, 0);
    wr32(c + cell::kSecond, 0);
    g_eax = c;
    vavodo_ret();
}

// Cell setters (value): eax the value.
void sub_00053680() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + cell::kBlend, g_eax);
    vavodo_ret(4);
}
void sub_00053670() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + cell::kBlendFlag, g_eax);
    vavodo_ret(4);
}
void sub_00053690() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + cell::kSecond, g_eax);
    vavodo_ret(4);
}

// Cell getters.
void sub_00053650() {
    g_eax = rd32(g_ecx + cell::kBlend);
    vavodo_ret();
}
void sub_00053640() {
    g_eax = rd32(g_ecx + cell::kBlendFlag);
    vavodo_ret();
}
void sub_00053660() {
    g_eax = rd32(g_ecx + cell::kSecond);
    vavodo_ret();
}

// Cell lookups (from, to): the cell's word, or the missing cell's value.
void sub_00052E00() {
    g_eax = cell_word(g_ecx, cell::kBlend, cell::kMissingBlend);
    vavodo_ret(8);
}
void sub_00052E60() {
    g_eax = cell_word(g_ecx, cell::kBlendFlag, 0);
    vavodo_ret(8);
}
void sub_00052E30() {
    g_eax = cell_word(g_ecx, cell::kSecond, 0);
    vavodo_ret(8);
}

// ActorFlagMask, a brain's event record: the event bit operations, its
// initialiser and owner words, attaching a brain machine with its drawn
// state timer, and the step that raises the timed events and lets the
// machine decide on the event edges.
#include "guest/actors/flag_mask.h"

#include "guest/actors/brain_layout.h"
#include "guest/actors/brain_machine.h"
#include "guest/actors/input_bits.h"
#include "guest/actors/machine_shared.h"
#include "guest/actors/actor_input.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

// A state timer drawn at entry: upper - spread x u, in (upper - spread, upper].
void draw_timer(uint32_t f, uint32_t record, uint32_t return_address) {
    vavodo_call(sub_000F8980, return_address);
    const double u = vavodo_fpop();
    wrf(f + flag_mask::kTimer,
        vavodo_f32(rdf(record + brain_state::kTimerUpper) - rdf(record + brain_state::kTimerSpread) * u));
}

}  // namespace

// Raise (event): ORed in unless blocked.
void sub_00055C70() {
    const uint32_t f = g_ecx;
    const uint64_t bit = id_mask(vavodo_arg(0), 0x00055C71);
    if (!(rd_bits(f + flag_mask::kBlocked) & bit))
        wr_bits(f + flag_mask::kEvents, rd_bits(f + flag_mask::kEvents) | bit);
    vavodo_ret(4);
}

// Lower (event), blocked or not.
void sub_00055CB0() {
    const uint32_t f = g_ecx;
    const uint64_t bit = id_mask(vavodo_arg(0), 0x00055CB1);
    wr_bits(f + flag_mask::kEvents, rd_bits(f + flag_mask::kEvents) & ~bit);
    vavodo_ret(4);
}

// Test (event): al = 1 when raised and not blocked.
void sub_00055CE0() {
    const uint32_t f = g_ecx;
    const uint64_t bit = id_mask(vavodo_arg(0), 0x00055CE1);
    vavodo_set_al((rd_bits(f + flag_mask::kEvents) & bit) && !(rd_bits(f + flag_mask::kBlocked) & bit) ? 1 : 0);
    vavodo_ret(4);
}

// Initialiser: no machine, no brain, no state, nothing blocked; eax = this.
void sub_00055C50() {
    const uint32_t f = g_ecx;
    wr32(f + flag_mask::kMachine, 0);
    wr32(f + flag_mask::kBrain, 0);
    wr32(f + flag_mask::kState, 0xFFFFFFFFu);
    wr32(f + flag_mask::kTimeInState, 0);
    wr32(f + flag_mask::kCleared, 0);
    wr_bits(f + flag_mask::kBlocked, 0);
    g_eax = f;
    vavodo_ret();
}

// (brain): eax the brain.
void sub_00055EE0() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + flag_mask::kBrain, g_eax);
    vavodo_ret(4);
}

// (owner): eax the owner.
void sub_00055EF0() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + flag_mask::kOwner, g_eax);
    vavodo_ret(4);
}

// Attach (machine, state): a first machine announces the state and draws
// its timer; a later one replaces machine and state silently.
void sub_00055F00() {
    const uint32_t f = g_ecx, machine = vavodo_arg(0), s = vavodo_arg(1);
    if (machine) {
        wr32(f + flag_mask::kState, s);
        const uint32_t record = machine_record(machine, brain_machine::kStatePointers, s);
        if (rd32(f + flag_mask::kMachine) == 0 && record) {
            g_ecx = record;
            vavodo_call_args(sub_00055BA0, 0x00055F01,
                             {rd32(f + flag_mask::kEvents), rd32(f + flag_mask::kEvents + 4), record, machine,
                              rd32(f + flag_mask::kOwner)});
            draw_timer(f, record, 0x00055F02);
        }
        wrf(f + flag_mask::kTimeInState, 0.0f);
        wr32(f + flag_mask::kMachine, machine);
    }
    vavodo_ret(8);
}

// (frame time): one frame of the brain's events and machine, unless the
// brain is suspended.
void sub_00055D20() {
    const uint32_t f = g_ecx, owner = rd32(f + flag_mask::kOwner), machine = rd32(f + flag_mask::kMachine);
    const double dt = vavodo_argf(0);
    if (rd32(rd32(owner + brain::kInActor) + brain::kFlags) & brain::kSuspended) {
        vavodo_ret(4);
        return;
    }
    const uint32_t esp = g_esp;
    vavodo_vcall(owner, flag_mask::kAliveSlot, 0x00055D21);
    g_esp = esp;
    if (static_cast<int32_t>(g_eax) <= 0)
        wr32(f + flag_mask::kEvents, rd32(f + flag_mask::kEvents) & ~flag_mask::kAliveEvent);
    wrf(f + flag_mask::kTimeInState, vavodo_f32(rdf(f + flag_mask::kTimeInState) + dt));
    const float in_state = rdf(f + flag_mask::kTimeInState);
    const uint32_t blocked = rd32(f + flag_mask::kBlocked);
    if (const uint32_t record = present_record(machine, brain_machine::kStatePointers, rd32(f + flag_mask::kState)))
        if (in_state > rdf(record + brain_state::kEventTime) && !(blocked & flag_mask::kEventTimePassed))
            wr32(f + flag_mask::kEvents, rd32(f + flag_mask::kEvents) | flag_mask::kEventTimePassed);
    if (in_state > rdf(f + flag_mask::kTimer) && !(blocked & flag_mask::kTimerPassed))
        wr32(f + flag_mask::kEvents, rd32(f + flag_mask::kEvents) | flag_mask::kTimerPassed);
    const uint32_t old = rd32(f + flag_mask::kState);
    uint32_t decision = 1;
    const uint64_t events = rd_bits(f + flag_mask::kEvents), changed = events ^ rd_bits(f + flag_mask::kPrevious);
    const uint32_t holder = rd32(rd32(f + flag_mask::kBrain) + brain::kOwner);
    const bool evaluate = (rd32(holder + character::kControl) & character::kDecideEveryFrame)
                              ? changed != 0
                              : (events & changed & rd_bits(kEdgeEvents)) != 0;
    if (evaluate) {
        g_ecx = machine;
        vavodo_call_args(
            sub_00055980, 0x00055D22,
            {f + flag_mask::kState, static_cast<uint32_t>(events), static_cast<uint32_t>(events >> 32), owner});
        decision = g_eax & 0xFF;
    }
    wr_bits(f + flag_mask::kPrevious, rd_bits(f + flag_mask::kEvents));
    if (decision == 1) {
        if (const uint32_t record =
                present_record(machine, brain_machine::kStatePointers, rd32(f + flag_mask::kState))) {
            g_ecx = record;
            vavodo_call_args(sub_00055C20, 0x00055D23, {machine, owner});
        }
    } else if (decision == 2) {
        wr_bits(f + flag_mask::kAtChange, rd_bits(f + flag_mask::kEvents));
        wr32(f + flag_mask::kOldState, old);
        wr_bits(f + flag_mask::kEvents, rd_bits(f + flag_mask::kEvents) & rd_bits(kKeptEvents));
        if (const uint32_t record = present_record(machine, brain_machine::kStatePointers, rd32(f + flag_mask::kState)))
            draw_timer(f, record, 0x00055D24);
        wrf(f + flag_mask::kTimeInState, 0.0f);
    }
    wr_bits(f + flag_mask::kEvents, rd_bits(f + flag_mask::kEvents) & ~rd_bits(kOneShotEvents));
    vavodo_ret(4);
}

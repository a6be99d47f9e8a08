// ActorInput, a character's move controller: its constructor, the input bit
// operations (raise, lower, hold, test), the animation object and the timed
// input block, attaching an animation machine and selecting a state.
#include "guest/actors/actor_input.h"
#include "guest/actors/anim_machine.h"
#include "guest/actors/input_bits.h"
#include "guest/actors/machine_shared.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

// The animation start (id, mode 3, blend 250, 0, rate, loop, 0) on the
// animation object.
void start_animation(uint32_t object, uint32_t record, uint32_t rate, uint32_t return_address) {
    g_ecx = object;
    vavodo_call_args(sub_000259F0, return_address,
                     {rd32(record + state::kAnimation), input::kStartMode, input::kStartBlend, 0, rate,
                      rd8(record + state::kLoop), 0});
}

}  // namespace

// Constructor: no machine, no state, no inputs; the last pick 152; eax = this.
void sub_00052FB0() {
    const uint32_t c = g_ecx;
    for (uint32_t field :
         {input::kThreshold, input::kRaised, input::kRaised + 4, input::kPrevious, input::kPrevious + 4, input::kPassA,
          input::kPassB, input::kMachine, input::kAnimation, input::kTimeInState, input::kBlockTimer, input::kBlocked,
          input::kBlocked + 4, input::kHeld, input::kHeld + 4})
        wr32(c + field, 0);
    wr32(c + input::kLastPick, input::kDefaultPick);
    wr8(c + input::kFrozen, 0);
    wr32(c + input::kState, 0xFFFFFFFFu);
    g_eax = c;
    vavodo_ret();
}

// Raise (id): ORed into the inputs unless blocked.
void sub_00053090_gen() {
    const uint32_t c = g_ecx;
    const uint64_t bit = id_mask(vavodo_arg(0), 0x00053091);
    if (!(rd_bits(c + input::kBlocked) & bit)) wr_bits(c + input::kRaised, rd_bits(c + input::kRaised) | bit);
    vavodo_ret(4);
}

// Lower (id), blocked or not.
void sub_000530D0() {
    const uint32_t c = g_ecx;
    const uint64_t bit = id_mask(vavodo_arg(0), 0x000530D1);
    wr_bits(c + input::kRaised, rd_bits(c + input::kRaised) & ~bit);
    vavodo_ret(4);
}

// Hold (id): kept through the next state change.
void sub_00053100() {
    const uint32_t c = g_ecx;
    const uint64_t bit = id_mask(vavodo_arg(0), 0x00053101);
    wr_bits(c + input::kHeld, rd_bits(c + input::kHeld) | bit);
    vavodo_ret(4);
}

// Test (id): al = 1 when raised and not blocked.
void sub_00053130() {
    const uint32_t c = g_ecx;
    const uint64_t bit = id_mask(vavodo_arg(0), 0x00053131);
    vavodo_set_al(!(rd_bits(c + input::kBlocked) & bit) && (rd_bits(c + input::kRaised) & bit) ? 1 : 0);
    vavodo_ret(4);
}

// (animation object): eax the object.
void sub_00053550() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + input::kAnimation, g_eax);
    vavodo_ret(4);
}

// (block time, blocked low, blocked high).
void sub_00053600() {
    const uint32_t c = g_ecx;
    wr32(c + input::kBlockTimer, vavodo_arg(0));
    wr32(c + input::kBlocked, vavodo_arg(1));
    wr32(c + input::kBlocked + 4, vavodo_arg(2));
    vavodo_ret(12);
}

// Attach (machine, state): a first machine with an animation object
// announces the state and starts its animation; a later one replaces
// machine and state silently. Held inputs cleared, time in state 0.
void sub_00053560() {
    const uint32_t c = g_ecx, machine = vavodo_arg(0), s = vavodo_arg(1);
    if (machine) {
        wr32(c + input::kState, s);
        const uint32_t record = machine_record(machine, anim::kStateRecords, s);
        wr_bits(c + input::kHeld, 0);
        const uint32_t object = rd32(c + input::kAnimation);
        if (rd32(c + input::kMachine) == 0 && record && object) {
            g_ecx = record;
            vavodo_call_args(sub_00052EE0, 0x00053561,
                             {rd32(c + input::kRaised), rd32(c + input::kRaised + 4), record, machine,
                              rd32(c + input::kOwner), rd32(c + input::kPassA), rd32(c + input::kPassB)});
            start_animation(object, record, rd32(record + state::kRate), 0x00053562);
        }
        wrf(c + input::kTimeInState, 0.0f);
        wr32(c + input::kMachine, machine);
        wrf(c + input::kThreshold, 0.25f);
    }
    vavodo_ret(8);
}

// Select (state): a negative number changes nothing; otherwise the state's
// animation starts at a random rate and the change is announced; al its
// result.
void sub_00053000() {
    const uint32_t c = g_ecx, s = vavodo_arg(0);
    if (static_cast<int32_t>(s) < 0) {
        vavodo_ret(4);
        return;
    }
    const uint32_t old = rd32(c + input::kState), machine = rd32(c + input::kMachine), owner = rd32(c + input::kOwner);
    wr32(c + input::kState, s);
    const uint32_t record = machine_record(machine, anim::kStateRecords, s);
    if (record) {
        g_ecx = owner;
        vavodo_call(sub_00052F90, 0x00053001);
        const double rate = vavodo_fpop();
        start_animation(rd32(c + input::kAnimation), record, vavodo_bits(vavodo_f32(rdf(record + state::kRate) * rate)),
                        0x00053002);
    }
    g_ecx = machine;
    vavodo_call_args(sub_00052800, 0x00053003,
                     {s, old, rd32(c + input::kRaised), rd32(c + input::kRaised + 4), owner, rd32(c + input::kPassA),
                      rd32(c + input::kPassB)});
    vavodo_ret(4);
}

// The move controller's frame step: timers, the timed inputs, the list A
// decision over the input edges, the state change with the new state's
// animation (blend from the transition cell, random rates, special ids and
// the rotating random pick), the event list and the one-shot inputs.
#include "guest/actors/actor_input.h"
#include "guest/actors/actor_layout.h"
#include "guest/actors/anim_machine.h"
#include "guest/actors/input_bits.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/machine_shared.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

// The owner's random rate (the x87 value of its routine).
double owner_rate(uint32_t owner, uint32_t return_address) {
    g_ecx = owner;
    vavodo_call(sub_00052F90, return_address);
    // The routine leaves its result on the x87 stack, so each call needs exactly one pop to keep
    // that stack level.
    return vavodo_fpop();
}

// Asks the machine about the transition pair (from, to) through whichever lookup is passed in. The
// raw eax comes back, and the caller decides whether it is a signed count or just a low byte.
uint32_t cell_lookup(void (*lookup)(), uint32_t machine, uint32_t from, uint32_t to, uint32_t return_address) {
    g_ecx = machine;
    vavodo_call_args(lookup, return_address, {from, to});
    return g_eax;
}

// Id 1003: the rotating index moves back by a random step of the pick
// range and forward by one, kept inside the five entries at both ends.
uint32_t random_pick(uint32_t c) {
    vavodo_call(sub_000F8980, 0x00053175);
    const double u = vavodo_fpop();
    const int32_t k = runtime_truncate(u * rdf(step_data::kPickRange), 0x00053176);
    int32_t index = static_cast<int32_t>(rd32(step_data::kPickIndex)) - k + 1;
    // The two ends differ: running over the top wraps, running under zero is clamped and logged.
    // Index 4 with k = 0 gives 5 and wraps to 0; index 1 with k = 3 gives -1 and becomes 0.
    if (index >= step_data::kPickEntries) index -= step_data::kPickEntries;
    if (index < 0 || index >= step_data::kPickEntries) {
        VAVODO_LOG_ONCE("[ACTOR] random animation index %d outside the table\n", index);
        index = index < 0 ? 0 : step_data::kPickEntries - 1;
    }
    // The index is global, so a pick made for one controller moves the starting point for the next
    // one.
    wr32(step_data::kPickIndex, static_cast<uint32_t>(index));
    const uint32_t id = rd32(step_data::kPickTable + 4 * static_cast<uint32_t>(index));
    wr32(c + input::kLastPick, id);
    return id;
}

// The new state's animation after a change from `old`.
void start_new_state(uint32_t c, uint32_t machine, uint32_t owner, uint32_t old) {
    const uint32_t now = rd32(c + input::kState);
    const uint32_t record = present_record(machine, anim::kStateRecords, now);
    if (!record) return;
    const uint32_t object = rd32(c + input::kAnimation), animation = rd32(record + state::kAnimation);
    // Ids 1001 and 1002 differ only in the argument, 0 or 1. They return before the threshold is
    // written, so the previous state's threshold stays in force.
    if (animation == special::kStartSpecial || animation == special::kStartPlain) {
        g_ecx = object;
        vavodo_call_args(sub_00027600, 0x00053177, {animation == special::kStartSpecial ? 1u : 0u});
        return;
    }
    if (!object) return;
    uint32_t id = animation;
    if (animation == special::kLastRandom) id = rd32(c + input::kLastPick);
    if (animation == special::kRandom) id = random_pick(c);
    if (animation == special::kNone) return;
    const uint32_t blend = cell_lookup(sub_00052E00, machine, old, now, 0x00053178);
    // The blend count in seconds becomes the time after which the step raises input 33 in the new
    // state.
    wrf(c + input::kThreshold,
        vavodo_f32(static_cast<double>(static_cast<int32_t>(blend)) * rdf(step_data::kTickFactor)));
    const uint32_t flag = cell_lookup(sub_00052E60, machine, old, now, 0x00053179) & 0xFF;
    const uint32_t second = cell_lookup(sub_00052E30, machine, old, now, 0x0005317A);
    // Three separate draws, used in order for the blend, the second count and the speed. Sharing
    // one value would change how often the owner's routine runs.
    const double r1 = owner_rate(owner, 0x0005317B), r2 = owner_rate(owner, 0x0005317C),
                 r3 = owner_rate(owner, 0x0005317D);
    const double rate = rdf(record + state::kRate);
    // A faster rate shortens the count: a blend of 10 with rate 2 and r1 = 1 gives 5. A negative
    // n1 is passed on as 0, while n2 goes through unchanged.
    const int32_t n1 = runtime_truncate(static_cast<double>(static_cast<int32_t>(blend)) / (rate * r1), 0x0005317E);
    const int32_t n2 = runtime_truncate(static_cast<double>(static_cast<int32_t>(second)) / (rate * r2), 0x0005317F);
    double speed = rate * r3;
    // A speed outside the limits falls back to 1.0, not to the nearer limit.
    if (speed < rdf(step_data::kRateLow) || speed > rdf(step_data::kRateHigh)) speed = rdf(kOneConstant);
    g_ecx = owner;
    vavodo_call_args(sub_00086580, 0x00053180,
                     {id, input::kStartMode, static_cast<uint32_t>(n1 > 0 ? n1 : 0), flag,
                      vavodo_bits(vavodo_f32(speed)), rd8(record + state::kLoop), static_cast<uint32_t>(n2)});
}

}  // namespace

// (frame time): one frame of the controller. al is the player's pause byte
// when the step stops for it.
void sub_00053170() {
    const uint32_t c = g_ecx, owner = rd32(c + input::kOwner), machine = rd32(c + input::kMachine);
    const double dt = vavodo_argf(0);
    const uint32_t player = rd32(kPlayerCharacter);
    if (owner == player) {
        const uint8_t paused = rd8(player + character::kPlayerPaused);
        if (paused) {
            vavodo_set_al(paused);
            vavodo_ret(4);
            return;
        }
    }
    const uint64_t unfreeze = uint64_t{1} << input::kUnfreeze;
    if (rd8(c + input::kFrozen)) {
        // A frozen controller resumes only when input 11 is raised and not blocked. Until then no
        // timer advances and the input words stay as they are; on release the rest of the step
        // runs in the same frame.
        if ((rd_bits(c + input::kBlocked) & unfreeze) || !(rd_bits(c + input::kRaised) & unfreeze)) {
            vavodo_ret(4);
            return;
        }
        wr8(c + input::kFrozen, 0);
    }
    wrf(c + input::kTimeInState, vavodo_f32(rdf(c + input::kTimeInState) + dt));
    const float block = rdf(c + input::kBlockTimer);
    // The blocked mask outlives the timer by one step. With 0.02 left and a frame of 0.03 the
    // timer drops to -0.01 but the mask still applies; the next step clears it.
    if (block > rdf(kZeroConstant))
        wrf(c + input::kBlockTimer, vavodo_f32(block - dt));
    else
        wr_bits(c + input::kBlocked, 0);
    const uint64_t threshold_bit = uint64_t{1} << input::kThresholdPassed;
    const float in_state = rdf(c + input::kTimeInState);
    if (in_state > rdf(c + input::kThreshold) && !(rd_bits(c + input::kBlocked) & threshold_bit))
        wr_bits(c + input::kRaised, rd_bits(c + input::kRaised) | threshold_bit);
    if (const uint32_t record = present_record(machine, anim::kStateRecords, rd32(c + input::kState))) {
        const float duration = rdf(record + state::kDuration);
        // A duration of zero means the state has no time limit.
        if (in_state > duration && !(duration == rdf(kZeroConstant))) {
            g_ecx = c;
            vavodo_call_args(sub_00053090, 0x00053171, {input::kDurationPassed});
        }
    }
    // Saved before the decision, which receives the address of the state field and can overwrite
    // it. The inputs are read after the timed ones above, so those count this frame.
    const uint32_t old = rd32(c + input::kState);
    uint32_t decision = 1;
    const uint64_t raised = rd_bits(c + input::kRaised), changed = raised ^ rd_bits(c + input::kPrevious);
    bool evaluate;
    // Non-characters react to any change, releases included; ordinary characters only to newly
    // raised bits in the edge mask. With raised 0110 and previous 0011, changed is 0101 and only
    // bit 2 is newly raised.
    if (!(rd32(owner + game_object::kClassFlags) & game_object::class_flag::kCharacter))
        evaluate = changed != 0;
    else if ((rd32(owner + character::kControl) & character::kDecideEveryFrame) || owner == player)
        evaluate = true;
    else
        evaluate = (raised & changed & rd_bits(kEdgeInputs)) != 0;
    if (evaluate) {
        g_ecx = machine;
        vavodo_call_args(sub_000528A0, 0x00053172,
                         {c + input::kState, static_cast<uint32_t>(raised), static_cast<uint32_t>(raised >> 32), owner,
                          rd32(c + input::kPassA), rd32(c + input::kPassB)});
        decision = g_eax & 0xFF;
    }
    // Must come before the word is stripped below. A bit removed there and raised again by the
    // next step then shows no change, while one that stays down shows up as changed.
    wr_bits(c + input::kPrevious, rd_bits(c + input::kRaised));
    // 1, also the default when nothing was evaluated, runs the current state's record; 2 means the
    // state changed. Other values do neither.
    if (decision == 1) {
        if (const uint32_t record = present_record(machine, anim::kStateRecords, rd32(c + input::kState))) {
            g_ecx = record;
            vavodo_call_args(sub_00052F60, 0x00053173, {machine, owner});
        }
    } else if (decision == 2) {
        const uint64_t now = rd_bits(c + input::kRaised);
        wr_bits(c + input::kAtChange, now);
        // Only held or game-wide kept inputs survive a change: raised 1011, held 0010 and kept
        // 1000 leave 1010. The held word serves a single change, so it is cleared only after this
        // use.
        wr_bits(c + input::kRaised, now & (rd_bits(c + input::kHeld) | rd_bits(kKeptInputs)));
        wr32(c + input::kOldState, old);
        wr_bits(c + input::kHeld, 0);
        start_new_state(c, machine, owner, old);
        wrf(c + input::kTimeInState, 0.0f);
    }
    g_ecx = machine;
    // State and inputs are read afresh, so after a change the event list gets the new state and
    // the reduced input word.
    vavodo_call_args(sub_00052960, 0x00053174,
                     {rd32(c + input::kState), rd32(c + input::kRaised), rd32(c + input::kRaised + 4), owner,
                      rd32(c + input::kPassA), rd32(c + input::kPassB)});
    // Cleared last so that both the decision and the event list see the one-shot inputs. A paused
    // or frozen step returns earlier and leaves them raised.
    wr_bits(c + input::kRaised, rd_bits(c + input::kRaised) & ~rd_bits(kOneShotInputs));
    vavodo_ret(4);
}

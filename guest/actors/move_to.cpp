// The move-to behaviour's starters (kind 8): toward a goal object or a
// fixed point, straight or along a path leg kept at brain +0x0C.
#include "guest/actors/actor_layout.h"
#include "guest/actors/brain_layout.h"
#include "guest/actors/kind_messages.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

// The goal object's point (its slot +0x24).
uint32_t goal_point(uint32_t goal, uint32_t return_address) {
    g_ecx = goal;
    vavodo_vcall(goal, move_to::kGoalPointSlot, return_address);
    return g_eax;
}

// The fields both starters fill: (brain, run, distance, rule, notify,
// side step, close step).
void fill(uint32_t m, uint32_t b, uint32_t run, uint32_t distance, uint32_t rule, uint32_t notify, uint32_t side,
          uint32_t close) {
    wr32(m + move_to::kArrival, distance);
    wr8(m + move_to::kRunByte,
        static_cast<uint8_t>((rd8(m + move_to::kRunByte) & ~move_to::kRunBit) | (run & 1) << 1));
    wr32(m + kind_message::kBrain, b);
    wr32(m + record::kFlags,
         (rd32(m + record::kFlags) & kind_message::kBrainBoundKeep) + ((rule & 7) << record::kRuleShift) + 0x88);
    wr32(m + record::kSender, rd32(b + brain::kOwner));
    wr8(m + move_to::kCloseSteps, static_cast<uint8_t>(close));
    wr8(m + move_to::kSideSteps, side ? 1 : 0);
    wr32(m + record::kTimer, 0);
    wr32(m + record::kNotify, notify);
}

// A new path leg for the move from the subject's position to the point
// (words at `to`), kept at brain +0x0C.
void start_leg(uint32_t m, uint32_t b, uint32_t to, uint32_t goal, uint32_t return_address) {
    const uint32_t subject = rd32(m + record::kSender), at = subject + actor::kPosition;
    g_ecx = rd32(move_to::kLegHandler);
    vavodo_call_args(sub_000B64C0, return_address,
                     {subject, rd32(at), rd32(at + 4), rd32(at + 8), rd32(at + 12), rd32(to), rd32(to + 4),
                      rd32(to + 8), rd32(to + 12), goal});
    wr32(b + brain::kLegMessage, g_eax);
}

}  // namespace

// (brain, goal object, run, distance, leg byte, end rule, notify, side step,
// close step): eax the record; 0 for no goal object or a full pool.
void sub_000B71B0() {
    const uint32_t b = vavodo_arg(0), goal = vavodo_arg(1);
    uint32_t m = 0;
    if (goal) m = start_record(g_ecx, 8, 0x000B71B1);
    if (m) {
        fill(m, b, vavodo_arg(2), vavodo_arg(3), vavodo_arg(5), vavodo_arg(6), vavodo_arg(7), vavodo_arg(8));
        wr32(m + move_to::kGoal, goal);
        for (uint32_t i = 0; i < 12; i += 4) wr32(m + move_to::kGoalPoint + i, 0);
        wrf(m + move_to::kGoalPoint + 12, 1.0f);
        const uint32_t point = goal_point(goal, 0x000B71B2);
        for (uint32_t i = 0; i < 16; i += 4) wr32(m + move_to::kSteer + i, rd32(point + i));
        if ((vavodo_arg(4) & 0xFF) == 0) {
            wr8(m + move_to::kFollowsLegs, 0);
            wr32(b + brain::kLegMessage, 0);
        } else {
            wr8(m + move_to::kFollowsLegs, 1);
            if (const uint32_t old = rd32(b + brain::kLegMessage))
                wr32(old + record::kFlags, rd32(old + record::kFlags) | record::kEnded);
            start_leg(m, b, goal_point(goal, 0x000B71B3), goal, 0x000B71B4);
        }
    }
    g_eax = m;
    vavodo_ret(36);
}

// (brain, goal x y z w, run, distance, leg byte, end rule, notify, side
// step, close step): eax the record, 0 for a full pool. An earlier leg is
// replaced without being ended.
void sub_000B72F0() {
    const uint32_t b = vavodo_arg(0);
    const uint32_t m = start_record(g_ecx, 8, 0x000B72F1);
    if (m) {
        fill(m, b, vavodo_arg(5), vavodo_arg(6), vavodo_arg(8), vavodo_arg(9), vavodo_arg(10), vavodo_arg(11));
        wr32(m + move_to::kGoal, 0);
        for (uint32_t i = 0; i < 4; i++) {
            wr32(m + move_to::kGoalPoint + 4 * i, vavodo_arg(1 + i));
            wr32(m + move_to::kSteer + 4 * i, vavodo_arg(1 + i));
        }
        if ((vavodo_arg(7) & 0xFF) == 0) {
            wr8(m + move_to::kFollowsLegs, 0);
            wr32(b + brain::kLegMessage, 0);
        } else {
            wr8(m + move_to::kFollowsLegs, 1);
            start_leg(m, b, m + move_to::kGoalPoint, 0, 0x000B72F2);
        }
    }
    g_eax = m;
    vavodo_ret(48);
}

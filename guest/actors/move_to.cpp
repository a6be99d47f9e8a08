// The move-to behaviour's starters (kind 8): toward a goal object or a
// fixed point, straight or along a path leg kept at brain +0x0C.
#include <cmath>

#include "guest/actors/actor_input.h"
#include "guest/actors/actor_layout.h"
#include "guest/actors/brain_layout.h"
#include "guest/actors/heading.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/message_queue.h"
#include "guest/actors/path_leg.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

// The goal object's point (its slot +0x24).
uint32_t goal_point(uint32_t goal, uint32_t return_address) {
    // The slot returns an address in eax, not a copy. Callers read 16 bytes (x, y, z, w) from it
    // straight away.
    g_ecx = goal;
    vavodo_vcall(goal, move_to::kGoalPointSlot, return_address);
    return g_eax;
}

// A further point of an actor goal (its slot +0x58 or +0x5C).
uint32_t goal_slot(uint32_t goal, uint32_t slot, uint32_t return_address) {
    // Same calling pattern as goal_point, with the slot chosen by the caller. The update uses it
    // only on goals whose class flags mark them as characters.
    g_ecx = goal;
    vavodo_vcall(goal, slot, return_address);
    return g_eax;
}

// The fields both starters fill: (brain, run, distance, rule, notify,
// side step, close step).
void fill(uint32_t m, uint32_t b, uint32_t run, uint32_t distance, uint32_t rule, uint32_t notify, uint32_t side,
          uint32_t close) {
    // The distance arrives as raw float bits and is stored unconverted; the update reads it back
    // with rdf.
    wr32(m + move_to::kArrival, distance);
    // Only bit 0 of run counts and it lands in bit 1, so 1 stores 2 while 2 stores 0. The byte's
    // bits outside kRunBit survive.
    wr8(m + move_to::kRunByte, static_cast<uint8_t>((rd8(m + move_to::kRunByte) & ~move_to::kRunBit) | (run & 1) << 1));
    wr32(m + kind_message::kBrain, b);
    // The sum acts as an OR only while the kept bits overlap neither the rule field nor 0x88. The
    // rule is cut to three bits, so 12 would become 4, the value the update tests for when close
    // stepping stops.
    wr32(m + record::kFlags,
         (rd32(m + record::kFlags) & kind_message::kBrainBoundKeep) + ((rule & 7) << record::kRuleShift) + 0x88);
    // start_leg takes the subject from this field, so fill has to run before it.
    wr32(m + record::kSender, rd32(b + brain::kOwner));
    // Stored as given, and the update accepts exactly 1: a caller passing 2 gets no close
    // stepping. The side-step argument differs, since any nonzero value becomes 1.
    wr8(m + move_to::kCloseSteps, static_cast<uint8_t>(close));
    wr8(m + move_to::kSideSteps, side ? 1 : 0);
    wr32(m + record::kTimer, 0);
    wr32(m + record::kNotify, notify);
}

// A new path leg for the move from the subject's position to the point
// (words at `to`), kept at brain +0x0C.
void start_leg(uint32_t m, uint32_t b, uint32_t to, uint32_t goal, uint32_t return_address) {
    const uint32_t subject = rd32(m + record::kSender), at = subject + game_object::kPosition;
    // The leg starter hands ecx on to start_record, so the leg's own handler has to replace
    // whatever ecx held.
    g_ecx = rd32(move_to::kLegHandler);
    // Ten words: subject, four for the start, four for the end, then the goal. They match the 40
    // bytes the leg starter pops.
    vavodo_call_args(sub_000B64C0, return_address,
                     {subject, rd32(at), rd32(at + 4), rd32(at + 8), rd32(at + 12), rd32(to), rd32(to + 4),
                      rd32(to + 8), rd32(to + 12), goal});
    // A full pool gives 0 here. The move record still exists with kFollowsLegs set, and its update
    // then returns early for as long as the brain has no leg.
    wr32(b + brain::kLegMessage, g_eax);
}

}  // namespace

// (brain, goal object, run, distance, leg byte, end rule, notify, side step,
// close step): eax the record; 0 for no goal object or a full pool.
void sub_000B71B0() {
    const uint32_t b = vavodo_arg(0), goal = vavodo_arg(1);
    uint32_t m = 0;
    // ecx still holds the caller's handler here; goal_point below overwrites it, so the record
    // must be started first. A null goal takes no record from the pool.
    if (goal) m = start_record(g_ecx, 8, 0x000B71B1);
    if (m) {
        fill(m, b, vavodo_arg(2), vavodo_arg(3), vavodo_arg(5), vavodo_arg(6), vavodo_arg(7), vavodo_arg(8));
        wr32(m + move_to::kGoal, goal);
        // The stored point becomes (0, 0, 0, 1). With a goal object set, the update asks the
        // object for its point and doesn't read this one.
        for (uint32_t i = 0; i < 12; i += 4) wr32(m + move_to::kGoalPoint + i, 0);
        wrf(m + move_to::kGoalPoint + 12, 1.0f);
        const uint32_t point = goal_point(goal, 0x000B71B2);
        for (uint32_t i = 0; i < 16; i += 4) wr32(m + move_to::kSteer + i, rd32(point + i));
        // Only the low byte decides, so 0x100 counts as a straight move.
        if ((vavodo_arg(4) & 0xFF) == 0) {
            wr8(m + move_to::kFollowsLegs, 0);
            wr32(b + brain::kLegMessage, 0);
        } else {
            wr8(m + move_to::kFollowsLegs, 1);
            // The old leg has to be flagged before start_leg overwrites the brain's pointer to it.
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
        // The point takes four argument words where the other starter has one goal pointer, so
        // each index here is three higher. Argument 7, the leg byte, is handled below.
        fill(m, b, vavodo_arg(5), vavodo_arg(6), vavodo_arg(8), vavodo_arg(9), vavodo_arg(10), vavodo_arg(11));
        // A zero goal makes the update steer by kGoalPoint, and also turns off the target offset,
        // the lead and the goal's arrival message.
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
            // With no goal object, the leg works out the goal zone from the end point alone.
            start_leg(m, b, m + move_to::kGoalPoint, 0, 0x000B72F2);
        }
    }
    g_eax = m;
    vavodo_ret(48);
}

using namespace actors;

namespace {

// These are addresses of floats in the game's data, read with rdf at each use. kStopDistance is a
// double and needs rdd.
constexpr uint32_t kLeadTime = 0x0017AF5C, kSideOffset = 0x0017AF98, kSideFactor = 0x0018AC34;
constexpr uint32_t kLookFactor = 0x001712F8, kCloseRange = 0x001B12CC, kStepDivisor = 0x001702F8;
constexpr uint32_t kStopDistance = 0x00170638;  // f64
// A float's bit pattern rather than an address, passed as it is; 0.5236 radians is about 30
// degrees.
constexpr uint32_t kConeBits = 0x3F060AA6;      // 0.5236
constexpr uint32_t kMeasuredFrom = 0x140;       // the subject's second position
constexpr uint32_t kIncomingCombat = 0x164;
constexpr uint32_t kWalk = 25, kRun = 31, kStop = 9, kArrivedEvent = 22, kLegFailed = 38;

void end_flag(uint32_t r) {
    wr32(r + record::kFlags, rd32(r + record::kFlags) | record::kEnded);
}

// The move is over: its leg ends, the brain forgets both.
void drop_move(uint32_t b) {
    // The leg is flagged before its pointer is cleared. The move record itself isn't flagged here,
    // so a caller that wants it ended must do that too, as the stop request does.
    if (const uint32_t leg = rd32(b + brain::kLegMessage)) end_flag(leg);
    wr32(b + brain::kLegMessage, 0);
    wr32(b + brain::kMoveMessage, 0);
}

// The destination travels in ecx and the source on the stack.
void copy_point(uint32_t to, uint32_t from, uint32_t return_address) {
    g_ecx = to;
    vavodo_call_args(sub_00018160, return_address, {from});
}

// The routine leaves its result on the floating-point stack, and popping it here keeps that stack
// balanced.
double model_value(void (*routine)(), uint32_t subject, uint32_t return_address) {
    g_ecx = subject;
    vavodo_call(routine, return_address);
    return vavodo_fpop();
}

// The two points go in registers, the heading and cone angle on the stack. The angle is the same
// for every test, so callers probe another direction by shifting the heading.
bool in_cone(uint32_t from, uint32_t to, float heading, uint32_t return_address) {
    g_eax = from;
    g_ecx = to;
    vavodo_call_cdecl(sub_000B7120, return_address, {vavodo_bits(heading), kConeBits});
    return g_eax != 0;
}

void release_combat(uint32_t subject, uint32_t return_address) {
    // The tracker is embedded in the subject, so its address is computed, not loaded.
    g_ecx = subject + actor::kCombatTracker;
    vavodo_call(sub_000BF8F0, return_address);
}

void set_look(uint32_t b, float x, float y, float z, float w) {
    wrf(b + brain::kLookPoint, x);
    wrf(b + brain::kLookPoint + 4, y);
    wrf(b + brain::kLookPoint + 8, z);
    wrf(b + brain::kLookPoint + 12, w);
}

// Length in x and y only: (3, 4, 12) gives 5. Height differences therefore don't count in the lead
// choice or the steering distance.
double ground(uint32_t v) {
    const double x = rdf(v), y = rdf(v + 4);
    return std::sqrt(x * x + y * y);
}

}  // namespace

// Update (record): the frame's step toward the goal.
void sub_000B7420() {
    // ecx and the argument are read before the first call, because the calls below reuse ecx.
    const uint32_t h = g_ecx, m = vavodo_arg(0), b = rd32(m + kind_message::kBrain),
                   subject = rd32(m + record::kSender), goal = rd32(m + move_to::kGoal);
    g_ecx = h;
    vavodo_call(sub_000C7AD0, 0x000B7421);
    const float t = vavodo_f32(vavodo_fpop());  // the walk's frame time, kept for the lead and the step
    g_ecx = m;
    vavodo_call_args(sub_000C78B0, 0x000B7422, {vavodo_bits(t)});
    // A nonzero answer finishes the move for the brain, without this function touching the
    // record's own flags.
    if (g_eax) {
        drop_move(b);
        vavodo_ret(4);
        return;
    }
    // The request bit is cleared last, leaving the record ended with no stop pending.
    if (rd32(m + record::kFlags) & record::kStopRequest) {
        end_flag(m);
        drop_move(b);
        wr32(m + record::kFlags, rd32(m + record::kFlags) & ~record::kStopRequest);
        vavodo_ret(4);
        return;
    }
    const uint32_t bflags = rd32(b + brain::kFlags);
    // Suspension holds the move without ending it; the player character is exempt.
    if ((bflags & brain::kSuspended) && subject != rd32(kPlayerCharacter)) {
        vavodo_ret(4);
        return;
    }
    // A one-shot flag: it is cleared as it is obeyed, so it costs a single update.
    if (bflags & brain::kSkipFrame) {
        wr32(b + brain::kFlags, bflags & ~brain::kSkipFrame);
        vavodo_ret(4);
        return;
    }
    const bool legs = rd8(m + move_to::kFollowsLegs) != 0;
    if (legs && !rd32(b + brain::kLegMessage)) {
        vavodo_ret(4);
        return;
    }
    // From here on each exit must release the locals back to this mark before vavodo_ret.
    const uint32_t mark = g_esp;
    // g is the goal point and may be shifted ahead of a moving goal. g0 keeps the point without
    // that lead, d is the offset to the steering point, and dir is the direction derived from d.
    const uint32_t g = vavodo_locals(7 * 16, 16), g0 = g + 16, d = g + 32, dir = g + 48, tmp = g + 64, v1 = g + 80,
                   v2 = g + 96;
    vavodo_fill(g, 0, 7 * 16);
    const uint32_t steer = m + move_to::kSteer, at = subject + kMeasuredFrom;
    // 5. The goal points.
    const uint32_t source = goal ? goal_point(goal, 0x000B7423) : m + move_to::kGoalPoint;
    for (uint32_t i = 0; i < 16; i += 4) {
        wr32(g + i, rd32(source + i));
        wr32(g0 + i, rd32(source + i));
    }
    if (goal && (rd32(goal + game_object::kClassFlags) & game_object::class_flag::kCharacter)) {
        // For the brain's order target, the goal becomes a spot around it: slots 0 and 1 lie to
        // either side of its heading at 6, slot 2 at the heading plus kHalfTurn at 4. A slot above
        // 2 keeps the plain point, and none of these cases gets a lead.
        if (rd32(b + brain::kOrderTarget) == goal) {
            const double half = rdf(kHalfTurn), side = rdf(kSideFactor) * half;
            const double heading = rdf(goal + game_object::kHeading);
            const uint32_t slot = rd32(b + brain::kOrderSlot);
            if (slot <= 2) {
                const double toward = slot == 0 ? heading + side : slot == 1 ? heading - side : heading + half;
                // The routine takes its input and output points in esi and edi, which are restored
                // afterwards for this function's caller.
                const uint32_t esi = g_esi, edi = g_edi;
                g_esi = g;
                g_edi = g;
                vavodo_call_cdecl(sub_000B6090, 0x000B7424,
                                  {vavodo_bits(slot == 2 ? 4.0f : 6.0f), vavodo_bits(vavodo_f32(toward))});
                g_esi = esi;
                g_edi = edi;
                // g0 follows, so arrival is measured to the spot and not to the target itself.
                for (uint32_t i = 0; i < 16; i += 4) wr32(g0 + i, rd32(g + i));
            }
        } else if (rd32(goal + kActorZone) == rd32(subject + kActorZone)) {
            // Two displacements of the goal are compared: its position minus the slot 0x58 point,
            // and that point minus the slot 0x5C point. The longer one on the ground is used, the
            // first on a tie. Dividing by the frame time gives a speed: 0.5 over 0.05 is 10, which
            // the lead time then scales. Only g moves, so arrival still refers to the goal's
            // unshifted point.
            const uint32_t behind = goal_slot(goal, 0x58, 0x000B7425);
            for (uint32_t i = 0; i < 16; i += 4)
                wrf(v1 + i, vavodo_f32(static_cast<double>(rdf(goal + game_object::kPosition + i)) - rdf(behind + i)));
            const uint32_t further = goal_slot(goal, 0x5C, 0x000B7426), again = goal_slot(goal, 0x58, 0x000B7427);
            for (uint32_t i = 0; i < 16; i += 4)
                wrf(v2 + i, vavodo_f32(static_cast<double>(rdf(again + i)) - rdf(further + i)));
            const uint32_t v = ground(v2) > ground(v1) ? v2 : v1;
            for (uint32_t i = 0; i < 16; i += 4)
                wrf(g + i, vavodo_f32(rdf(g + i) + static_cast<double>(rdf(v + i)) / t * rdf(kLeadTime)));
        }
    }
    // 6. The steering point.
    if (legs) {
        // The leg's start and end are refreshed every frame before its result is read, so its next
        // plan works from current points. The steering point copied below is the one the leg
        // already holds.
        const uint32_t leg_record = rd32(b + brain::kLegMessage);
        copy_point(leg_record + leg::kStart, at, 0x000B7428);
        copy_point(leg_record + leg::kEnd, g, 0x000B7429);
        // A failed leg costs this frame's movement, but neither record is ended, so a later plan
        // can succeed and the move resumes.
        if (!rd8(leg_record + leg::kSuccess)) {
            g_ecx = kMessageQueue;
            vavodo_call_args(sub_000C7030, 0x000B742A, {kLegFailed, subject, 0, 0});
            vavodo_locals_release(mark);
            vavodo_ret(4);
            return;
        }
        copy_point(steer, leg_record + leg::kSteer, 0x000B742B);
    } else {
        copy_point(steer, g, 0x000B742C);
    }
    // 7. Distances.
    const double gx = static_cast<double>(rdf(g0)) - rdf(at), gy = static_cast<double>(rdf(g0 + 4)) - rdf(at + 4);
    // d1 is the distance to the goal and decides arrival; d2 is the distance to the steering point
    // and decides close range. On a leg the steering point can be a portal, so d2 may be small
    // while d1 is still large.
    const double d1 = std::sqrt(gx * gx + gy * gy);
    for (uint32_t i = 0; i < 16; i += 4) wrf(d + i, vavodo_f32(static_cast<double>(rdf(steer + i)) - rdf(at + i)));
    const double d2 = ground(d);
    vavodo_call_args(sub_000FF0C2, 0x000B742D, {dir, d});
    // Only x, y and z are scaled; the result is the offset used for look points below.
    for (uint32_t i = 0; i < 12; i += 4) wrf(dir + i, vavodo_f32(static_cast<double>(rdf(dir + i)) * rdf(kLookFactor)));
    const double a1 = model_value(sub_000860E0, subject, 0x000B742E),
                 a2 = model_value(sub_00086100, subject, 0x000B742F);
    const double near_range = rdf(kCloseRange), arrival = rdf(m + move_to::kArrival);
    const float heading = rdf(subject + game_object::kHeading);
    const uint32_t pos = subject + game_object::kPosition;
    const uint32_t forward = rd8(m + move_to::kRunByte) & move_to::kRunBit ? kRun : kWalk;
    bool moving = false, arrived = false, close = false;
    // 8 and 9. The cones.
    if (in_cone(at, steer, heading, 0x000B7430)) {
        // Only a record of kind 22 is changed, and the field at 0x40 only when the player
        // character sent it.
        const uint32_t c = rd32(subject + kIncomingCombat);
        if (c && (rd32(c + record::kFlags) & record::kKindMask) == 22) {
            wr8(c + 0x28, 0);
            wr8(c + 0x3C, 0);
            wrf(c + 0x44, 0.0f);
            if (rd32(c + record::kSender) == rd32(kPlayerCharacter)) wrf(c + 0x40, 0.0f);
        }
        // Beyond close range the subject goes straight on and arrival isn't tested. With a close
        // range of 2 and an arrival distance of 5, a steering point 3 away still means moving.
        if (!(d2 < near_range)) {
            post_input(subject, forward, 0x000B7431);
            copy_point(b + brain::kLookPoint, steer, 0x000B7432);
            vavodo_locals_release(mark);
            vavodo_ret(4);
            return;
        }
        if (d1 < arrival) {
            arrived = true;
        } else {
            post_input(subject, forward, 0x000B7433);
            moving = true;
        }
        for (uint32_t i = 0; i < 16; i += 4)
            wrf(b + brain::kLookPoint + i, vavodo_f32(rdf(pos + i) + static_cast<double>(rdf(dir + i))));
        // Having arrived rules out close stepping here, whereas the side-step branch below allows
        // it on distance alone.
        close = moving;
    } else if (rd8(m + move_to::kSideSteps) == 1) {
        const double side = rdf(kSideOffset), half = rdf(kHalfTurn);
        // Equality counts as reached here, unlike the strict test in the forward cone: with an
        // arrival distance of 2, a d1 of exactly 2 arrives only on this path.
        const bool reached = !(d1 > arrival);
        const float px = rdf(pos), py = rdf(pos + 4), pz = rdf(pos + 8), dx = rdf(dir), dy = rdf(dir + 4);
        uint32_t second = 0;
        if (in_cone(at, steer, vavodo_f32(heading - side), 0x000B7434)) {
            // The look offset is dir turned a quarter turn: (1, 0) becomes (0, 1). The case below
            // turns it the other way, to (0, -1), and the one after reverses it, to (-1, 0).
            second = 22;
            if (!reached)
                set_look(b, vavodo_f32(static_cast<double>(px) - dy), vavodo_f32(static_cast<double>(py) + dx), pz,
                         1.0f);
        } else if (in_cone(at, steer, vavodo_f32(heading + side), 0x000B7435)) {
            second = 21;
            if (!reached)
                set_look(b, vavodo_f32(static_cast<double>(px) + dy), vavodo_f32(static_cast<double>(py) - dx), pz,
                         1.0f);
        } else if (in_cone(at, steer, vavodo_f32(heading + half), 0x000B7436)) {
            second = 23;
            if (!reached)
                set_look(b, vavodo_f32(static_cast<double>(px) - dx), vavodo_f32(static_cast<double>(py) - dy), pz,
                         1.0f);
        } else {
            // The steering point lies in none of the four cones, so no movement is posted and only
            // the look point changes.
            release_combat(subject, 0x000B7437);
            copy_point(b + brain::kLookPoint, steer, 0x000B7438);
            vavodo_locals_release(mark);
            vavodo_ret(4);
            return;
        }
        if (reached) {
            arrived = true;
        } else {
            release_combat(subject, 0x000B7439);
            // Two inputs go out in this order: kRun or 36 first, then the direction chosen above.
            post_input(subject, second == 23 ? kRun : 36, 0x000B743A);
            post_input(subject, second, 0x000B743B);
        }
        close = d2 < near_range;
    } else {
        // Without side steps, anything outside the forward cone is handled as if no cone matched.
        release_combat(subject, 0x000B743C);
        copy_point(b + brain::kLookPoint, steer, 0x000B743D);
        vavodo_locals_release(mark);
        vavodo_ret(4);
        return;
    }
    // 10. Close stepping.
    if (close && rd8(m + move_to::kCloseSteps) == 1) {
        // Only the low byte of eax is the answer. Comparing the steering point with g keeps the
        // stepping below from starting at an intermediate point of a leg.
        g_ecx = steer;
        vavodo_call_args(sub_0007F930, 0x000B743E, {g});
        const bool at_goal = g_eax & 0xFF;
        // The ratio of the two model values scales the range: a close range of 2 with a1 = 1 and
        // a2 = 2 leaves 1.
        if (at_goal && d2 < near_range * a1 / a2) {
            g_ecx = subject;
            vavodo_call_args(sub_000181C0, 0x000B743F, {at});
            // dir was scaled for the look point, so it is derived from d again; otherwise that
            // factor would also scale the step.
            vavodo_call_args(sub_000FF0C2, 0x000B7440, {dir, d});
            const double a = model_value(sub_000860E0, subject, 0x000B7441);
            // The step is a share of the remaining distance: d2 = 2, t = 0.05 and a divisor
            // product of 0.5 give 0.2. It covers the whole distance once t reaches that product.
            const double step = d2 * t / (rdf(kStepDivisor) * a);
            if (step >= d2 || d2 < rdd(kStopDistance)) {
                post_input(subject, kStop, 0x000B7442);
                g_ecx = subject + actor::kCombatTracker;
                vavodo_call(sub_000C2880, 0x000B7443);
                // End rule 4 arrives as soon as the stop is posted, whatever the arrival distance.
                // Under other rules only the distance tests above set arrived.
                if (((rd32(m + record::kFlags) & record::kRuleMask) >> record::kRuleShift) == 4) arrived = true;
            }
            // tmp is first the step along dir, then that step added to the subject's position, and
            // is finally handed to the subject. This also runs on the frame that posts the stop.
            g_ecx = dir;
            vavodo_call_args(sub_0001D770, 0x000B7444, {tmp, vavodo_bits(vavodo_f32(step))});
            g_ecx = pos;
            vavodo_call_args(sub_0001CB90, 0x000B7445, {tmp, tmp});
            g_ecx = subject;
            vavodo_call_args(sub_000181C0, 0x000B7446, {tmp});
        }
    }
    // 11. Arrival.
    if (arrived) {
        // The leg is flagged while the brain still points to it. A leg-following move with no leg
        // returned near the top, so the pointer was nonzero then.
        if (legs) end_flag(rd32(b + brain::kLegMessage));
        end_flag(m);
        wr32(b + brain::kLegMessage, 0);
        wr32(b + brain::kMoveMessage, 0);
        g_ecx = b + brain::kFlagMask;
        vavodo_call_args(sub_00055C70, 0x000B7447, {kArrivedEvent});
        // A zero notify sends nothing. The second call also needs a goal object, so a move to a
        // fixed point makes only the first.
        if (const uint32_t notify = rd32(m + record::kNotify)) {
            g_ecx = kMessageQueue;
            vavodo_call_args(sub_000C70B0, 0x000B7448, {0, subject, notify, 0});
            if (goal) {
                g_ecx = kMessageQueue;
                vavodo_call_args(sub_000C7100, 0x000B7449, {goal, notify});
            }
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

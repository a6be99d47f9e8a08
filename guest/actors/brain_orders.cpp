// The brain's movement orders (stop, hold, move to an object or a point,
// face the face point, look along a heading or at a target), the kind-26 and
// kind-27 starts and the scheduled events 9, 10 and 20 with the approach
// preference.
#include <cmath>

#include "guest/actors/actor_input.h"
#include "guest/actors/actor_layout.h"
#include "guest/actors/brain_layout.h"
#include "guest/actors/kind_messages.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

constexpr uint32_t kMoveKind = 8;

uint32_t owner_of(uint32_t b) {
    return rd32(b + brain::kOwner);
}

void end_record(uint32_t m) {
    wr32(m + record::kFlags, rd32(m + record::kFlags) | record::kEnded);
}

// Input 9 on the owner's controller, through the raise's replacement.
void post_stop_input(uint32_t b, uint32_t return_address) {
    g_ecx = owner_of(b) + input::kInActor;
    vavodo_call_args(sub_00053090, return_address, {9});
}

// Before a new move: a running kind-8 record ends its path leg, and a
// record this brain started for its owner ends.
void cancel_move(uint32_t b) {
    const uint32_t m = rd32(b + brain::kMoveMessage), owner = owner_of(b);
    if (!m) return;
    const uint32_t leg = rd32(b + brain::kLegMessage);
    if ((rd32(m + record::kFlags) & 0x7F) == kMoveKind && leg && rd32(leg + record::kSender) == owner) end_record(leg);
    if (rd32(m + kind_message::kBrain) == b && rd32(m + record::kSender) == owner) end_record(m);
}

void start_move(uint32_t b, void (*starter)(), uint32_t handler_word, std::initializer_list<uint32_t> args,
                uint32_t return_address) {
    g_ecx = rd32(handler_word);
    vavodo_call_args(starter, return_address, args);
    wr32(b + brain::kMoveMessage, g_eax);
}

// The look point at a distance along a heading from the owner.
void look_along(uint32_t b, float distance, float heading, uint32_t return_address) {
    const uint32_t esi = g_esi, edi = g_edi;
    g_esi = b + brain::kLookPoint;
    g_edi = owner_of(b) + game_object::kPosition;
    vavodo_call_cdecl(sub_000B6090, return_address, {vavodo_bits(distance), vavodo_bits(heading)});
    g_esi = esi;
    g_edi = edi;
}

void release_combat_message(uint32_t b, uint32_t return_address) {
    g_ecx = owner_of(b) + actor::kCombatTracker;
    vavodo_call(sub_000BF8F0, return_address);
}

// The schedulers' rule: unless `blocker` is scheduled, the event's timer
// starts at the owner's reaction delay; the request is marked in any case.
void schedule(uint32_t b, uint32_t event, uint32_t parameter, uint32_t blocker) {
    if (rd32(b + brain::kScheduledEvent) != blocker) {
        wr32(b + brain::kEventTimer, rd32(owner_of(b) + brain::kOwnerReactionDelay));
        wr32(b + brain::kScheduledEvent, event);
        wr32(b + brain::kEventParameter, parameter);
        wr8(b + brain::kEventFired, 0);
    }
    wr8(b + brain::kEventRequested, 1);
}

}  // namespace

// Stop: input 9; a running kind-8 record of this brain ends with its path
// leg; eax the move record examined.
void sub_00053BC0() {
    const uint32_t b = g_ecx, owner = owner_of(b);
    post_stop_input(b, 0x00053BC1);
    const uint32_t m = rd32(b + brain::kMoveMessage);
    if (m && !(rd32(m + record::kFlags) & record::kEnded) &&
        (rd32(m + record::kFlags) & record::kKindMask) == kMoveKind) {
        if (rd32(m + kind_message::kBrain) == b && rd32(m + record::kSender) == owner) end_record(m);
        const uint32_t leg = rd32(b + brain::kLegMessage);
        if (leg && rd32(leg + record::kSender) == owner) {
            end_record(leg);
            wr32(b + brain::kLegMessage, 0);
        }
        wr32(b + brain::kMoveMessage, 0);
    }
    g_eax = m;
    vavodo_ret();
}

// Hold: suspended, and input 9.
void sub_00053C20() {
    const uint32_t b = g_ecx;
    wr32(b + brain::kFlags, rd32(b + brain::kFlags) | brain::kSuspended);
    post_stop_input(b, 0x00053C21);
    vavodo_ret();
}

// Release the hold.
void sub_00053C40() {
    wr32(g_ecx + brain::kFlags, rd32(g_ecx + brain::kFlags) & ~brain::kSuspended);
    vavodo_ret();
}

// Move to an object (goal, run, notify, distance, side step, close step).
void sub_00053C50() {
    const uint32_t b = g_ecx;
    cancel_move(b);
    start_move(b, sub_000B71B0, brain::kKind8Handler,
               {b, vavodo_arg(0), vavodo_arg(1), vavodo_arg(3), 1, 4, vavodo_arg(2), vavodo_arg(4), vavodo_arg(5)},
               0x00053C51);
    vavodo_ret(24);
}

// Move to an object, short form (goal, run, distance).
void sub_00053D50() {
    const uint32_t b = g_ecx;
    cancel_move(b);
    start_move(b, sub_000B71B0, brain::kKind8Handler, {b, vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), 1, 0, 0, 0, 0},
               0x00053D51);
    vavodo_ret(12);
}

// Move to a point (x, y, z, w, run, notify, distance, side step, close step).
void sub_00053CC0() {
    const uint32_t b = g_ecx;
    cancel_move(b);
    start_move(b, sub_000B72F0, brain::kKind8Handler,
               {b, vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), vavodo_arg(6), 1, 4,
                vavodo_arg(5), vavodo_arg(7), vavodo_arg(8)},
               0x00053CC1);
    vavodo_ret(36);
}

// Face the face point (notify value).
void sub_00053E60() {
    const uint32_t b = g_ecx;
    cancel_move(b);
    start_move(b, sub_000B6CF0, brain::kKind9Handler,
               {b, rd32(b + brain::kFacePoint), rd32(b + brain::kFacePoint + 4), rd32(b + brain::kFacePoint + 8),
                rd32(b + brain::kFacePoint + 12), 0, vavodo_arg(0)},
               0x00053E61);
    vavodo_ret(4);
}

// Look along a heading (h): 100 units ahead.
void sub_00053E00() {
    const uint32_t b = g_ecx;
    const float h = vavodo_argf(0);
    release_combat_message(b, 0x00053E01);
    look_along(b, 100.0f, h, 0x00053E02);
    vavodo_ret(4);
}

// Look at a target (target, offset): its position with no offset, else
// 120 units along the heading to it plus the offset.
void sub_000548D0() {
    const uint32_t b = g_ecx, target = vavodo_arg(0), owner = owner_of(b);
    const float offset = vavodo_argf(1);
    release_combat_message(b, 0x000548D1);
    if (offset == 0.0f) {
        for (uint32_t i = 0; i < 16; i += 4) wr32(b + brain::kLookPoint + i, rd32(target + game_object::kPosition + i));
    } else {
        vavodo_call_cdecl(sub_000189F0, 0x000548D2,
                          {vavodo_bits(vavodo_f32(static_cast<double>(rdf(owner + game_object::kPosition)) -
                                                  rdf(target + game_object::kPosition))),
                           vavodo_bits(vavodo_f32(static_cast<double>(rdf(target + game_object::kPosition + 4)) -
                                                  rdf(owner + game_object::kPosition + 4)))});
        const double a = vavodo_fpop();
        look_along(b, 120.0f, vavodo_f32(a + offset), 0x000548D3);
    }
    vavodo_ret(8);
}

// Kind 27 for the owner (value): the starter's registers.
void sub_00053DC0() {
    const uint32_t b = g_ecx;
    g_ecx = rd32(brain::kKind27Handler);
    vavodo_call_args(sub_000B8F00, 0x00053DC1, {owner_of(b), vavodo_arg(0)});
    vavodo_ret(4);
}

// Kind 26 for the owner (six words), when its handler exists.
void sub_00054110() {
    const uint32_t b = g_ecx, h = rd32(brain::kKind26Handler);
    if (h) {
        g_ecx = h;
        vavodo_call_args(
            sub_000BACC0, 0x00054111,
            {owner_of(b), vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), vavodo_arg(5)});
    }
    vavodo_ret(24);
}

// Event 20 scheduled.
void sub_00053EE0() {
    schedule(g_ecx, brain::kEventNoticed, 0, brain::kEventNoticed);
    vavodo_ret();
}

// Event 9 for an object (object); a pending event 10 keeps its timer.
void sub_000540B0() {
    schedule(g_ecx, brain::kEventSeen, vavodo_arg(0), brain::kEventApproach);
    vavodo_ret(4);
}

// Approach (target): within the owner's radius a brain-bearing target gets
// the preference entry; the approach object and event 10 follow.
void sub_00053F20() {
    const uint32_t b = g_ecx, target = vavodo_arg(0), owner = owner_of(b);
    if (!(rd32(b + brain::kFlags) & brain::kNoApproach)) {
        const double dx =
            static_cast<double>(rdf(target + game_object::kPosition)) - rdf(owner + game_object::kPosition);
        const double dy =
            static_cast<double>(rdf(target + game_object::kPosition + 4)) - rdf(owner + game_object::kPosition + 4);
        const double dz =
            static_cast<double>(rdf(target + game_object::kPosition + 8)) - rdf(owner + game_object::kPosition + 8);
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (rdf(owner + brain::kOwnerApproachRadius) > d &&
            (rd32(target + game_object::kClassFlags) & game_object::class_flag::kCharacter)) {
            wrf(b + brain::kPreferenceTimer,
                vavodo_f32(static_cast<double>(rdf(owner + brain::kOwnerReactionDelay)) + rdf(brain::kPreferenceHold)));
            g_ecx = b + brain::kPreference;
            vavodo_call_args(sub_00055FC0, 0x00053F21, {target});
            wrf(b + brain::kPreferenceOnMatch, target == rd32(kPlayerCharacter) ? 5.5f : 1.05f);
            wr32(b + brain::kPreferenceOtherwise, rd32(brain::kOtherCandidates));
        }
        wr32(b + brain::kApproach, target);
        schedule(b, brain::kEventApproach, 0, brain::kEventApproach);
    }
    vavodo_ret(4);
}

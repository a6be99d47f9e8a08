// ActorBrain, the record of a computer-controlled character: its
// constructor (event record, preference entry, two emptied factor lists,
// targets, timers and defaults) and the attach to its owner with the look
// point ahead of it.
#include "guest/actors/brain_layout.h"

#include "guest/actors/factor_list.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

void construct_entry(uint32_t entry, uint32_t return_address) {
    g_ecx = entry;
    vavodo_call(sub_00056030, return_address);
}

}  // namespace

// Constructor: eax = this.
void sub_000549A0() {
    const uint32_t b = g_ecx;
    g_ecx = b + brain::kFlagMask;
    vavodo_call(sub_00055C50, 0x000549A1);
    construct_entry(b + brain::kPreference, 0x000549A2);
    for (uint32_t k = 0; k < 2; k++) {
        const uint32_t list = b + brain::kLists + factor_list::kBytes * k;
        for (uint32_t i = 0; i < static_cast<uint32_t>(factor_list::kSlots); i++)
            construct_entry(factor_list::entry(list, i), 0x000549A3);
        wr8(list + factor_list::kCount, 0);
        wr32(list + 0x08, 0);
        wr32(list + 0x0C, 0);
        wr8(list + factor_list::kMode, 0);
        for (uint32_t i = 0; i < static_cast<uint32_t>(factor_list::kSlots); i++) {
            g_ecx = factor_list::entry(list, i);
            vavodo_call(sub_000560B0, 0x000549A4);
        }
    }
    for (uint32_t field : {brain::kFlags, brain::kTarget, brain::kAckTarget, brain::kApproach}) wr32(b + field, 0);
    for (uint32_t i = 0; i < 4; i++) {
        wr32(b + brain::kNearestIds + 4 * i, 0);
        wrf(b + brain::kNearestDistances + 4 * i, 10000.0f);
        wr32(b + brain::kNearestValues + 4 * i, 0);
    }
    wrf(b + brain::kOrderRange, 10000.0f);
    wr32(b + brain::kOrderTarget, 0);
    g_ecx = b + brain::kFlagMask;
    vavodo_call_args(sub_00055EE0, 0x000549A5, {b});
    for (uint32_t byte : {brain::kEventRequested, brain::kEventFired, brain::kFirstKind, brain::kOutOfReach,
                          brain::kUnused, brain::kDelayA, brain::kActiveList, brain::kMessageCount, brain::kDelayB})
        wr8(b + byte, 0);
    wr32(b + brain::kPreferenceTimer, 0);
    wrf(b + brain::kEngagement, 0.0f);
    wrf(b + brain::kUnread, 15.0f);
    wr32(b + brain::kChecks, 1000);
    wrf(b + brain::kEventTimer, -1.0f);
    wrf(b + brain::kDelay, -1.0f);
    wr32(b + brain::kDelayWeight, rd32(brain::kDefaultDelayWeight));
    for (uint32_t i = 0; i < 3; i++) wr32(b + brain::kReference + 4 * i, 0);
    wrf(b + brain::kReference + 12, 1.0f);
    wr32(b + brain::kAlertTimer, 0);
    g_eax = b;
    vavodo_ret();
}

// Attach (owner): the owner in the brain and its event record, no move or
// path-leg message, the look point 100 units ahead along the owner's
// heading.
void sub_00053960() {
    const uint32_t b = g_ecx, owner = vavodo_arg(0);
    wr32(b + brain::kOwner, owner);
    g_ecx = b + brain::kFlagMask;
    vavodo_call_args(sub_00055EF0, 0x00053961, {owner});
    wr32(b + brain::kMoveMessage, 0);
    wr32(b + brain::kLegMessage, 0);
    const uint32_t esi = g_esi, edi = g_edi;
    g_esi = b + brain::kLookPoint;
    g_edi = owner + game_object::kPosition;
    vavodo_call_cdecl(sub_000B6090, 0x00053962, {vavodo_bits(100.0f), rd32(owner + game_object::kHeading)});
    g_esi = esi;
    g_edi = edi;
    vavodo_ret(4);
}

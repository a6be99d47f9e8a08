// The world pass: every frame it sorts the objects engaged with the player
// character into the four engagement lists. The appends themselves are the
// host's mk_eng_add (which holds each list to its capacity), called where
// the game stored into the lists; the pass reloads eax from the list's count
// word after each, as the replaced guest code left it.
#include <cmath>

#include "guest/targeting/actor_fields.h"
#include "guest/targeting/targeting_state.h"
#include "runtime/vavodo.h"

namespace {

using targeting::kPlayer;
const auto& kCount = targeting::kEngagementCounts;
const uint32_t kAttackSlots = targeting::kAttackSlotsThisFrame;
const uint32_t kRangeOwner = 0x0043B160;     // object whose word +4 points at the range record
const uint32_t kObjectDatabase = 0x008D2484;

// Object fields.
const uint32_t kX = game_object::kPosition, kY = kX + 4, kZ = kX + 8, kBusyByte = 0x464,
               kBrain = targeting::ActorField::kBrain, kFlags7 = 0x5EC,
               kAttackSlotWord = targeting::ActorField::kCapacityWord;
const uint32_t kBrainTarget = 0xB4;
const uint32_t kRangeField = 0x318;

void add(uint32_t list, uint32_t object) {
    mk_eng_add(list, object);
    g_eax = rd32(kCount[list]);
}

// The activity query, virtual slot +0x98 of the object: engaged when above 0.
bool active(uint32_t object, uint32_t return_address) {
    vavodo_vcall(object, 0x98, return_address);
    return static_cast<int32_t>(g_eax) > 0;
}

// Distance from the player character over x, y and z, strictly inside the
// engagement range; NaN never is.
bool within_range(uint32_t object) {
    const uint32_t player = rd32(kPlayer);
    const double dx = static_cast<double>(rdf(object + kX)) - rdf(player + kX);
    const double dy = static_cast<double>(rdf(object + kY)) - rdf(player + kY);
    const double dz = static_cast<double>(rdf(object + kZ)) - rdf(player + kZ);
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double range = rdf(rd32(rd32(kRangeOwner) + 4) + kRangeField);
    return d < range;
}

// One walk over a type mask: `step` examines each object after its
// successor was fetched; the walk ends when the successor is 0. The
// iteration's 16-bit bucket index lives on the guest stack.
template <class Step>
void walk(uint32_t mask, uint32_t first_bucket, uint32_t first_ra, uint32_t next_ra, Step step) {
    const uint32_t mark = g_esp;
    const uint32_t bucket = vavodo_locals(4, 4);
    wr16(bucket, static_cast<uint16_t>(first_bucket));
    const uint32_t db = rd32(kObjectDatabase);
    uint32_t object = rd32(db + 4 * first_bucket);
    if (object == 0) {
        g_ecx = db;
        vavodo_call_args(sub_000196D0, first_ra, {0, mask, bucket});
        object = g_eax;
    }
    while (object) {
        g_ecx = rd32(kObjectDatabase);
        vavodo_call_args(sub_000196D0, next_ra, {object, mask, bucket});
        const uint32_t successor = g_eax;
        step(object);
        object = successor;
    }
    vavodo_locals_release(mark);
}

}  // namespace

// No arguments, no result; ebx, esi and edi kept; pops nothing.
void sub_0005A450_gen() {
    for (uint32_t count : kCount) wr32(count, 0);
    mk_eng_reset();
    wr32(kAttackSlots, rd32(rd32(kPlayer) + kAttackSlotWord));

    // Pass 1: buckets 1, 2, 3 and 23.
    walk(0x0080000E, 1, 0x0005A451, 0x0005A452, [](uint32_t object) {
        const uint32_t player = rd32(kPlayer);
        if (object == player) return;
        if ((rd32(object + game_object::kFlags) & game_object::flag::kActive) && active(object, 0x0005A453) &&
            rd8(object + kBusyByte) == 0 && (rd32(object + game_object::kFlags) & game_object::flag::kAreaAwake)) {
            if (rd32(rd32(object + kBrain) + kBrainTarget) == player)
                add(0, object);
            else if (rd32(object + game_object::kKindCode) == 3)
                add(2, object);
            else
                add(1, object);
            return;
        }
        g_ecx = rd32(object + kBrain);
        vavodo_call(sub_00053B30, 0x0005A454);
    });

    // Pass 2: bucket 7, by distance.
    walk(0x00000080, 7, 0x0005A455, 0x0005A456, [](uint32_t object) {
        if ((rd32(object + game_object::kFlags) & game_object::flag::kActiveAndTriggerable) !=
            game_object::flag::kActiveAndTriggerable)
            return;
        if (active(object, 0x0005A457) && (rd32(object + game_object::kFlags) & game_object::flag::kAreaAwake) &&
            (rd32(object + kFlags7) & 1) && within_range(object))
            add(3, object);
    });

    // Pass 3: bucket 24, by distance, for objects the size test accepts.
    walk(0x01000000, 24, 0x0005A458, 0x0005A459, [](uint32_t object) {
        if ((rd32(object + game_object::kFlags) & game_object::flag::kActiveAndTriggerable) !=
            game_object::flag::kActiveAndTriggerable)
            return;
        if (!active(object, 0x0005A45A) || !(rd32(object + game_object::kFlags) & game_object::flag::kAreaAwake))
            return;
        g_ecx = object;
        vavodo_call(sub_00092CE0, 0x0005A45B);
        if (g_eax == 1 && within_range(object)) add(3, object);
    });
    vavodo_ret();
}

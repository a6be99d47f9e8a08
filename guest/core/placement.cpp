// The placement factories' shared steps (see placement.h).
#include "guest/core/placement.h"

#include "guest/actors/actor_layout.h"
#include "guest/core/database_walk.h"
#include "guest/spawning/game_object.h"

namespace placement {

namespace {
// Added to the world-step record's address, not followed as a pointer, so the registry lies inside
// that record.
const uint32_t kRegistry = 0x2784;
const uint32_t kActorWord = 0x16C;
}  // namespace

uint32_t allocate(uint32_t bytes, uint32_t ra) {
    vavodo_call_cdecl(sub_000E6B50, ra, {bytes});
    const uint32_t block = g_eax;
    if (!block) VAVODO_LOG_ONCE("[PLACE] no pool memory for a placed object of %u bytes\n", bytes);
    return block;
}

uint32_t allocate_and_construct(uint32_t bytes, vavodo_fn constructor, uint32_t ra) {
    const uint32_t block = allocate(bytes, ra);
    if (!block) return 0;
    g_ecx = block;
    vavodo_call(constructor, ra + 1);
    return block;
}

// Call this after the constructor, because it replaces the role word the constructor left.
void set_identity(uint32_t object, uint32_t record, uint32_t key, uint32_t role) {
    set_name_and_key(object, record, key);
    wr32(object + game_object::kKindCode, role);
}

void set_name_and_key(uint32_t object, uint32_t record, uint32_t key) {
    wr32(object + game_object::kName, name_of(record));
    wr32(object + game_object::kId, key);
}

void place(uint32_t object, uint32_t slot, uint32_t x, uint32_t y, uint32_t z, uint32_t ra) {
    // Taken before the three pushes, so restoring it drops all 12 argument bytes whether or not
    // the callee popped them.
    const uint32_t after = g_esp;
    vavodo_push32(z);
    vavodo_push32(y);
    vavodo_push32(x);
    vavodo_vcall(object, slot, ra);
    g_esp = after;
}

void place_from(uint32_t object, uint32_t slot, uint32_t vector, uint32_t ra) {
    place(object, slot, rd32(vector), rd32(vector + 4), rd32(vector + 8), ra);
}

// Uses two return addresses, so a caller passing 0x000F4390 must continue from 0x000F4392.
void place_pose(uint32_t object, uint32_t position, uint32_t orientation, uint32_t ra) {
    place_from(object, kPositionSlot, position, ra);
    place_from(object, kOrientationSlot, orientation, ra + 1);
}

void place_anchors(uint32_t object, uint32_t ra) {
    const uint32_t after = g_esp;
    vavodo_push32(object + 0xF0);
    vavodo_vcall(object, kAnchorSlotA, ra);
    g_esp = after;
    vavodo_push32(object + 0xE0);
    vavodo_vcall(object, kAnchorSlotB, ra + 1);
    g_esp = after;
}

uint32_t find_in_bucket(uint32_t record, uint32_t bucket, uint32_t id, uint32_t ra) {
    const uint32_t mark = g_esp;
    // The mask has one bit per bucket, so bucket 2 gives 4, and the index must stay below 32. The
    // cursor's guest local lives until the release below, so the walk has to finish first.
    const BucketCursor cursor{sub_000F2730, record + kRegistry, 1u << bucket, vavodo_locals(4, 4)};
    uint32_t entry = cursor.first(bucket, ra);
    while (entry && rd32(entry + 4) != id) entry = cursor.next(entry, ra + 1);
    // Reached on a match and on an exhausted walk alike; entry is then the match or 0.
    vavodo_locals_release(mark);
    return entry;
}

void construct_actor_in_place(uint32_t object, uint32_t ra) {
    g_ecx = object;
    vavodo_call(sub_00097620, ra);
    wr32(object, actors::kActorVtable);
    g_ecx = object + actors::actor::kCombatTracker;
    vavodo_call(sub_000BF8E0, ra + 1);
    wr32(object + game_object::kClassFlags, rd32(object + game_object::kClassFlags) | 0x40002);
    // Clears 0x80000 and leaves 0x1000 set whatever it was before, keeping the other bits: 0x80001
    // becomes 0x1001.
    wr32(object + game_object::kFlags, (rd32(object + game_object::kFlags) & ~0x81000u) | 0x1000);
    wr32(object + kActorWord, 0);
    wr32(object, actors::kActorVtable);
}

}  // namespace placement

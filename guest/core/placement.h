// What every placement factory of the level load shares: the record's body,
// the pool block and its constructor, the object's identity words, the
// position, orientation and anchor slots, and the lookup of a level resource
// by id in one bucket of the resource registry. Each helper that makes more
// than one guest call uses `ra` for its first call and `ra + 1` for the next.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

namespace placement {

// Virtual slots of every placed object class (byte offsets into the vtable).
inline constexpr uint32_t kPositionSlot = 0x28, kOrientationSlot = 0x2C;
inline constexpr uint32_t kAnchorSlotA = 0x64, kAnchorSlotB = 0x68;

// The record's body: after the kind word, the name-block length N and the
// N-byte name block.
inline uint32_t body_of(uint32_t record) {
    return record + 8 + rd32(record + 4);
}
// The name block, which the object keeps by address (the package stays
// loaded while the object lives).
inline uint32_t name_of(uint32_t record) {
    return record + 8;
}

// A block of `bytes` from the game pool (the caller removes the size), or 0.
// A failed allocation is logged once.
uint32_t allocate(uint32_t bytes, uint32_t ra);

// A pool block run through its constructor (ecx = the block, no stack
// arguments; ra + 1). The constructor is never called for a failed
// allocation: the factory then returns 0 and writes nothing, since the
// object's fields would otherwise land on low guest memory.
uint32_t allocate_and_construct(uint32_t bytes, vavodo_fn constructor, uint32_t ra);

// +20 the key, +24 the name block, +0x114 the role word.
void set_identity(uint32_t object, uint32_t record, uint32_t key, uint32_t role);
// The same without the role word (kinds whose constructor's role stays).
void set_name_and_key(uint32_t object, uint32_t record, uint32_t key);

// Slot 10 or 11 with three float words, pushed z, y, x so the callee finds x
// at [esp+4]; the callee pops 12. The stack is left as a correct callee
// leaves it, even when the slot does not resolve.
void place(uint32_t object, uint32_t slot, uint32_t x, uint32_t y, uint32_t z, uint32_t ra);
// The same with the vector at a guest address (three consecutive floats).
void place_from(uint32_t object, uint32_t slot, uint32_t vector, uint32_t ra);
// Slot 10 from `position` (ra), slot 11 from `orientation` (ra + 1).
void place_pose(uint32_t object, uint32_t position, uint32_t orientation, uint32_t ra);
// Slot 25 with the object's own +0xF0 (ra), slot 26 with its +0xE0 (ra + 1);
// each pops its one argument.
void place_anchors(uint32_t object, uint32_t ra);

// The first entry of registry bucket `bucket` of the world-step record whose
// id word (+4) equals `id`, or 0. The walk starts at the bucket's head (when
// that is empty, the registry's continue step from the bucket, ra) and goes
// on through the continue step (ra + 1) with that bucket's mask only, the
// bucket index in a guest local as the step expects. An id of 0 is searched
// like any other.
uint32_t find_in_bucket(uint32_t record, uint32_t bucket, uint32_t id, uint32_t ra);
// The same for an id the record may leave 0 (none): 0 without a walk.
inline uint32_t find_named(uint32_t record, uint32_t bucket, uint32_t id, uint32_t ra) {
    return id ? find_in_bucket(record, bucket, id, ra) : 0;
}
// Bucket-0 resources carry their registry node at +4: the resource itself.
inline uint32_t resource_of_node(uint32_t node) {
    return node ? node - 4 : 0;
}

// A level type table's setter with (index, value), both pushed as it takes
// them; the caller removes them.
inline void set_table_entry(vavodo_fn setter, uint32_t index, uint32_t value, uint32_t ra) {
    vavodo_call_cdecl(setter, ra, {index, value});
}

// The in-place object kind shared by the actor constructor and the path
// actor factory: the game object's constructor (ra), the actor vtable, the
// combat tracker's reset at +0x130 (ra + 1), the actor's flag words, and the
// vtable written again (the base's calls may have replaced it).
void construct_actor_in_place(uint32_t object, uint32_t ra);

}  // namespace placement

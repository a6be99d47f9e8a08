// The release of one effect slot of a cutscene cast entry, shared by the cast
// effect-slot command (which clears a slot before starting a new effect in
// it) and the cutscene end (which clears every slot of every cast member);
// and the walk over the world's objects that the scene start and end share.
#pragma once
#include <cstdint>

namespace cutscene {

// The guest return addresses the three calls of a release push: each caller
// gives its own sites.
struct EffectSlotSites {
    uint32_t lookup;   // sub_0008E190 (effect by id)
    uint32_t detach;   // sub_000860C0 (on the character)
    uint32_t release;  // sub_0008E1B0 (id, 0)
};

// When the word at `slot` holds an effect id: looks the effect up, detaches
// its object (node +12) from the character at `entry` +8 (read at the call;
// no detach when it is 0), releases the effect at once and clears the slot.
// An id that is no longer found is still released and cleared. Returns
// whether the slot held one.
bool release_effect_slot(uint32_t entry, uint32_t slot, const EffectSlotSites& sites);

// How a walk's fetches (sub_000196D0 on the database) are made: the return
// address of the first object's fetch, made only when the first bucket is
// empty, and of each successor's; and whether the first object fetched is
// stored as the iterator's current one before its successor is asked for.
struct WalkSites {
    uint32_t first;
    uint32_t next;
    bool store_first;
};

// Walks the objects of `mask` in database `db` from bucket `first_bucket`
// with the 16-byte ObjectIterator at `it` {table, current, bucket, mask}
// (its bucket index is handed to each fetch by address). Each object's
// successor is fetched before `each` handles it, so an object that leaves
// the database during its call does not break the walk.
void walk_objects(uint32_t db, uint32_t it, uint32_t first_bucket, uint32_t mask, const WalkSites& sites,
                  void (*each)(uint32_t object));

}  // namespace cutscene

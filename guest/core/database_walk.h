// Walks over the buckets of a registry (the main database, or the world-step
// record's resource registry): its continue step takes the registry in ecx
// and (entry or 0 for the bucket's start, mask, &bucket index), and answers
// the next entry of the mask's buckets in eax. Shared by the world step's
// passes, the level walks, the level start and the placement lookups.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

// One walk's state: the step routine, the registry, the mask, and the guest
// local (in the caller's frame) that holds the bucket index the step moves.
struct BucketCursor {
    vavodo_fn step;
    uint32_t registry, mask, index;

    // The first entry from `bucket`: its head, or, when that is empty, the
    // step from the bucket's start (ra).
    uint32_t first(uint32_t bucket, uint32_t ra) const {
        wr32(index, bucket);
        const uint32_t head = rd32(registry + 4 * bucket);
        return head ? head : next(0, ra);
    }
    // The entry after `entry` (ra).
    uint32_t next(uint32_t entry, uint32_t ra) const {
        g_ecx = registry;
        vavodo_call_args(step, ra, {entry, mask, index});
        return g_eax;
    }
};

// Walks the main database's buckets of `mask` from `first_bucket`; the
// successor is fetched before `visit` runs, so the visit may unlink the
// object. The first step returns to `ra`, each later one to `ra + 1`.
template <typename Visit>
void database_walk(uint32_t record, uint32_t mask, uint32_t first_bucket, uint32_t ra, Visit visit) {
    const uint32_t mark = g_esp;
    const BucketCursor cursor{sub_000196D0, record, mask, vavodo_locals(4, 4)};
    uint32_t object = cursor.first(first_bucket, ra);
    while (object) {
        const uint32_t next = cursor.next(object, ra + 1);
        visit(object);
        object = next;
    }
    vavodo_locals_release(mark);
}

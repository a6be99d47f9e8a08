// A walk over the main database's buckets (its record in ecx of the bucket
// step 0x000196D0), shared by the world step's passes and the level walks.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

// Walks the buckets of `mask` from `first_bucket`; the successor is fetched
// before `visit` runs, so the visit may unlink the object. The first step
// returns to `ra`, each later one to `ra + 1`.
template <typename Visit>
void database_walk(uint32_t record, uint32_t mask, uint32_t first_bucket, uint32_t ra, Visit visit) {
    const uint32_t mark = g_esp;
    const uint32_t index = vavodo_locals(4, 4);
    wr32(index, first_bucket);
    uint32_t object = rd32(record + 4 * first_bucket);
    if (!object) {
        g_ecx = record;
        vavodo_call_args(sub_000196D0, ra, {0, mask, index});
        object = g_eax;
    }
    while (object) {
        g_ecx = record;
        vavodo_call_args(sub_000196D0, ra + 1, {object, mask, index});
        const uint32_t next = g_eax;
        visit(object);
        object = next;
    }
    vavodo_locals_release(mark);
}

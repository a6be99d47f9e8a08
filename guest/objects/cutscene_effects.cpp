// The release of one effect slot of a cutscene cast entry and the walk over
// the world's objects (see the header).
#include "guest/objects/cutscene_effects.h"

#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

namespace cutscene {

namespace {
const uint32_t kNodeObject = 0x0C;  // effect node: the effect's attachable object
}

bool release_effect_slot(uint32_t entry, uint32_t slot, const EffectSlotSites& sites) {
    const uint32_t id = rd32(slot);
    if (id == 0) return false;
    vavodo_call_cdecl(sub_0008E190, sites.lookup, {id});
    const uint32_t node = g_eax;
    // An entry without a character has nothing to detach from: the
    // character method would run on an object at guest 0.
    const uint32_t character = rd32(entry + kCastObject);
    if (node != 0 && character != 0) {
        g_ecx = character;
        vavodo_call_args(sub_000860C0, sites.detach, {rd32(node + kNodeObject)});
    }
    vavodo_call_cdecl(sub_0008E1B0, sites.release, {id, 0});
    wr32(slot, 0);
    return true;
}

void walk_objects(uint32_t db, uint32_t it, uint32_t first_bucket, uint32_t mask, const WalkSites& sites,
                  void (*each)(uint32_t object)) {
    wr32(it, db);
    wr32(it + 8, first_bucket);
    wr32(it + 12, mask);
    uint32_t current = rd32(db + 4 * first_bucket);
    wr32(it + 4, current);
    if (current == 0) {
        g_ecx = db;
        vavodo_call_args(sub_000196D0, sites.first, {0, mask, it + 8});
        current = g_eax;
        if (sites.store_first) wr32(it + 4, current);
    }
    while (current) {
        g_ecx = db;
        vavodo_call_args(sub_000196D0, sites.next, {current, mask, it + 8});
        const uint32_t next = g_eax;
        wr32(it + 4, next);
        each(current);
        current = next;
    }
}

}  // namespace cutscene

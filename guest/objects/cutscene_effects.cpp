// The release of one effect slot of a cutscene cast entry (see the header).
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

}  // namespace cutscene

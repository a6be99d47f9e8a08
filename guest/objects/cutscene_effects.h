// The release of one effect slot of a cutscene cast entry, shared by the cast
// effect-slot command (which clears a slot before starting a new effect in
// it) and the cutscene end (which clears every slot of every cast member).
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

}  // namespace cutscene

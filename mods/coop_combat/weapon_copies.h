// The extra players' weapon copies in clone mode: a copy of one of player
// 1's weapon objects (or one of the player's own weapons) built by handing a
// private copy of its placement record to the level loader once more, with a
// new name, loader key and, for another hero, that hero's model and texture;
// every copy is entered in the live slot's weapon lists (coop_state.h).
// Game thread only.
#pragma once
#include <cstdint>

// The live slot's copy of `weapon` for attach slot `slot` (0-3 hands, 7
// ranged, 10 back); `own` nonzero builds one of his own weapons. Answers the
// copy, the existing copy of a weapon already paired (own 0), or 0 when
// nothing was built. The guest eax, ecx, edx and esp are as on entry.
uint32_t coop_build_weapon_as(uint32_t weapon, uint32_t slot, uint32_t own);
// The copy for the bone the last AttachToBone child lookup saw.
uint32_t coop_build_weapon_ext(uint32_t weapon);
// The model and texture of the live player's own weapon in `slot` (0 to 3)
// for his hero; 1 when there is one (model nonzero), else 0.
int coop_p2_wslot(uint32_t slot, uint32_t* model, uint32_t* texture);
// Diagnostics: the level's placement records whose name holds `pattern`.
void mk_recdump(const char* pattern);

// The own weapons of the retail heroes, model and texture per hand slot.
struct coop_wset {
    const char* hero;
    uint32_t model[4], texture[4];
};
constexpr int kCoopWsets = 4;
extern const coop_wset coop_wsets[kCoopWsets];

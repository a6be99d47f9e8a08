// Which model, node and view routines run on behalf of which co-op player:
// eleven small game functions count their calls in the row of the co-op
// phase that is live (coop_tn), then run the game's body. Game thread only.
#pragma once
#include <cstdint>

#include "mods/coop/coop_state.h"

// The counted functions, counter k at entry k (co-op's trace report names them).
constexpr uint32_t kCoopTracedFns[kCoopTraced] = {0x00018160, 0x000181A0, 0x00025E10, 0x000264E0,
                                                  0x00026580, 0x00026C20, 0x000278C0, 0x0003D8A0,
                                                  0x0003D920, 0x0003D990, 0x0003D9B0};

// The phase counters: no switch, a call counts whenever a co-op player
// method runs (coop_phase not 0). The report stands in for the co-op
// player model's own until that lands.
#include "mods/fixes/phase_counters.h"

#include <algorithm>
#include <iterator>

#include "mods/coop/coop_state.h"
#include "runtime/env.h"
#include "runtime/placeholders.h"
#include "runtime/vavodo.h"

namespace {

// The counted functions, counter k at entry k.
constexpr uint32_t kCounted[kCoopTraced] = {0x00018160, 0x000181A0, 0x00025E10, 0x000264E0,
                                            0x00026580, 0x00026C20, 0x000278C0, 0x0003D8A0,
                                            0x0003D920, 0x0003D990, 0x0003D9B0};

template <uint32_t K, void (*Body)()>
void phase_counter() {
    static_assert(K < kCoopTraced);
    if (coop_phase != 0 && coop_phase < kCoopPhases) coop_tn[coop_phase * kCoopTraced + K]++;
    Body();
}

}  // namespace

void mk_coop_trace_dump() {
    const uint32_t* const p1 = coop_tn + kCoopTraced;
    const uint32_t* const p2 = coop_tn + 2 * kCoopTraced;
    for (uint32_t k = 0; k < kCoopTraced; k++)
        if (p1[k] != 0 || p2[k] != 0)
            mk_dbg("[COOPTRACE] %08X  P1 step %u  P2 step %u\n", kCounted[k], p1[k], p2[k]);
    std::fill(std::begin(coop_tn), std::end(coop_tn), 0u);
}

// Object vector copy and state test, the model node's matrix, opacity,
// colour, world matrix and matrix product, and the model instance's two
// scene submissions and two part queries.
void sub_00018160() { phase_counter<0, sub_00018160_gen>(); }
void sub_000181A0() { phase_counter<1, sub_000181A0_gen>(); }
void sub_00025E10() { phase_counter<2, sub_00025E10_gen>(); }
void sub_000264E0() { phase_counter<3, sub_000264E0_gen>(); }
void sub_00026580() { phase_counter<4, sub_00026580_gen>(); }
void sub_00026C20() { phase_counter<5, sub_00026C20_gen>(); }
void sub_000278C0() { phase_counter<6, sub_000278C0_gen>(); }
void sub_0003D8A0() { phase_counter<7, sub_0003D8A0_gen>(); }
void sub_0003D920() { phase_counter<8, sub_0003D920_gen>(); }
void sub_0003D990() { phase_counter<9, sub_0003D990_gen>(); }
void sub_0003D9B0() { phase_counter<10, sub_0003D9B0_gen>(); }

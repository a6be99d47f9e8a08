// The phase counters: no switch, a call counts whenever a co-op player
// method runs (coop_phase not 0). Co-op's trace report reads them.
#include "mods/fixes/phase_counters.h"


#include "mods/coop/coop_state.h"
#include "runtime/vavodo.h"

namespace {

template <uint32_t K, void (*Body)()>
void phase_counter() {
    static_assert(K < kCoopTraced);
    if (coop_phase != 0 && coop_phase < kCoopPhases) coop_tn[coop_phase * kCoopTraced + K]++;
    Body();
}

}  // namespace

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

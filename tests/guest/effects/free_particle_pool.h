// The effects' particle pool as a bank load leaves it, built by hand: every
// record free in address order, the counters 0. Shared by the effect tests
// and the play frame benchmark.
#pragma once
#include <cstdint>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/guest_memory.h"

namespace vavodo_test::effects {

inline void build_free_pool() {
    for (uint32_t i = 0; i < fx::kParticleCount; i++)
        wr32(fx::particle(i) + fx::EffectParticle::kLink, i + 1 < fx::kParticleCount ? fx::particle(i + 1) : 0);
    wr32(fx::g_fx_free_particles, fx::g_fx_particles);
    wr32(fx::stat_word(fx::stats::kTaken), 0);
    wr32(fx::stat_word(fx::stats::kInUse), 0);
}

}  // namespace vavodo_test::effects

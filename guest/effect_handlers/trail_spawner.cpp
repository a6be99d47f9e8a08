// The trail spawner: the box spawner's heads, each given a chain of up to N
// segment records from the free list, all at the head's start position, for
// the trail mover to unfold along the head's path.
#include "guest/effect_handlers/handler_contract.h"

namespace {

using namespace effect_handlers;

constexpr uint32_t kSegments = HandlerRecord::kParams + 0x30;  // N, i32

// The chain of the head: segments until N are made or the free list is empty.
void grow_trail(SpawnCall& call, uint32_t head) {
    wr32(head + Particle::kChainNext, 0);
    wr32(head + Particle::kChainLast, 0);
    const int32_t n = static_cast<int32_t>(rd32(call.record + kSegments));
    int32_t made = 0;
    uint32_t previous = 0;
    while (made < n) {
        vavodo_call(sub_00036CE0, call.ra(kFirstOwnSite + 6));
        const uint32_t g = g_eax;
        if (g == 0) break;
        made++;
        wr32((previous ? previous : head) + Particle::kChainNext, g);
        for (uint32_t i = 0; i < 4; i++) wr32(g + 4 * i, rd32(head + Particle::kPosition + 4 * i));
        wr32(g + Particle::kChainPrevious, previous);
        wr32(g + Particle::kLink, 0);
        wr32(g + Particle::kChainNext, 0);
        previous = g;
    }
    wr32(head + Particle::kChainCount, static_cast<uint32_t>(made));
    wr32(head + Particle::kChainLast, previous);
}

}  // namespace

// (emitter, record, dt): trail heads with their chains; an empty pool ends the call.
void sub_00031910() {
    SpawnerShape shape = box_spawner_shape(0x00031910);
    shape.allocate = sub_0003B410;
    shape.empty_pool_ends = true;
    shape.after_particle = grow_trail;
    run_spawner(shape);
}

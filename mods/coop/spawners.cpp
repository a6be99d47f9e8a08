// Enemy multiplication through spawners.
#include "mods/coop/coop_spawners.h"

#include <cstring>

#include "runtime/guest_context.h"
#include "mods/coop/coop_state.h"

coop_pool_rec coop_pool[kCoopPoolMax];
uint32_t coop_lad_force;

uint32_t coop_spawnlog(const char*, vavodo_fn body) {
    body();
    return g_eax;
}

uint32_t coop_a6480() { return 0; }

void coop_lad_keep(uint32_t, uint32_t, uint32_t) {}

void coop_pool_frame_x() {}

void coop_spawners_reset_for_tests() {
    std::memset(coop_pool, 0, sizeof coop_pool);
    coop_lad_force = 0;
}

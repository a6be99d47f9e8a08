// The rock slots' burst bookkeeping: a fire pot the game bursts by itself
// creates effect 115 from its burst routine; the slot nearest that effect
// is marked so the end of its flight does not burst it again.
#include "mods/fixes/rock_flames.h"

#include "mods/fixes/hero_hooks.h"
#include "runtime/vavodo.h"

uint8_t s_self_burst;
uint32_t s_burst_n;

namespace {
constexpr uint32_t kBurstEffect = 115, kBurstReturn = 0x000D76AD;
constexpr uint32_t kCurrent = 0x408;
constexpr float kNearSquared = 100.0f;

bool in_guest(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
}  // namespace

void fire_rock_burst_seen(uint32_t id, uint32_t position, uint32_t return_address) {
    if (id != kBurstEffect || !in_guest(position) || return_address != kBurstReturn || s_self_burst) return;
    s_burst_n++;
    const float x = rdf(position), y = rdf(position + 4), z = rdf(position + 8);
    int nearest = -1;
    float best = kNearSquared;
    for (int k = 0; k < 8; k++) {
        const uint32_t rock = s_rock_obj[k];
        if (rock == 0 || s_rock_burst[k]) continue;
        const float dx = rdf(rock + kCurrent) - x, dy = rdf(rock + kCurrent + 4) - y, dz = rdf(rock + kCurrent + 8) - z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    if (nearest >= 0) s_rock_burst[nearest] = 1;
}

void rock_flames_reset() {
    s_self_burst = 0;
    s_burst_n = 0;
}

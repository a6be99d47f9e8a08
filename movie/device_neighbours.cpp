// Stand-in for the gamma pass until it is built: it has nothing to do and
// keeps the ramp it is given.
#include "movie/device_neighbours.h"

#include <cstring>

namespace {
device_neighbour_calls g_seen;
uint16_t g_ramp[3 * 256];
bool g_ramp_held;

void hold_identity() {
    if (g_ramp_held) return;
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 256; ++i) g_ramp[t * 256 + i] = static_cast<uint16_t>(i * 257);
    g_ramp_held = true;
}
}  // namespace

device_neighbour_calls& device_neighbours_seen() { return g_seen; }

uint32_t d3d8_gamma_begin(plat_d3d_rtv*) { return 1; }
void d3d8_gamma_end(plat_d3d_rtv*) {}
void d3d8_gamma_get(uint16_t* out) {
    hold_identity();
    if (out) std::memcpy(out, g_ramp, sizeof g_ramp);
}
void d3d8_gamma_set(const uint16_t* ramp) {
    if (!ramp) return;
    std::memcpy(g_ramp, ramp, sizeof g_ramp);
    g_ramp_held = true;
}
void d3d8_gamma_shutdown() {
    ++g_seen.gamma_shutdowns;
    g_ramp_held = false;
}

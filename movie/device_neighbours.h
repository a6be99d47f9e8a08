// What the movie device calls of its neighbours that come later: the gamma
// pass. Until it arrives, device_neighbours.cpp stands in for it.
#pragma once
#include <cstdint>

struct plat_d3d_rtv;

// Gamma pass: 0 drawn, 1 nothing to do, negative on failure.
uint32_t d3d8_gamma_begin(plat_d3d_rtv* view);
void d3d8_gamma_end(plat_d3d_rtv* view);
// The ramp: 3 tables of 256 16-bit entries (1536 bytes).
void d3d8_gamma_get(uint16_t* out);
void d3d8_gamma_set(const uint16_t* ramp);
void d3d8_gamma_shutdown();

// What the stand-in was told, for tests of the device.
struct device_neighbour_calls {
    int gamma_shutdowns;
};
device_neighbour_calls& device_neighbours_seen();

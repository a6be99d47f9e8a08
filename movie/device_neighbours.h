// What the movie device calls of its neighbours that come later: the gamma
// pass, the register combiners and the vertex-shader translator. Until they
// arrive, device_neighbours.cpp stands in for them.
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

uint32_t d3d8_combiners_init();
void d3d8_combiners_shutdown();
void d3d8_combiners_set_pixel_shader(uint32_t token);
void d3d8_combiners_mark_dirty();
// 1 when a combiner shader is bound for the draw, else 0.
int d3d8_combiners_prepare_draw();

uint32_t d3d8_vsh_init();
void d3d8_vsh_shutdown();
void d3d8_vsh_set_constant(int32_t first, const float* data, uint32_t count);
// 1 when a translated vertex shader is bound for the draw, else 0.
int d3d8_vsh_prepare_draw(uint32_t value);

// What the stand-ins were told, for tests of the device.
struct device_neighbour_calls {
    int combiner_inits, combiner_shutdowns, dirty_marks, vsh_inits, vsh_shutdowns, constant_sets, gamma_shutdowns;
    uint32_t pixel_shader_token;
};
device_neighbour_calls& device_neighbours_seen();

#include "movie/d3d8_device.h"

d3d8_device_record g_device_state;
d3d8_device_object g_device;
uint8_t g_device_initialized;

d3d8_device_object* xbox_GetD3DDevice() { return g_device_initialized ? &g_device : nullptr; }
plat_d3d_device* d3d8_GetD3D11Device() { return g_device_state.device; }
plat_d3d_device* d3d8_GetD3D11Context() { return g_device_state.device; }
plat_d3d_movie_ops* d3d8_GetMovieOps() { return g_device_state.movie; }

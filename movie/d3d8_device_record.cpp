/*
 * Holds the movie device's single record, interface object and initialized flag. They start
 * zeroed, so the getters that read the record return null or 0 until it is filled.
 */
#include "movie/d3d8_device.h"

d3d8_device_record g_device_state;
d3d8_device_object g_device;
uint8_t g_device_initialized;

d3d8_device_object* xbox_GetD3DDevice() { return g_device_initialized ? &g_device : nullptr; }
// Returns the object whether or not a device exists, unlike xbox_GetD3DDevice.
d3d8_device_object* d3d8_GetDevice() { return &g_device; }
plat_d3d_device* d3d8_GetD3D11Device() { return g_device_state.device; }
plat_d3d_device* d3d8_GetD3D11Context() { return g_device_state.device; }
plat_d3d_movie_ops* d3d8_GetMovieOps() { return g_device_state.movie; }
plat_dxgi_swap_chain* d3d8_GetSwapChain() { return g_device_state.swap_chain; }
plat_d3d_rtv* d3d8_GetDefaultRTV() { return g_device_state.default_rtv; }
uintptr_t d3d8_GetHWND() { return g_device_state.window; }
uint32_t d3d8_GetBackbufferWidth() { return g_device_state.backbuffer_width; }
uint32_t d3d8_GetBackbufferHeight() { return g_device_state.backbuffer_height; }

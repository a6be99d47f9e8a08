// The record of the movie device and the accessors through which the other
// families (resources, state, shaders) reach its Direct3D 11 objects.
#pragma once
#include <cstdint>

class plat_d3d_device;
class plat_d3d_movie_ops;

// The Direct3D-8-style device object: its first word is its interface table.
struct d3d8_device_object {
    const void* vtbl;
};

struct d3d8_device_record {
    // The Direct3D 11 device with its immediate context (one platform
    // object); null until a device is created.
    plat_d3d_device* device;
    // What the movie device needs beyond it (same objects); null with it.
    plat_d3d_movie_ops* movie;
    uint32_t backbuffer_width, backbuffer_height;
};

extern d3d8_device_record g_device_state;
extern d3d8_device_object g_device;
extern uint8_t g_device_initialized;

// `g_device` while a device exists, else null.
d3d8_device_object* xbox_GetD3DDevice();
plat_d3d_device* d3d8_GetD3D11Device();
// The immediate context: the device object's render-thread side.
plat_d3d_device* d3d8_GetD3D11Context();
plat_d3d_movie_ops* d3d8_GetMovieOps();

// Surfaces of the movie device: views of one level and slice of a
// Direct3D 11 texture, locked through a staging copy (or, for a palettized
// level, through its texture's system copy).
#pragma once
#include <cstdint>

struct plat_d3d_texture;
struct d3d8_texture_ref;
struct plat_d3d_rtv;
struct plat_d3d_dsv;
struct d3d8_device_object;
struct d3d8_surface;

// The console's surface description.
struct d3d8_surface_desc {
    uint32_t Format, Type, Usage, Pool, Size, MultiSampleType, Width, Height;
};
struct d3d8_locked_rect {
    int32_t Pitch;
    void* pBits;
};
struct d3d8_rect {
    int32_t left, top, right, bottom;
};

struct d3d8_surface_vtbl {
    uint32_t (*QueryInterface)(d3d8_surface* self, const void* iid, void** out);
    uint32_t (*AddRef)(d3d8_surface* self);
    uint32_t (*Release)(d3d8_surface* self);
    uint32_t (*GetDevice)(d3d8_surface* self, d3d8_device_object** out);
    uint32_t (*GetDesc)(d3d8_surface* self, d3d8_surface_desc* out);
    uint32_t (*LockRect)(d3d8_surface* self, d3d8_locked_rect* out, const d3d8_rect* rect, uint32_t flags);
    uint32_t (*UnlockRect)(d3d8_surface* self);
};

struct d3d8_surface {
    const d3d8_surface_vtbl* vtbl;
    int32_t ref;
    d3d8_texture_ref* texture;  // the surface holds one count
    plat_d3d_rtv* rtv;
    plat_d3d_dsv* dsv;
    uint32_t width, height;
    uint32_t format;
    uint32_t pool, usage;
    uint32_t subresource;
    uint32_t multisample_type;
    uint32_t samples;
    // While locked through staging.
    plat_d3d_texture* staging;
    uint8_t* mapped;
    uint32_t mapped_pitch;
    uint32_t lock_left, lock_top;
    uint32_t locked, read_only;
    // A palettized level locks its texture's system copy.
    uint32_t palettized_copy;
    uint8_t* copy;
    uint32_t copy_pitch;
    uint32_t palette;
};

extern const d3d8_surface_vtbl g_sf_vtbl;

d3d8_surface* d3d8_surface_create(d3d8_texture_ref* texture, uint32_t level, uint32_t slice, uint32_t width,
                                  uint32_t height, uint32_t format, uint32_t pool, uint32_t usage,
                                  uint32_t multisample_type, uint8_t* system_copy, uint32_t palette);
d3d8_surface* xbox_d3d8_surface_wrap(d3d8_texture_ref* texture, uint32_t width, uint32_t height, uint32_t format);
uint32_t d3d8_CreateImageSurfaceImpl(uint32_t width, uint32_t height, uint32_t format, d3d8_surface** out);

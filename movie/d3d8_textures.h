// Plain, cube and volume textures of the movie device. Each keeps every
// level in a system copy in the stored layout of its format code; an unlock
// uploads the named level, undoing the swizzle and converting the pixels.
#pragma once
#include <cstdint>

#include "movie/d3d8_surfaces.h"

struct plat_d3d_texture;
struct plat_d3d_srv;
struct d3d8_texture_ref;
struct d3d8_texture;
struct d3d8_volume;

struct d3d8_volume_desc {
    uint32_t Format, Type, Usage, Pool, Size, Width, Height, Depth;
};
struct d3d8_locked_box {
    int32_t RowPitch, SlicePitch;
    void* pBits;
};
struct d3d8_box {
    uint32_t Left, Top, Right, Bottom, Front, Back;
};

// Interface table shared in shape by plain and cube textures (the cube's
// level methods take the face first).
struct d3d8_texture_vtbl {
    uint32_t (*QueryInterface)(d3d8_texture* self, const void* iid, void** out);
    uint32_t (*AddRef)(d3d8_texture* self);
    uint32_t (*Release)(d3d8_texture* self);
    uint32_t (*GetDevice)(d3d8_texture* self, d3d8_device_object** out);
    uint32_t (*SetPriority)(d3d8_texture* self, uint32_t priority);
    uint32_t (*GetPriority)(d3d8_texture* self);
    void (*PreLoad)(d3d8_texture* self);
    uint32_t (*GetType)(d3d8_texture* self);
    uint32_t (*GetLevelCount)(d3d8_texture* self);
};
struct d3d8_tex_vtbl : d3d8_texture_vtbl {
    uint32_t (*GetLevelDesc)(d3d8_texture* self, uint32_t level, d3d8_surface_desc* out);
    uint32_t (*GetSurfaceLevel)(d3d8_texture* self, uint32_t level, d3d8_surface** out);
    uint32_t (*LockRect)(d3d8_texture* self, uint32_t level, d3d8_locked_rect* out, const d3d8_rect* rect,
                         uint32_t flags);
    uint32_t (*UnlockRect)(d3d8_texture* self, uint32_t level);
};
struct d3d8_cube_vtbl : d3d8_texture_vtbl {
    uint32_t (*GetLevelDesc)(d3d8_texture* self, uint32_t level, d3d8_surface_desc* out);
    uint32_t (*GetCubeMapSurface)(d3d8_texture* self, uint32_t face, uint32_t level, d3d8_surface** out);
    uint32_t (*LockRect)(d3d8_texture* self, uint32_t face, uint32_t level, d3d8_locked_rect* out,
                         const d3d8_rect* rect, uint32_t flags);
    uint32_t (*UnlockRect)(d3d8_texture* self, uint32_t face, uint32_t level);
};
struct d3d8_voltex_vtbl : d3d8_texture_vtbl {
    uint32_t (*GetLevelDesc)(d3d8_texture* self, uint32_t level, d3d8_volume_desc* out);
    uint32_t (*GetVolumeLevel)(d3d8_texture* self, uint32_t level, d3d8_volume** out);
    uint32_t (*LockBox)(d3d8_texture* self, uint32_t level, d3d8_locked_box* out, const d3d8_box* box,
                        uint32_t flags);
    uint32_t (*UnlockBox)(d3d8_texture* self, uint32_t level);
};

// One record for the three kinds; `vtbl` tells them apart. A plain texture
// has depth 1 and one face, a cube six faces, a volume its depth.
struct d3d8_texture {
    const d3d8_texture_vtbl* vtbl;
    int32_t ref;
    d3d8_texture_ref* texture;
    plat_d3d_srv* srv;  // none only when no view could be made
    uint32_t width, height, levels, depth;
    uint32_t format, dxgi;
    uint32_t usage;
    uint8_t* system;
    uint32_t row_size;  // of level 0
    uint32_t locked;
    uint32_t palette;
    uint32_t faces;
    uint32_t linear_noted;  // a swizzled level without a power-of-two side was reported
};

struct d3d8_volume_vtbl {
    uint32_t (*QueryInterface)(d3d8_volume* self, const void* iid, void** out);
    uint32_t (*AddRef)(d3d8_volume* self);
    uint32_t (*Release)(d3d8_volume* self);
    uint32_t (*GetDevice)(d3d8_volume* self, d3d8_device_object** out);
    uint32_t (*GetContainer)(d3d8_volume* self, const void* iid, void** out);
    uint32_t (*GetDesc)(d3d8_volume* self, d3d8_volume_desc* out);
    uint32_t (*LockBox)(d3d8_volume* self, d3d8_locked_box* out, const d3d8_box* box, uint32_t flags);
    uint32_t (*UnlockBox)(d3d8_volume* self);
};
struct d3d8_volume {
    const d3d8_volume_vtbl* vtbl;
    int32_t ref;
    d3d8_texture* volume;  // counted
    uint32_t level;
};

extern const d3d8_tex_vtbl g_tex_vtbl;
extern const d3d8_cube_vtbl g_cube_vtbl;
extern const d3d8_voltex_vtbl g_voltex_vtbl;
extern const d3d8_volume_vtbl g_vol_vtbl;

uint32_t d3d8_CreateTextureImpl(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                d3d8_texture** out);
uint32_t d3d8_CreateCubeTextureImpl(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                    d3d8_texture** out);
uint32_t d3d8_CreateVolumeTextureImpl(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                      uint32_t usage, uint32_t format, d3d8_texture** out);

void d3d8_upload_mip_level(plat_d3d_texture* texture, uint32_t format, uint32_t width, uint32_t height,
                           uint32_t subresource, const uint8_t* source, uint32_t source_pitch, uint32_t palette);
uint8_t* cube_level_ptr(d3d8_texture* cube, uint32_t face, uint32_t level);
void d3d8_refresh_palette(d3d8_texture* resource);
plat_d3d_srv* d3d8_base_srv(d3d8_texture* resource);
uint32_t d3d8_base_format(d3d8_texture* resource);
void d3d8_base_set_palette(d3d8_texture* resource, uint32_t number);

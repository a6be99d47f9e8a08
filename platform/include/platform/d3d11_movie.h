// What the movie device asks of Direct3D 11 beyond the graphics back end's
// device (d3d11_host.h): array, cube and volume textures with views of one
// level or slice, whole-subresource uploads and copies, staging textures
// mapped for reading and writing, and a deferred context whose command
// lists run on the immediate context without disturbing its bindings. The movie device holds one of
// these beside its plat_d3d_device; both speak of the same objects.
#pragma once
#include <cstdint>

#include "platform/d3d11_host.h"

// DXGI_FORMAT numbers the movie device's format table adds to those of
// d3d11_host.h.
enum plat_dxgi_format_movie : uint32_t {
    PLAT_DXGI_FORMAT_R32G32B32A32_SINT = 4,
    PLAT_DXGI_FORMAT_R16G16B16A16_UNORM = 11,
    PLAT_DXGI_FORMAT_R16G16B16A16_SNORM = 13,
    PLAT_DXGI_FORMAT_R32G32_FLOAT = 16,
    PLAT_DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    PLAT_DXGI_FORMAT_R11G11B10_FLOAT = 26,
    PLAT_DXGI_FORMAT_R8G8B8A8_SNORM = 31,
    PLAT_DXGI_FORMAT_R16G16_FLOAT = 34,
    PLAT_DXGI_FORMAT_R16G16_UNORM = 35,
    PLAT_DXGI_FORMAT_R16G16_SNORM = 37,
    PLAT_DXGI_FORMAT_R32_TYPELESS = 39,
    PLAT_DXGI_FORMAT_D32_FLOAT = 40,
    PLAT_DXGI_FORMAT_R8G8_UNORM = 49,
    PLAT_DXGI_FORMAT_R8G8_SNORM = 51,
    PLAT_DXGI_FORMAT_R16_TYPELESS = 53,
    PLAT_DXGI_FORMAT_R16_FLOAT = 54,
    PLAT_DXGI_FORMAT_D16_UNORM = 55,
    PLAT_DXGI_FORMAT_R16_UNORM = 56,
    PLAT_DXGI_FORMAT_A8_UNORM = 65,
    PLAT_DXGI_FORMAT_BC1_UNORM = 71,
    PLAT_DXGI_FORMAT_BC2_UNORM = 74,
    PLAT_DXGI_FORMAT_BC3_UNORM = 77,
    PLAT_DXGI_FORMAT_BC5_UNORM = 83,
    PLAT_DXGI_FORMAT_B5G6R5_UNORM = 85,
    PLAT_DXGI_FORMAT_B5G5R5A1_UNORM = 86,
    PLAT_DXGI_FORMAT_B8G8R8X8_UNORM = 88,
    PLAT_DXGI_FORMAT_B4G4R4A4_UNORM = 115,
};

// D3D11_RESOURCE_MISC_TEXTURECUBE.
inline constexpr uint32_t PLAT_D3D_MISC_TEXTURECUBE = 0x4;

// D3D11_TEXTURE3D_DESC. The texture is handed out as a plat_d3d_texture.
struct plat_d3d_volume_desc {
    uint32_t width, height, depth;
    uint32_t levels;
    uint32_t format;
    uint32_t usage, bind, cpu_access, misc;
};

// Shader-resource view kinds of whole textures.
enum plat_d3d_srv_kind : uint32_t {
    PLAT_D3D_SRV_TEXTURE2D = 0,
    PLAT_D3D_SRV_TEXTURECUBE = 1,
    PLAT_D3D_SRV_TEXTURE3D = 2,
};

// A command list recorded on a deferred context; executed on the immediate
// context, released by its owner.
struct plat_d3d_command_list : plat_d3d_object {};

// A deferred context: records the calls below (the same meaning as the
// device's immediate-context calls of d3d11_host.h) into a command list,
// which the immediate context then executes. A recording starts from the
// default state, never from what the immediate context has bound. Null
// objects bind "none", as on the immediate context. One thread records.
struct plat_d3d_deferred_context : plat_d3d_object {
    virtual void copy_texture(plat_d3d_texture* dst, plat_d3d_texture* src) = 0;
    virtual void clear_target(plat_d3d_rtv* rtv, const float rgba[4]) = 0;
    virtual void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) = 0;
    virtual void set_targets(plat_d3d_rtv* rtv, plat_d3d_dsv* dsv) = 0;
    virtual void set_topology(uint32_t topology) = 0;
    virtual void set_vertex_shader(plat_d3d_vertex_shader* shader) = 0;
    virtual void set_pixel_shader(plat_d3d_pixel_shader* shader) = 0;
    virtual void set_ps_constants(uint32_t slot, plat_d3d_buffer* buffer) = 0;
    virtual void set_ps_views(uint32_t first, uint32_t count, plat_d3d_srv* const* views) = 0;
    virtual void draw(uint32_t vertices, uint32_t first) = 0;
    // Ends the recording: 0 with the list of everything recorded since the
    // last finish, else the result and null. `keep_state`: the next
    // recording starts from the state this one left (else from the default).
    virtual uint32_t finish(bool keep_state, plat_d3d_command_list** out) = 0;

protected:
    ~plat_d3d_deferred_context() = default;
};

class plat_d3d_movie_ops {
public:
    virtual ~plat_d3d_movie_ops() = default;

    // The description of a 2D texture (array size and samples included);
    // false for none or a volume.
    virtual bool describe(plat_d3d_texture* texture, plat_d3d_texture_desc* out) = 0;
    virtual uint32_t create_volume(const plat_d3d_volume_desc& desc, plat_d3d_texture** out) = 0;
    // A view of `levels` levels from the top of a whole texture.
    virtual uint32_t create_srv_kind(plat_d3d_texture* texture, uint32_t format, uint32_t kind, uint32_t levels,
                                     plat_d3d_srv** out) = 0;
    // Views of one level of one slice; `arrayed` for textures of more than
    // one slice (a 2D-array view of that one slice).
    virtual uint32_t create_rtv_at(plat_d3d_texture* texture, uint32_t format, uint32_t level, uint32_t slice,
                                   bool arrayed, plat_d3d_rtv** out) = 0;
    virtual uint32_t create_dsv_at(plat_d3d_texture* texture, uint32_t format, uint32_t level, uint32_t slice,
                                   bool arrayed, plat_d3d_dsv** out) = 0;

    // Render thread (the immediate context).
    // UpdateSubresource of a whole subresource (level + slice x levels).
    virtual void update_subresource(plat_d3d_texture* texture, uint32_t subresource, const void* data,
                                    uint32_t row_pitch, uint32_t depth_pitch) = 0;
    // CopySubresourceRegion: `rect` of src's subresource (null: all of it)
    // to (x, y) of dst's.
    virtual void copy_subresource_region(plat_d3d_texture* dst, uint32_t dst_subresource, uint32_t x, uint32_t y,
                                         plat_d3d_texture* src, uint32_t src_subresource,
                                         const plat_d3d_rect* rect) = 0;
    virtual void resolve_subresource(plat_d3d_texture* dst, uint32_t dst_subresource, plat_d3d_texture* src,
                                     uint32_t src_subresource, uint32_t format) = 0;
    // Maps subresource 0 of a staging texture, for reading and, with
    // `write`, writing: 0 with its bytes and row pitch, else the result.
    virtual uint32_t map_staging(plat_d3d_texture* texture, bool write, uint8_t** data, uint32_t* pitch) = 0;
    virtual void unmap_staging(plat_d3d_texture* texture) = 0;

    // A deferred context of the device (context flags 0): 0 with it, else
    // the result and null.
    virtual uint32_t create_deferred_context(plat_d3d_deferred_context** out) = 0;
    // Render thread: runs a recorded list on the immediate context. With
    // `restore_state` the immediate context's bindings are as before
    // afterwards; without, they are cleared to the default state.
    virtual void execute_command_list(plat_d3d_command_list* list, bool restore_state) = 0;
};

// The movie device's own Direct3D 11 device, made together with its swap
// chain for a window: the legacy blt model (DISCARD), windowed, one sample,
// render-target output, at the system's default feature levels.
struct plat_d3d_movie_swap_desc {
    uint32_t width, height;
    uint32_t format;
    uint32_t buffers;  // at least 1
    uint32_t refresh_numerator, refresh_denominator;
    uintptr_t window;
};

// From the Direct3D 11 library `library` (plat_d3d11_library): 0 with the
// device (its immediate context behind it), the swap chain and the ops
// speaking of that device, else the result with all three null and nothing
// left made. The caller releases the chain, deletes the ops, then the
// device. No library, or a host without Direct3D 11: PLAT_D3D_E_NOTIMPL.
uint32_t plat_d3d_open_movie_device(plat_library* library, const plat_d3d_movie_swap_desc& desc,
                                    plat_d3d_device** device, plat_dxgi_swap_chain** chain,
                                    plat_d3d_movie_ops** ops);

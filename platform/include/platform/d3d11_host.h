// Direct3D 11 and the HLSL compiler, as the host offers them. Every
// Direct3D 11, DXGI and HLSL-compiler call of the project goes through this
// interface; the real thing on Windows, "no compiler" and "no device" on
// other systems, recording fakes in tests.
//
// Enumerated values (formats, usages, bind flags, input classes) keep the
// Direct3D 11 / DXGI numbering so the Windows side passes them through.
//
// Threads: the compiler and every create_* call of a device are thread-safe
// (a background thread makes shaders while the render thread draws).
// Everything marked "render thread" goes through the immediate context and
// must only be called by the one thread that draws.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t PLAT_D3D_E_NOTIMPL = 0x80004001u;
inline constexpr uint32_t PLAT_D3D_E_FAIL = 0x80004005u;
inline constexpr uint32_t PLAT_D3D_E_INVALIDARG = 0x80070057u;
inline constexpr uint32_t PLAT_DXGI_ERROR_UNSUPPORTED = 0x887A0004u;

// --- the HLSL compiler --------------------------------------------------------

// What loading one compiler library found.
struct plat_hlsl_library {
    bool loaded;       // the library file was found and loaded
    bool has_compile;  // it exports "D3DCompile"
    bool has_blob;     // it exports "D3DCreateBlob"
};

class plat_hlsl_compiler {
public:
    virtual ~plat_hlsl_compiler() = default;
    // Loads `name` (the program folder, then the system folder; never the
    // current folder) and looks up its entry points. A library that loads
    // replaces the entry points known so far (also with null), as the
    // search of the caller expects; libraries are never unloaded.
    virtual plat_hlsl_library load(const char* name) = 0;
    // The last loaded library's "D3DCompile" (no macros, no include handler,
    // second flags word 0). Returns the compiler's result code; `code`
    // receives the bytecode, `errors` the message text (both left empty when
    // the compiler gives none). E_NOTIMPL when no "D3DCompile" is known.
    virtual uint32_t compile(const char* source, size_t length, const char* source_name, const char* entry,
                             const char* target, uint32_t flags, std::vector<uint8_t>* code,
                             std::string* errors) = 0;
};

// The host's compiler (one per process, never null).
plat_hlsl_compiler* plat_hlsl_host_compiler();

// --- the device ---------------------------------------------------------------

// Objects the device makes. Release gives the object back; a handle is never
// used after its release.
struct plat_d3d_object {
    virtual void release() = 0;

protected:
    ~plat_d3d_object() = default;
};
struct plat_d3d_vertex_shader : plat_d3d_object {};
struct plat_d3d_pixel_shader : plat_d3d_object {};
struct plat_d3d_input_layout : plat_d3d_object {};
struct plat_d3d_buffer : plat_d3d_object {};
struct plat_d3d_texture : plat_d3d_object {};  // a 2D texture
struct plat_d3d_rtv : plat_d3d_object {};      // render target view
struct plat_d3d_dsv : plat_d3d_object {};      // depth-stencil view
struct plat_d3d_srv : plat_d3d_object {};      // shader resource view
struct plat_d3d_sampler : plat_d3d_object {};
struct plat_d3d_blend_state : plat_d3d_object {};
struct plat_d3d_depth_state : plat_d3d_object {};
struct plat_d3d_raster_state : plat_d3d_object {};
struct plat_d3d_query : plat_d3d_object {};  // an occlusion query

// DXGI_FORMAT numbers used so far.
enum plat_dxgi_format : uint32_t {
    PLAT_DXGI_FORMAT_UNKNOWN = 0,
    PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    PLAT_DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    PLAT_DXGI_FORMAT_R32_UINT = 42,
    PLAT_DXGI_FORMAT_R24G8_TYPELESS = 44,
    PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    PLAT_DXGI_FORMAT_R24_UNORM_X8_TYPELESS = 46,
    PLAT_DXGI_FORMAT_R16_UINT = 57,
    PLAT_DXGI_FORMAT_R8_UNORM = 61,
    PLAT_DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    PLAT_DXGI_FORMAT_BC7_UNORM = 98,
};
// D3D11_USAGE.
enum plat_d3d_usage : uint32_t {
    PLAT_D3D_USAGE_DEFAULT = 0,
    PLAT_D3D_USAGE_IMMUTABLE = 1,
    PLAT_D3D_USAGE_DYNAMIC = 2,
    PLAT_D3D_USAGE_STAGING = 3,
};
// D3D11_BIND_FLAG bits.
inline constexpr uint32_t PLAT_D3D_BIND_VERTEX_BUFFER = 0x1;
inline constexpr uint32_t PLAT_D3D_BIND_INDEX_BUFFER = 0x2;
inline constexpr uint32_t PLAT_D3D_BIND_CONSTANT_BUFFER = 0x4;
inline constexpr uint32_t PLAT_D3D_BIND_SHADER_RESOURCE = 0x8;
inline constexpr uint32_t PLAT_D3D_BIND_RENDER_TARGET = 0x20;
inline constexpr uint32_t PLAT_D3D_BIND_DEPTH_STENCIL = 0x40;
// D3D11_RESOURCE_MISC_GENERATE_MIPS.
inline constexpr uint32_t PLAT_D3D_MISC_GENERATE_MIPS = 0x1;
// D3D11_FORMAT_SUPPORT bits asked for.
inline constexpr uint32_t PLAT_D3D_FORMAT_SUPPORT_IA_VERTEX_BUFFER = 0x2;
inline constexpr uint32_t PLAT_D3D_FORMAT_SUPPORT_TEXTURE2D = 0x20;
// D3D11_CPU_ACCESS_FLAG bits.
inline constexpr uint32_t PLAT_D3D_CPU_ACCESS_WRITE = 0x10000;
inline constexpr uint32_t PLAT_D3D_CPU_ACCESS_READ = 0x20000;
// D3D11_MAP modes of a dynamic buffer: fresh memory (the old contents stay
// with draws already issued), or the same memory with the promise that no
// byte an issued draw reads is written.
inline constexpr uint32_t PLAT_D3D_MAP_WRITE_DISCARD = 4;
inline constexpr uint32_t PLAT_D3D_MAP_WRITE_NO_OVERWRITE = 5;

// D3D11_INPUT_ELEMENT_DESC (class 0 = per vertex, 1 = per instance).
inline constexpr uint32_t PLAT_D3D_INPUT_PER_VERTEX = 0;
inline constexpr uint32_t PLAT_D3D_INPUT_PER_INSTANCE = 1;
struct plat_d3d_input_element {
    const char* semantic;
    uint32_t semantic_index;
    uint32_t format;
    uint32_t slot;
    uint32_t offset;
    uint32_t input_class;
    uint32_t step_rate;
};

// D3D11_BUFFER_DESC.
struct plat_d3d_buffer_desc {
    uint32_t size;
    uint32_t usage;
    uint32_t bind;
    uint32_t cpu_access;
    uint32_t misc;
    uint32_t stride;
};

// D3D11_TEXTURE2D_DESC (one array slice always).
struct plat_d3d_texture_desc {
    uint32_t width, height;
    uint32_t levels;  // 0 = the full chain
    uint32_t array_size;
    uint32_t format;
    uint32_t samples, quality;
    uint32_t usage, bind, cpu_access, misc;
};
// D3D11_SUBRESOURCE_DATA: one level of initial contents.
struct plat_d3d_subresource {
    const void* data;
    uint32_t pitch, slice_pitch;
};
// A region of a 2D texture, right and bottom exclusive.
struct plat_d3d_rect {
    uint32_t left, top, right, bottom;
};

// View kinds of a 2D texture: single- or multisampled.
enum plat_d3d_view_dim : uint32_t { PLAT_D3D_VIEW_2D = 0, PLAT_D3D_VIEW_2DMS = 1 };

// D3D11_SAMPLER_DESC.
struct plat_d3d_sampler_desc {
    uint32_t filter;
    uint32_t address_u, address_v, address_w;  // 1 wrap, 2 mirror, 3 clamp, 4 border
    float lod_bias;
    uint32_t max_anisotropy;
    uint32_t comparison;  // 1 never ... 8 always
    float border[4];
    float min_lod, max_lod;
};
inline constexpr uint32_t PLAT_D3D_FILTER_POINT = 0x00;
inline constexpr uint32_t PLAT_D3D_FILTER_LINEAR = 0x15;
inline constexpr uint32_t PLAT_D3D_FILTER_ANISOTROPIC = 0x55;

// One render target's blending (the D3D11_RENDER_TARGET_BLEND_DESC values).
// Factors: 1 ZERO, 2 ONE, 3 SRC_COLOR, 4 INV_SRC_COLOR, 5 SRC_ALPHA,
// 6 INV_SRC_ALPHA, 7 DEST_ALPHA, 8 INV_DEST_ALPHA, 9 DEST_COLOR,
// 10 INV_DEST_COLOR, 11 SRC_ALPHA_SAT, 14 BLEND_FACTOR, 15 INV_BLEND_FACTOR.
// Operations: 1 ADD, 2 SUBTRACT, 3 REV_SUBTRACT, 4 MIN, 5 MAX.
// Write mask: 1 red, 2 green, 4 blue, 8 alpha.
struct plat_d3d_blend_desc {
    uint32_t enable;
    uint32_t src, dst, op;
    uint32_t src_alpha, dst_alpha, op_alpha;
    uint32_t write_mask;
};
// D3D11_DEPTH_STENCIL_DESC. Functions 1 never ... 8 always; stencil
// operations 1 KEEP, 2 ZERO, 3 REPLACE, 4 INCR_SAT, 5 DECR_SAT, 6 INVERT,
// 7 INCR, 8 DECR.
struct plat_d3d_stencil_face {
    uint32_t fail, depth_fail, pass, func;
};
struct plat_d3d_depth_desc {
    uint32_t depth_enable;
    uint32_t depth_write;  // 0 or 1 (D3D11_DEPTH_WRITE_MASK_ALL)
    uint32_t depth_func;
    uint32_t stencil_enable;
    uint8_t stencil_read_mask, stencil_write_mask;
    plat_d3d_stencil_face front, back;
};
// D3D11_RASTERIZER_DESC. Fill 3 solid; cull 1 none, 2 front, 3 back.
struct plat_d3d_raster_desc {
    uint32_t fill, cull;
    uint32_t front_ccw;
    int32_t depth_bias;
    float depth_bias_clamp, slope_bias;
    uint32_t depth_clip, scissor, multisample, line_aa;
};

// D3D11_PRIMITIVE_TOPOLOGY values used.
inline constexpr uint32_t PLAT_D3D_TOPOLOGY_POINT_LIST = 1;
inline constexpr uint32_t PLAT_D3D_TOPOLOGY_LINE_LIST = 2;
inline constexpr uint32_t PLAT_D3D_TOPOLOGY_TRIANGLE_LIST = 4;
// Clear flags of clear_depth.
inline constexpr uint32_t PLAT_D3D_CLEAR_DEPTH = 1;
inline constexpr uint32_t PLAT_D3D_CLEAR_STENCIL = 2;

// What the device says about its adapter.
struct plat_d3d_adapter {
    std::string name;  // UTF-8
    uint32_t vendor, device;
    uint64_t dedicated_bytes;
};

class plat_d3d_device {
public:
    virtual ~plat_d3d_device() = default;

    // Creation (thread-safe). 0 and the object, else the result code and null.
    virtual uint32_t create_vertex_shader(const void* code, size_t size, plat_d3d_vertex_shader** out) = 0;
    virtual uint32_t create_pixel_shader(const void* code, size_t size, plat_d3d_pixel_shader** out) = 0;
    virtual uint32_t create_input_layout(const plat_d3d_input_element* elements, uint32_t count, const void* code,
                                         size_t size, plat_d3d_input_layout** out) = 0;
    // `initial` may be null (not for immutable buffers).
    virtual uint32_t create_buffer(const plat_d3d_buffer_desc& desc, const void* initial, plat_d3d_buffer** out) = 0;

    // Textures, views and state objects. `initial` (one entry per level) may
    // be null except for immutable textures.
    virtual uint32_t create_texture(const plat_d3d_texture_desc& desc, const plat_d3d_subresource* initial,
                                    plat_d3d_texture** out) = 0;
    virtual uint32_t create_rtv(plat_d3d_texture* texture, uint32_t format, uint32_t dim, plat_d3d_rtv** out) = 0;
    virtual uint32_t create_dsv(plat_d3d_texture* texture, uint32_t format, uint32_t dim, plat_d3d_dsv** out) = 0;
    // `levels`: how many mip levels the view shows (0 = all).
    virtual uint32_t create_srv(plat_d3d_texture* texture, uint32_t format, uint32_t dim, uint32_t levels,
                                plat_d3d_srv** out) = 0;
    // A view of `elements` elements of `format` (R32G32B32A32_FLOAT or
    // R32_UINT) from element `first` of a buffer bound as shader resource.
    virtual uint32_t create_buffer_srv(plat_d3d_buffer* buffer, uint32_t format, uint32_t first, uint32_t elements,
                                       plat_d3d_srv** out) = 0;
    virtual uint32_t create_sampler(const plat_d3d_sampler_desc& desc, plat_d3d_sampler** out) = 0;
    virtual uint32_t create_blend_state(const plat_d3d_blend_desc& desc, plat_d3d_blend_state** out) = 0;
    virtual uint32_t create_depth_state(const plat_d3d_depth_desc& desc, plat_d3d_depth_state** out) = 0;
    virtual uint32_t create_raster_state(const plat_d3d_raster_desc& desc, plat_d3d_raster_state** out) = 0;

    // What the device offers: D3D11_FORMAT_SUPPORT bits (0 on failure), the
    // quality levels of `samples` samples (0 = not offered), the feature
    // level reached, the adapter (false when it cannot be learnt), and the
    // device-removed reason (0 while the device is fine).
    virtual uint32_t format_support(uint32_t format) = 0;
    virtual uint32_t multisample_quality_levels(uint32_t format, uint32_t samples) = 0;
    virtual uint32_t feature_level() = 0;
    virtual bool adapter(plat_d3d_adapter* out) = 0;
    virtual uint32_t removed_reason() = 0;

    // Render thread: the immediate context. Every call that takes an object
    // does nothing when that object is null (setters bind "none" instead
    // where Direct3D allows it: targets, states, shaders, views, samplers,
    // buffers and the input layout).
    // Replaces the whole contents of a default-usage buffer.
    virtual void update_buffer(plat_d3d_buffer* buffer, const void* data) = 0;
    // One colour target (or none) and a depth view (or none).
    virtual void set_targets(plat_d3d_rtv* rtv, plat_d3d_dsv* dsv) = 0;
    virtual void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) = 0;
    virtual void set_scissor(const plat_d3d_rect& rect) = 0;
    virtual void set_blend_state(plat_d3d_blend_state* state, const float factor[4], uint32_t sample_mask) = 0;
    virtual void set_depth_state(plat_d3d_depth_state* state, uint32_t stencil_ref) = 0;
    virtual void set_raster_state(plat_d3d_raster_state* state) = 0;
    virtual void set_topology(uint32_t topology) = 0;
    virtual void set_input_layout(plat_d3d_input_layout* layout) = 0;
    virtual void set_vertex_shader(plat_d3d_vertex_shader* shader) = 0;
    virtual void set_pixel_shader(plat_d3d_pixel_shader* shader) = 0;
    virtual void set_vs_constants(uint32_t slot, plat_d3d_buffer* buffer) = 0;
    virtual void set_ps_constants(uint32_t slot, plat_d3d_buffer* buffer) = 0;
    // Pixel-shader views and samplers of slots first .. first + count - 1
    // (null entries unbind).
    virtual void set_ps_views(uint32_t first, uint32_t count, plat_d3d_srv* const* views) = 0;
    virtual void set_ps_samplers(uint32_t first, uint32_t count, plat_d3d_sampler* const* samplers) = 0;
    // Vertex-shader views of slots first .. first + count - 1 (at most 16).
    virtual void set_vs_views(uint32_t first, uint32_t count, plat_d3d_srv* const* views) = 0;
    // Vertex buffers of slots first .. first + count - 1 (at most 16), each
    // with its stride and byte offset (null entries unbind).
    virtual void set_vertex_buffers(uint32_t first, uint32_t count, plat_d3d_buffer* const* buffers,
                                    const uint32_t* strides, const uint32_t* offsets) = 0;
    // The index buffer (R32_UINT or R16_UINT) from byte `offset`; null unbinds.
    virtual void set_index_buffer(plat_d3d_buffer* buffer, uint32_t format, uint32_t offset) = 0;
    // Maps a dynamic buffer for writing with one of the PLAT_D3D_MAP_WRITE_*
    // modes: its bytes, or null (nothing mapped) on failure. A mapped buffer
    // is unmapped before it is drawn from.
    virtual void* map_buffer(plat_d3d_buffer* buffer, uint32_t mode) = 0;
    virtual void unmap_buffer(plat_d3d_buffer* buffer) = 0;
    // Writes `rect` of a texture level (null rect: the whole level) from rows
    // `pitch` bytes apart.
    virtual void update_texture(plat_d3d_texture* texture, uint32_t level, const plat_d3d_rect* rect,
                                const void* data, uint32_t pitch) = 0;
    virtual void copy_texture(plat_d3d_texture* dst, plat_d3d_texture* src) = 0;
    // Copies `rect` of src's level 0 to (x, y) of dst's level 0.
    virtual void copy_region(plat_d3d_texture* dst, uint32_t x, uint32_t y, plat_d3d_texture* src,
                             const plat_d3d_rect& rect) = 0;
    virtual void resolve(plat_d3d_texture* dst, plat_d3d_texture* src, uint32_t format) = 0;
    virtual void clear_target(plat_d3d_rtv* rtv, const float rgba[4]) = 0;
    virtual void clear_depth(plat_d3d_dsv* dsv, uint32_t flags, float depth, uint8_t stencil) = 0;
    virtual void draw(uint32_t vertices, uint32_t first) = 0;
    // Indices first_index .. + indices - 1 of the bound index buffer, each
    // added to base_vertex; the instanced form also numbers the instances
    // from first_instance (what per-instance elements read).
    virtual void draw_indexed(uint32_t indices, uint32_t first_index, int32_t base_vertex) = 0;
    virtual void draw_indexed_instanced(uint32_t indices, uint32_t instances, uint32_t first_index,
                                        int32_t base_vertex, uint32_t first_instance) = 0;
    // Maps level 0 of a staging texture for reading: its bytes and row pitch.
    // False (nothing mapped) on failure; a mapped texture is unmapped after.
    virtual bool map_read(plat_d3d_texture* texture, const uint8_t** data, uint32_t* pitch) = 0;
    // The same without waiting for the card: false also while the copy into
    // the texture is still being drawn (the caller tries again later).
    virtual bool map_read_now(plat_d3d_texture* texture, const uint8_t** data, uint32_t* pitch) {
        return map_read(texture, data, pitch);
    }
    virtual void unmap(plat_d3d_texture* texture) = 0;
    virtual void generate_mips(plat_d3d_srv* view) = 0;
    virtual void flush() = 0;

    // Occlusion queries (render thread): the samples that pass the depth and
    // stencil tests between begin and end. A device without them answers a
    // failure code and null.
    virtual uint32_t create_occlusion_query(plat_d3d_query** out) {
        *out = nullptr;
        return 0x80004001u;  // not implemented
    }
    virtual void begin_query(plat_d3d_query*) {}
    virtual void end_query(plat_d3d_query*) {}
    // The count without waiting for the card: false while it is not known yet.
    virtual bool query_samples_now(plat_d3d_query*, uint64_t*) { return false; }
};

// Opens the host's device: hardware driver, feature level 11_0, no flags.
// Null with the result code in `*code` when there is none (always on systems
// without Direct3D 11). The caller owns the device.
plat_d3d_device* plat_d3d_open_device(uint32_t* code);

// The same through "D3D11CreateDevice" of an opened Direct3D 11 library
// (dynlib.h). A null library or one without the entry point gives
// 0x80004001.
struct plat_library;
plat_d3d_device* plat_d3d_open_device_from(plat_library* library, uint32_t* code);

// How many host devices this process holds: those opened above or wrapped
// for the movie player and not yet deleted (0 without Direct3D 11). The test
// programs check with it that theirs are closed before they leave.
int plat_d3d_devices_open();

// --- the swap chain (DXGI) ------------------------------------------------------
// The presenter's side of DXGI: the device's factory, the window's output
// and one swap chain per window. The Windows side is the real DXGI; other
// systems have no factory; tests script a fake.

inline constexpr uint32_t PLAT_E_NOINTERFACE = 0x80004002u;
inline constexpr uint32_t PLAT_DXGI_FORMAT_R16G16B16A16_FLOAT = 10;
inline constexpr uint32_t PLAT_DXGI_FORMAT_R32_FLOAT = 41;
// DXGI_SWAP_EFFECT values used.
inline constexpr uint32_t PLAT_DXGI_SWAP_EFFECT_DISCARD = 0;
inline constexpr uint32_t PLAT_DXGI_SWAP_EFFECT_FLIP_DISCARD = 4;
// DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING and DXGI_PRESENT_ALLOW_TEARING.
inline constexpr uint32_t PLAT_DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING = 2048;
inline constexpr uint32_t PLAT_DXGI_PRESENT_ALLOW_TEARING = 0x200;
// DXGI_COLOR_SPACE_TYPE values used: scRGB (linear, BT.709 primaries) and
// the screen's HDR signal (ST.2084, BT.2020 primaries).
inline constexpr uint32_t PLAT_DXGI_COLOR_SPACE_SCRGB = 1;
inline constexpr uint32_t PLAT_DXGI_COLOR_SPACE_HDR10 = 12;

// What the swap chain is made with (windowed, one sample, render-target output).
struct plat_dxgi_swap_desc {
    uint32_t width, height;
    uint32_t format;
    uint32_t buffers;
    uint32_t swap_effect;
    uint32_t flags;  // PLAT_DXGI_SWAP_CHAIN_FLAG_*
    uintptr_t window;
};

// What the output showing a window reports (its DXGI 1.6 description).
struct plat_dxgi_output_hdr {
    uint32_t color_space;
    float max_luminance;  // nits
};

struct plat_dxgi_swap_chain : plat_d3d_object {
    // Keeps the buffer count and format; `flags` as at creation.
    virtual uint32_t resize_buffers(uint32_t width, uint32_t height, uint32_t flags) = 0;
    // Buffer 0 as a texture (render thread; released by the caller).
    virtual uint32_t back_buffer(plat_d3d_texture** out) = 0;
    virtual uint32_t present(uint32_t sync_interval, uint32_t flags) = 0;
    // Sets the colour space the picture is presented in: PLAT_E_NOINTERFACE
    // without the DXGI 1.4 swap chain interface, PLAT_DXGI_ERROR_UNSUPPORTED
    // when the space is not supported for presenting, else the setter's result.
    virtual uint32_t set_color_space(uint32_t space) = 0;

protected:
    ~plat_dxgi_swap_chain() = default;
};

struct plat_dxgi_factory : plat_d3d_object {
    // Whether presents may tear (DXGI 1.5); false when that cannot be asked.
    virtual bool tearing_supported() = 0;
    // The adapter output whose monitor is the window's nearest, through its
    // DXGI 1.6 interface; false when there is none.
    virtual bool window_output(uintptr_t window, plat_dxgi_output_hdr* out) = 0;
    virtual uint32_t create_swap_chain(const plat_dxgi_swap_desc& desc, plat_dxgi_swap_chain** out) = 0;
    // DXGI neither changes the window nor handles Alt+Enter for it.
    virtual uint32_t leave_window_alone(uintptr_t window) = 0;

protected:
    ~plat_dxgi_factory() = default;
};

// The device's factory, reached through its DXGI device and adapter: 0 and
// the factory (the caller releases it), else a result code and null.
uint32_t plat_d3d_dxgi_factory(plat_d3d_device* device, plat_dxgi_factory** out);

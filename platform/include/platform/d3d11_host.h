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

// DXGI_FORMAT numbers used so far.
enum plat_dxgi_format : uint32_t {
    PLAT_DXGI_FORMAT_UNKNOWN = 0,
    PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    PLAT_DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    PLAT_DXGI_FORMAT_B8G8R8A8_UNORM = 87,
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
// D3D11_CPU_ACCESS_FLAG bits.
inline constexpr uint32_t PLAT_D3D_CPU_ACCESS_WRITE = 0x10000;
inline constexpr uint32_t PLAT_D3D_CPU_ACCESS_READ = 0x20000;

// D3D11_INPUT_ELEMENT_DESC (class 0 = per vertex, 1 = per instance).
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

    // Render thread: replaces the whole contents of a default-usage buffer.
    virtual void update_buffer(plat_d3d_buffer* buffer, const void* data) = 0;
};

// Opens the host's device: hardware driver, feature level 11_0, no flags.
// Null with the result code in `*code` when there is none (always on systems
// without Direct3D 11). The caller owns the device.
plat_d3d_device* plat_d3d_open_device(uint32_t* code);

// The gamma ramp pass of the movie device's presents.
#include "movie/gamma_pass.h"

#include <cstring>
#include <string>
#include <vector>

#include "gpu/shader_cache.h"
#include "movie/d3d8_device.h"
#include "movie/d3d8_results.h"
#include "platform/d3d11_host.h"
#include "platform/d3d11_movie.h"

namespace {

// The vertex entry makes one triangle over the whole target from the vertex
// index alone (no buffer, no layout): (-1, -1), (-1, 3), (3, -1). The pixel
// entry looks each channel of the copied texel up in its table; alpha passes
// through.
const char kGammaHlsl[] =
    "Texture2D pixels : register(t0);\n"
    "cbuffer Gamma : register(b0) { float4 ramp[256]; };\n"
    "float4 vs(uint id : SV_VertexID) : SV_Position {\n"
    "    float x = -1.0 + 4.0 * (float)(id == 2);\n"
    "    float y = -1.0 + 4.0 * (float)(id == 1);\n"
    "    return float4(x, y, 0.0, 1.0);\n"
    "}\n"
    "float4 ps(float4 pos : SV_Position) : SV_Target {\n"
    "    float4 texel = pixels.Load(int3(int2(pos.xy), 0));\n"
    "    uint r = (uint)(saturate(texel.r) * 255.0 + 0.5);\n"
    "    uint g = (uint)(saturate(texel.g) * 255.0 + 0.5);\n"
    "    uint b = (uint)(saturate(texel.b) * 255.0 + 0.5);\n"
    "    return float4(ramp[r].r, ramp[g].g, ramp[b].b, texel.a);\n"
    "}\n";

// One four-float register per level, 4096 bytes. It must equal both the shader's ramp[256] and the
// array filled in upload_ramp, since update_buffer is given no size.
constexpr uint32_t kConstantBytes = 256 * 4 * sizeof(float);

// Three tables of 256 entries one after another, red, green and blue: green for level 10 is entry
// 266.
uint16_t g_ramp[D3D8_GAMMA_ENTRIES];
uint8_t g_initialized;  // the ramp holds a value
uint8_t g_enabled;      // the ramp last set is not the identity
uint8_t g_active;       // a pass was drawn and its copy waits to go back

plat_d3d_texture* g_snapshot;
// Describes g_snapshot and has meaning only while that pointer is set.
plat_d3d_texture_desc g_snapshot_desc;
plat_d3d_srv* g_source;
plat_d3d_buffer* g_constants;
plat_d3d_vertex_shader* g_vs;
plat_d3d_pixel_shader* g_ps;
// Made last in create_shaders, so a non-null value also says that the shaders and the constant
// buffer exist.
plat_d3d_deferred_context* g_deferred;

template <class T>
void drop(T*& object) {
    if (object) object->release();
    object = nullptr;
}

// Spreads 8 bits over 16 exactly: 255 * 257 = 65535 and 128 * 257 = 32896.
uint16_t identity(uint32_t i) { return static_cast<uint16_t>(i * 257); }

// Used after failures as well as at shutdown. Because the deferred context goes too, the next
// d3d8_gamma_begin builds everything afresh.
void release_resources() {
    drop(g_source);
    drop(g_snapshot);
    drop(g_constants);
    drop(g_vs);
    drop(g_ps);
    drop(g_deferred);
}

// Failures after which nothing was made pass a non-zero result on; a
// compiler that answered success without code is a failure too.
uint32_t failed(uint32_t rc) { return rc ? rc : D3D8_E_FAIL; }

// Each step runs only if the ones before it succeeded, and any failure releases all that was made.
// The deferred context has to stay the last step, since d3d8_gamma_begin takes it as the sign of a
// complete set.
uint32_t create_shaders(plat_d3d_device* dev, plat_d3d_movie_ops* ops) {
    std::vector<uint8_t> code;
    std::string errors;
    const size_t length = sizeof kGammaHlsl - 1;
    shader_made vs = compile_and_make(kGammaHlsl, length, nullptr, "vs", "vs_4_0", 0, &code, &errors,
                                      [&](const std::vector<uint8_t>& c) {
                                          return dev->create_vertex_shader(c.data(), c.size(), &g_vs);
                                      });
    // The compile result is looked at first, because the make result means something only after a
    // successful compile.
    uint32_t rc = vs.compile >= 0x80000000u ? vs.compile : vs.make;
    if (rc == 0 && !g_vs) rc = D3D8_E_FAIL;
    if (rc == 0) {
        shader_made ps = compile_and_make(kGammaHlsl, length, nullptr, "ps", "ps_4_0", 0, &code, &errors,
                                          [&](const std::vector<uint8_t>& c) {
                                              return dev->create_pixel_shader(c.data(), c.size(), &g_ps);
                                          });
        rc = ps.compile >= 0x80000000u ? ps.compile : ps.make;
        if (rc == 0 && !g_ps) rc = D3D8_E_FAIL;
    }
    if (rc == 0) {
        const plat_d3d_buffer_desc bd{kConstantBytes, PLAT_D3D_USAGE_DEFAULT, PLAT_D3D_BIND_CONSTANT_BUFFER, 0, 0, 0};
        rc = dev->create_buffer(bd, nullptr, &g_constants);
        if (rc == 0 && !g_constants) rc = D3D8_E_FAIL;
    }
    if (rc == 0) {
        rc = ops->create_deferred_context(&g_deferred);
        if (rc == 0 && !g_deferred) rc = D3D8_E_FAIL;
    }
    if (rc) release_resources();
    return rc;
}

// The texture behind the view a present passes: the device's default view
// is the one on the swap chain's back buffer. A reference is added.
uint32_t target_of(plat_d3d_rtv* view, plat_d3d_texture** out) {
    *out = nullptr;
    plat_dxgi_swap_chain* chain = d3d8_GetSwapChain();
    // Only the default view can be traced to a texture here, so any other view is refused.
    if (!view || view != d3d8_GetDefaultRTV() || !chain) return D3D8_E_INVALIDARG;
    const uint32_t rc = chain->back_buffer(out);
    if (rc || !*out) {
        *out = nullptr;
        return failed(rc);
    }
    return D3D8_OK;
}

// The copy of the target, made again when the target's size or format
// changes.
uint32_t ensure_snapshot(plat_d3d_device* dev, const plat_d3d_texture_desc& target) {
    // A snapshot that still fits is reused from one present to the next. The view is dropped
    // before the texture it looks at.
    if (g_snapshot && (g_snapshot_desc.width != target.width || g_snapshot_desc.height != target.height ||
                       g_snapshot_desc.format != target.format)) {
        drop(g_source);
        drop(g_snapshot);
    }
    if (g_snapshot) return D3D8_OK;
    // Size, format and level count come from the target, as a whole-texture copy needs matching
    // textures; only usage and binding change so that the shader can read it.
    plat_d3d_texture_desc d = target;
    d.usage = PLAT_D3D_USAGE_DEFAULT;
    d.bind = PLAT_D3D_BIND_SHADER_RESOURCE;
    d.cpu_access = 0;
    d.misc = 0;
    uint32_t rc = dev->create_texture(d, nullptr, &g_snapshot);
    if (rc == 0 && !g_snapshot) rc = D3D8_E_FAIL;
    if (rc == 0) {
        rc = dev->create_srv(g_snapshot, d.format, PLAT_D3D_VIEW_2D, d.levels, &g_source);
        if (rc == 0 && !g_source) rc = D3D8_E_FAIL;
    }
    // Recorded only on success. A failed view leaves a snapshot without a source, so the caller
    // must release the resources before trying again.
    if (rc == 0) g_snapshot_desc = d;
    return rc;
}

// Turns the three separate tables into one register per level. Green for level 10, entry 266 with
// the identity value 2570, becomes constants[41] = 2570 / 65535, about 0.039.
void upload_ramp(plat_d3d_device* dev) {
    float constants[256 * 4];
    for (uint32_t i = 0; i < 256; ++i) {
        constants[i * 4 + 0] = static_cast<float>(g_ramp[i]) / 65535.0f;
        constants[i * 4 + 1] = static_cast<float>(g_ramp[256 + i]) / 65535.0f;
        constants[i * 4 + 2] = static_cast<float>(g_ramp[512 + i]) / 65535.0f;
        constants[i * 4 + 3] = 0.0f;
    }
    dev->update_buffer(g_constants, constants);
}

}  // namespace

const char* d3d8_gamma_shader_text() { return kGammaHlsl; }

void d3d8_gamma_get(uint16_t* out) {
    // Before any ramp is set the identity is filled in on demand. This happens even when out is
    // null, and it does not enable the pass.
    if (!g_initialized) {
        for (uint32_t i = 0; i < D3D8_GAMMA_ENTRIES; ++i) g_ramp[i] = identity(i % 256);
        g_initialized = 1;
    }
    if (out) std::memcpy(out, g_ramp, sizeof g_ramp);
}

void d3d8_gamma_set(const uint16_t* ramp) {
    if (!ramp) return;
    std::memcpy(g_ramp, ramp, sizeof g_ramp);
    g_initialized = 1;
    // An identity ramp turns the pass off again; a single differing entry among the three tables
    // is enough to turn it on.
    g_enabled = 0;
    for (uint32_t i = 0; i < D3D8_GAMMA_ENTRIES; ++i)
        if (g_ramp[i] != identity(i % 256)) {
            g_enabled = 1;
            break;
        }
}

// Copies the target, then redraws it through the ramp. A result of 1 means the ramp changes
// nothing and no pass was drawn; D3D8_OK means one was drawn and d3d8_gamma_end has to follow
// before the next begin.
uint32_t d3d8_gamma_begin(plat_d3d_rtv* view) {
    if (g_active) return D3D8_E_UNEXPECTED;
    if (g_enabled != 1) return 1;
    plat_d3d_device* dev = d3d8_GetD3D11Device();
    plat_d3d_movie_ops* ops = d3d8_GetMovieOps();
    if (!dev || !d3d8_GetD3D11Context() || !ops || !view) return D3D8_E_INVALIDARG;
    if (!g_deferred) {
        const uint32_t rc = create_shaders(dev, ops);
        if (rc) return rc;
    }

    plat_d3d_texture* target = nullptr;
    uint32_t rc = target_of(view, &target);
    if (rc) return rc;
    plat_d3d_texture_desc desc{};
    if (!ops->describe(target, &desc)) {
        target->release();
        return D3D8_E_INVALIDARG;
    }
    // The snapshot is read as a plain Texture2D, which cannot hold a multisampled target.
    if (desc.samples != 1) {
        target->release();
        return D3D8_E_NOTIMPL;
    }
    rc = ensure_snapshot(dev, desc);
    // The target's reference came from target_of, so each way out from here on must release it.
    if (rc) {
        target->release();
        release_resources();
        return rc;
    }
    upload_ramp(dev);

    // A texture cannot be read while it is drawn to, so the shader samples this copy. The commands
    // are only recorded here and take effect when the list is executed.
    g_deferred->copy_texture(g_snapshot, target);
    g_deferred->set_viewport(0.0f, 0.0f, static_cast<float>(desc.width), static_cast<float>(desc.height), 0.0f,
                             1.0f);
    g_deferred->set_targets(view, nullptr);
    g_deferred->set_topology(PLAT_D3D_TOPOLOGY_TRIANGLE_LIST);
    g_deferred->set_vertex_shader(g_vs);
    g_deferred->set_pixel_shader(g_ps);
    g_deferred->set_ps_constants(0, g_constants);
    g_deferred->set_ps_views(0, 1, &g_source);
    // Three vertices without a vertex buffer: the vertex shader derives the positions from their
    // index.
    g_deferred->draw(3, 0);
    plat_d3d_command_list* list = nullptr;
    rc = g_deferred->finish(false, &list);
    target->release();
    if (rc || !list) {
        if (list) list->release();
        release_resources();
        return failed(rc);
    }
    ops->execute_command_list(list, true);
    list->release();
    // Set only after the list has run, so a failed begin leaves nothing for d3d8_gamma_end to
    // undo.
    g_active = 1;
    return D3D8_OK;
}

void d3d8_gamma_end(plat_d3d_rtv* view) {
    if (!g_active) return;
    // Cleared whatever happens: a pass that can never be put back must not
    // refuse every later present.
    g_active = 0;
    plat_d3d_device* dev = d3d8_GetD3D11Context();
    plat_d3d_texture* target = nullptr;
    if (!dev || !g_snapshot || target_of(view, &target) != D3D8_OK) return;
    // Puts the unadjusted picture back, so the ramp is not applied on top of itself if the same
    // contents are presented again.
    dev->copy_texture(target, g_snapshot);
    target->release();
}

void d3d8_gamma_shutdown() {
    // Clearing the flags below also forgets the ramp: the next get returns the identity, and begin
    // draws nothing until a new ramp is set.
    release_resources();
    g_active = 0;
    g_enabled = 0;
    g_initialized = 0;
}

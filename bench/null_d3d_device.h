// A Direct3D 11 device for benchmarks that makes every object and ignores
// every context call, so what is timed is the back end's own work.
#pragma once

#include <cstdint>

#include "platform/d3d11_host.h"

namespace bench_d3d {

// Stands in for a Direct3D 11 device and its context in one object. The creation calls go through
// one helper that allocates an empty handle of the type the out pointer asks for, and the caller
// owns that handle until it calls release. The capability queries give fixed answers, while the
// state, copy and draw calls have empty bodies, so the device keeps no state between calls and
// needs no order of calls.
template <class Handle>
struct NullObject final : Handle {
    // Handles carry no reference count, so the first release frees the object and a second would
    // touch freed memory. Deleting through this final type needs no virtual destructor in Handle.
    void release() override { delete this; }
};
// Handle is deduced from the out pointer, so a new create call needs only to pass its own on.
// Handle must have no pure virtual method besides release, or the allocation does not compile.
template <class Handle>
uint32_t make(Handle** out) {
    *out = new NullObject<Handle>;
    // Zero is S_OK; a failed allocation throws instead of returning an error code.
    return 0;
}

// Makes every object and ignores every context call.
struct NullDevice : plat_d3d_device {
    uint32_t create_vertex_shader(const void*, size_t, plat_d3d_vertex_shader** out) override { return make(out); }
    uint32_t create_pixel_shader(const void*, size_t, plat_d3d_pixel_shader** out) override { return make(out); }
    uint32_t create_input_layout(const plat_d3d_input_element*, uint32_t, const void*, size_t,
                                 plat_d3d_input_layout** out) override {
        return make(out);
    }
    // The description and initial data are not looked at, so a buffer of any size costs the same
    // small allocation.
    uint32_t create_buffer(const plat_d3d_buffer_desc&, const void*, plat_d3d_buffer** out) override {
        return make(out);
    }
    uint32_t create_texture(const plat_d3d_texture_desc&, const plat_d3d_subresource*, plat_d3d_texture** out) override {
        return make(out);
    }
    uint32_t create_rtv(plat_d3d_texture*, uint32_t, uint32_t, plat_d3d_rtv** out) override { return make(out); }
    uint32_t create_dsv(plat_d3d_texture*, uint32_t, uint32_t, plat_d3d_dsv** out) override { return make(out); }
    uint32_t create_srv(plat_d3d_texture*, uint32_t, uint32_t, uint32_t, plat_d3d_srv** out) override {
        return make(out);
    }
    uint32_t create_sampler(const plat_d3d_sampler_desc&, plat_d3d_sampler** out) override { return make(out); }
    uint32_t create_buffer_srv(plat_d3d_buffer*, uint32_t, uint32_t, uint32_t, plat_d3d_srv** out) override {
        return make(out);
    }
    uint32_t create_blend_state(const plat_d3d_blend_desc&, plat_d3d_blend_state** out) override { return make(out); }
    uint32_t create_depth_state(const plat_d3d_depth_desc&, plat_d3d_depth_state** out) override { return make(out); }
    uint32_t create_raster_state(const plat_d3d_raster_desc&, plat_d3d_raster_state** out) override {
        return make(out);
    }
    // The same single bit for any format: a test for another capability, such as render target
    // use, fails.
    uint32_t format_support(uint32_t) override { return PLAT_D3D_FORMAT_SUPPORT_TEXTURE2D; }
    // One level means that only quality 0 is valid; zero would say the sample count is
    // unsupported.
    uint32_t multisample_quality_levels(uint32_t, uint32_t) override { return 1; }
    // The value of D3D_FEATURE_LEVEL_11_0.
    uint32_t feature_level() override { return 0xb000; }
    // The description is left unwritten, so a caller must not read it after false.
    bool adapter(plat_d3d_adapter*) override { return false; }
    // S_OK, so the device never appears lost.
    uint32_t removed_reason() override { return 0; }
    // The source bytes are not read, so the copy's cost stays out of the timing.
    void update_buffer(plat_d3d_buffer*, const void*) override {}
    // Binding takes no reference: releasing a bound object frees it at once.
    void set_targets(plat_d3d_rtv*, plat_d3d_dsv*) override {}
    void set_viewport(float, float, float, float, float, float) override {}
    void set_scissor(const plat_d3d_rect&) override {}
    void set_blend_state(plat_d3d_blend_state*, const float*, uint32_t) override {}
    void set_depth_state(plat_d3d_depth_state*, uint32_t) override {}
    void set_raster_state(plat_d3d_raster_state*) override {}
    void set_topology(uint32_t) override {}
    void set_input_layout(plat_d3d_input_layout*) override {}
    void set_vertex_shader(plat_d3d_vertex_shader*) override {}
    void set_pixel_shader(plat_d3d_pixel_shader*) override {}
    void set_vs_constants(uint32_t, plat_d3d_buffer*) override {}
    void set_ps_constants(uint32_t, plat_d3d_buffer*) override {}
    void set_ps_views(uint32_t, uint32_t, plat_d3d_srv* const*) override {}
    void set_ps_samplers(uint32_t, uint32_t, plat_d3d_sampler* const*) override {}
    void update_texture(plat_d3d_texture*, uint32_t, const plat_d3d_rect*, const void*, uint32_t) override {}
    void copy_texture(plat_d3d_texture*, plat_d3d_texture*) override {}
    void copy_region(plat_d3d_texture*, uint32_t, uint32_t, plat_d3d_texture*, const plat_d3d_rect&) override {}
    void resolve(plat_d3d_texture*, plat_d3d_texture*, uint32_t) override {}
    void clear_target(plat_d3d_rtv*, const float*) override {}
    void clear_depth(plat_d3d_dsv*, uint32_t, float, uint8_t) override {}
    void draw(uint32_t, uint32_t) override {}
    void draw_indexed(uint32_t, uint32_t, int32_t) override {}
    void draw_indexed_instanced(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override {}
    void set_vs_views(uint32_t, uint32_t, plat_d3d_srv* const*) override {}
    void set_vertex_buffers(uint32_t, uint32_t, plat_d3d_buffer* const*, const uint32_t*, const uint32_t*) override {}
    void set_index_buffer(plat_d3d_buffer*, uint32_t, uint32_t) override {}
    // No memory stands behind a buffer, so the result must be tested before writing through it.
    void* map_buffer(plat_d3d_buffer*, uint32_t) override { return nullptr; }
    void unmap_buffer(plat_d3d_buffer*) override {}
    // False leaves both the data pointer and the pitch unset.
    bool map_read(plat_d3d_texture*, const uint8_t**, uint32_t*) override { return false; }
    void unmap(plat_d3d_texture*) override {}
    void generate_mips(plat_d3d_srv*) override {}
    void flush() override {}
};

}  // namespace bench_d3d

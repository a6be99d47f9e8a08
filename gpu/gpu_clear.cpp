// Clears: depth and stencil through the device's clear of the depth view,
// colour as a triangle under the clip's scissor with the clear's channels as
// the write mask.
#include "gpu/gpu_clear.h"

#include "gpu/d3d_device.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/nv2a_state.h"
#include "platform/d3d11_host.h"

namespace {

// Fixed states under keys no binder makes.
plat_d3d_depth_state* clear_depth_state() {
    const uint64_t key[3] = {~0ull, ~0ull, 0};
    if (auto* s = static_cast<plat_d3d_depth_state*>(gstate_find(&g_ds_c, key))) return s;
    plat_d3d_depth_desc d{};
    d.depth_func = 8;  // always
    // In Direct3D 11's numbering stencil operation 1 is keep and comparison 8 is always, so the
    // colour triangle leaves stencil values alone.
    d.front = d.back = {1, 1, 1, 8};
    plat_d3d_depth_state* s = nullptr;
    if (g_dev->create_depth_state(d, &s) != 0) return nullptr;
    if (!gstate_store(&g_ds_c, key, s)) {
        s->release();  // a full cache: Direct3D's default state clears as well
        return nullptr;
    }
    return s;
}

plat_d3d_raster_state* clear_raster_state() {
    const uint64_t key[3] = {~0ull, 1, 0};
    if (auto* s = static_cast<plat_d3d_raster_state*>(gstate_find(&g_rs_c, key))) return s;
    plat_d3d_raster_desc d{};
    // Fill 3 is solid and cull 1 is none, so the triangle's winding does not matter.
    d.fill = 3;
    d.cull = 1;
    d.scissor = 1;
    plat_d3d_raster_state* s = nullptr;
    if (g_dev->create_raster_state(d, &s) != 0) return nullptr;
    if (!gstate_store(&g_rs_c, key, s)) {
        s->release();
        return nullptr;
    }
    return s;
}

}  // namespace

// Works in two passes. Depth and stencil go first, straight to the bound depth view. Colour then
// binds again without asking for depth and draws one triangle with s_3d.color_mask borrowed for
// the clear's channels. Each pass stamps the surface it wrote with a new g_wr_clock value.
void gpu_clear(uint32_t p) {
    if (!gpu_bind_targets((p & 3) ? 1 : 0)) return;
    gsurf* rt = g_cur_rt;
    if ((p & 3) && g_cur_ds) {
        const uint32_t v = s_cb_scratch[0];
        // Format 1 takes a 16-bit depth from the low half; otherwise depth is the upper 24 bits,
        // with stencil in the low byte. 0xFFFFFF00 thus gives depth 16777215 / 16777215 = 1.0 and
        // stencil 0.
        const bool depth16 = ((s_gpu.surface_format >> 4) & 15) == 1;
        const float depth = depth16 ? static_cast<float>(v & 0xFFFF) / 65535.0f : static_cast<float>(v >> 8) / 16777215.0f;
        const uint32_t flags = (p & 1 ? PLAT_D3D_CLEAR_DEPTH : 0) | (p & 2 ? PLAT_D3D_CLEAR_STENCIL : 0);
        g_ctx->clear_depth(g_cur_ds->dsv, flags, depth, static_cast<uint8_t>(v));
        g_cur_ds->content = ++g_wr_clock;
    }
    if (!(p & 0xF0)) return;

    gpu_forget_bound();
    const uint32_t c = s_gpu.clear_color;
    const float rgba[4] = {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                           static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
    const uint32_t saved_mask = s_3d.color_mask;
    // One byte per channel, in the register's own layout: 0x30, red and green, becomes 0x00010100.
    // It must be in place before the targets and the blend state are set.
    s_3d.color_mask = (p & 0x10 ? 0x00010000u : 0) | (p & 0x20 ? 0x00000100u : 0) | (p & 0x40 ? 0x00000001u : 0) |
                      (p & 0x80 ? 0x01000000u : 0);
    if (gpu_bind_targets(0)) {
        gpu_set_blend(1);
        g_ctx->set_depth_state(clear_depth_state(), 0);
        g_ctx->set_raster_state(clear_raster_state());
        g_ctx->update_buffer(g_cb_cl, rgba);
        g_ctx->set_ps_constants(2, g_cb_cl);
        g_ctx->set_input_layout(nullptr);
        g_ctx->set_topology(PLAT_D3D_TOPOLOGY_TRIANGLE_LIST);
        g_ctx->set_vertex_shader(g_vs_quad);
        g_ctx->set_pixel_shader(g_ps_clear);
        g_ctx->draw(3, 0);
        rt = g_cur_rt;
        if (rt) rt->content = ++g_wr_clock;
    }
    // Put back even when no target could be bound, since later draws use the guest's own mask.
    s_3d.color_mask = saved_mask;
    gpu_forget_bound();
}

// The image blit between guest surfaces on the graphics card: a region copy
// when both surfaces have the same scale, else a scaled, textured quad.
#include "gpu/gpu_blit_copy.h"

#include "gpu/d3d_device.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/nv2a_state.h"
#include "platform/d3d11_host.h"

namespace {

// Copies between two surfaces that live as textures on the card. gpu_blit_copy looks the source up
// by address among the colour surfaces, gets the destination from gsurf_get, and clips the
// rectangle to the source. Both surfaces are synced and resolved before a pixel is read, then
// guest coordinates are scaled to texture pixels. A return of 1 ends the blit, even when nothing
// was left inside the source; 0 passes it on.
gsurf* colour_surface_at(uint32_t addr) {
    for (gsurf& s : g_surf)
        if (s.tex && !s.depth && s.addr == addr) return &s;
    return nullptr;
}

// Rounds to the nearest texture pixel by adding a half before the cast cuts the fraction. Guest
// column 101 of a 640-wide surface with a 960-wide texture gives 151.5 + 0.5 = 152.
uint32_t scaled(uint32_t v, uint32_t texture, uint32_t guest) {
    return static_cast<uint32_t>(static_cast<float>(v) * static_cast<float>(texture) / static_cast<float>(guest) + 0.5f);
}

}  // namespace

int gpu_blit_copy(uint32_t src, uint32_t dst, uint32_t size) {
    if (!g_dev) return 0;
    gsurf* from = colour_surface_at(src);
    if (!from) return 0;
    uint32_t w = size & 0xFFFF, h = size >> 16;
    const uint32_t dpitch = s_blit[1] >> 16;
    const uint32_t sx = s_blit[4] & 0xFFFF, sy = s_blit[4] >> 16;
    const uint32_t dx = s_blit[5] & 0xFFFF, dy = s_blit[5] >> 16;
    // The destination's width is its pitch in 4-byte pixels, or the rectangle's right edge if that
    // lies further out: a pitch of 2560 gives 640, but dx 600 with w 100 gives 700.
    uint32_t dw = dpitch / 4 > dx + w ? dpitch / 4 : dx + w;
    uint32_t dh = dy + h;
    if (from->gw == dw && from->gh > dh) dh = from->gh;  // a taller source of the same width lends its height
    gsurf* to = gsurf_get(dst, dw, dh, 0);
    if (!to) return 0;
    from = colour_surface_at(src);  // the lookup may have reused or regrown entries
    if (!from) return 0;
    // The rectangle inside the source.
    if (sx >= from->gw || sy >= from->gh) return 1;
    // The test above keeps sx below the width, so the subtraction cannot wrap. At sx 600 in a
    // 640-wide source, a width of 100 becomes 40.
    if (w > from->gw - sx) w = from->gw - sx;
    if (h > from->gh - sy) h = from->gh - sy;

    gsurf_sync_from_mem(from);
    gsurf_sync_from_mem(to);
    gsurf_resolve(from);
    gsurf_resolve(to);
    // Compares the scales by cross multiplication, which avoids rounding; 64 bits keep the
    // products from overflowing. Widths 1280 for 640 and 1024 for 512 match, as both products are
    // 655360.
    const bool same_scale = uint64_t{from->tw} * to->gw == uint64_t{to->tw} * from->gw &&
                            uint64_t{from->th} * to->gh == uint64_t{to->th} * from->gh;
    if (same_scale) {
        // Both edges are scaled, not the start and the size, so neighbouring rectangles meet on
        // the same texture pixel.
        const plat_d3d_rect r{scaled(sx, from->tw, from->gw), scaled(sy, from->th, from->gh),
                              scaled(sx + w, from->tw, from->gw), scaled(sy + h, from->th, from->gh)};
        const uint32_t x = scaled(dx, to->tw, to->gw), y = scaled(dy, to->th, to->gh);
        if (from == to) {
            // A resource cannot be copied onto itself: through the transfer texture.
            if (!gpu_one(r.right - r.left, r.bottom - r.top)) return 1;
            g_ctx->copy_region(gpu_one_texture(), 0, 0, from->tex, r);
            g_ctx->copy_region(to->tex, x, y, gpu_one_texture(), {0, 0, r.right - r.left, r.bottom - r.top});
        } else {
            g_ctx->copy_region(to->tex, x, y, from->tex, r);
        }
    } else {
        if (!g_vs_blit || !g_ps_copy || from == to) return 0;  // the processor path copies it
        const float vx = static_cast<float>(dx) * static_cast<float>(to->tw) / static_cast<float>(to->gw);
        const float vy = static_cast<float>(dy) * static_cast<float>(to->th) / static_cast<float>(to->gh);
        const float vw = static_cast<float>(w) * static_cast<float>(to->tw) / static_cast<float>(to->gw);
        const float vh = static_cast<float>(h) * static_cast<float>(to->th) / static_cast<float>(to->gh);
        g_ctx->set_targets(to->ss_rtv, nullptr);
        // The viewport is the destination rectangle in texture pixels, which confines the triangle
        // to it. Unlike in the copy above, fractions are kept.
        g_ctx->set_viewport(vx, vy, vw, vh, 0, 1);
        g_ctx->set_raster_state(nullptr);
        g_ctx->set_blend_state(nullptr, nullptr, 0xFFFFFFFFu);
        g_ctx->set_depth_state(nullptr, 0);
        // Extent first, then origin, as fractions of the source: 320 of 640 columns from column
        // 160 give 0.5 and 0.25.
        const float uv[4] = {static_cast<float>(w) / static_cast<float>(from->gw),
                             static_cast<float>(h) / static_cast<float>(from->gh),
                             static_cast<float>(sx) / static_cast<float>(from->gw),
                             static_cast<float>(sy) / static_cast<float>(from->gh)};
        g_ctx->update_buffer(g_cb_cl, uv);
        g_ctx->set_vs_constants(2, g_cb_cl);
        g_ctx->set_input_layout(nullptr);
        g_ctx->set_topology(PLAT_D3D_TOPOLOGY_TRIANGLE_LIST);
        g_ctx->set_vertex_shader(g_vs_blit);
        g_ctx->set_pixel_shader(g_ps_copy);
        g_ctx->set_ps_views(0, 1, &from->srv);
        g_ctx->set_ps_samplers(0, 1, &g_copy_smp);
        g_ctx->draw(3, 0);
        // Direct3D 11 does not let a texture be shader input and render target at once, so the
        // source is unbound for later draws into it. The binding cache is dropped because the
        // calls above went past it.
        plat_d3d_srv* none = nullptr;
        g_ctx->set_ps_views(0, 1, &none);
        gpu_forget_bound();
    }
    // The new pixels are in the single-sample texture, so that one is marked newer and no resolve
    // is left pending that would replace them with the older samples.
    if (to->ms_tex) {
        to->single_newer = 1;
        to->resolve_needed = 0;
    }
    // gpu_surface_for_texture compares these stamps when several surfaces share an address.
    to->content = ++g_wr_clock;
    return 1;
}

/*
 * Draws CPU-made pictures as textured, alpha-blended rectangles, either into the guest surface or
 * into the back buffer. Both paths keep one texture per array position, remake it when the size
 * changes, upload when the change word differs, then set target and viewport and share one draw
 * routine. The viewport alone places the picture. Because the draws bind state directly on the
 * context, each path ends with gpu_forget_bound once it has drawn.
 */
#include "gpu/present_overlay.h"

#include <cstring>

#include "gpu/d3d_device.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/hud_wide.h"
#include "gpu/present_hooks.h"
#include "gpu/swap_chain.h"
#include "input/gfx_settings.h"
#include "platform/d3d11_host.h"
#include "window/notices.h"
#include "window/overlay_menu.h"

std::atomic<xbox_overlay_fn> xbox_overlay_cb;

namespace {

constexpr int kItems = 8;
constexpr int kSlots = 5;
constexpr int kMenuHud = 14;  // the graphics menu's "hud" row: 1 keeps the HUD centred

// A texture of a given size with its view and the change word last uploaded.
struct picture {
    plat_d3d_texture* tex;
    plat_d3d_srv* srv;
    int w, h;
    uint32_t change;
};
// A texture belongs to the position in the hook's array, not to a particular picture: another
// picture of equal size at the same index is uploaded only if its change word differs too.
picture s_items[kItems];
picture s_slots[kSlots];
plat_d3d_blend_state* s_menu_bs;

void drop(picture& p) {
    if (p.srv) p.srv->release();
    if (p.tex) p.tex->release();
    p = {};
}

// The picture's texture at w × h (remade on a size change); false when it
// cannot be made. A remade texture starts with change word 0.
bool fit(picture& p, int w, int h) {
    if (p.tex && p.w == w && p.h == h) return true;
    drop(p);
    plat_d3d_texture_desc d{static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, 1,
                            PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 1, 0, PLAT_D3D_USAGE_DEFAULT,
                            PLAT_D3D_BIND_SHADER_RESOURCE, 0, 0};
    if (g_dev->create_texture(d, nullptr, &p.tex) != 0 || !p.tex ||
        g_dev->create_srv(p.tex, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, PLAT_D3D_VIEW_2D, 1, &p.srv) != 0 || !p.srv) {
        drop(p);
        return false;
    }
    p.w = w;
    p.h = h;
    return true;
}

// `fresh` forces the upload into a remade texture, whose stored word 0 would otherwise match a
// caller's change word of 0 and leave it unfilled.
void upload(picture& p, const uint32_t* pixels, uint32_t change, bool fresh) {
    if (!fresh && p.change == change) return;
    g_ctx->update_texture(p.tex, 0, nullptr, pixels, static_cast<uint32_t>(p.w) * 4);
    p.change = change;
}

// Made on first use. After a failure the result is null, which selects Direct3D's default opaque
// blending, and the next call tries again.
plat_d3d_blend_state* menu_blend() {
    if (!s_menu_bs) {
        // Colour: source alpha over; alpha: one, inverse source alpha.
        plat_d3d_blend_desc d{1, 5, 6, 1, 2, 6, 1, 15};
        if (g_dev->create_blend_state(d, &s_menu_bs) != 0) s_menu_bs = nullptr;
    }
    return s_menu_bs;
}

// The caller sets target and viewport first. Three vertices are drawn with no input layout, so the
// vertex shader has no vertex buffer to read from. The view and blend state are unbound afterwards
// so that they do not leak into later draws.
void draw_textured(plat_d3d_srv* view, plat_d3d_pixel_shader* ps) {
    const float scale[4] = {1, 1, 0, 0};
    g_ctx->update_buffer(g_cb_cl, scale);
    g_ctx->set_vs_constants(2, g_cb_cl);
    g_ctx->set_ps_constants(2, g_cb_cl);
    g_ctx->set_raster_state(nullptr);
    g_ctx->set_depth_state(nullptr, 0);
    g_ctx->set_input_layout(nullptr);
    g_ctx->set_topology(PLAT_D3D_TOPOLOGY_TRIANGLE_LIST);
    g_ctx->set_blend_state(menu_blend(), nullptr, 0xFFFFFFFFu);
    g_ctx->set_vertex_shader(g_vs_present);
    g_ctx->set_pixel_shader(ps);
    g_ctx->set_ps_views(0, 1, &view);
    g_ctx->set_ps_samplers(0, 1, &g_present_smp);
    g_ctx->draw(3, 0);
    plat_d3d_srv* none = nullptr;
    g_ctx->set_ps_views(0, 1, &none);
    g_ctx->set_blend_state(nullptr, nullptr, 0xFFFFFFFFu);
}

}  // namespace

void present_overlay_items(gsurf* s, float scale) {
    const xbox_overlay_fn hook = xbox_overlay_cb.load(std::memory_order_acquire);
    if (!hook || !s || !s->ss_rtv) return;
    xbox_overlay_item items[kItems];
    memset(items, 0, sizeof items);
    int n = hook(items, kItems);
    if (n <= 0) return;
    // The hook's count is not relied on to stay within the array.
    if (n > kItems) n = kItems;
    const bool hud_centred = xbox_GfxGet(kMenuHud) == 1;
    // Guest units to texels of the surface: a 1280-texel texture for a 640-wide guest surface
    // gives 2.
    const float sx = static_cast<float>(s->tw) / static_cast<float>(s->gw);
    const float sy = static_cast<float>(s->th) / static_cast<float>(s->gh);
    bool drew = false;
    for (int i = 0; i < n; i++) {
        const xbox_overlay_item& it = items[i];
        if (!it.pixels || it.width <= 0 || it.height <= 0) continue;
        picture& p = s_items[i];
        // Must be worked out before fit(), which makes the stored size equal to the item's.
        const bool fresh = !(p.tex && p.w == it.width && p.h == it.height);
        if (!fit(p, it.width, it.height)) continue;
        upload(p, it.pixels, it.change, fresh);
        float left = it.x, right = it.x + it.shown_w;
        const float cx = it.x + it.shown_w / 2, cy = it.y + it.shown_h / 2;
        // The centred-HUD setting overrides both edge flags. Both edges are passed to hud_wide_x
        // with the same centre point.
        if (hud_centred || !(it.change & (XBOX_OVERLAY_LEFT | XBOX_OVERLAY_RIGHT))) {
            left = hud_wide_x(left, cx, cy, scale);
            right = hud_wide_x(right, cx, cy, scale);
        } else if (it.change & XBOX_OVERLAY_LEFT) {
            left /= scale;
            right /= scale;
        } else {
            // The same, measured from the right edge: with scale 4/3, 448 to 576 becomes 496 to
            // 592.
            left = 640.0f - (640.0f - left) / scale;
            right = 640.0f - (640.0f - right) / scale;
        }
        g_ctx->set_targets(s->ss_rtv, nullptr);
        g_ctx->set_viewport(left * sx, it.y * sy, (right - left) * sx, it.shown_h * sy, 0, 1);
        draw_textured(p.srv, g_ps_copy);
        drew = true;
    }
    // Skipped items bind nothing, so this is needed only after a draw.
    if (drew) gpu_forget_bound();
}

void gpu_draw_menu_at(int slot, const uint32_t* pixels, int width, int height, int change, int x, int y) {
    if (slot < 0 || slot >= kSlots || !pixels || width <= 0 || height <= 0 || !g_sc_rtv) return;
    picture& p = s_slots[slot];
    // A remade texture is filled whatever the change counter says.
    const bool fresh = !(p.tex && p.w == width && p.h == height);
    if (!fit(p, width, height)) return;
    upload(p, pixels, static_cast<uint32_t>(change), fresh);
    // A 600-wide bitmap in a 1920-wide buffer lands at 660. One wider than the buffer gets a
    // negative offset and is cut equally on both sides.
    if (x < 0) x = (static_cast<int>(g_sc_w) - width) / 2;
    if (y < 0) y = (static_cast<int>(g_sc_h) - height) / 2;
    g_ctx->set_targets(g_sc_rtv, nullptr);
    g_ctx->set_viewport(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                        static_cast<float>(height), 0, 1);
    if (g_cb_post) g_ctx->set_ps_constants(3, g_cb_post);
    draw_textured(p.srv, g_ps_menu ? g_ps_menu : g_ps_copy);
    gpu_forget_bound();
}

void present_overlay_bitmaps() {
    using renderer = int (*)(int, int, const uint32_t**, int*, int*, int*, int*, int*);
    // Entry i serves slot i + 1; slot 0 is the settings menu, whose renderer reports no position
    // and is therefore centred.
    static const renderer kRenderers[kSlots - 1] = {xbox_ToastRender, xbox_BannerRender, xbox_FpsRender,
                                                   xbox_PanelRender};
    const int sw = static_cast<int>(g_sc_w), sh = static_cast<int>(g_sc_h);
    const uint32_t* pixels = nullptr;
    int w = 0, h = 0, version = 0, x = -1, y = -1;
    if (xbox_GfxMenuRender(sw, sh, &pixels, &w, &h, &version)) gpu_draw_menu_at(0, pixels, w, h, version, -1, -1);
    for (int slot = 1; slot < kSlots; slot++) {
        // Cleared for each renderer so that none inherits the previous one's pixels, size or
        // position.
        pixels = nullptr;
        w = h = version = x = y = 0;
        if (kRenderers[slot - 1](sw, sh, &pixels, &w, &h, &version, &x, &y))
            gpu_draw_menu_at(slot, pixels, w, h, version, x, y);
    }
}

void present_overlay_reset_for_tests() {
    for (picture& p : s_items) drop(p);
    for (picture& p : s_slots) drop(p);
    if (s_menu_bs) s_menu_bs->release();
    s_menu_bs = nullptr;
    xbox_overlay_cb.store(nullptr);
}

/*
 * Watches the game's draws for stencil volume passes and, before the shading pass that follows,
 * closes gaps in the area they marked. shadow_hook keeps the pending flag and starts repair, which
 * draws the marked area into a mask, shrinks it, dilates and erodes it between two small textures,
 * then writes it into the target's alpha and stencil. The textures are remade when the target's
 * size, sample count or reduction changes; the state objects are kept longer. Because the repair
 * rebinds much of the device state, it ends by restoring the targets and making the binders set
 * the rest again.
 */
#include "gpu/shadow_repair.h"

#include <chrono>
#include <cstring>

#include "gpu/d3d_device.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/nv2a_state.h"
#include "gpu/present.h"
#include "input/gfx_settings.h"
#include "platform/d3d11_host.h"
#include "platform/settings_text.h"
#include "runtime/env.h"

uint8_t g_sh_pending;
plat_d3d_texture* g_shm_tex[3];
plat_d3d_rtv* g_shm_rtv[3];
plat_d3d_srv* g_shm_srv[3];
plat_d3d_texture* g_shm_mtex;
plat_d3d_rtv* g_shm_mrtv;
uint32_t g_shm_w, g_shm_h, g_shm_n, g_shm_d;

namespace {

// The radius the passes take is capped here; with a resolution factor of at
// least 1 a base of the cap already reaches it.
const int kMaxRadius = 24;

// Kept within 0 to kMaxRadius by read_base; 0 switches the repair off.
int s_base = 2;
bool s_base_read;
uint32_t s_base_rev;

// Made on first need and kept.
plat_d3d_raster_state* s_raster;
plat_d3d_depth_state* s_mask_depth;
uint32_t s_mask_func, s_mask_read;  // what s_mask_depth was made with
plat_d3d_depth_state* s_fill_depth;
plat_d3d_blend_state* s_alpha_max;

// MK_SHLOG: repairs since the last line.
uint32_t s_log_n;
std::chrono::steady_clock::time_point s_log_at;
bool s_log_started;

// Nulls the pointer after releasing it, so a second release of the same global does nothing.
template <class T>
void drop(T*& object) {
    if (object) object->release();
    object = nullptr;
}

// Runs at every draw, so the setting is parsed again only after xbox_gfx_rev has changed. Values
// are clamped: -3 becomes 0 and 40 becomes 24.
void read_base() {
    if (s_base_read && s_base_rev == xbox_gfx_rev) return;
    s_base_read = true;
    s_base_rev = xbox_gfx_rev;
    // Read as the settings file's numbers are; 0 or less turns the repair off.
    const int base = plat_settings_number(mk_getenv("VAVODO_SHADOW_R"), 2);
    s_base = base < 0 ? 0 : base > kMaxRadius ? kMaxRadius : base;
}

// An operation outside these four does not count as volume marking in shadow_hook.
bool steps_stencil(uint32_t op) {
    return op == 0x1E02 || op == 0x1E03 || op == 0x8507 || op == 0x8508;
}

// Rounds up so the last partial block keeps a pixel: 1281 at d = 2 gives 641. d must not be 0.
uint32_t reduced(uint32_t size, uint32_t d) {
    return (size + d - 1) / d;
}

// Stops at the first part that fails and leaves the earlier ones in the globals; make_masks
// releases them.
bool make_mask(uint32_t w, uint32_t h, int k) {
    const plat_d3d_texture_desc desc{w, h, 1, 1, PLAT_DXGI_FORMAT_R8_UNORM, 1, 0, PLAT_D3D_USAGE_DEFAULT,
                                     PLAT_D3D_BIND_RENDER_TARGET | PLAT_D3D_BIND_SHADER_RESOURCE, 0, 0};
    return g_dev->create_texture(desc, nullptr, &g_shm_tex[k]) == 0 &&
           g_dev->create_rtv(g_shm_tex[k], PLAT_DXGI_FORMAT_R8_UNORM, PLAT_D3D_VIEW_2D, &g_shm_rtv[k]) == 0 &&
           g_dev->create_srv(g_shm_tex[k], PLAT_DXGI_FORMAT_R8_UNORM, PLAT_D3D_VIEW_2D, 1, &g_shm_srv[k]) == 0;
}

// The mask set for a target of w × h texels with n samples; remade when any
// of the sizes changed. False (and nothing kept) when a part cannot be made.
bool make_masks(uint32_t w, uint32_t h, uint32_t n, uint32_t d) {
    // The old set is released before the new one is made, and the sizes are recorded only after
    // every part succeeded, so a matching size means a complete set.
    if (g_shm_tex[0] && g_shm_w == w && g_shm_h == h && g_shm_n == n && g_shm_d == d) return true;
    shm_free();
    bool ok = make_mask(w, h, 0) && make_mask(reduced(w, d), reduced(h, d), 1) &&
              make_mask(reduced(w, d), reduced(h, d), 2);
    // The mask is drawn with the game's depth-stencil view bound, and Direct3D wants equal sample
    // counts there. This texture has no shader view because it is read only after a resolve into
    // texture 0.
    if (ok && n >= 2) {
        const plat_d3d_texture_desc desc{w, h, 1, 1, PLAT_DXGI_FORMAT_R8_UNORM, n, 0, PLAT_D3D_USAGE_DEFAULT,
                                         PLAT_D3D_BIND_RENDER_TARGET, 0, 0};
        ok = g_dev->create_texture(desc, nullptr, &g_shm_mtex) == 0 &&
             g_dev->create_rtv(g_shm_mtex, PLAT_DXGI_FORMAT_R8_UNORM, PLAT_D3D_VIEW_2DMS, &g_shm_mrtv) == 0;
    }
    if (!ok) {
        shm_free();
        return false;
    }
    g_shm_w = w;
    g_shm_h = h;
    g_shm_n = n;
    g_shm_d = d;
    return true;
}

bool make_states() {
    if (!s_raster) {
        plat_d3d_raster_desc d{};
        d.fill = 3;
        d.cull = 1;
        if (g_dev->create_raster_state(d, &s_raster) != 0) s_raster = nullptr;
    }
    // Turns the game's comparison code into Direct3D's, which counts from 1: 0x0205 gives 5 + 1 =
    // 6, not equal.
    const uint32_t func = (s_3d.stencil_func & 15) + 1;
    const uint32_t read = s_3d.stencil_func_mask & 0xFF;
    // Comparison and read mask are baked into the state object, so a change of either needs a new
    // one; the reference is passed at bind time and needs none.
    if (s_mask_depth && (s_mask_func != func || s_mask_read != read)) drop(s_mask_depth);
    if (!s_mask_depth) {
        plat_d3d_depth_desc d{};
        d.stencil_enable = 1;
        d.stencil_read_mask = static_cast<uint8_t>(read);
        // All three operations keep the stencil and the write mask stays 0, so drawing the mask
        // leaves the game's stencil as it was.
        d.front = d.back = {1, 1, 1, func};
        if (g_dev->create_depth_state(d, &s_mask_depth) != 0) s_mask_depth = nullptr;
        s_mask_func = func;
        s_mask_read = read;
    }
    if (!s_fill_depth) {
        plat_d3d_depth_desc d{};
        d.stencil_enable = 1;
        d.stencil_read_mask = d.stencil_write_mask = 0xFF;
        // Comparison 8 accepts every pixel and operation 3 replaces its stencil with the
        // reference, through the full write mask.
        d.front = d.back = {1, 1, 3, 8};
        if (g_dev->create_depth_state(d, &s_fill_depth) != 0) s_fill_depth = nullptr;
    }
    if (!s_alpha_max) {
        // Maximum blending with write mask 8, which is alpha alone: the fill can raise alpha but
        // never lowers it or touches colour.
        const plat_d3d_blend_desc d{1, 2, 2, 5, 2, 2, 5, 8};
        if (g_dev->create_blend_state(d, &s_alpha_max) != 0) s_alpha_max = nullptr;
    }
    return s_raster && s_mask_depth && s_fill_depth && s_alpha_max;
}

// One full-screen pass into `target` (w × h) with `shader`, the constants
// (radius, axis, factor, 0) in b2.
void pass(plat_d3d_rtv* target, uint32_t w, uint32_t h, plat_d3d_pixel_shader* shader, float r, float axis,
          float d) {
    const float c[4] = {r, axis, d, 0};
    g_ctx->update_buffer(g_cb_cl, c);
    g_ctx->set_targets(target, nullptr);
    g_ctx->set_viewport(0, 0, static_cast<float>(w), static_cast<float>(h), 0, 1);
    g_ctx->set_pixel_shader(shader);
    g_ctx->draw(3, 0);
}

void view(uint32_t slot, plat_d3d_srv* v) {
    g_ctx->set_ps_views(slot, 1, &v);
}

// Everything it needs is checked or made before the first binding changes, so an early return
// leaves the game's draw as it was, without a repair.
void repair(const shadow_sizes& sz) {
    gsurf* rt = g_cur_rt;
    gsurf* ds = g_cur_ds;
    if (!g_ps_sh_one || !g_ps_sh_dil || !g_ps_sh_ero || !g_ps_sh_fill || !g_ps_sh_down || !g_vs_quad) return;
    if (!rt || !ds || !ds->dsv || !rt->rtv || !rt->srv) return;
    const auto t0 = std::chrono::steady_clock::now();
    // A multisampled target counts as having at least 2 samples, so n >= 2 holds exactly when
    // ms_tex exists.
    const uint32_t n = rt->ms_tex ? (rt->samples >= 2 ? rt->samples : 2) : 1;
    const uint32_t w = rt->tw, h = rt->th, d = sz.d;
    if (!make_masks(w, h, n, d) || !make_states()) {
        shm_free();
        return;
    }
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float r = static_cast<float>(sz.r), fd = static_cast<float>(d);

    g_ctx->set_targets(nullptr, nullptr);
    // The mask shader reads the picture through rt->srv, so the samples drawn so far must be
    // resolved first.
    if (rt->ms_tex) g_ctx->resolve(rt->tex, rt->ms_tex, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM);

    // Common state of the passes.
    g_ctx->set_viewport(0, 0, fw, fh, 0, 1);
    g_ctx->set_raster_state(s_raster);
    g_ctx->set_blend_state(nullptr, nullptr, 0xFFFFFFFFu);
    g_ctx->set_input_layout(nullptr);
    g_ctx->set_topology(PLAT_D3D_TOPOLOGY_TRIANGLE_LIST);
    g_ctx->set_vertex_shader(g_vs_quad);
    plat_d3d_srv* none[2] = {nullptr, nullptr};
    g_ctx->set_ps_views(0, 2, none);
    g_ctx->set_ps_constants(2, g_cb_cl);

    // Mask: where the game's shading test passes, the picture's alpha (at least 1/255).
    plat_d3d_rtv* mask = n >= 2 ? g_shm_mrtv : g_shm_rtv[0];
    const float zero[4] = {0, 0, 0, 0};
    // The stencil test skips unmarked pixels, so whatever is not cleared here would remain from
    // the last repair.
    g_ctx->clear_target(mask, zero);
    g_ctx->set_targets(mask, ds->dsv);
    g_ctx->set_depth_state(s_mask_depth, s_3d.stencil_ref & 0xFF);
    view(2, rt->srv);
    g_ctx->set_pixel_shader(g_ps_sh_one);
    g_ctx->draw(3, 0);
    // The picture is a render target again in the fill, and Direct3D does not allow one texture to
    // be read and written at once.
    view(2, nullptr);
    // Averages the samples, so a partly marked pixel gets a partial mask value.
    if (n >= 2) g_ctx->resolve(g_shm_tex[0], g_shm_mtex, PLAT_DXGI_FORMAT_R8_UNORM);
    g_ctx->set_targets(nullptr, nullptr);
    g_ctx->set_depth_state(nullptr, 0);

    // Reduce, then close: dilate along x and y, erode along x and y.
    const uint32_t rw = reduced(w, d), rh = reduced(h, d);
    view(0, g_shm_srv[0]);
    pass(g_shm_rtv[1], rw, rh, g_ps_sh_down, r, 0, fd);
    view(0, nullptr);
    struct step {
        plat_d3d_pixel_shader* shader;
        int from, to;
        float axis;
    };
    // The steps alternate between textures 1 and 2, and their even number leaves the result in
    // texture 1, where the fill reads it. Dilation must come first: it bridges the gaps, and
    // erosion then takes the outline back to about its old place.
    const step steps[] = {{g_ps_sh_dil, 1, 2, 0}, {g_ps_sh_dil, 2, 1, 1}, {g_ps_sh_ero, 1, 2, 0}, {g_ps_sh_ero, 2, 1, 1}};
    for (const step& s : steps) {
        view(0, g_shm_srv[s.from]);
        pass(g_shm_rtv[s.to], rw, rh, s.shader, r, s.axis, fd);
        // The next step draws into the texture just read, so it has to be unbound first.
        view(0, nullptr);
    }

    // Fill: alpha = max(alpha, mask) and a stencil value the shading pass accepts.
    const float c[4] = {r, 0, fd, 0};
    g_ctx->update_buffer(g_cb_cl, c);
    g_ctx->set_viewport(0, 0, fw, fh, 0, 1);
    g_ctx->set_targets(rt->rtv, ds->dsv);
    // The fill sees both the untouched full-size mask and the closed, reduced one.
    plat_d3d_srv* masks[2] = {g_shm_srv[0], g_shm_srv[1]};
    g_ctx->set_ps_views(0, 2, masks);
    g_ctx->set_depth_state(s_fill_depth, shadow_fill_ref(s_3d.stencil_func_mask, s_3d.stencil_ref));
    g_ctx->set_blend_state(s_alpha_max, nullptr, 0xFFFFFFFFu);
    g_ctx->set_pixel_shader(g_ps_sh_fill);
    g_ctx->draw(3, 0);
    g_ctx->set_ps_views(0, 2, none);
    g_ctx->set_blend_state(nullptr, nullptr, 0xFFFFFFFFu);
    // The fill went into the multisampled texture, so the resolve made above is out of date.
    if (rt->ms_tex) rt->resolve_needed = 1;

    // Back to the game's targets; everything else is bound again by the
    // binders, the game's rasteriser state at once (the draw follows).
    const int had_scissor = g_sh.scissor_valid;
    int32_t scissor[4];
    memcpy(scissor, g_sh.scissor, sizeof scissor);
    gpu_forget_bound();
    g_ctx->set_targets(rt->rtv, ds->dsv);
    g_ctx->set_viewport(0, 0, fw, fh, 0, 1);
    // g_sh must agree with what was just bound, or a later binder could skip a change it needs.
    g_sh.rtv = rt->rtv;
    g_sh.dsv = ds->dsv;
    g_sh.targets_valid = 1;
    g_sh.vp_w = fw;
    g_sh.vp_h = fh;
    if (had_scissor)
        g_ctx->set_scissor({static_cast<uint32_t>(scissor[0]), static_cast<uint32_t>(scissor[1]),
                            static_cast<uint32_t>(scissor[2]), static_cast<uint32_t>(scissor[3])});
    // s_raster is still bound here, and the hook runs after the draw's own rasteriser step, so
    // nothing later would replace it for this draw.
    gpu_set_raster();

    g_slow_shadow_n++;
    const auto t1 = std::chrono::steady_clock::now();
    // Time spent issuing the calls on this thread, not the card's time to execute them.
    g_slow_shadow_t += std::chrono::duration<double, std::milli>(t1 - t0).count();
    if (vavodo_cgetenv("MK_SHLOG")) {
        s_log_n++;
        // The first repair logs at once; later lines come at least 1001 ms apart, and only when a
        // repair happens.
        if (!s_log_started || t1 - s_log_at >= std::chrono::milliseconds(1001)) {
            mk_dbg("[SHADOW] %u repairs (radius %d at 1/%u)\n", s_log_n, sz.r, d);
            s_log_n = 0;
            s_log_at = t1;
            s_log_started = true;
        }
    }
}

}  // namespace

// The larger factor decides both values. With base 2, factor 3 gives d = 1 and r = 6 (6.99 cut
// off); factor 5 gives d = 2 and r = 5, that is 10 / 2 + 0.99 cut off.
shadow_sizes shadow_repair_sizes(int base, float rsx, float rsy) {
    const float m = rsx > rsy ? rsx : rsy;
    // From factor 4 on the mask is reduced, which keeps the radius in mask pixels, and so the work
    // per pixel, about constant.
    const uint32_t d = m >= 4 ? static_cast<uint32_t>(m / 2) : 1;
    // Clamped before the conversion, which is undefined out of range.
    const float r = static_cast<float>(base) * m / static_cast<float>(d) + 0.99f;
    return {d, r >= 1 ? (r < kMaxRadius ? static_cast<int>(r) : kMaxRadius) : 0};
}

uint8_t shadow_fill_ref(uint32_t stencil_func_mask, uint32_t stencil_ref) {
    const uint32_t low = stencil_func_mask & 0xFF;
    // Isolates the lowest tested bit; flipping it in the reference makes the masked values differ.
    // Mask 0xF0 with reference 0x80 gives bit 0x10 and result 0x90.
    const uint32_t bit = low ? (low & (0u - low)) : 1;
    return static_cast<uint8_t>(bit ^ stencil_ref);
}

// Any number of volume draws set one flag, and the next shading draw uses it up, so a run of
// volumes is repaired once. Draws without a stencil test leave the flag alone.
int shadow_hook() {
    read_base();
    if (!s_3d.stencil_test) return 0;
    if (s_3d.color_mask == 0x01000000u && (steps_stencil(s_3d.stencil_zpass) || steps_stencil(s_3d.stencil_zfail))) {
        g_sh_pending = 1;
        return 0;
    }
    if (s_3d.stencil_func != 0x0205 || !g_sh_pending) return 0;
    // Cleared before the checks below, so a switched-off repair does not leave it set for a later
    // shading pass.
    g_sh_pending = 0;
    if (s_base <= 0 || !g_dev) return 0;
    repair(shadow_repair_sizes(s_base, g_rsx, g_rsy));
    return 0;
}

// May be called with a partial set or none. Zeroing the sizes makes the next make_masks build
// everything anew.
void shm_free() {
    for (int k = 0; k < 3; k++) {
        drop(g_shm_srv[k]);
        drop(g_shm_rtv[k]);
        drop(g_shm_tex[k]);
    }
    drop(g_shm_mrtv);
    drop(g_shm_mtex);
    g_shm_w = g_shm_h = g_shm_n = g_shm_d = 0;
}

void shadow_repair_reset_for_tests() {
    shm_free();
    drop(s_raster);
    drop(s_mask_depth);
    drop(s_fill_depth);
    drop(s_alpha_max);
    s_mask_func = s_mask_read = 0;
    g_sh_pending = 0;
    // The default stands only until the next hook, which reads the setting again because
    // s_base_read is false.
    s_base = 2;
    s_base_read = false;
    s_log_n = 0;
    s_log_started = false;
    g_slow_shadow_n = 0;
    g_slow_shadow_t = 0;
}

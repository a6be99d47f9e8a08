// The flip on the Direct3D 11 back end, in the order its steps depend on
// each other: the surface brought up to date, probes and overlay items
// drawn into it, the swap chain fitted to the window, the picture placed
// and drawn, the overlay bitmaps over it, dumps, pacing and the present.
#include "gpu/present.h"

#include <atomic>
#include <cstring>

#include "gpu/d3d_device.h"
#include "gpu/frame_textures.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/hud_wide.h"
#include "gpu/nv2a_diag.h"
#include "gpu/nv2a_state.h"
#include "gpu/pacing.h"
#include "gpu/pb_front.h"
#include "gpu/present_dump.h"
#include "gpu/present_hooks.h"
#include "gpu/present_overlay.h"
#include "gpu/present_place.h"
#include "gpu/present_probe.h"
#include "gpu/raw_batch_buffers.h"
#include "gpu/sw3d.h"
#include "gpu/swap_chain.h"
#include "gpu/texture_cache.h"
#include "input/gfx_settings.h"
#include "kernel/file_services.h"
#include "platform/d3d11_host.h"
#include "platform/window_native.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "window/game_window.h"
#include "window/overlay_menu.h"

int g_wide_prev;
// While this is zero, gpu_present keeps the picture at normal width whatever g_aspect says.
std::atomic<uint64_t> g_ws_cam_tick;
uint32_t g_slow_up_n, g_slow_new_n, g_slow_shadow_n;
// Both are already milliseconds and are printed as they are, unlike g_slow_dec_t, which the report
// divides by 1000.
double g_slow_up_t, g_slow_shadow_t;

namespace {

constexpr int kMenuFill = 15;   // "menu_fill": 0 fills the screen
constexpr int kMovieFill = 16;  // "movie_fill": 1 fills the width

// The five values are stored and loaded one by one with relaxed order, so no other data may rely
// on them for its ordering.
std::atomic<float> s_present_map[5] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

// Fails on a reversed rectangle and then leaves the outputs untouched. An empty one succeeds with
// 0, which gpu_present turns away by its own minimum of 8 pixels.
bool host_client_size(uintptr_t window, uint32_t* width, uint32_t* height) {
    int r[4];
    if (!plat_native_client_rect(window, r) || r[2] < r[0] || r[3] < r[1]) return false;
    *width = static_cast<uint32_t>(r[2] - r[0]);
    *height = static_cast<uint32_t>(r[3] - r[1]);
    return true;
}
const gpu_present_host kGameWindow{xbox_FramebufferHwnd, host_client_size, xbox_MoviePlaying};
gpu_present_host s_host = kGameWindow;

// The post-processing constants as last uploaded.
float s_post_sent[6][4];
// False forces the next upload, because s_post_sent holds nothing comparable until one has been
// made.
bool s_post_known;

// Slow-frame report state.
uint64_t s_last_present, s_last_report, s_rt_base;
// Running totals at the previous report; the differences are unsigned, so they stay right when a
// total wraps.
uint32_t s_draws_base, s_verts_base, s_tris_base;
// The texture cache's frame number advances at most 30 times a second.
uint64_t s_texc_advanced;

// Depth surfaces are passed over even at the same address, since one cannot be shown as a picture.
// Null makes gpu_present stop after the readback.
gsurf* shown_surface(uint32_t address) {
    for (gsurf& s : g_surf)
        if (s.tex && !s.depth && s.addr == address) return &s;
    return nullptr;
}

void stretch_flag() {
    // -1 means not asked yet, so the environment is read once and later changes to it go unseen.
    // The variable counts as set with any value.
    if (g_stretch_on == -1) g_stretch_on = vavodo_cgetenv("VAVODO_PRESENT_STRETCH") != nullptr;
    if (g_aa_on == -1) g_aa_on = xbox_GfxFxaa();
}

const char* slow_reason(uint32_t why) {
    switch (why) {
        case 0: return "new";
        case 1: return "changed";
        case 2: return "GPU wrote near it";
        default: return "settings";
    }
}

// Runs once for each present that gets as far as the swap chain. Counts from presents that
// returned early stay in the totals and show up in the next report.
void slow_frame_report() {
    const uint64_t now = mk_perf_counter();
    const double ms_per_count = 1000.0 / static_cast<double>(mk_perf_frequency());
    const uint64_t rt = g_perf_rt_ticks.load(std::memory_order_relaxed);
    const double since = s_last_present ? static_cast<double>(now - s_last_present) * ms_per_count : 0.0;
    const double busy = static_cast<double>(rt - s_rt_base) * ms_per_count;
    const double since_report = static_cast<double>(now - s_last_report) * ms_per_count;
    // Both limits must be passed: a 40 ms frame with the render thread busy for 5 ms was spent
    // waiting and is not reported. Lines come at least 1001 ms apart, and a zero s_last_report
    // lets the first one through.
    if (s_last_present && since > 25.0 && busy > 20.0 && (!s_last_report || since_report >= 1001.0)) {
        mk_dbg("[SLOWFRAME] %.1f ms (render thread busy %.1f): %u textures decoded %.1f ms (biggest %ux%u fmt %02X "
               "at %08X, %s), %u uploads %.1f ms, %u new textures, %u surface syncs %.1f ms, %u shadow repairs "
               "%.1f ms, %u readbacks, %u draws, %u vertices, %u triangles\n",
               since, busy, g_slow_dec_n, static_cast<double>(g_slow_dec_t) / 1000.0, g_slow_big_w, g_slow_big_h,
               g_slow_big_fmt, g_slow_big_off, slow_reason(g_slow_big_why), g_slow_up_n, g_slow_up_t, g_slow_new_n,
               g_slow_sync_n, g_slow_sync_t, g_slow_shadow_n, g_slow_shadow_t, g_slow_rb_n,
               s_gpu.draws - s_draws_base, s_3d.vertices_transformed - s_verts_base,
               s_gpu.triangles - s_tris_base);
        s_last_report = now;
    }
    // Cleared whether or not a line was written, so that a report never mixes in the work of
    // earlier, faster frames.
    g_slow_dec_n = 0;
    g_slow_dec_t = 0;
    g_slow_big_px = g_slow_big_w = g_slow_big_h = g_slow_big_fmt = g_slow_big_off = g_slow_big_why = 0;
    g_slow_up_n = g_slow_new_n = g_slow_shadow_n = g_slow_sync_n = g_slow_rb_n = 0;
    g_slow_up_t = g_slow_shadow_t = g_slow_sync_t = 0;
    s_draws_base = s_gpu.draws;
    s_verts_base = s_3d.vertices_transformed;
    s_tris_base = s_gpu.triangles;
    s_rt_base = rt;
    s_last_present = now;
}

void advance_texture_frame() {
    const uint64_t now = mk_perf_counter();
    // With presents 10 ms apart the number advances at every fourth one: 30 ms is still short of
    // the 33.3 ms needed, 40 ms is not.
    if (!s_texc_advanced || now - s_texc_advanced >= mk_perf_frequency() / 30) {
        s_texc_frame++;
        s_texc_advanced = now;
    }
}

// The clear's rasteriser state when one is cached (Direct3D's default else).
plat_d3d_raster_state* clear_raster() {
    const uint64_t key[3] = {~0ull, 1, 0};
    return static_cast<plat_d3d_raster_state*>(gstate_find(&g_rs_c, key));
}

// Sets every state the draw depends on, because the batches before it leave their own behind. No
// input layout is bound: the vertex shader has to make its three corners without vertex data.
void draw_picture(gsurf* s, const gpu_place_out& at) {
    g_ctx->set_viewport(at.x, at.y, at.w, at.h, 0, 1);
    g_ctx->set_scissor({0, 0, g_sc_w, g_sc_h});
    g_ctx->set_raster_state(clear_raster());
    g_ctx->set_blend_state(nullptr, nullptr, 0xFFFFFFFFu);
    g_ctx->set_depth_state(nullptr, 0);
    // Only the top-left 640 × 480 guest pixels are shown.
    const float b2[4] = {640.0f / static_cast<float>(s->gw), 480.0f / static_cast<float>(s->gh),
                         1.0f / static_cast<float>(s->tw), 1.0f / static_cast<float>(s->th)};
    // A surface of 1280 × 960 guest pixels gives 0.5 and 0.5 for the shown part; the other two
    // values are the step of one texel in the host texture.
    g_ctx->update_buffer(g_cb_cl, b2);
    g_ctx->set_vs_constants(2, g_cb_cl);
    g_ctx->set_ps_constants(2, g_cb_cl);
    g_ctx->set_input_layout(nullptr);
    g_ctx->set_topology(PLAT_D3D_TOPOLOGY_TRIANGLE_LIST);
    g_ctx->set_vertex_shader(g_vs_present);
    g_ctx->set_pixel_shader(g_ps_fxaa && g_aa_on ? g_ps_fxaa : g_ps_present);
    post_fill();
    // The constants are uploaded only when their bytes differ from the last upload. g_post must
    // not outgrow s_post_sent, as its size governs both the compare and the copy.
    if (!s_post_known || memcmp(s_post_sent, g_post, sizeof g_post) != 0) {
        g_ctx->update_buffer(g_cb_post, g_post);
        memcpy(s_post_sent, g_post, sizeof g_post);
        s_post_known = true;
    }
    g_ctx->set_ps_constants(3, g_cb_post);
    g_ctx->set_ps_views(0, 1, &s->srv);
    g_ctx->set_ps_samplers(0, 1, &g_present_smp);
    g_ctx->draw(3, 0);
    // Direct3D 11 does not let a texture be shader input and render target at once, so the surface
    // is unbound before anything draws into it again.
    plat_d3d_srv* none = nullptr;
    g_ctx->set_ps_views(0, 1, &none);
}

void publish_map(const float map[5]) {
    for (int i = 0; i < 5; i++) s_present_map[i].store(map[i], std::memory_order_relaxed);
}

void settings_check() {
    // Called only as gpu_present is about to return, when the frame no longer uses the surfaces
    // and sizes that new settings may replace.
    if (g_msaa_bad && g_msaa >= 2) {
        mk_dbg("[D3D11] MSAA: a multisampled surface could not be made (video memory?): MSAA off\n");
        gpu_apply_settings();
    }
    if (xbox_gfx_rev != g_gfx_seen) gpu_apply_settings();
}

}  // namespace

void gpu_present(uint32_t address, uint32_t pitch) {
    if (!g_dev || !g_ctx) return;
    gpu_mb_flush();
    hud_group();
    gsurf* s = shown_surface(address);
    // Comes before the window test, so the readback is also done with no window or no matching
    // surface.
    present_fb_readback(address, pitch, s != nullptr);
    const uintptr_t window = s_host.window ? s_host.window() : 0;
    if (!window || !s) return;

    gsurf_sync_from_mem(s);
    gsurf_resolve(s);
    present_probes(s);

    const bool movie = s_host.movie_playing && s_host.movie_playing() != 0;
    const bool drew_3d = g_frame_3d != 0;
    // The limit lies just above 4:3 (1.3333), so a rounded 4:3 aspect does not count as wide.
    const bool wide = g_aspect > 1.34f && drew_3d && !movie && g_ws_cam_tick.load(std::memory_order_relaxed) != 0;
    // For 16:9 this is 1.7778 / 1.3333, about 1.333.
    const float scale = wide ? g_aspect / (4.0f / 3.0f) : 1.0f;
    present_overlay_items(s, scale);
    fhash_switch();

    uint32_t w = 0, h = 0;
    // A minimised window can have an empty client area. The frame is dropped, but changed settings
    // still take effect.
    if (!s_host.client_size || !s_host.client_size(window, &w, &h) || w < 8 || h < 8) {
        settings_check();
        return;
    }
    // A swap chain belongs to one window, so a new handle needs a new chain.
    if (g_sc_recreate || !g_sc || window != g_sc_hwnd) {
        g_sc_recreate = 0;
        gpu_swap_make(window, w, h);
    }
    if (!g_sc || !gpu_swap_fit(w, h)) {
        settings_check();
        return;
    }
    gpu_forget_bound();
    g_ctx->set_targets(g_sc_rtv, nullptr);
    const float black[4] = {0, 0, 0, 1};
    // Whatever the placed picture leaves uncovered stays black.
    g_ctx->clear_target(g_sc_rtv, black);

    const bool front_end = __atomic_load_n(&xbox_frontend_hint, __ATOMIC_RELAXED) == 1;
    const float zoom = gpu_present_zoom(drew_3d, front_end, movie, xbox_GfxGet(kMenuFill) == 0);
    g_present_n++;
    g_wide_prev = wide ? 1 : 0;
    // Cleared only once the frame is certain to be drawn; the zoom above and the wide test use the
    // copy in drew_3d.
    g_frame_3d = 0;
    slow_frame_report();
    advance_texture_frame();

    // Must precede gpu_place: an unresolved -1 would pass the != 0 test as stretching.
    stretch_flag();
    const gpu_place_out at =
        gpu_place({g_sc_w, g_sc_h, g_aspect, wide, g_stretch_on != 0, zoom, movie && xbox_GfxGet(kMovieFill) == 1});
    publish_map(at.map);
    draw_picture(s, at);

    xbox_GfxMenuSetAvailable(1);
    present_overlay_bitmaps();
    present_dumps();

    // The measured time covers the pacing wait as well as the present itself.
    const uint64_t t0 = mk_perf_counter();
    const bool sync = gpu_present_sync();
    gpu_pace(gpu_frame_cap_rate());
    gpu_swap_present(sync);
    g_perf_present_ticks.fetch_add(mk_perf_counter() - t0, std::memory_order_relaxed);
    gpu_forget_bound();
    settings_check();
}

void xbox_PresentMap(float out[5]) {
    for (int i = 0; i < 5; i++) out[i] = s_present_map[i].load(std::memory_order_relaxed);
}

// The host is copied, so the caller's structure need not outlive the call; null brings back the
// game window.
void gpu_present_set_host_for_tests(const gpu_present_host* host) {
    s_host = host ? *host : kGameWindow;
}

void gpu_present_map_set_for_tests(const float map[5]) { publish_map(map); }

void gpu_present_reset_for_tests() {
    const float start[5] = {0, 0, 1, 1, 1};
    publish_map(start);
    s_post_known = false;
    s_last_present = s_last_report = s_rt_base = 0;
    s_draws_base = s_verts_base = s_tris_base = 0;
    s_texc_advanced = 0;
    g_wide_prev = 0;
    g_ws_cam_tick.store(0);
    g_slow_up_n = g_slow_new_n = g_slow_shadow_n = 0;
    g_slow_up_t = g_slow_shadow_t = 0;
    gpu_swap_reset_for_tests();
    gpu_pacing_reset_for_tests();
    present_probe_reset_for_tests();
    present_overlay_reset_for_tests();
    present_dump_reset_for_tests();
}

/*
 * Reads depth at requested points without stalling the render thread. Each probing present scales
 * the points to the depth texture, draws them into a small float target, copies that into one of
 * three staging textures and reads the copy made two probing presents earlier. Requests and
 * results pass through atomics, while the ring position s_zp_k decides which copy is written and
 * which is read.
 */
#include "gpu/present_probe.h"

#include <algorithm>
#include <cstring>

#include "gpu/d3d_device.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/present_hooks.h"
#include "platform/d3d11_host.h"

std::atomic<int> xbox_zprobe_n;
std::atomic<float> xbox_zprobe_req[8];
std::atomic<float> xbox_zprobe_res[4];
std::atomic<uint32_t> xbox_zprobe_seq;

plat_d3d_texture* g_zp_rt;
plat_d3d_texture* g_zp_st[3];

namespace {

constexpr uint32_t kDepthSlot = 6;
constexpr uint32_t kProbeConstants = 4;  // register b4

plat_d3d_rtv* s_zp_rtv;
plat_d3d_buffer* s_zp_cb;
uint32_t s_zp_k;

template <class T>
void drop(T*& p) {
    if (p) p->release();
    p = nullptr;
}

void drop_all() {
    drop(s_zp_rtv);
    drop(g_zp_rt);
    for (auto*& st : g_zp_st) drop(st);
    drop(s_zp_cb);
}

// The depth surface of the shown surface's guest size with the newest drawing.
gsurf* depth_of(const gsurf* shown) {
    gsurf* best = nullptr;
    for (gsurf& s : g_surf)
        if (s.tex && s.depth && s.srv && s.gw == shown->gw && s.gh == shown->gh && (!best || s.drawn > best->drawn))
            best = &s;
    return best;
}

// g_zp_rt stands for the whole set: a partial failure drops everything, so a non-null target means
// the rest exists too.
bool make_resources() {
    if (g_zp_rt) return true;
    plat_d3d_texture_desc d{4, 1, 1, 1, PLAT_DXGI_FORMAT_R32_FLOAT, 1, 0, PLAT_D3D_USAGE_DEFAULT,
                            PLAT_D3D_BIND_RENDER_TARGET, 0, 0};
    bool ok = g_dev->create_texture(d, nullptr, &g_zp_rt) == 0 &&
              g_dev->create_rtv(g_zp_rt, PLAT_DXGI_FORMAT_R32_FLOAT, PLAT_D3D_VIEW_2D, &s_zp_rtv) == 0;
    d.usage = PLAT_D3D_USAGE_STAGING;
    d.bind = 0;
    d.cpu_access = PLAT_D3D_CPU_ACCESS_READ;
    for (auto*& st : g_zp_st) ok = ok && g_dev->create_texture(d, nullptr, &st) == 0;
    if (ok) s_zp_cb = gpu_cbuf(32);
    if (!ok || !s_zp_cb) {
        drop_all();  // tried again at the next present
        return false;
    }
    // New staging textures hold no results yet, so the ring starts over and the first two probing
    // presents read nothing.
    s_zp_k = 0;
    return true;
}

}  // namespace

void present_probes(gsurf* shown) {
    const int asked = xbox_zprobe_n.load(std::memory_order_relaxed);
    if (asked <= 0 || !g_ps_zprobe || !shown) return;
    gsurf* z = depth_of(shown);
    if (!z) return;
    gsurf_resolve(z);
    if (!make_resources()) return;

    // Points beyond the number asked stay at (0, 0); four results are stored regardless.
    float points[8] = {};
    const int n = std::min(asked, 4);
    for (int i = 0; i < n; i++) {
        const float sx = static_cast<float>(z->tw) / static_cast<float>(z->gw);
        const float sy = static_cast<float>(z->th) / static_cast<float>(z->gh);
        const float x = xbox_zprobe_req[2 * i].load(std::memory_order_relaxed) * sx;
        const float y = xbox_zprobe_req[2 * i + 1].load(std::memory_order_relaxed) * sy;
        // NaN falls to 0 through the comparisons.
        points[2 * i] = x > 0 ? std::min(x, static_cast<float>(z->tw - 1)) : 0.0f;
        // Clamped to the last texel: guest y 480 on a 480-line surface with 960 texels scales to
        // 960 and becomes 959.
        points[2 * i + 1] = y > 0 ? std::min(y, static_cast<float>(z->th - 1)) : 0.0f;
    }
    g_ctx->update_buffer(s_zp_cb, points);

    g_ctx->set_targets(s_zp_rtv, nullptr);
    g_ctx->set_viewport(0, 0, 4, 1, 0, 1);
    g_ctx->set_raster_state(nullptr);
    g_ctx->set_blend_state(nullptr, nullptr, 0xFFFFFFFFu);
    g_ctx->set_depth_state(nullptr, 0);
    g_ctx->set_input_layout(nullptr);
    g_ctx->set_topology(PLAT_D3D_TOPOLOGY_TRIANGLE_LIST);
    const float scale[4] = {1, 1, 0, 0};
    g_ctx->update_buffer(g_cb_cl, scale);
    g_ctx->set_vs_constants(2, g_cb_cl);
    g_ctx->set_vertex_shader(g_vs_present);
    g_ctx->set_pixel_shader(g_ps_zprobe);
    g_ctx->set_ps_constants(kProbeConstants, s_zp_cb);
    g_ctx->set_ps_views(kDepthSlot, 1, &z->srv);
    g_ctx->draw(3, 0);
    // Direct3D 11 does not allow a texture to be read and written as a depth target at once, so
    // the view is released before later draws.
    plat_d3d_srv* none = nullptr;
    g_ctx->set_ps_views(kDepthSlot, 1, &none);

    g_ctx->copy_texture(g_zp_st[s_zp_k % 3], g_zp_rt);
    // At s_zp_k = 2 the copy goes to slot 2 and slot 0 is read; the slot read is always the one
    // overwritten next.
    if (s_zp_k >= 2) {
        plat_d3d_texture* old = g_zp_st[(s_zp_k - 2) % 3];
        const uint8_t* bytes = nullptr;
        uint32_t pitch = 0;
        // If the copy cannot be mapped now, its results are dropped: the old values and the
        // counter stay as they are.
        if (g_ctx->map_read_now(old, &bytes, &pitch)) {
            float res[4];
            memcpy(res, bytes, sizeof res);
            for (int i = 0; i < 4; i++) xbox_zprobe_res[i].store(res[i], std::memory_order_relaxed);
            // Raised after the four stores with release order, so a reader that acquires the new
            // count sees these results or later ones.
            xbox_zprobe_seq.fetch_add(1, std::memory_order_release);
            g_ctx->unmap(old);
        }
    }
    // Counts only presents that drew probes, so the delay is not measured in presents that
    // returned early.
    s_zp_k++;
    gpu_forget_bound();
}

plat_d3d_buffer* present_probe_constants_for_tests() {
    return s_zp_cb;
}

void present_probe_reset_for_tests() {
    drop_all();
    s_zp_k = 0;
    xbox_zprobe_n.store(0);
    for (auto& r : xbox_zprobe_req) r.store(0);
    for (auto& r : xbox_zprobe_res) r.store(0);
    xbox_zprobe_seq.store(0);
}

// The settings the Direct3D 11 back end draws with: internal resolution and
// picture shape, post-processing constants, texture filtering and the
// present sampler, and applying the graphics menu while the game runs.
#include <cstdlib>

#include "gpu/d3d_device.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/gpu_textures.h"
#include "gpu/hwvp.h"
#include "input/gfx_settings.h"
#include "kernel/file_services.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"

// Turns menu items and environment variables into the values the back end draws with.
// gpu_set_factors derives the two scale factors from g_rsf and g_aspect, post_fill packs the
// picture controls into g_post, and gpu_filter_opts reads the starting filter options once.
// gpu_apply_settings repeats this while the game runs: it compares the menu with the globals and
// frees samplers, textures or surfaces only when a value they depend on has changed.
float g_rsf = 1.0f;
float g_aspect = 1.3333334f;
float g_rsx = 1.0f, g_rsy = 1.0f;
int g_msaa = 1;
// While nonzero, gpu_apply_settings stays at one sample whatever the menu says.
int g_msaa_bad;
float g_post[6][4];
int g_hdr_on;
float g_hdr_peak = 600.0f;
// While negative, the menu's HDR item is not compared and cannot set g_sc_recreate.
int g_hdr_want = -1;
int g_sc_recreate;
// A negative g_aniso means the filter options have not been read yet.
int g_aniso = -1, g_mips = 1;
float g_lod_bias;
plat_d3d_sampler *g_present_smp, *g_copy_smp;
int g_aa_on, g_vsync_on, g_stretch_on;
uint32_t g_gfx_seen;

namespace {

constexpr float kFourThirds = 4.0f / 3.0f;
constexpr float kLargestTexture = 16384.0f;

// Menu items read here.
enum {
    ITEM_ANISO = 4, ITEM_MIPMAPS = 5, ITEM_VSYNC = 7, ITEM_STRETCH = 8, ITEM_VERTEX_PROGRAMS = 9,
    ITEM_BRIGHTNESS = 10, ITEM_SHARPENING = 11, ITEM_COLOUR = 12, ITEM_LOOK = 30, ITEM_LOOK_STRENGTH = 31,
    ITEM_HDR = 32, ITEM_HDR_PAPER = 33, ITEM_LOD_BIAS = 34, ITEM_MOVIE_SHARPENING = 35,
};

// Colour-grading looks: contrast, pivot, saturation, vibrance, exponent,
// shade r g b, light r g b, two zeros.
const float kLooks[4][13] = {
    {1.0f, 0.3f, 1.0f, 0.0f, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0},
    {1.12f, 0.3f, 1.06f, 0.15f, 0.97f, -0.012f, 0.006f, 0.028f, 0.045f, 0.018f, -0.03f, 0, 0},
    {1.08f, 0.3f, 1.3f, 0.35f, 0.93f, 0, 0, 0, 0.01f, 0.005f, 0, 0, 0},
    {1.15f, 0.3f, 0.72f, 0.0f, 1.05f, -0.02f, 0, 0.025f, 0.012f, 0.006f, -0.006f, 0, 0},
};

const char* on_off(int v) {
    return v ? "on" : "off";
}

}  // namespace

void rs_fit() {
    const float w = g_rsx * 640.0f, h = g_rsy * 480.0f;
    // Both factors shrink by the same amount, which keeps the picture's shape. Factors 48 and 12
    // ask for 30720 x 5760; f is 16384 / 30720 = 0.533, giving 16384 x 3072.
    float f = w > kLargestTexture ? kLargestTexture / w : 1.0f;
    if (h * f > kLargestTexture) f = kLargestTexture / h;
    if (f < 1.0f) {
        g_rsx *= f;
        g_rsy *= f;
        mk_dbg("[GPU] internal resolution held to %.0f x %.0f (the largest texture: %.0f)\n", 640.0f * g_rsx,
               480.0f * g_rsy, kLargestTexture);
    }
}

void gpu_set_factors() {
    // Only the width carries the picture shape: 16:9 at scale 2 gives 2.667 and 2, or about 1707 x
    // 960.
    g_rsx = g_aspect / kFourThirds * g_rsf;
    g_rsy = g_rsf;
    rs_fit();
}

void post_fill() {
    float brightness = xbox_GfxGetF(ITEM_BRIGHTNESS);
    // Values below a half, zero included, count as not set and become neutral.
    if (brightness < 0.5f) brightness = 1.0f;
    float sharpening = xbox_GfxGetF(ITEM_SHARPENING);
    const float movie = xbox_GfxGetF(ITEM_MOVIE_SHARPENING);
    // The movie value takes over only while a movie plays and only when it is above zero.
    if (movie > 0.0f && xbox_MoviePlaying()) sharpening = movie;
    float colour = xbox_GfxGetF(ITEM_COLOUR);
    if (colour <= 0.0f) colour = 1.0f;
    float* p = g_post[0];
    p[0] = brightness, p[1] = sharpening, p[2] = colour, p[3] = 0;

    uint32_t r = xbox_GfxGet(ITEM_LOOK);
    // Keeps the index inside kLooks; an unknown look becomes the neutral first row.
    if (r >= 4) r = 0;
    const float* l = kLooks[r];
    float* look = g_post[1];
    look[0] = l[0], look[1] = 0.3f, look[2] = l[2], look[3] = l[3];
    float* look2 = g_post[2];
    // Look 0 has strength zero whatever the strength item says.
    look2[0] = l[4], look2[1] = r ? xbox_GfxGetF(ITEM_LOOK_STRENGTH) : 0.0f, look2[2] = 0, look2[3] = 0;
    float* shade = g_post[3];
    shade[0] = l[5], shade[1] = l[6], shade[2] = l[7], shade[3] = 0;
    float* light = g_post[4];
    light[0] = l[8], light[1] = l[9], light[2] = l[10], light[3] = 0;

    float paper = xbox_GfxGetF(ITEM_HDR_PAPER);
    // Too small a value falls back to 200. With the starting peak of 600 the constants become 200
    // / 80 = 2.5 and 600 / 200 = 3; the second is held at 1 or more.
    if (paper < 80.0f) paper = 200.0f;
    float* hdr = g_post[5];
    hdr[0] = g_hdr_on ? 1.0f : 0.0f;
    hdr[1] = paper / 80.0f;
    hdr[2] = g_hdr_peak > paper ? g_hdr_peak / paper : 1.0f;
    hdr[3] = 0;
}

void gpu_filter_opts() {
    // The environment counts only on the first call. Later changes come from gpu_apply_settings,
    // which writes the same variables.
    if (g_aniso >= 0) return;
    g_lod_bias = xbox_GfxGetF(ITEM_LOD_BIAS);
    const char* a = vavodo_cgetenv("VAVODO_ANISO");
    int n = a ? atoi(a) : 1;
    // Text that is not a number gives 0 and so becomes 1; 64 becomes 16, the most Direct3D 11
    // allows.
    if (n < 2) n = 1;
    if (n > 16) n = 16;
    g_aniso = n;
    const char* m = vavodo_cgetenv("VAVODO_MIPMAPS");
    g_mips = !(m && m[0] == '0');
    mk_dbg("[D3D11] texture filtering: mipmaps %s, anisotropic x%d\n", on_off(g_mips), g_aniso);
}

plat_d3d_sampler* gpu_sampler() {
    gpu_filter_opts();
    // The same key layout as in stage_sampler: linear in bit 0, address mode 3 in bits 8 and 16. A
    // bilinear, clamped stage without mipmaps therefore shares this object.
    const uint64_t key[3] = {0x30301, 0, 0};
    if (auto* s = static_cast<plat_d3d_sampler*>(gstate_find(&g_smp_c, key))) return s;
    if (!g_dev) return nullptr;
    plat_d3d_sampler_desc d{};
    d.filter = PLAT_D3D_FILTER_LINEAR;
    d.address_u = d.address_v = d.address_w = 3;
    d.max_anisotropy = 1;
    d.comparison = 1;
    d.min_lod = d.max_lod = 0.0f;
    plat_d3d_sampler* s = nullptr;
    if (g_dev->create_sampler(d, &s) != 0) return nullptr;
    gstate_store(&g_smp_c, key, s);
    return s;
}

void gpu_apply_settings() {
    // Noted before the items are read, so a change made meanwhile still shows as a different
    // revision.
    g_gfx_seen = xbox_gfx_rev;
    g_aa_on = xbox_GfxFxaa();
    g_vsync_on = static_cast<int>(xbox_GfxGet(ITEM_VSYNC));
    g_stretch_on = static_cast<int>(xbox_GfxGet(ITEM_STRETCH));
    g_hwvp_user = xbox_GfxGet(ITEM_VERTEX_PROGRAMS) != 0;

    post_fill();
    if (g_ctx) g_ctx->update_buffer(g_cb_post, g_post);

    if (g_hdr_want >= 0 && static_cast<int>(xbox_GfxGet(ITEM_HDR)) != g_hdr_want) g_sc_recreate = 1;

    // Has to run before the comparison below, which would otherwise meet the unread value -1.
    gpu_filter_opts();
    const int aniso = static_cast<int>(xbox_GfxGet(ITEM_ANISO));
    const int mips = static_cast<int>(xbox_GfxGet(ITEM_MIPMAPS));
    const float bias = xbox_GfxGetF(ITEM_LOD_BIAS);
    if (aniso != g_aniso || mips != g_mips || bias != g_lod_bias) {
        g_lod_bias = bias;
        // The present sampler lives in the cache too: it goes with the others.
        g_present_smp = g_copy_smp = nullptr;
        gstate_clear(&g_smp_c);
        // Compared before g_mips takes the new value. The new sampler is made last, once both
        // options are in place.
        if (mips != g_mips) gtex_free_all();
        g_aniso = aniso;
        g_mips = mips;
        g_present_smp = g_copy_smp = gpu_sampler();
    }

    const float factor = xbox_GfxScaleF();
    float aspect = xbox_GfxAspect();
    if (aspect < 1.34f) aspect = kFourThirds;
    const int samples = g_msaa_bad ? 1 : xbox_GfxMsaa();
    if (samples != g_msaa) {
        g_msaa = samples;
        // No real scale is negative, so the test below is sure to see a difference and the
        // surfaces are made anew with the new sample count.
        g_rsf = -1.0f;
    }
    if (factor != g_rsf || aspect != g_aspect) {
        // The targets are unbound before their surfaces are freed, and the two current pointers
        // are cleared so that nothing reaches a freed surface.
        if (g_ctx) g_ctx->set_targets(nullptr, nullptr);
        gsurf_free_all();
        g_cur_rt = g_cur_ds = nullptr;
        g_rsf = factor;
        g_aspect = aspect;
        gpu_set_factors();
    }
    // Samplers, textures and surfaces may have been replaced above, so nothing remembered as bound
    // can be relied on.
    gpu_forget_bound();

    const char* aa = g_msaa >= 2 ? (g_aa_on ? "MSAA + FXAA" : "MSAA") : (g_aa_on ? "FXAA" : "no AA");
    mk_dbg("[D3D11] settings: scale %g (%.2f x %.2f), picture %.3f:1, aniso x%d, mipmaps %s, %s, vsync %s, %s, "
           "vertex programs on the %s\n",
           factor, g_rsx, g_rsy, g_aspect, g_aniso, on_off(g_mips), aa, on_off(g_vsync_on),
           g_stretch_on ? "stretched" : "shape kept", g_hwvp_user ? "GPU" : "CPU");
}

void gpu_settings_reset_for_tests() {
    g_rsf = 1.0f;
    g_aspect = 1.3333334f;
    g_rsx = g_rsy = 1.0f;
    g_msaa = 1;
    g_msaa_bad = 0;
    for (auto& row : g_post)
        for (float& v : row) v = 0;
    g_hdr_on = 0;
    g_hdr_peak = 600.0f;
    g_hdr_want = -1;
    g_sc_recreate = 0;
    g_aniso = -1;
    g_mips = 1;
    g_lod_bias = 0;
    // Cleared without a release because the sampler belongs to the state cache, which
    // gpu_backend_reset_for_tests resets just before this.
    g_present_smp = g_copy_smp = nullptr;
    g_aa_on = g_vsync_on = g_stretch_on = 0;
    g_gfx_seen = 0;
}

// Guest surfaces: lookup and creation (with multisampling), uploads from
// guest memory, the once-per-frame memory check, resolves, the transfer
// texture, scaled copies and the readback into guest memory.
//
// Every read or write of guest memory here is checked first: the whole span
// must be mapped guest memory (the game picks the addresses and pitches, and
// a capture file can name anything), and a readback never writes over the
// loaded image.
#include "gpu/gpu_surfaces.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "gpu/d3d_device.h"
#include "gpu/gpu_states.h"
#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/pb_front.h"
#include "gpu/raw_batch_buffers.h"
#include "gpu/sw3d.h"
#include "gpu/written_ranges.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

// Mirrors guest surfaces in Direct3D textures, found by address and kind. gsurf_get finds or makes
// an entry and fills a new colour one from guest memory, gsurf_sync_from_mem uploads again when
// the memory's fingerprint changes, and gpu_readback carries the picture the other way. A
// multisampled surface has two halves: resolve_needed says the multisampled one is newer,
// single_newer says the single-sample one is, and reading or drawing must first bring the right
// half up to date. Copies and depth resolves draw through the pipeline and end in
// gpu_forget_bound, so state has to be bound after them.
gsurf g_surf[GSURF_MAX];
// g_clock orders lookups and picks the entry to evict. g_wr_clock stamps uploads and target binds,
// so content and drawn can be ordered against each other.
uint64_t g_clock, g_wr_clock;
uint32_t g_present_n;
uint32_t g_slow_sync_n, g_slow_rb_n;
double g_slow_sync_t;

namespace {

// The transfer texture at guest resolution, between guest rows and scaled surfaces. It grows on
// demand and is otherwise reused, so it may be larger than the picture in it.
plat_d3d_texture* g_one_tex;
plat_d3d_srv* g_one_srv;
plat_d3d_rtv* g_one_rtv;
uint32_t g_one_w, g_one_h;
plat_d3d_depth_state* s_zres_state;  // always passes, writes depth
std::atomic<int> s_created_logged, s_unmapped_logged;
// Bytes per guest pixel of each entry's memory (2: R5G6B5 widened on
// upload, narrowed on readback; 4: B8G8R8A8 as it is).
uint8_t s_guest_bpp[GSURF_MAX];

template <class T>
void drop(T*& p) {
    if (p) p->release();
    p = nullptr;
}

// Meaningful for entries of g_surf. gsurf_free can also get the local entry that gsurf_get is
// building, hence its range check.
int index_of(const gsurf* s) {
    return static_cast<int>(s - g_surf);
}

void note_unmapped(uint32_t addr, uint32_t pitch, uint32_t height) {
    if (!s_unmapped_logged.exchange(1, std::memory_order_relaxed))
        mk_dbg("[SURF] %08X: %u rows of %u bytes are not all guest memory; the surface keeps its content\n", addr,
               height, pitch);
}

// Guest rows (pitch bytes apart, `bpp` bytes per pixel) as B8G8R8A8 rows of 4 × width bytes.
std::vector<uint8_t> widen_565(const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            uint16_t v;
            memcpy(&v, src + size_t{y} * pitch + size_t{x} * 2, 2);
            const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            // Scales each channel to 0 to 255, rounding down: 0xF800 becomes 0xFFFF0000, and a red
            // of 16 becomes 131. Alpha is set to opaque because the source has none.
            const uint32_t c = 0xFF000000u | (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | (b * 255 / 31);
            memcpy(out.data() + (size_t{y} * width + x) * 4, &c, 4);
        }
    return out;
}

// Null states select Direct3D's defaults, which have no scissor and no blending. g_sh is not
// updated here, so the callers finish with gpu_forget_bound.
void set_fixed_copy_state(plat_d3d_rtv* target, plat_d3d_dsv* depth, uint32_t w, uint32_t h) {
    g_ctx->set_targets(target, depth);
    g_ctx->set_viewport(0, 0, static_cast<float>(w), static_cast<float>(h), 0, 1);
    g_ctx->set_raster_state(nullptr);
    g_ctx->set_blend_state(nullptr, nullptr, 0xFFFFFFFFu);
    g_ctx->set_depth_state(nullptr, 0);
    g_ctx->set_input_layout(nullptr);
    g_ctx->set_topology(PLAT_D3D_TOPOLOGY_TRIANGLE_LIST);
}

// Makes the multisampled half of a new surface; false when it could not be made.
bool make_multisampled(gsurf* s) {
    // The size limit below works on this count: 7680 × 4320 with 8 samples comes to 2,123,366,400
    // bytes, above the limit, so 4 samples are tried, which need half of that.
    uint32_t n = static_cast<uint32_t>(g_msaa);
    // 64 bits: the size of a high internal resolution × 8 samples × 8 bytes exceeds 32.
    while (uint64_t{s->tw} * s->th * 8 * n >= 0x60000001ull && n > 3) n /= 2;
    while (n >= 2) {
        // Both formats must offer the count, because a colour and a depth target bound together
        // need the same number of samples.
        if (g_dev->multisample_quality_levels(PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, n) &&
            g_dev->multisample_quality_levels(PLAT_DXGI_FORMAT_R24G8_TYPELESS, n))
            break;
        n /= 2;
    }
    if (n < 2) return true;  // nothing offered: one sample, and that is no failure
    plat_d3d_texture_desc d{s->tw, s->th, 1, 1, 0, n, 0, PLAT_D3D_USAGE_DEFAULT, 0, 0, 0};
    if (s->depth) {
        d.format = PLAT_DXGI_FORMAT_R24G8_TYPELESS;
        // Depth needs a shader view since its resolve is a draw that reads the samples. Colour is
        // resolved by the context's own call and does without one.
        d.bind = PLAT_D3D_BIND_DEPTH_STENCIL | PLAT_D3D_BIND_SHADER_RESOURCE;
    } else {
        d.format = PLAT_DXGI_FORMAT_B8G8R8A8_UNORM;
        d.bind = PLAT_D3D_BIND_RENDER_TARGET;
    }
    if (g_dev->create_texture(d, nullptr, &s->ms_tex) != 0) return false;
    if (s->depth) {
        plat_d3d_dsv* dsv = nullptr;
        // The views are made before the entry's own dsv is replaced, so a failure leaves a working
        // single-sample surface.
        if (g_dev->create_dsv(s->ms_tex, PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, PLAT_D3D_VIEW_2DMS, &dsv) != 0 ||
            g_dev->create_srv(s->ms_tex, PLAT_DXGI_FORMAT_R24_UNORM_X8_TYPELESS, PLAT_D3D_VIEW_2DMS, 1, &s->ms_srv) !=
                0) {
            drop(dsv);
            drop(s->ms_srv);
            drop(s->ms_tex);
            return false;
        }
        // Drawing goes through dsv, which now means the multisampled view; ss_dsv keeps the
        // single-sample one as the target of the resolve.
        s->ss_dsv = s->dsv;
        s->dsv = dsv;
        // Depth is in the upper 24 bits and stencil in the low 8: 0xFFFFFF00 clears to depth 1.0
        // and stencil 0.
        const uint32_t v = s_cb_scratch[0];
        g_ctx->clear_depth(dsv, PLAT_D3D_CLEAR_DEPTH | PLAT_D3D_CLEAR_STENCIL, (v >> 8) / 16777215.0f,
                           static_cast<uint8_t>(v));
    } else {
        plat_d3d_rtv* rtv = nullptr;
        if (g_dev->create_rtv(s->ms_tex, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, PLAT_D3D_VIEW_2DMS, &rtv) != 0) {
            drop(s->ms_tex);
            return false;
        }
        // The single-sample view is not lost: make_surface stored it in ss_rtv.
        s->rtv = rtv;
        const float black[4] = {0, 0, 0, 0};
        g_ctx->clear_target(rtv, black);
        // The first upload goes to the single-sample texture, so that half counts as the newer one
        // from the start.
        s->single_newer = 1;
    }
    s->samples = n;
    return true;
}

// Makes the texture and views of a free entry already filled with address,
// guest size and kind; false (entry left zeroed) when the device refused.
bool make_surface(gsurf* s) {
    // The internal resolution applies from 320 × 200 guest pixels up: at a factor of 2, 640 × 480
    // becomes 1280 × 960, while a 256 × 256 surface keeps its size.
    const bool scaled = s->gw >= 320 && s->gh >= 200;
    s->tw = scaled ? static_cast<uint32_t>(static_cast<float>(s->gw) * g_rsx + 0.5f) : s->gw;
    s->th = scaled ? static_cast<uint32_t>(static_cast<float>(s->gh) * g_rsy + 0.5f) : s->gh;
    plat_d3d_texture_desc d{s->tw, s->th, 1, 1, 0, 1, 0, PLAT_D3D_USAGE_DEFAULT, 0, 0, 0};
    // A typeless format lets one depth texture have both a depth view and a shader view.
    d.format = s->depth ? PLAT_DXGI_FORMAT_R24G8_TYPELESS : PLAT_DXGI_FORMAT_B8G8R8A8_UNORM;
    d.bind = PLAT_D3D_BIND_SHADER_RESOURCE | (s->depth ? PLAT_D3D_BIND_DEPTH_STENCIL : PLAT_D3D_BIND_RENDER_TARGET);
    bool ok = g_dev->create_texture(d, nullptr, &s->tex) == 0;
    if (ok && s->depth) {
        ok = g_dev->create_dsv(s->tex, PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, PLAT_D3D_VIEW_2D, &s->dsv) == 0 &&
             g_dev->create_srv(s->tex, PLAT_DXGI_FORMAT_R24_UNORM_X8_TYPELESS, PLAT_D3D_VIEW_2D, 1, &s->srv) == 0;
        if (ok) {
            const uint32_t v = s_cb_scratch[0];
            g_ctx->clear_depth(s->dsv, PLAT_D3D_CLEAR_DEPTH | PLAT_D3D_CLEAR_STENCIL, (v >> 8) / 16777215.0f,
                               static_cast<uint8_t>(v));
        }
    } else if (ok) {
        ok = g_dev->create_rtv(s->tex, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, PLAT_D3D_VIEW_2D, &s->rtv) == 0 &&
             g_dev->create_srv(s->tex, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, PLAT_D3D_VIEW_2D, 1, &s->srv) == 0;
        if (ok) {
            const float black[4] = {0, 0, 0, 0};
            g_ctx->clear_target(s->rtv, black);
            s->ss_rtv = s->rtv;
        }
    }
    if (!ok) {
        // Releases whatever was made before the step that failed.
        gsurf_free(s);
        return false;
    }
    // Failing here is not fatal: the surface stays in use with one sample, and the flag records
    // it.
    if (g_msaa >= 2 && !make_multisampled(s)) g_msaa_bad = 1;
    return true;
}

// The first upload of a colour surface: the guest rows at its address.
void first_upload(gsurf* s) {
    const int i = index_of(s);
    uint32_t pitch = s->gw * 4;
    s_guest_bpp[i] = 4;
    // The pitch and format registers describe the current colour target, so they are used only
    // when this surface is that target. Otherwise rows are taken as packed, 4 bytes a pixel.
    const bool colour_buffer = s->addr == dma_resolve(s_gpu.color_offset) && s_gpu.clip_w;
    if (colour_buffer) {
        const bool swizzled = ((s_gpu.surface_format >> 8) & 15) == 2;
        const uint32_t bpp = color_bytes_per_pixel();
        if (!swizzled && bpp == 2 && s_gpu.color_pitch >= s->gw * 2) {
            pitch = s_gpu.color_pitch;  // 16-bit pixels, widened on the way
            s_guest_bpp[i] = 2;
        } else if (!swizzled && s_gpu.color_pitch > pitch) {
            pitch = s_gpu.color_pitch;
        } else if (!swizzled && s_gpu.color_pitch < pitch) {
            // Rows narrower than 4 bytes a pixel that are not 16-bit: reading 4
            // bytes a pixel would run past the game's own buffer.
            return;
        }
    }
    uint32_t fp;
    // The fingerprint also checks that the whole span is mapped, so it has to precede the upload's
    // reads. When it fails, up_pitch stays 0 and gsurf_sync_from_mem leaves this surface alone.
    if (!gsurf_fingerprint(s->addr, pitch, s->gh, &fp)) {
        note_unmapped(s->addr, pitch, s->gh);
        return;
    }
    s->up_pitch = pitch;
    gsurf_upload(s, vavodo_host(s->addr), pitch);
    // This fingerprint was taken before the upload, so a change made to the sampled words
    // meanwhile still shows as a difference at the next check.
    s->fp = fp;
    s->content = ++g_wr_clock;
}

}  // namespace

// Hashes at most 1024 words of the span rather than all of it, which keeps the check cheap enough
// to repeat. It returns false for an empty or unmapped span and then leaves *out alone.
bool gsurf_fingerprint(uint32_t addr, uint32_t pitch, uint32_t height, uint32_t* out) {
    const uint64_t size = uint64_t{pitch} * height;
    if (!size || !gpu_span_mapped(addr, size)) return false;
    // The step spreads the samples over the whole span: 640 × 480 at 4 bytes is 1,228,800 bytes,
    // which gives one word every 1200 bytes. Below 5120 bytes, consecutive words are read.
    const uint64_t step = size >= 5120 ? size >> 10 : 4;
    uint32_t h = 0x811C9DC5u;
    uint64_t off = 0;
    for (int n = 0; n < 1024; n++, off += step) {
        // Rounded down to a word boundary, as the step need not be a multiple of 4. The next line
        // stops before a word that would cross the end.
        const uint64_t at = off & ~uint64_t{3};
        if (at + 4 > size) break;
        uint32_t w;
        memcpy(&w, vavodo_host(static_cast<uint32_t>(addr + at)), 4);
        h = (h ^ w) * 0x01000193u;
    }
    *out = h;
    return true;
}

void gsurf_free(gsurf* s) {
    // A new view may come at a freed one's address: what is bound is no longer known.
    if (s->tex) g_sh.targets_valid = g_sh.stages_valid = 0;
    drop(s->ms_srv);
    if (s->ss_dsv) drop(s->ss_dsv);
    // With one sample, ss_rtv and rtv are the same view under one reference, so it must not be
    // released twice.
    if (s->ss_rtv && s->ss_rtv != s->rtv) drop(s->ss_rtv);
    drop(s->rtv);
    drop(s->dsv);
    drop(s->srv);
    drop(s->ms_tex);
    drop(s->tex);
    // The current targets must not point at an emptied entry.
    if (g_cur_rt == s) g_cur_rt = nullptr;
    if (g_cur_ds == s) g_cur_ds = nullptr;
    *s = {};
    const int i = index_of(s);
    if (i >= 0 && i < GSURF_MAX) s_guest_bpp[i] = 0;
}

void gsurf_free_all() {
    for (gsurf& s : g_surf)
        if (s.tex) gsurf_free(&s);
}

// Goes back to one sample by handing the single-sample views back to dsv or rtv. The multisampled
// content is discarded, so callers that want it resolve first.
void gsurf_drop_samples(gsurf* s) {
    if (!s->ms_tex) return;
    drop(s->ms_srv);
    if (s->depth) {
        drop(s->dsv);
        s->dsv = s->ss_dsv;
        s->ss_dsv = nullptr;
    } else {
        drop(s->rtv);
        // ss_rtv stays set and equals rtv again, the usual arrangement for one sample.
        s->rtv = s->ss_rtv;
    }
    drop(s->ms_tex);
    s->resolve_needed = s->single_newer = 0;
    s->samples = 0;
}

gsurf* gsurf_get(uint32_t addr, uint32_t width, uint32_t height, int depth) {
    if (!g_dev || !width || !height) return nullptr;
    const uint32_t kind = depth ? 1 : 0;
    gsurf* grow = nullptr;
    for (gsurf& s : g_surf) {
        if (!s.tex || s.addr != addr || s.depth != kind) continue;
        // A colour request is met by any surface at least as large, while depth must match
        // exactly, as a depth view has to fit its colour target.
        const bool fits = kind ? s.gw == width && s.gh == height : s.gw >= width && s.gh >= height;
        if (fits) {
            s.used = ++g_clock;
            return &s;
        }
        // A colour surface that is too small is remade instead of joined by a second one, so an
        // address has at most one colour entry. gpu_readback can therefore take the first match.
        if (!kind && !grow) grow = &s;
    }
    // Built outside the table, so when growing fails the old surface is still there.
    gsurf made{};
    made.addr = addr;
    made.gw = width;
    made.gh = height;
    made.depth = kind;
    gsurf* slot = nullptr;
    if (grow) {
        // Remade larger in its own place; the old texture goes once the new one exists.
        made.gw = width > grow->gw ? width : grow->gw;
        // Takes the larger of each dimension: 640 × 240 asked for 320 × 480 becomes 640 × 480. The
        // picture is not carried over from the old texture; first_upload fills the new one from
        // guest memory.
        made.gh = height > grow->gh ? height : grow->gh;
        if (!make_surface(&made)) return nullptr;
        if (g_cur_rt == grow) g_cur_rt = nullptr;
        gsurf_free(grow);
        slot = grow;
    } else {
        for (gsurf& s : g_surf)
            if (!s.tex) {
                slot = &s;
                break;
            }
        if (!slot) {
            slot = &g_surf[0];
            for (gsurf& s : g_surf)
                if (s.used < slot->used) slot = &s;
        }
        gsurf_free(slot);
        if (!make_surface(&made)) return nullptr;
    }
    *slot = made;
    slot->used = ++g_clock;
    if (vavodo_cgetenv("VAVODO_SURF_LOG") && s_created_logged.fetch_add(1, std::memory_order_relaxed) < 200)
        mk_dbg("[SURF] new %s %08X %ux%u (fmt %08X pitch %08X, clip %u,%u %ux%u)\n", kind ? "zeta" : "colour", addr,
               slot->gw, slot->gh, s_gpu.surface_format, s_gpu.color_pitch, s_gpu.clip_x, s_gpu.clip_y, s_gpu.clip_w,
               s_gpu.clip_h);
    // This has to follow the move into the table, because first_upload records the pixel size by
    // the entry's index. Depth is not read from guest memory and keeps its clear value.
    if (!kind) first_upload(slot);
    return slot;
}

void gsurf_upload(gsurf* s, const uint8_t* src, uint32_t pitch) {
    if (!s->tex || !src) return;
    std::vector<uint8_t> wide;
    // Relies on s_guest_bpp being set already, as first_upload does before calling.
    if (s_guest_bpp[index_of(s)] == 2) {
        wide = widen_565(src, pitch, s->gw, s->gh);
        src = wide.data();
        pitch = s->gw * 4;
    }
    if (s->ms_tex) {
        // The upload replaces the picture, so a pending resolve must not overwrite it with older
        // samples. gpu_bind_targets later copies it into the multisampled texture.
        s->resolve_needed = 0;
        s->single_newer = 1;
    }
    const plat_d3d_rect r{0, 0, s->gw, s->gh};
    if (s->tw == s->gw && s->th == s->gh) {
        g_ctx->update_texture(s->tex, 0, &r, src, pitch);
    } else if (gpu_one(s->gw, s->gh)) {
        g_ctx->update_texture(g_one_tex, 0, &r, src, pitch);
        // The transfer texture may be larger than the picture, so both sizes are passed. The
        // target is the single-sample view, since rtv may be the multisampled one.
        gpu_copy_scaled(g_one_srv, s->gw, s->gh, g_one_w, g_one_h, s->ss_rtv, s->tw, s->th);
    }
}

void gsurf_sync_from_mem(gsurf* s) {
    // A pitch of 0 means the surface was never filled from guest memory, so there is nothing to
    // compare with.
    if (!s || s->depth || !s->up_pitch) return;
    const uint32_t run = g_pb_runs.load(std::memory_order_relaxed);
    if (s->mark_run == run) return;
    // At most one check per presented frame, or one per run with the switch set. The stored number
    // is one higher than the counter, so a zeroed entry does not look already checked in frame 0.
    if (!vavodo_cgetenv("VAVODO_SURF_SYNC_RUN") && s->mark_present == g_present_n + 1) {
        s->mark_run = run;
        return;
    }
    // Marked before the check, so an unmapped span is not tried again for the rest of the frame.
    s->mark_run = run;
    s->mark_present = g_present_n + 1;
    uint32_t fp;
    if (!gsurf_fingerprint(s->addr, s->up_pitch, s->gh, &fp)) {
        note_unmapped(s->addr, s->up_pitch, s->gh);
        return;
    }
    if (fp == s->fp) return;
    const auto t0 = std::chrono::steady_clock::now();
    gsurf_upload(s, vavodo_host(s->addr), s->up_pitch);
    g_slow_sync_n++;
    g_slow_sync_t += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    s->fp = fp;
    s->content = ++g_wr_clock;
}

void gsurf_resolve(gsurf* s) {
    if (!s || !s->ms_tex || !s->resolve_needed) return;
    s->resolve_needed = 0;
    if (!s->depth) {
        // Direct3D's resolve does not handle depth formats, so depth takes the drawn path below.
        g_ctx->resolve(s->tex, s->ms_tex, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM);
        return;
    }
    if (!g_ps_zres || !s->ms_srv || !s->ss_dsv) return;
    if (!s_zres_state) {
        plat_d3d_depth_desc d{};
        d.depth_enable = 1;
        d.depth_write = 1;
        d.depth_func = 8;  // always
        d.front = d.back = {1, 1, 1, 8};
        if (g_dev->create_depth_state(d, &s_zres_state) != 0) s_zres_state = nullptr;
    }
    set_fixed_copy_state(nullptr, s->ss_dsv, s->tw, s->th);
    // This must follow set_fixed_copy_state, which sets the default depth state; that one would
    // reject samples not nearer than the old content.
    g_ctx->set_depth_state(s_zres_state, 0);
    const float scale[4] = {1, 1, 0, 0};
    g_ctx->update_buffer(g_cb_cl, scale);
    g_ctx->set_vs_constants(2, g_cb_cl);
    g_ctx->set_vertex_shader(g_vs_present);
    g_ctx->set_pixel_shader(g_ps_zres);
    g_ctx->set_ps_views(7, 1, &s->ms_srv);
    g_ctx->draw(3, 0);
    plat_d3d_srv* none = nullptr;
    // The view is unbound so the multisampled texture can be a depth target again; Direct3D does
    // not allow both at once.
    g_ctx->set_ps_views(7, 1, &none);
    gpu_forget_bound();
}

int gpu_one(uint32_t width, uint32_t height) {
    if (!g_dev) return 0;
    if (g_one_tex && g_one_w >= width && g_one_h >= height) return g_one_srv && g_one_rtv;
    // Neither side shrinks: 640 × 480 asked for 1024 × 256 becomes 1024 × 480, so alternating
    // shapes do not remake it each time.
    const uint32_t w = width > g_one_w ? width : g_one_w, h = height > g_one_h ? height : g_one_h;
    drop(g_one_srv);
    drop(g_one_rtv);
    drop(g_one_tex);
    // If creation fails, a size of 0 makes the next call try again.
    g_one_w = g_one_h = 0;
    plat_d3d_texture_desc d{w, h, 1, 1, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 1, 0, PLAT_D3D_USAGE_DEFAULT,
                            PLAT_D3D_BIND_SHADER_RESOURCE | PLAT_D3D_BIND_RENDER_TARGET, 0, 0};
    if (g_dev->create_texture(d, nullptr, &g_one_tex) != 0) return 0;
    g_one_w = w;
    g_one_h = h;
    g_dev->create_srv(g_one_tex, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, PLAT_D3D_VIEW_2D, 1, &g_one_srv);
    g_dev->create_rtv(g_one_tex, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, PLAT_D3D_VIEW_2D, &g_one_rtv);
    return g_one_srv && g_one_rtv;
}

plat_d3d_texture* gpu_one_texture() {
    // Null until gpu_one has succeeded, and replaced when it grows, so the pointer should be
    // fetched again after each gpu_one call.
    return g_one_tex;
}

void gpu_copy_scaled(plat_d3d_srv* src, uint32_t used_w, uint32_t used_h, uint32_t src_w, uint32_t src_h,
                     plat_d3d_rtv* dst, uint32_t dst_w, uint32_t dst_h) {
    if (!g_ctx || !src || !dst || !src_w || !src_h) return;
    set_fixed_copy_state(dst, nullptr, dst_w, dst_h);
    // The used part as a fraction of the source: 640 pixels in a texture 1024 wide give 0.625.
    const float scale[4] = {static_cast<float>(used_w) / static_cast<float>(src_w),
                            static_cast<float>(used_h) / static_cast<float>(src_h), 0, 0};
    g_ctx->update_buffer(g_cb_cl, scale);
    g_ctx->set_vs_constants(2, g_cb_cl);
    g_ctx->set_ps_constants(2, g_cb_cl);
    g_ctx->set_vertex_shader(g_vs_present);
    g_ctx->set_pixel_shader(g_ps_copy);
    g_ctx->set_ps_views(0, 1, &src);
    g_ctx->set_ps_samplers(0, 1, &g_copy_smp);
    g_ctx->draw(3, 0);
    plat_d3d_srv* none = nullptr;
    g_ctx->set_ps_views(0, 1, &none);
    gpu_forget_bound();
}

bool gpu_readback(uint32_t addr, uint32_t pitch) {
    if (!g_dev) return false;
    gpu_mb_flush();
    g_slow_rb_n++;
    gsurf* s = nullptr;
    for (gsurf& e : g_surf)
        if (e.tex && !e.depth && e.addr == addr) {
            s = &e;
            break;
        }
    if (!s) return false;
    const uint32_t bpp = s_guest_bpp[index_of(s)] == 2 ? 2 : 4;
    if (!pitch) pitch = bpp * s->gw;
    // A pitch narrower than a full row cuts the row short, so it does not spill into the next one.
    const uint32_t row_bytes = bpp * s->gw < pitch ? bpp * s->gw : pitch;
    // The last row counts without its padding: 480 rows of 2560 bytes at a pitch of 4096 span 479
    // × 4096 + 2560 = 1,964,544 bytes. Both checks on this span come before any guest byte is
    // written.
    const uint64_t span = uint64_t{s->gh - 1} * pitch + row_bytes;
    if (!gpu_span_mapped(addr, span)) {
        note_unmapped(addr, pitch, s->gh);
        return false;
    }
    if (gpu_refuse_image_overlap("readback", addr, span)) return false;

    gsurf_resolve(s);
    plat_d3d_texture_desc d{s->gw, s->gh, 1, 1, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 1, 0, PLAT_D3D_USAGE_STAGING,
                            0, PLAT_D3D_CPU_ACCESS_READ, 0};
    plat_d3d_texture* staging = nullptr;
    if (g_dev->create_texture(d, nullptr, &staging) != 0) return false;
    if (s->tw == s->gw && s->th == s->gh) {
        g_ctx->copy_texture(staging, s->tex);
    } else {
        if (!gpu_one(s->gw, s->gh)) {
            staging->release();
            return false;
        }
        gpu_copy_scaled(s->srv, s->tw, s->th, s->tw, s->th, g_one_rtv, s->gw, s->gh);
        // A region copy, because the transfer texture may be larger than the staging one.
        g_ctx->copy_region(staging, 0, 0, g_one_tex, {0, 0, s->gw, s->gh});
    }
    const uint8_t* data = nullptr;
    uint32_t row_pitch = 0;
    if (!g_ctx->map_read(staging, &data, &row_pitch)) {
        staging->release();
        return false;
    }
    for (uint32_t y = 0; y < s->gh; y++) {
        uint8_t* to = vavodo_host(addr + y * pitch);
        // The mapped rows have their own pitch, which may exceed the width times 4.
        const uint8_t* from = data + size_t{y} * row_pitch;
        if (bpp == 4) {
            memcpy(to, from, row_bytes);
            continue;
        }
        for (uint32_t x = 0; x < row_bytes / 2; x++) {
            uint32_t c;
            memcpy(&c, from + size_t{x} * 4, 4);
            // Keeps the top 5, 6 and 5 bits of the channels. This undoes widen_565 exactly: a red
            // of 16 was widened to 131, and 131 >> 3 is 16 again.
            const uint16_t v = static_cast<uint16_t>(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
            memcpy(to + size_t{x} * 2, &v, 2);
        }
    }
    g_ctx->unmap(staging);
    staging->release();
    uint32_t fp;
    // Guest memory now holds this picture, so its fingerprint is renewed with the pitch
    // gsurf_sync_from_mem uses. Otherwise the next check would take the readback for a write by
    // the game and upload it again.
    if (gsurf_fingerprint(addr, s->up_pitch ? s->up_pitch : 4 * s->gw, s->gh, &fp)) s->fp = fp;
    return true;
}

bool gpu_depth_bytes(std::vector<uint8_t>* out, uint32_t* width, uint32_t* height, uint32_t* base) {
    if (!g_dev) return false;
    for (gsurf& s : g_surf) {
        // The first depth surface 640 guest pixels wide is the one reported. The search ends there
        // even when the copy or the mapping fails.
        if (!s.tex || !s.depth || s.gw != 640) continue;
        gsurf_resolve(&s);
        plat_d3d_texture_desc d{s.tw, s.th, 1, 1, PLAT_DXGI_FORMAT_R24G8_TYPELESS, 1, 0, PLAT_D3D_USAGE_STAGING,
                                0, PLAT_D3D_CPU_ACCESS_READ, 0};
        plat_d3d_texture* staging = nullptr;
        if (g_dev->create_texture(d, nullptr, &staging) != 0) return false;
        g_ctx->copy_texture(staging, s.tex);
        const uint8_t* data = nullptr;
        uint32_t pitch = 0;
        bool ok = g_ctx->map_read(staging, &data, &pitch);
        if (ok) {
            // One byte per texture pixel, at internal resolution: the top 8 of the 24 depth bits,
            // so 0x800000 gives 128. Stencil, in the upper byte, is masked off.
            out->resize(size_t{s.tw} * s.th);
            for (uint32_t y = 0; y < s.th; y++)
                for (uint32_t x = 0; x < s.tw; x++) {
                    uint32_t v;
                    memcpy(&v, data + size_t{y} * pitch + size_t{x} * 4, 4);
                    (*out)[size_t{y} * s.tw + x] = static_cast<uint8_t>((v & 0xFFFFFF) >> 16);
                }
            g_ctx->unmap(staging);
            *width = s.tw;
            *height = s.th;
            *base = s.addr;
        }
        staging->release();
        return ok;
    }
    return false;
}

void gsurf_reset_for_tests() {
    gsurf_free_all();
    drop(g_one_srv);
    drop(g_one_rtv);
    drop(g_one_tex);
    drop(s_zres_state);
    g_one_w = g_one_h = 0;
    g_clock = g_wr_clock = 0;
    g_present_n = 0;
    g_slow_sync_n = g_slow_rb_n = 0;
    g_slow_sync_t = 0;
    s_created_logged.store(0);
    s_unmapped_logged.store(0);
}

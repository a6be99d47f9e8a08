// State-object caches, the bound-state shadow and the binders: NV2A state
// (OpenGL numbering) into Direct3D 11 blend, depth-stencil and rasteriser
// objects and render targets, each set only when it differs from what is bound.
#include "gpu/gpu_states.h"

#include <cstring>

#include "gpu/d3d_device.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/nv2a_diag.h"
#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/sw3d.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"

// Turns NV2A state into pipeline calls in steps: a binder packs the fields an object depends on
// into a key, gstate_find looks it up, a miss creates the object and offers it to gstate_store,
// and g_sh decides whether the bind call is needed. NV2A fields that shape an object belong in its
// key; values passed at bind time, such as the blend colour and the stencil reference, are
// compared through g_sh instead. For a draw, gpu_bind_targets goes first: its uploads, resolves
// and copies can reset the pipeline and zero g_sh, so states set before it would be lost.
gstate_cache g_smp_c, g_ds_c, g_rs_c, g_blend_c;
gpu_bound g_sh;
gsurf* g_cur_rt;
gsurf* g_cur_ds;

namespace {

// The search memo: up to eight caches, each with its last hit and 64 slots.
struct gstate_memo {
    gstate_cache* cache;
    gstate_entry* last;
    // Indexed by the top six bits of the key's hash. Like last, these point into the cache's own
    // array and own nothing.
    gstate_entry* slot[64];
};
gstate_memo s_memo[8];
// The last object of each binder that found its cache full: kept while it
// may still be bound, released when the next one takes its place.
plat_d3d_object* s_spare[3];
enum { SPARE_BLEND, SPARE_DEPTH, SPARE_RASTER };

// Takes over the caller's reference. The binders call this after setting the new object, so the
// one released here has already been replaced in the pipeline. A null obj just empties the place.
void keep_spare(int kind, plat_d3d_object* obj) {
    if (s_spare[kind]) s_spare[kind]->release();
    s_spare[kind] = obj;
}

bool same_key(const gstate_entry* e, const uint64_t key[3]) {
    return e->key[0] == key[0] && e->key[1] == key[1] && e->key[2] == key[2];
}

// Memos are claimed in order of first use and have no gaps, so the first one without a cache ends
// the search and becomes this cache's memo.
gstate_memo* memo_of(gstate_cache* cache) {
    for (gstate_memo& m : s_memo) {
        if (m.cache == cache) return &m;
        if (!m.cache) {
            m.cache = cache;
            return &m;
        }
    }
    return nullptr;  // a ninth cache: searched without a memo
}

}  // namespace

// Tries the last hit, then the memo slot for the hash, then the whole cache. The full key is
// compared at each stage, so two keys sharing a slot cost a scan but cannot return the wrong
// object.
plat_d3d_object* gstate_find(gstate_cache* cache, const uint64_t key[3]) {
    const uint64_t h = (key[0] * 0x9E3779B97F4A7C15ull) ^ (key[1] * 0xC2B2AE3D27D4EB4Full) ^
                       (key[2] * 0x165667B19E3779F9ull);
    // The shift by 58 leaves six bits, 0 to 63, which matches the 64 slots.
    const unsigned slot = static_cast<unsigned>(h >> 58);
    gstate_memo* m = memo_of(cache);
    if (m) {
        if (m->last && m->last->obj && same_key(m->last, key)) return m->last->obj;
        gstate_entry* e = m->slot[slot];
        if (e && e->obj && same_key(e, key)) {
            m->last = e;
            return e->obj;
        }
    }
    for (gstate_entry& e : cache->e) {
        // Entries fill from the front and are emptied all together by gstate_clear, so the first
        // free one means nothing follows.
        if (!e.obj) break;
        if (same_key(&e, key)) {
            if (m) m->last = m->slot[slot] = &e;
            return e.obj;
        }
    }
    return nullptr;
}

// On true the cache takes over the reference. Duplicates are not looked for: the caller must have
// missed in gstate_find with the same key first.
bool gstate_store(gstate_cache* cache, const uint64_t key[3], plat_d3d_object* obj) {
    for (gstate_entry& e : cache->e)
        if (!e.obj) {
            e = {{key[0], key[1], key[2]}, obj};
            return true;
        }
    return false;
}

// g_sh is not touched and may still name a released object, so gpu_forget_bound has to follow
// before the next bind, or a new object at the same address could pass for the bound one.
void gstate_clear(gstate_cache* cache) {
    for (gstate_entry& e : cache->e) {
        if (e.obj) e.obj->release();
        e = {};
    }
    for (gstate_memo& m : s_memo)
        if (m.cache == cache) {
            // The hits point at entries that are now empty. The memo itself stays assigned to this
            // cache.
            m.last = nullptr;
            memset(m.slot, 0, sizeof m.slot);
        }
}

void gpu_forget_bound() {
    // Zero clears the valid flags. The viewport has no flag, but a stored size of 0 never equals
    // that of a real target, so it is set again as well.
    memset(&g_sh, 0, sizeof g_sh);
}

// --- blend -----------------------------------------------------------------------

namespace {

// NV2A blend factor to Direct3D 11, for the colour and for the alpha blend.
uint32_t blend_factor(uint32_t f, bool alpha) {
    // Direct3D 11 does not accept colour factors in the alpha blend, so those are swapped for
    // their alpha counterparts there. Constant colour and constant alpha share one factor here;
    // gpu_set_blend makes the difference through the values it passes.
    switch (f) {
    case 0: return 1;                   // ZERO
    case 0x0300: return alpha ? 5 : 3;  // SRC_COLOR (SRC_ALPHA in the alpha blend)
    case 0x0301: return alpha ? 6 : 4;  // INV_SRC_COLOR
    case 0x0302: return 5;              // SRC_ALPHA
    case 0x0303: return 6;              // INV_SRC_ALPHA
    case 0x0304: return 7;              // DEST_ALPHA
    case 0x0305: return 8;              // INV_DEST_ALPHA
    case 0x0306: return alpha ? 7 : 9;  // DEST_COLOR
    case 0x0307: return alpha ? 8 : 10; // INV_DEST_COLOR
    case 0x0308: return 11;             // SRC_ALPHA_SAT
    case 0x8001:
    case 0x8003: return 14;  // BLEND_FACTOR
    case 0x8002:
    case 0x8004: return 15;  // INV_BLEND_FACTOR
    default: return 2;       // ONE
    }
}

uint32_t blend_op(uint32_t eq) {
    switch (eq) {
    case 0x8007: return 4;  // MIN
    case 0x8008: return 5;  // MAX
    case 0x800A: return 2;  // SUBTRACT
    case 0x800B: return 3;  // REV_SUBTRACT
    default: return 1;      // ADD (0x8006 and 0x8009 included)
    }
}

uint32_t write_mask(uint32_t m) {
    // The guest mask has one byte per channel, of which bit 0 counts; the result has red in bit 0,
    // green in 1, blue in 2 and alpha in 3. So 0x01010101 gives 15, and 0x00010101 gives 7, which
    // leaves alpha unwritten.
    return ((m >> 16) & 1 ? 1u : 0u) | ((m >> 8) & 1 ? 2u : 0u) | (m & 1 ? 4u : 0u) | ((m >> 24) & 1 ? 8u : 0u);
}

void count_om() {
    g_nv2a_d3d.blend_depth_changes.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void gpu_blend_key(int no_blend, uint64_t key[3]) {
    const uint64_t enable = s_gpu.blend_enable && !no_blend;
    // Bit 63 is the enable, the write mask starts at bit 48, the equation at 32, the source factor
    // at 16 and the destination at 0. Blending on with mask 15, equation 0x8006 and factors 0x0302
    // and 0x0303 gives 0x800F800603020303. The blend colour is left out because it is passed when
    // the state is bound.
    key[0] = enable << 63 | uint64_t{write_mask(s_3d.color_mask)} << 48 | uint64_t{s_3d.blend_eq} << 32 |
             uint64_t{s_gpu.blend_src & 0xFFFF} << 16 | (s_gpu.blend_dst & 0xFFFF);
    key[1] = key[2] = 0;
}

void gpu_set_blend(int no_blend) {
    if (!g_dev) return;
    uint64_t key[3];
    gpu_blend_key(no_blend, key);
    const uint32_t c = s_3d.blend_color;
    // The colour is packed with alpha in the top byte, then red, green and blue: 0x80FF0000
    // becomes 1, 0, 0 and about 0.502.
    float f[4] = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f};
    const auto constant_alpha = [](uint32_t x) { return x == 0x8003 || x == 0x8004; };
    // For a constant-alpha factor the alpha goes into all four channels, since the Direct3D factor
    // reads each channel's own value. The colour 0x80FF0000 then becomes 0.502 four times.
    if (constant_alpha(s_gpu.blend_src) || constant_alpha(s_gpu.blend_dst)) f[0] = f[1] = f[2] = f[3];
    auto* state = static_cast<plat_d3d_blend_state*>(gstate_find(&g_blend_c, key));
    if (!state) {
        plat_d3d_blend_desc d{};
        d.enable = s_gpu.blend_enable && !no_blend;
        d.src = blend_factor(s_gpu.blend_src, false);
        d.dst = blend_factor(s_gpu.blend_dst, false);
        d.op = d.op_alpha = blend_op(s_3d.blend_eq);
        d.src_alpha = blend_factor(s_gpu.blend_src, true);
        d.dst_alpha = blend_factor(s_gpu.blend_dst, true);
        d.write_mask = write_mask(s_3d.color_mask);
        // On failure the previously bound state stays in place and g_sh still describes it.
        if (g_dev->create_blend_state(d, &state) != 0) return;
        // A full cache keeps nothing: the state stays bound and is made again on the next miss.
        if (!gstate_store(&g_blend_c, key, state)) {
            g_ctx->set_blend_state(state, f, 0xFFFFFFFFu);
            keep_spare(SPARE_BLEND, state);
            // The shadow still names the state bound before this one. Without clearing the flag,
            // going back to that state would look like no change and be skipped.
            g_sh.blend_valid = 0;
            count_om();
            return;
        }
    }
    if (g_sh.blend_valid && g_sh.blend == state && memcmp(g_sh.blend_factor, f, sizeof f) == 0) return;
    g_ctx->set_blend_state(state, f, 0xFFFFFFFFu);
    g_sh.blend = state;
    memcpy(g_sh.blend_factor, f, sizeof f);
    g_sh.blend_valid = 1;
    count_om();
}

// --- depth and stencil ---------------------------------------------------------------

namespace {

uint32_t stencil_op(uint32_t op) {
    switch (op) {
    case 0: return 2;       // ZERO
    case 0x150A: return 6;  // INVERT
    case 0x1E01: return 3;  // REPLACE
    case 0x1E02: return 4;  // INCR_SAT
    case 0x1E03: return 5;  // DECR_SAT
    case 0x8507: return 7;  // INCR
    case 0x8508: return 8;  // DECR
    default: return 1;      // KEEP
    }
}

}  // namespace

void gpu_depth_key(int use_depth, uint64_t key[3]) {
    const uint64_t on = use_depth && s_3d.depth_test;
    // Depth writes count only while the depth test is on, so the write setting makes no second key
    // when the test is off.
    const uint64_t writes = on && s_3d.depth_write;
    const uint64_t stencil = use_depth && s_3d.stencil_test;
    // Bits 63 to 61 are the three switches, the depth function starts at bit 48, the stencil
    // function at 40, the read mask at 32 and the write mask at 24. The stencil reference is left
    // out, as it is passed at bind time.
    key[0] = on << 63 | writes << 62 | stencil << 61 | uint64_t{s_3d.depth_func & 15} << 48 |
             uint64_t{s_3d.stencil_func & 15} << 40 | uint64_t{s_3d.stencil_func_mask & 0xFF} << 32 |
             uint64_t{s_3d.stencil_write_mask & 0xFF} << 24;
    key[1] = uint64_t{s_3d.stencil_fail} << 32 | s_3d.stencil_zfail;
    key[2] = s_3d.stencil_zpass;
}

void gpu_set_depth(int use_depth) {
    if (!g_dev) return;
    uint64_t key[3];
    gpu_depth_key(use_depth, key);
    auto* state = static_cast<plat_d3d_depth_state*>(gstate_find(&g_ds_c, key));
    bool cached = true;
    if (!state) {
        plat_d3d_depth_desc d{};
        d.depth_enable = (key[0] >> 63) & 1;
        d.depth_write = (key[0] >> 62) & 1;
        // The OpenGL comparison numbers run from 0x0200 to 0x0207 and Direct3D's from 1 to 8 in
        // the same order: 0x0203 (less or equal) gives 3 + 1 = 4.
        d.depth_func = (s_3d.depth_func & 15) + 1;
        d.stencil_enable = (key[0] >> 61) & 1;
        d.stencil_read_mask = static_cast<uint8_t>(s_3d.stencil_func_mask);
        d.stencil_write_mask = static_cast<uint8_t>(s_3d.stencil_write_mask);
        d.front = {stencil_op(s_3d.stencil_fail), stencil_op(s_3d.stencil_zfail), stencil_op(s_3d.stencil_zpass),
                   (s_3d.stencil_func & 15) + 1};
        // One set of stencil settings serves both faces.
        d.back = d.front;
        if (g_dev->create_depth_state(d, &state) != 0) return;
        cached = gstate_store(&g_ds_c, key, state);
    }
    const uint32_t ref = s_3d.stencil_ref & 0xFF;
    if (cached && g_sh.depth_valid && g_sh.depth == state && g_sh.stencil_ref == ref) return;
    g_ctx->set_depth_state(state, ref);
    count_om();
    if (!cached) {
        // This comes after set_depth_state, because the spare released here may have been the
        // bound state until that call.
        keep_spare(SPARE_DEPTH, state);
        g_sh.depth_valid = 0;
        return;
    }
    g_sh.depth = state;
    g_sh.stencil_ref = ref;
    g_sh.depth_valid = 1;
}

// --- rasteriser ----------------------------------------------------------------------

namespace {

// 0 when both faces are culled, else the Direct3D cull mode (1 none, 2 front,
// 3 back). Faces are those of triangles: points and lines are never culled.
uint32_t cull_mode() {
    // Tested before the cull face, so points and lines still draw when both faces are culled, and
    // the switch overrides that case too.
    if (!s_3d.cull_enable || prim_is_points_or_lines(s_gpu.prim) || vavodo_cgetenv("VAVODO_GPU_NOCULL")) return 1;
    if (s_3d.cull_face == 0x0408) return 0;
    return s_3d.cull_face == 0x0404 ? 2 : 3;
}

}  // namespace

void gpu_raster_key(uint64_t key[3]) {
    // Cull mode from bit 8 up, counter-clockwise front in bit 0. VAVODO_GPU_CULLFLIP and
    // VAVODO_GPU_NOZCLIP are not part of the key, so they take effect when a state is made and not
    // for one already cached.
    key[0] = uint64_t{cull_mode()} << 8 | (s_3d.front_face != 0x0900 ? 1u : 0u);
    key[1] = key[2] = 0;
}

int gpu_set_raster() {
    if (!g_dev) return 0;
    const uint32_t cull = cull_mode();
    if (!cull) return 0;
    uint64_t key[3];
    gpu_raster_key(key);
    auto* state = static_cast<plat_d3d_raster_state*>(gstate_find(&g_rs_c, key));
    bool cached = true;
    if (!state) {
        plat_d3d_raster_desc d{};
        d.fill = 3;
        d.cull = cull;
        d.front_ccw = (s_3d.front_face != 0x0900) != (vavodo_cgetenv("VAVODO_GPU_CULLFLIP") != nullptr);
        d.depth_clip = vavodo_cgetenv("VAVODO_GPU_NOZCLIP") ? 0 : 1;
        // The scissor rectangle set by gpu_bind_targets confines drawing to the guest clip, since
        // the viewport covers the whole surface.
        d.scissor = 1;
        if (g_dev->create_raster_state(d, &state) != 0) return 0;
        cached = gstate_store(&g_rs_c, key, state);
    }
    if (cached && g_sh.raster_valid && g_sh.raster == state) return 1;
    g_ctx->set_raster_state(state);
    if (!cached) {
        keep_spare(SPARE_RASTER, state);
        g_sh.raster_valid = 0;
        return 1;
    }
    g_sh.raster = state;
    g_sh.raster_valid = 1;
    return 1;
}

// --- render targets ---------------------------------------------------------------------

int gpu_bind_targets(int use_depth) {
    if (!g_dev) return 0;
    const uint32_t addr = dma_resolve(s_gpu.color_offset);
    if (!s_gpu.color_offset || !s_gpu.clip_w || !s_gpu.clip_h) return 0;
    const bool swizzled = ((s_gpu.surface_format >> 8) & 15) == 2;
    // Surfaces start at pixel 0, so the width needed reaches to the clip's right edge: an x of 16
    // and a width of 624 need 640 pixels.
    const uint32_t clip_right = s_gpu.clip_x + s_gpu.clip_w;
    uint32_t width = clip_right;
    if (!swizzled) {
        // A pitch below the clip width leaves no whole byte per pixel: no
        // surface that could be drawn (the estimate would divide by zero).
        const uint32_t bpp = color_bytes_per_pixel();
        if (!bpp) return 0;
        const uint32_t by_pitch = s_gpu.color_pitch / bpp;
        // The pitch can show that the surface is wider than the clip: 2560 bytes at 4 per pixel
        // are 640 pixels, even under a clip 320 wide. Using it avoids remaking the surface when a
        // wider clip follows.
        if (by_pitch > width) width = by_pitch;
    }
    const uint32_t height = s_gpu.clip_y + s_gpu.clip_h;

    gsurf* rt = gsurf_get(addr, width, height, 0);
    g_cur_rt = rt;
    if (!rt) return 0;
    rt->drawn = ++g_wr_clock;
    // This must come before the targets are set: an upload to a scaled surface draws through the
    // pipeline and binds targets of its own.
    gsurf_sync_from_mem(rt);

    gsurf* ds = nullptr;
    if (use_depth) {
        // Without a zeta offset the depth surface is filed under the colour address with bit 0
        // set.
        const uint32_t zaddr = s_zeta_offset ? dma_resolve(s_zeta_offset) : (addr | 1);
        // The size asked for is that of the colour surface found, which may exceed the clip,
        // because depth surfaces match by exact size. The colour surface was stamped as used just
        // before, so making room for this one evicts an older entry.
        ds = gsurf_get(zaddr, rt->gw, rt->gh, 1);
        if (ds) ds->drawn = ++g_wr_clock;
    }
    g_cur_ds = ds;

    // One sample count for both targets: the multisampled one goes back to one sample.
    if (ds && (rt->ms_tex != nullptr) != (ds->ms_tex != nullptr)) {
        gsurf* ms = rt->ms_tex ? rt : ds;
        // Resolving comes first, since dropping the samples discards whatever the single-sample
        // texture has not received yet.
        gsurf_resolve(ms);
        gsurf_drop_samples(ms);
    }
    if (rt->ms_tex) {
        if (rt->single_newer) {
            // An upload went to the single-sample texture, so the picture is copied into the
            // multisampled one before anything draws over it. The copy forgets the bound state,
            // and the targets are set again below.
            gpu_copy_scaled(rt->srv, rt->tw, rt->th, rt->tw, rt->th, rt->rtv, rt->tw, rt->th);
            rt->single_newer = 0;
        }
        // Marked at binding time, before any draw: from here on the multisampled texture counts as
        // the newer half, and gsurf_resolve has work to do.
        rt->resolve_needed = 1;
        if (ds && ds->ms_tex) ds->resolve_needed = 1;
    }

    plat_d3d_dsv* dsv = ds ? ds->dsv : nullptr;
    if (!g_sh.targets_valid || g_sh.rtv != rt->rtv || g_sh.dsv != dsv) {
        g_ctx->set_targets(rt->rtv, dsv);
        g_sh.rtv = rt->rtv;
        g_sh.dsv = dsv;
        g_sh.targets_valid = 1;
        // Direct3D unbinds a shader view whose texture becomes a target, so the recorded stage
        // views can no longer be relied on.
        g_sh.stages_valid = 0;
    }
    const float tw = static_cast<float>(rt->tw), th = static_cast<float>(rt->th);
    if (g_sh.vp_w != tw || g_sh.vp_h != th) {
        g_ctx->set_viewport(0, 0, tw, th, 0, 1);
        g_sh.vp_w = tw;
        g_sh.vp_h = th;
    }
    const float sx = tw / static_cast<float>(rt->gw), sy = th / static_cast<float>(rt->gh);
    // Left, top, right and bottom in texture pixels, rounded to nearest. With a surface 640 wide
    // held in a texture 1280 wide, a clip from 10 to 330 becomes 20 to 660.
    const int32_t sc[4] = {static_cast<int32_t>(static_cast<float>(s_gpu.clip_x) * sx + 0.5f),
                           static_cast<int32_t>(static_cast<float>(s_gpu.clip_y) * sy + 0.5f),
                           static_cast<int32_t>(static_cast<float>(clip_right) * sx + 0.5f),
                           static_cast<int32_t>(static_cast<float>(height) * sy + 0.5f)};
    if (!g_sh.scissor_valid || memcmp(g_sh.scissor, sc, sizeof sc) != 0) {
        g_ctx->set_scissor({static_cast<uint32_t>(sc[0]), static_cast<uint32_t>(sc[1]), static_cast<uint32_t>(sc[2]),
                            static_cast<uint32_t>(sc[3])});
        memcpy(g_sh.scissor, sc, sizeof sc);
        g_sh.scissor_valid = 1;
    }
    float zmax = ((s_gpu.surface_format >> 4) & 15) == 1 ? 65535.0f : 16777215.0f;
    float clip_max;
    // The bytes of s_clip_max are read as a float. A positive value replaces the maximum taken
    // from the depth format; zero, negative and NaN fail the test below and keep it.
    memcpy(&clip_max, &s_clip_max, sizeof clip_max);
    if (clip_max > 0 && !vavodo_cgetenv("VAVODO_GPU_ZFORMAT")) zmax = clip_max;
    // Scales by guest size, not texture size, so guest positions keep their meaning at any
    // internal resolution: 640 pixels times 2/640 span the clip-space width of 2.
    const float vp[4] = {2.0f / static_cast<float>(rt->gw), 2.0f / static_cast<float>(rt->gh), 1.0f / zmax, 0};
    if (!g_sh.vp_valid || memcmp(g_sh.vp, vp, sizeof vp) != 0) {
        g_ctx->update_buffer(g_cb_vs, vp);
        memcpy(g_sh.vp, vp, sizeof vp);
        g_sh.vp_valid = 1;
    }
    return 1;
}

void gpu_states_reset_for_tests() {
    gstate_clear(&g_smp_c);
    gstate_clear(&g_ds_c);
    gstate_clear(&g_rs_c);
    gstate_clear(&g_blend_c);
    // gstate_clear left the memos assigned to their caches; this frees the assignments too.
    memset(s_memo, 0, sizeof s_memo);
    for (int k = 0; k < 3; k++) keep_spare(k, nullptr);
    gpu_forget_bound();
    g_cur_rt = g_cur_ds = nullptr;
}

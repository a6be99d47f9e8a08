// Texture stage binding for draws on the card: the combiner constants PSC
// and the specialised-shader key, and per stage a view (a guest surface
// drawn earlier, a card texture or a replacement) and a sampler, each set
// only when it changed. Also the frame texture lists the HUD overlay reads.
#include "gpu/gpu_stages.h"

#include <cfloat>
#include <cstring>
#include <set>
#include <utility>

#include "gpu/d3d_device.h"
#include "gpu/frame_textures.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/gpu_textures.h"
#include "gpu/hwps.h"
#include "gpu/nv2a_diag.h"
#include "gpu/nv2a_state.h"
#include "gpu/pixel_pipeline.h"
#include "gpu/sw3d.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"

// Gets the four texture stages ready for a draw. gpu_bind_stages has build_psc pack the combiner
// state into g_psc, then adds each stage's mode, scale and flags while choosing its view and
// sampler. The shader key is derived once that block is complete, and only what differs from the
// record in g_sh goes to the device. gpu_surface_for_texture decides whether an address is read
// from a drawn surface or from a card texture. Separately, the fhash functions keep two lists of
// texture keys that trade places at every present.
int g_stg_dyn;

namespace {

// One list is being filled while the other holds the last complete frame; s_fhash_cur is the index
// of the one being filled.
uint32_t s_fhash[2][512];
uint32_t s_fhash_n[2];
int s_fhash_cur;

std::set<uint32_t> s_modes_seen;      // VAVODO_STAGE_MODES
std::set<uint32_t> s_surf_seen;       // VAVODO_SURF_LOG
struct surf2_note {
    uint32_t addr, count;
};
// A count of zero marks a free entry. Entries are taken in order and stay until the test reset.
surf2_note s_surf2[16];               // VAVODO_SURF_LOG2
// A ring of samplers that found no room in the cache; s_spare_next is the slot to reuse next.
plat_d3d_sampler* s_spare_smp[4];
int s_spare_next;

int32_t code(const sw_cin& in) {
    // Packs one input into an integer: register in the low four bits, alpha in bit 4, mapping from
    // bit 8. Register 12 with alpha 1 and map 2 gives 12 + 16 + 512 = 540.
    return in.reg | in.alpha * 16 | in.map * 256;
}

void build_psc(psc_buffer* p) {
    // Held to the eight stages the block has room for. All eight are filled in regardless; the
    // count travels in misc[0].
    const uint32_t n = s_cp.stages < 8 ? s_cp.stages : 8;
    for (uint32_t i = 0; i < 8; i++) {
        psc_stage& d = p->st[i];
        const sw_cstage& s = s_cp.st[i];
        for (int k = 0; k < 4; k++) {
            // The first four inputs belong to the colour half of the stage, the next four to the
            // alpha half.
            d.cin[k] = code(s.in[k]);
            d.ain[k] = code(s.in[4 + k]);
        }
        d.f1[0] = 0;
        // Four flags in one integer: cd_dot is 1, ab_dot 2, c_mux 4 and a_mux 8, so ab_dot with
        // a_mux gives 10.
        d.f1[1] = s.ab_dot * 2 | s.cd_dot | s.c_mux * 4 | s.a_mux * 8;
        d.f1[2] = s.c_op;
        d.f1[3] = s.a_op;
        d.f2[0] = s.c_ab_dst;
        d.f2[1] = s.c_cd_dst;
        d.f2[2] = s.c_sum_dst;
        d.f2[3] = 0;
        d.f3[0] = s.a_ab_dst;
        d.f3[1] = s.a_cd_dst;
        d.f3[2] = s.a_sum_dst;
        d.f3[3] = s.c_ab_blue * 2 | s.c_cd_blue;
        memcpy(d.c0, s_cf0[i], sizeof d.c0);
        memcpy(d.c1, s_cf1[i], sizeof d.c1);
    }
    for (int k = 0; k < 4; k++) p->fin0[k] = code(s_cp.fin[k]);
    // The final combiner has seven inputs, four above and three here, which leaves the last slot
    // free for the flag that turns it on.
    for (int k = 0; k < 3; k++) p->fin1[k] = code(s_cp.fin[4 + k]);
    p->fin1[3] = static_cast<int32_t>(s_cp.final_on);
    p->misc[0] = static_cast<int32_t>(n);
    p->misc[1] = static_cast<int32_t>(s_cp.mux_msb);
    p->misc[2] = static_cast<int32_t>(s_cp.clamp_sum);
    p->misc[3] = static_cast<int32_t>(s_3d.combiners_set);
    memcpy(p->ff0, s_ff0, sizeof p->ff0);
    memcpy(p->ff1, s_ff1, sizeof p->ff1);
    memcpy(p->fogc, s_fogc, sizeof p->fogc);
    p->fogp[0] = s_3d.fog_params[0];
    p->fogp[1] = s_3d.fog_params[1];
    p->fogp[2] = static_cast<float>(s_3d.fog_mode);
    p->fogp[3] = s_3d.fog_enable ? 1.0f : 0.0f;
    p->atest[0] = static_cast<int32_t>(s_3d.alpha_test);
    p->atest[1] = static_cast<int32_t>(s_3d.alpha_func);
    p->atest[2] = static_cast<int32_t>(s_3d.alpha_ref);
    p->atest[3] = static_cast<int32_t>(s_stage[0].enabled);
}

// "memory (near a surface!)": a small texture inside the pixels of a live surface.
bool near_a_surface(const sw_stage& st) {
    if (st.tex.width > 256 || st.tex.height > 256 || st.tex.address >= 0x4000000u) return false;
    // The strict comparison leaves out the surface's own start and keeps the subtraction from
    // wrapping. At four bytes a pixel a 640 x 480 surface covers 1228800 bytes, counted in 64
    // bits.
    for (const gsurf& s : g_surf)
        if (s.tex && st.tex.address > s.addr && st.tex.address - s.addr < uint64_t{s.gw} * s.gh * 4) return true;
    return false;
}

plat_d3d_sampler* stage_sampler(const sw_stage& st, const gtex_view& tv) {
    const bool linear = st.bilinear || tv.replacement;
    // A view of a drawn surface has neither a cache texture nor a replacement behind it, so it is
    // sampled without mipmaps whatever the guest asks.
    const bool mip = st.mipmapped && (tv.cache_texture || tv.replacement) && st.normalised && g_mips;
    // Linear is bit 0, the address modes are bits 8 and 16 up, and mipmapping fills the upper
    // half. Anisotropy and LOD bias are not part of the key, so the cache must be emptied when
    // either changes, as gpu_apply_settings does.
    const uint64_t key[3] = {(linear ? 1ull : 0ull) | uint64_t{st.tex.wrap_v & 0xFF} << 8 |
                                 uint64_t{st.tex.wrap_u & 0xFF} << 16 | (mip ? 0xFFFFFFFFull << 32 : 0),
                             0, 0};
    if (auto* s = static_cast<plat_d3d_sampler*>(gstate_find(&g_smp_c, key))) return s;
    plat_d3d_sampler_desc d{};
    if (g_aniso > 1 && linear && mip) {
        d.filter = PLAT_D3D_FILTER_ANISOTROPIC;
        d.max_anisotropy = static_cast<uint32_t>(g_aniso);
    } else {
        d.filter = linear ? PLAT_D3D_FILTER_LINEAR : PLAT_D3D_FILTER_POINT;
        d.max_anisotropy = 1;
    }
    // Modes 1 to 4 are wrap, mirror, clamp and border in Direct3D 11's own numbering and pass
    // unchanged; anything else becomes clamp.
    const auto address = [](uint32_t mode) { return mode >= 1 && mode <= 4 ? mode : 3u; };
    d.address_u = address(st.tex.wrap_u);
    d.address_v = address(st.tex.wrap_v);
    d.address_w = 3;
    d.comparison = 1;
    d.min_lod = 0;
    d.lod_bias = mip ? g_lod_bias : 0;
    // Without mipmaps the range is 0 to 0, which pins sampling to the largest level.
    d.max_lod = mip ? FLT_MAX : 0;
    plat_d3d_sampler* s = nullptr;
    if (g_dev->create_sampler(d, &s) != 0) return nullptr;
    if (!gstate_store(&g_smp_c, key, s)) {
        // A full cache: kept while it may still be bound (four stages), then released.
        if (s_spare_smp[s_spare_next]) s_spare_smp[s_spare_next]->release();
        s_spare_smp[s_spare_next] = s;
        // The mask wraps the index from 3 to 0, so a sampler is released only when four more have
        // come after it.
        s_spare_next = (s_spare_next + 1) & 3;
    }
    return s;
}

// Sets the slots from the first to the last that differ (all when not valid).
template <class T, class Set>
void set_changed(T* const (&want)[4], T* (&bound)[4], bool all, Set set) {
    // Makes one call for the whole span between the first and last difference. If slots 1 and 3
    // differ, slots 1 to 3 are sent, with the unchanged slot 2 among them. With no difference no
    // call is made.
    int first = 0, last = 3;
    if (!all) {
        first = 4;
        last = -1;
        for (int k = 0; k < 4; k++)
            if (want[k] != bound[k]) {
                if (first > k) first = k;
                last = k;
            }
        if (last < 0) return;
    }
    set(static_cast<uint32_t>(first), static_cast<uint32_t>(last - first + 1), &want[first]);
    for (int k = first; k <= last; k++) bound[k] = want[k];
}

}  // namespace

gsurf* gpu_surface_for_texture(uint32_t addr, uint32_t width, uint32_t height, int* depth) {
    // With this variable set, size and write stamp are ignored and the surface bound last wins.
    const bool old_rule = vavodo_cgetenv("VAVODO_SURF_OLDWR") != nullptr;
    gsurf* best = nullptr;
    gsurf* by_drawn = nullptr;
    for (gsurf& s : g_surf) {
        if (!s.tex || s.addr != addr) continue;
        // Follows the latest binding alone; it serves the log below and does not affect the
        // result.
        if (!by_drawn || s.drawn > by_drawn->drawn) by_drawn = &s;
        if (!best) {
            best = &s;
            continue;
        }
        if (!old_rule) {
            // An exact size match beats everything, then the newer content, then the later
            // binding. With a 640 x 480 surface stamped 10 and a 320 x 240 one stamped 20, a 640 x
            // 480 texture reads the first, and a 256 x 256 one the second. A width of zero
            // switches the size rule off.
            const bool fits = width && s.gw == width && s.gh == height;
            const bool best_fits = width && best->gw == width && best->gh == height;
            if (fits != best_fits) {
                if (fits) best = &s;
                continue;
            }
            if (s.content != best->content) {
                if (s.content > best->content) best = &s;
                continue;
            }
        }
        if (s.drawn > best->drawn) best = &s;
    }
    if (best && best != by_drawn && vavodo_cgetenv("VAVODO_SURF_LOG2")) {
        surf2_note* n = nullptr;
        // Finds the entry for this address or the first free one. Once all sixteen are taken,
        // further addresses are not logged.
        for (surf2_note& x : s_surf2)
            if (x.addr == addr || !x.count) {
                n = &x;
                break;
            }
        if (n) {
            n->addr = addr;
            // Logs the 1st, 501st, 1001st case and so on for each address.
            if (++n->count % 500 == 1)
                mk_dbg("  [SURF2] %08X: sampled %s %ux%u (written %llu), by binding it was %s %ux%u (written %llu)\n",
                       addr, best->depth ? "zeta" : "colour", best->gw, best->gh,
                       static_cast<unsigned long long>(best->content), by_drawn->depth ? "zeta" : "colour",
                       by_drawn->gw, by_drawn->gh, static_cast<unsigned long long>(by_drawn->content));
        }
    }
    if (depth) *depth = best ? static_cast<int>(best->depth) : 0;
    return best;
}

void gpu_bind_stages() {
    if (!g_dev) return;
    psc_buffer& p = g_psc;
    // Starts from zeros so that members not set for this draw compare equal to the last one below.
    p = psc_buffer{};
    build_psc(&p);
    g_stg_dyn = 0;
    g_stg_lin = 0;
    s_ultra_pend = 0;
    s_ultra_used = 0;
    plat_d3d_srv* views[4] = {};
    plat_d3d_sampler* samplers[4] = {};
    const bool modes_log = vavodo_cgetenv("VAVODO_STAGE_MODES") != nullptr;
    const bool surf_log = vavodo_cgetenv("VAVODO_SURF_LOG") != nullptr;
    for (int k = 0; k < 4; k++) {
        const sw_stage& st = s_stage[k];
        const uint32_t fmt_reg = s_tex_reg[16 * k + 1];
        p.smode[k] = static_cast<int32_t>(st.mode);
        // Four bits per stage, starting with stage 1. A map of 0x120 gives stage 1 zero, stage 2
        // two and stage 3 one; stage 0 has no entry.
        p.sdot[k] = k ? static_cast<int32_t>((s_dot_map >> (4 * k - 4)) & 15) : 0;
        // Stage 2 can choose between two inputs with bit 20, stage 3 has a two-bit field from bit
        // 21, and the first two stages have no choice.
        p.sinp[k] = k == 2 ? static_cast<int32_t>((s_other_in >> 20) & 1)
                    : k == 3 ? static_cast<int32_t>((s_other_in >> 21) & 3)
                             : 0;
        // The key joins the low 20 format bits, the stage and the mode, so each combination is
        // logged once, up to 256 of them. The size test comes first so that a full set stops
        // growing.
        if (modes_log && st.enabled && s_modes_seen.size() < 256 &&
            s_modes_seen.insert((fmt_reg & 0xFFFFF) << 7 | static_cast<uint32_t>(k) << 5 | (st.mode & 31)).second)
            mk_dbg("  [STAGE] stage %d mode %u fmt %08X (cube %u) %ux%u batch %u\n", k, st.mode, fmt_reg,
                   (fmt_reg >> 2) & 1, st.tex.width, st.tex.height, s_3d.batch_number);
        int32_t flags = (st.enabled ? PSF_BOUND : 0) | ((s_tex_used[k] || st.mode > 2) ? PSF_USED : 0) |
                        (st.normalised ? PSF_NORMALISED : 0);
        // The reciprocal turns texel coordinates into the 0 to 1 range: a width of 256 gives
        // 0.00390625. A size of zero gives 1 instead of a division by zero.
        p.sscale[k][0] = st.tex.width ? 1.0f / static_cast<float>(st.tex.width) : 1.0f;
        p.sscale[k][1] = st.tex.height ? 1.0f / static_cast<float>(st.tex.height) : 1.0f;
        gtex_view tv{};
        if (st.enabled && (flags & PSF_USED)) {
            int depth = 0;
            gsurf* s = gpu_surface_for_texture(st.tex.address, st.tex.width, st.tex.height, &depth);
            if (surf_log && s_surf_seen.size() < 64 && s_surf_seen.insert(st.tex.address ^ fmt_reg * 16).second)
                mk_dbg("  [SURF] stage %d samples %08X %ux%u fmt %08X mode %u -> %s\n", k, st.tex.address,
                       st.tex.width, st.tex.height, fmt_reg, st.mode,
                       s ? (depth ? "zeta surface" : "colour surface")
                         : near_a_surface(st) ? "memory (near a surface!)" : "memory");
            if (s) {
                g_stg_dyn = 1;
                // Guest memory is brought in before the resolve, so the view set below is taken
                // from an up-to-date surface. Depth surfaces skip the first step.
                if (!s->depth) gsurf_sync_from_mem(s);
                gsurf_resolve(s);
                tv.view = s->srv;
                if (s->depth) flags |= PSF_DEPTH;
                // Texel coordinates are divided by the surface's guest size, not the texture's or
                // the card's: 320 on a 640-wide surface is 0.5 at any internal resolution.
                if (!st.normalised) {
                    p.sscale[k][0] = 1.0f / static_cast<float>(s->gw);
                    p.sscale[k][1] = 1.0f / static_cast<float>(s->gh);
                }
            } else {
                tv = gtex_stage_view(st);
            }
        }
        // A stage whose view could not be had counts as unbound, and it gets no sampler either.
        if (!tv.view) flags &= ~PSF_BOUND;
        p.sflags[k] = flags;
        views[k] = tv.view;
        samplers[k] = tv.view ? stage_sampler(st, tv) : nullptr;
    }
    // Has to come after the loop, because the stage modes and flags are part of the block it
    // reads.
    ps_key_from_psc(p, &g_pskey);
    // The constants are uploaded only when they differ from the last upload or when that record is
    // no longer valid. The copy is renewed together with the upload, so the two stay in step.
    if (!g_sh.psc_valid || memcmp(g_sh.psc, &p, sizeof g_sh.psc) != 0) {
        g_ctx->update_buffer(g_cb_ps, &p);
        g_nv2a_d3d.ps_const_updates.fetch_add(1, std::memory_order_relaxed);
        memcpy(g_sh.psc, &p, sizeof g_sh.psc);
        g_sh.psc_valid = 1;
    }
    // When the record of bound stages is not valid, all four slots are sent, null ones included,
    // which also clears old views.
    const bool all = !g_sh.stages_valid;
    set_changed(views, g_sh.views, all, [](uint32_t first, uint32_t count, plat_d3d_srv* const* v) {
        g_ctx->set_ps_views(first, count, v);
        g_nv2a_d3d.tex_rebinds.fetch_add(1, std::memory_order_relaxed);
    });
    set_changed(samplers, g_sh.samplers, all, [](uint32_t first, uint32_t count, plat_d3d_sampler* const* s) {
        g_ctx->set_ps_samplers(first, count, s);
    });
    g_sh.stages_valid = 1;
}

// --- frame texture lists ------------------------------------------------------------

void fhash_note(uint32_t key) {
    uint32_t* list = s_fhash[s_fhash_cur];
    uint32_t& n = s_fhash_n[s_fhash_cur];
    // A full list drops new keys, so a frame with more than 512 textures keeps the first 512
    // distinct ones.
    if (n >= 512) return;
    for (uint32_t i = 0; i < n; i++)
        if (list[i] == key) return;
    list[n++] = key;
}

void fhash_switch() {
    // Flips first and then empties the list it flipped to. The frame just finished keeps its keys
    // and count until the next present; the old keys need no wiping, as readers stop at the count.
    s_fhash_cur ^= 1;
    s_fhash_n[s_fhash_cur] = 0;
}

uint32_t xbox_FrameTextureList(uint32_t* out, uint32_t capacity) {
    const int last = s_fhash_cur ^ 1;
    uint32_t n = s_fhash_n[last];
    // The smaller of the two counts wins: ten keys with room for four copies the first four. A
    // null `out` returns 0, so it cannot be used to ask for the length.
    if (n > capacity) n = capacity;
    if (out && n) memcpy(out, s_fhash[last], n * sizeof *out);
    return out ? n : 0;
}

int xbox_FrameUsedTexture(uint32_t key) {
    const int last = s_fhash_cur ^ 1;
    for (uint32_t i = 0; i < s_fhash_n[last]; i++)
        if (s_fhash[last][i] == key) return 1;
    return 0;
}

void fhash_reset_for_tests() {
    // Zeroing the counts is enough, since keys beyond the count are not read.
    memset(s_fhash_n, 0, sizeof s_fhash_n);
    s_fhash_cur = 0;
}

void gpu_stages_reset_for_tests() {
    fhash_reset_for_tests();
    s_modes_seen.clear();
    s_surf_seen.clear();
    memset(s_surf2, 0, sizeof s_surf2);
    // These samplers are in no cache, so they are released here. s_spare_next can stay where it
    // is, because every slot is null afterwards.
    for (plat_d3d_sampler*& x : s_spare_smp) {
        if (x) x->release();
        x = nullptr;
    }
    g_stg_dyn = 0;
}

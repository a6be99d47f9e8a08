// The texture cache's card level: a memo of the views bound per texture and
// check epoch, the decoded textures copied to the card (uploaded only when
// their decode version moves), and the high-resolution replacements made
// into BC7 card textures under a memory budget.
#include "gpu/gpu_textures.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "gpu/d3d_device.h"
#include "gpu/frame_textures.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/nv2a_state.h"
#include "gpu/pb_front.h"
#include "gpu/pixel_pipeline.h"
#include "gpu/texture_cache.h"
#include "gpu/ultra_link.h"
#include "gpu/written_ranges.h"
#include "platform/d3d11_host.h"
#include "runtime/clock.h"
#include "runtime/env.h"

// Turns a texture stage's record into a shader view in three steps, each tried only when the one
// before gives nothing. The memo answers when neither the record nor the check epoch, write
// generation and other recorded counters have moved; otherwise the decoder supplies texels, and
// then either a ready replacement or the card copy is returned. Replacements load over several
// binds through a state number in their entry, and the card copy stands in until they are ready.
// Card copies are evicted by g_clock, which surfaces share, and replacements by g_ultra_clock and
// a byte budget. Code that destroys a view here clears the shared stages_valid, because bindings
// are compared by address.
gtex_entry g_tex[GTEX_MAX];
uint64_t g_ultra_bytes;
uint64_t g_ultra_clock;
int g_stg_lin;
int s_ultra_pend, s_ultra_used;

namespace {

// Zero means no entry. A slot is only a hint: it can be overwritten by a colliding texture or
// outlive its entry, so the entry's own fields are compared before use.
uint16_t s_gidx[8192];  // entry + 1 by h13

// One bind remembered with every value that must be unchanged for its view to be reused. The
// pointers are borrowed, not counted references.
struct memo_entry {
    uint32_t addr, format, width, height, pitch;
    uint32_t epoch, wgen, key, rev;
    int ultra_on;
    gtex_entry* entry;
    plat_d3d_srv* view;
};
memo_entry s_memo[4096];

// Replacement residency, by replacement index (grown on demand).
struct ultra_card {
    plat_d3d_texture* tex;
    plat_d3d_srv* srv;
    uint64_t bytes;
    uint64_t used;
    // Once set, the index gets no replacement until the whole table is cleared.
    uint8_t banned;
};
std::vector<ultra_card> s_ucard;
bool s_bc7_refused_logged;
std::set<std::tuple<int, int, uint32_t, uint32_t, uint32_t>> s_state_seen;

struct tex_stats {
    uint32_t binds, hit, other, epoch, wrote, rest, linear;
    uint64_t since;
} s_stats;

bool compressed(uint32_t format) {
    return format == 0x0C || format == 0x0E || format == 0x0F;
}

// The mask keeps the result within s_gidx's 8192 slots. Address 0, format 0 at 64x64 gives (8192 ^
// 512) & 0x1FFF = 512. Pitch is not hashed, so callers must compare it themselves.
uint32_t h13(uint32_t a, uint32_t f, uint32_t w, uint32_t h) {
    return ((h << 7) ^ (w * 8) ^ (a >> 17) ^ (a >> 6) ^ (f * 0x1E37u)) & 0x1FFF;
}
uint32_t h12(uint32_t a, uint32_t f, uint32_t w, uint32_t h) {
    return ((h << 5) ^ (w << 2) ^ (f * 31) ^ (a >> 17) ^ (a >> 8)) & 0xFFF;
}

// Leaves the entry zeroed, and a null tex is what marks it free. Calling it on a free entry does
// nothing more than clear it.
void release_entry(gtex_entry* e) {
    if (e->tex) g_sh.stages_valid = 0;  // a new view may come at this one's address
    if (e->srv) e->srv->release();
    if (e->tex) e->tex->release();
    *e = {};
}

// Growing the vector can move it, so a returned pointer holds only until the next call with a
// larger index.
ultra_card* card_of(int32_t index) {
    if (index < 0 || index > (1 << 20)) return nullptr;
    if (static_cast<size_t>(index) >= s_ucard.size()) s_ucard.resize(static_cast<size_t>(index) + 1);
    return &s_ucard[static_cast<size_t>(index)];
}

// Unset, non-numeric and values up to 64 all give the default of 1536 MiB; 65 gives 65 MiB.
uint64_t ultra_budget() {
    const char* mb = vavodo_cgetenv("VAVODO_ULTRA_MB");
    const long long n = mb ? atoll(mb) : 0;
    return n > 64 ? static_cast<uint64_t>(n) << 20 : 0x60000000ull;
}

// Drops the least recently used replacements until the total fits. The one in `keep` was just made
// and is about to be returned, so it is passed over even if it exceeds the budget alone.
void evict_over_budget(int32_t keep) {
    const uint64_t budget = ultra_budget();
    while (g_ultra_bytes > budget) {
        int32_t victim = -1;
        for (size_t i = 0; i < s_ucard.size(); i++) {
            if (static_cast<int32_t>(i) == keep || !s_ucard[i].tex) continue;
            if (victim < 0 || s_ucard[i].used < s_ucard[static_cast<size_t>(victim)].used) victim = static_cast<int32_t>(i);
        }
        if (victim < 0) return;
        ultra_card& c = s_ucard[static_cast<size_t>(victim)];
        g_sh.stages_valid = 0;
        c.srv->release();
        c.tex->release();
        g_ultra_bytes -= c.bytes;
        c.tex = nullptr;
        c.srv = nullptr;
        c.bytes = 0;
        // Back to state 0, so the next bind of this picture requests it again.
        if (ultra_entry* e = ultra_entry_at(victim)) e->state.store(0, std::memory_order_release);
    }
}

// Makes the BC7 card texture of a loaded picture; false when it cannot be made.
bool make_bc7(int32_t index, ultra_entry* e, ultra_card* c) {
    if (!e->width || !e->height || !e->data) return false;
    // Never more levels than the size has, and never past the loaded bytes.
    uint32_t full = 1;
    // Counts halvings of the longer side: 1024x512 gives 11 levels.
    for (uint32_t m = e->width > e->height ? e->width : e->height; m > 1; m >>= 1) full++;
    // Sixteen is the size of init below, so this cap also guards the array.
    uint32_t levels = e->levels < 16 ? e->levels : 16;
    if (levels > full) levels = full;
    if (!levels) levels = 1;
    plat_d3d_subresource init[16];
    uint64_t at = 0;
    uint32_t w = e->width, h = e->height;
    for (uint32_t l = 0; l < levels; l++) {
        // BC7 stores each 4x4 block in 16 bytes, and partial blocks count whole: a width of 5
        // gives 32 bytes a row, a width of 1 still gives 16.
        const uint32_t row = (w * 4 + 12) & ~15u, rows = (h + 3) / 4;
        if (at + uint64_t{row} * rows > e->size) return false;
        init[l] = {e->data + at, row, row * rows};
        at += uint64_t{row} * rows;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    plat_d3d_texture_desc d{e->width, e->height, levels, 1, PLAT_DXGI_FORMAT_BC7_UNORM, 1, 0,
                            PLAT_D3D_USAGE_IMMUTABLE, PLAT_D3D_BIND_SHADER_RESOURCE, 0, 0};
    if (g_dev->create_texture(d, init, &c->tex) != 0) return false;
    // A texture without a view is released again, since a non-null tex is taken elsewhere to mean
    // a complete replacement.
    if (g_dev->create_srv(c->tex, PLAT_DXGI_FORMAT_BC7_UNORM, PLAT_D3D_VIEW_2D, 0, &c->srv) != 0) {
        c->tex->release();
        c->tex = nullptr;
        return false;
    }
    c->bytes = at;
    (void)index;
    return true;
}

}  // namespace

// Returns null whenever the replacement cannot be bound now, and the caller then uses the decoded
// texture. State 0 is requested, 2 has its data loaded, 3 is on the card and -1 was refused; other
// values simply wait.
plat_d3d_srv* ultra_gpu_get(int32_t index, const sw_stage& st) {
    ultra_entry* e = ultra_entry_at(index);
    ultra_card* c = card_of(index);
    if (!e || !c || c->banned) return nullptr;
    // Acquire ordering keeps the reads of the picture's size and data from moving ahead of the
    // state that announces them.
    const int32_t state = e->state.load(std::memory_order_acquire);
    if (vavodo_cgetenv("VAVODO_ULTRA_STATELOG") && s_state_seen.size() < 2048) {
        const auto combo = std::make_tuple(static_cast<int>(s_3d.depth_write != 0), static_cast<int>(s_3d.depth_test != 0),
                                           st.tex.wrap_u, st.tex.wrap_v, s_texc_last_hash);
        if (s_state_seen.insert(combo).second)
            mk_dbg("  [USTATE] %08X %ux%u addr %u %u ztest %d zwrite %d %s\n", s_texc_last_hash, st.tex.width,
                   st.tex.height, st.tex.wrap_u, st.tex.wrap_v, s_3d.depth_test != 0, s_3d.depth_write != 0,
                   e->name ? e->name : "");
    }
    // Tested only before a card texture exists, so a replacement already in use is not banned by a
    // later draw.
    if (!c->tex && state != 3) {
        // The sky: a wide clamped texture drawn with depth tested but not written.
        const bool pack = e->name && strncmp(e->name, "textures_ultra/", 15) == 0;
        if (!pack && st.tex.wrap_u == 3 && st.tex.wrap_v == 3 && !s_3d.depth_write && s_3d.depth_test &&
            st.tex.width >= 256 && !vavodo_cgetenv("VAVODO_ULTRA_SKY")) {
            c->banned = 1;
            if (g_ultra_log) mk_dbg("  [ULTRA] %s: drawn as the sky -- kept out\n", e->name ? e->name : "");
            return nullptr;
        }
    }
    if (state == 3 && c->srv) {
        c->used = ++g_ultra_clock;
        return c->srv;
    }
    if (state == 2) {
        if (make_bc7(index, e, c)) {
            // The loaded bytes are the source for creating the texture, so they can go only after
            // make_bc7 has returned.
            ultra_release_data(e);
            g_ultra_bytes += c->bytes;
            // Stamped and counted before eviction runs, so the budget check includes this picture.
            c->used = ++g_ultra_clock;
            e->state.store(3, std::memory_order_release);
            evict_over_budget(index);
            return c->srv;
        }
        if (!s_bc7_refused_logged) {
            s_bc7_refused_logged = true;
            mk_dbg("  [ULTRA] the graphics card took no BC7 texture: Ultra textures off\n");
        }
        ultra_release_data(e);
        // No branch here leads out of -1, so a refused picture is not tried again on each bind.
        e->state.store(-1, std::memory_order_release);
    } else if (state == 0) {
        ultra_request(index);
    }
    s_ultra_pend = 1;
    return nullptr;
}

gtex_view gtex_stage_view(const sw_stage& st) {
    const tex_record& t = st.tex;
    const bool swizzled = d3d8_format_is_swizzled(t.format) != 0;
    const bool linear = !swizzled && !compressed(t.format);
    if ((linear || vavodo_cgetenv("VAVODO_TEX_CHECK_KICK") || !s_texc_frame) &&
        g_pb_runs.load(std::memory_order_relaxed) < 0x40000000u)
        g_stg_lin = 1;

    const bool use_memo = !vavodo_cgetenv("VAVODO_TEX_NO_MEMO");
    // Read once, before the decode, and used both for the comparison and for the record stored at
    // the end.
    const uint32_t epoch = texc_epoch(t.address, t.format);
    memo_entry& m = s_memo[h12(t.address, t.format, t.width, t.height)];
    const bool same_texture = m.addr == t.address && m.format == t.format && m.width == t.width &&
                              m.height == t.height && m.pitch == t.pitch;
    // The last comparison catches an entry that was evicted or refilled since the memo was
    // written: its view no longer matches.
    const bool memo_hit = use_memo && same_texture && m.view && m.epoch == epoch && m.wgen == s_wgen &&
                          m.rev == xbox_tex_rev && m.ultra_on == g_ultra_on && m.entry && m.entry->srv == m.view;
    if (const char* stats = vavodo_cgetenv("VAVODO_TEX_STATS")) {
        (void)stats;
        // Counted before the line may be printed, so each line's kinds add
        // up to its binds.
        s_stats.binds++;
        if (memo_hit) s_stats.hit++;
        if (linear) s_stats.linear++;
        if (!same_texture)
            s_stats.other++;
        else if (m.epoch != epoch)
            s_stats.epoch++;
        else if (m.wgen != s_wgen)
            s_stats.wrote++;
        const uint64_t now = mk_tick_ms();
        if (!s_stats.since) s_stats.since = now;
        if (now - s_stats.since >= 2000) {
            mk_dbg("  [TEXSTAT] binds %u: hit %u, other texture %u, new check epoch %u, GPU wrote %u, other %u; "
                   "linear %u; runs %u\n",
                   s_stats.binds, s_stats.hit, s_stats.other, s_stats.epoch, s_stats.wrote, s_stats.rest,
                   s_stats.linear, g_pb_runs.load(std::memory_order_relaxed));
            s_stats = {};
            s_stats.since = now;
        }
    }
    if (memo_hit) {
        // A hit skips texc_get, so the hash is noted from the memo, and the entry is stamped to
        // keep it from looking idle to eviction.
        fhash_note(m.key);
        m.entry->used = ++g_clock;
        return {m.view, 0, 1};
    }

    // The s_texc_last_ values used from here on describe this decode, so no other texc_get may
    // come in between.
    const uint32_t* texels = texc_get(t);
    if (!texels) return {};
    fhash_note(s_texc_last_hash);
    const int32_t uidx = s_texc_last_uidx;
    if (uidx >= 0 && g_ultra_on == 1) {
        if (plat_d3d_srv* v = ultra_gpu_get(uidx, st)) {
            s_ultra_used = 1;
            return {v, 1, 0};
        }
    }

    // The card copy.
    uint16_t& slot = s_gidx[h13(t.address, t.format, t.width, t.height)];
    auto matches = [&](const gtex_entry& e) {
        return e.tex && e.addr == t.address && e.format == t.format && e.width == t.width && e.height == t.height &&
               e.pitch == t.pitch;
    };
    gtex_entry* e = slot ? &g_tex[slot - 1] : nullptr;
    if (e && !matches(*e)) e = nullptr;
    // A texture whose slot was taken by a collision may still have an entry, and the full scan
    // finds it before a duplicate is created.
    if (!e)
        for (gtex_entry& x : g_tex)
            if (matches(x)) {
                e = &x;
                break;
            }
    if (!e) {
        for (gtex_entry& x : g_tex)
            if (!x.tex) {
                e = &x;
                break;
            }
        // With the table full, the entry with the oldest stamp gives way.
        if (!e) {
            e = &g_tex[0];
            for (gtex_entry& x : g_tex)
                if (x.used < e->used) e = &x;
        }
        release_entry(e);
        // Linear textures and those one texel wide or high get a single level.
        const bool mips = g_mips && t.width > 1 && t.height > 1 && (swizzled || compressed(t.format));
        plat_d3d_texture_desc d{t.width, t.height, mips ? 0u : 1u, 1, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 1, 0,
                                PLAT_D3D_USAGE_DEFAULT, PLAT_D3D_BIND_SHADER_RESOURCE, 0, 0};
        // Direct3D 11 generates mips only for textures that can also be render targets; the level
        // count of 0 above asks for the full chain.
        if (mips) {
            d.bind |= PLAT_D3D_BIND_RENDER_TARGET;
            d.misc = PLAT_D3D_MISC_GENERATE_MIPS;
        }
        if (g_dev->create_texture(d, nullptr, &e->tex) != 0) {
            *e = {};
            return {};
        }
        if (g_dev->create_srv(e->tex, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, PLAT_D3D_VIEW_2D, 0, &e->srv) != 0) {
            release_entry(e);
            return {};
        }
        e->addr = t.address;
        e->format = t.format;
        e->width = t.width;
        e->height = t.height;
        e->pitch = t.pitch;
        e->levels = mips ? 2 : 1;  // more than one: regenerate after uploads
        // Any value other than the current version forces the first upload below.
        e->version = s_texc_last_ver - 1;
    }
    // Rewritten on every pass, which repairs a stale or stolen slot for the next lookup.
    slot = static_cast<uint16_t>(e - g_tex + 1);
    if (e->version != s_texc_last_ver) {
        // Decoded texels are four bytes each and tightly packed, so a 640-wide texture has
        // 2560-byte rows.
        g_ctx->update_texture(e->tex, 0, nullptr, texels, t.width * 4);
        if (e->levels > 1) g_ctx->generate_mips(e->srv);
        e->version = s_texc_last_ver;
    }
    e->used = ++g_clock;
    // A texture with a replacement index is left out: a memo hit would return the card copy and
    // never notice that the replacement had become ready.
    if (use_memo && uidx < 0)
        m = {t.address, t.format, t.width, t.height, t.pitch, epoch, s_wgen, s_texc_last_hash, xbox_tex_rev,
             g_ultra_on, e, e->srv};
    else if (vavodo_cgetenv("VAVODO_TEX_STATS"))
        s_stats.rest++;
    return {e->srv, 0, 1};
}

// The memo must go together with the entries, as it holds bare pointers to their views.
// Replacements are kept.
void gtex_free_all() {
    for (gtex_entry& e : g_tex) release_entry(&e);
    memset(s_gidx, 0, sizeof s_gidx);
    memset(s_memo, 0, sizeof s_memo);
}

void gtex_reset_for_tests() {
    gtex_free_all();
    for (ultra_card& c : s_ucard) {
        if (c.srv) c.srv->release();
        if (c.tex) c.tex->release();
    }
    // Clearing the table also lifts the bans.
    s_ucard.clear();
    g_ultra_bytes = 0;
    g_ultra_clock = 0;
    g_stg_lin = 0;
    s_ultra_pend = s_ultra_used = 0;
    s_bc7_refused_logged = false;
    s_state_seen.clear();
    s_stats = {};
}

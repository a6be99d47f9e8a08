/*
 * Gathers the vertex and index data of successive draws into two dynamic buffers and sends it to
 * the card as one indexed draw. gpu_mb_begin finds room, maps both buffers and resets g_mb; data
 * then goes in through vptr and iptr, with vbytes and icount telling how much; gpu_mb_flush
 * unmaps, binds what differs from the g_sh shadow and draws. g_vix_pos and g_ixr_pos carry the end
 * of one batch to the start of the next. gpu_mb_begin does not look at g_mb.open, so an earlier
 * batch must be flushed first.
 */
#include "gpu/raw_batch_buffers.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "gpu/d3d_device.h"
#include "gpu/draw_timing.h"
#include "gpu/gpu_states.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"

gpu_mb_batch g_mb;
uint32_t g_mb_stride_next;
int g_mb_skip_targets;
uint32_t g_mb_joined;
plat_d3d_buffer* g_vix;
uint32_t g_vix_cap, g_vix_pos;
plat_d3d_buffer* g_ixr;
uint32_t g_ixr_cap, g_ixr_pos;
plat_d3d_buffer* g_vconst;
float g_cp_sets[GPU_CP_SETS][192][4];
uint32_t g_cp_nsets;
uint32_t g_cp_rng[GPU_CP_RANGES][3];
uint32_t g_cp_nrng;
uint32_t g_cp_verts;
plat_d3d_srv *g_vix_srv4, *g_vix_srv1;
plat_d3d_buffer* g_cp_views_for;
plat_d3d_buffer* g_iota;
uint32_t g_iota_n;
bool g_cpool_on, g_cpool_ok;
void (*g_mb_flush_probe)();

namespace {

constexpr uint32_t kVixSize = 0x1000000;    // 16 MB
constexpr uint32_t kVixSlack = 0x20000;     // bytes a batch leaves free before a wrap
constexpr uint32_t kIxrMin = 0x200000;      // indices
constexpr uint32_t kIxrSlack = 4096;        // indices

int s_cpool_read;    // cpool_enabled has read its switch
int s_base_vertex = -1;

bool base_vertex_on() {
    if (s_base_vertex < 0) {
        const char* v = mk_getenv("VAVODO_BASE_VERTEX");
        s_base_vertex = v && strcmp(v, "1") == 0;
    }
    return s_base_vertex != 0;
}

template <class T>
void drop(T*& object) {
    if (object) object->release();
    object = nullptr;
}

plat_d3d_buffer* dynamic_buffer(uint32_t bytes, uint32_t bind) {
    plat_d3d_buffer* b = nullptr;
    const plat_d3d_buffer_desc d{bytes, PLAT_D3D_USAGE_DYNAMIC, bind, PLAT_D3D_CPU_ACCESS_WRITE, 0, 0};
    if (g_dev->create_buffer(d, nullptr, &b)) return nullptr;
    return b;
}

// The views of g_vix and the constant-set numbers' buffer g_iota for the
// ring draw; false (pooling off for the run) when one cannot be made.
bool ring_views() {
    // Views belong to one buffer, so a replaced g_vix needs new ones. g_cp_views_for is set only
    // once both exist, so a half-made pair counts as missing.
    if (g_cp_views_for != g_vix || !g_vix_srv4 || !g_vix_srv1) {
        drop(g_vix_srv4);
        drop(g_vix_srv1);
        g_cp_views_for = nullptr;
        if (g_dev->create_buffer_srv(g_vix, PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 0, g_vix_cap / 16, &g_vix_srv4) ||
            g_dev->create_buffer_srv(g_vix, PLAT_DXGI_FORMAT_R32_UINT, 0, g_vix_cap / 4, &g_vix_srv1))
            return false;
        g_cp_views_for = g_vix;
    }
    // Entry i holds i, one for each 4-byte word of g_vix. The ring draw passes ring_pos as its
    // start instance, so the per-instance fetch hands ring_pos itself to the shader.
    if (!g_iota || g_iota_n < g_vix_cap / 4) {
        drop(g_iota);
        g_iota_n = 0;
        const uint32_t n = g_vix_cap / 4;
        std::vector<uint32_t> words(n);
        for (uint32_t i = 0; i < n; i++) words[i] = i;
        const plat_d3d_buffer_desc d{n * 4, PLAT_D3D_USAGE_IMMUTABLE, PLAT_D3D_BIND_VERTEX_BUFFER, 0, 0, 0};
        if (g_dev->create_buffer(d, words.data(), &g_iota) || !g_iota) return false;
        g_iota_n = n;
    }
    return true;
}

// Behind the vertices (at 16): the constant sets, then one word per batch
// vertex naming its set's first element in the four-float view.
void write_ring() {
    // The four-float view addresses 16-byte steps, hence the rounding. With vstart 4096, vbytes
    // 100, two sets of 10 vectors and 20 vertices, sets_at is 112, array_at 432, first 263, the
    // second set's value 273, ring_pos 1132 and the final vbytes 512. vavail is not checked here,
    // so this room must have been kept while the batch was filled.
    const uint32_t sets_at = (g_mb.vbytes + 15) & ~15u;
    const uint32_t set_bytes = g_mb.set_size * 16;
    uint8_t* p = g_mb.vptr + sets_at;
    for (uint32_t s = 0; s < g_cp_nsets; s++) memcpy(p + size_t{s} * set_bytes, g_cp_sets[s], set_bytes);
    const uint32_t array_at = sets_at + g_cp_nsets * set_bytes;
    auto* ring = reinterpret_cast<uint32_t*>(g_mb.vptr + array_at);
    const uint32_t first = (g_mb.vstart + sets_at) / 16;
    uint32_t v = 0;
    // The first-vertex field is not read: the ranges must follow one another from vertex 0 without
    // gaps and add up to no more than g_cp_verts. Vertices behind the last range get set 0.
    for (uint32_t r = 0; r < g_cp_nrng; r++) {
        const uint32_t value = first + g_mb.set_size * g_cp_rng[r][2];
        for (uint32_t k = 0; k < g_cp_rng[r][1]; k++) ring[v++] = value;
    }
    for (; v < g_cp_verts; v++) ring[v] = first;
    g_mb.ring_pos = (g_mb.vstart + array_at) / 4;
    g_mb.vbytes = array_at + g_cp_verts * 4;
}

}  // namespace

bool cpool_enabled() {
    if (!s_cpool_read) {
        s_cpool_read = 1;
        const char* v = mk_getenv("VAVODO_CONST_JOIN");
        g_cpool_on = g_cpool_ok = !(v && v[0] == '0');
        mk_dbg("  [D3D11] draws differing only in vertex constants drawn as one: %s\n", g_cpool_on ? "on" : "off");
    }
    return g_cpool_ok;
}

int gpu_mb_begin(uint32_t bytes, uint32_t indices) {
    if (!g_dev) return 0;
    if (!g_vix || uint64_t{g_vix_cap} < uint64_t{bytes} + 64) {
        drop(g_vix);
        g_vix_cap = 0;
        // Reads the switch before the bind flags are chosen: g_cpool_ok is false until then, and a
        // buffer made without the shader-resource flag cannot carry the ring views.
        cpool_enabled();
        // Ordinary requests get 16 MB; a request of 16 MB gets twice that plus 128 bytes. The
        // 64-bit sum keeps the doubling from wrapping before the limit check.
        uint64_t size = uint64_t{bytes} + 64 > 0xFFFFFF ? uint64_t{bytes} * 2 + 128 : kVixSize;
        size = (size + 15) & ~uint64_t{15};
        if (size > 0xFFFFFFF0u) return 0;
        const uint32_t bind = PLAT_D3D_BIND_VERTEX_BUFFER | PLAT_D3D_BIND_INDEX_BUFFER |
                              (g_cpool_ok ? PLAT_D3D_BIND_SHADER_RESOURCE : 0);
        g_vix = dynamic_buffer(static_cast<uint32_t>(size), bind);
        if (!g_vix) return 0;
        g_vix_cap = g_vix_pos = static_cast<uint32_t>(size);  // the first map discards
        // A new buffer can land at the address of the released one, and the shadow would then take
        // it for already bound.
        g_sh.vb0 = nullptr;
        g_sh.ib = nullptr;
    }
    if (!g_ixr || g_ixr_cap < indices) {
        drop(g_ixr);
        g_ixr_cap = 0;
        const uint64_t n = indices * 2ull > kIxrMin ? indices * 2ull : kIxrMin;
        if (n * 4 > 0xFFFFFFF0u) return 0;
        g_ixr = dynamic_buffer(static_cast<uint32_t>(n * 4), PLAT_D3D_BIND_INDEX_BUFFER);
        if (!g_ixr) return 0;
        g_ixr_cap = g_ixr_pos = static_cast<uint32_t>(n);
        g_sh.ib = nullptr;
    }

    uint64_t vstart = (uint64_t{g_vix_pos} + 15) & ~uint64_t{15};
    // Starting at a multiple of the stride lets the flush bind at offset 0 and pass a base vertex
    // instead: position 1000 with stride 24 gives 1008, which is vertex 42.
    if (base_vertex_on() && g_mb_stride_next)
        vstart = (uint64_t{g_vix_pos} + g_mb_stride_next - 1) / g_mb_stride_next * g_mb_stride_next;
    uint32_t vmode = PLAT_D3D_MAP_WRITE_NO_OVERWRITE;
    // NO_OVERWRITE promises that bytes the card may still read stay untouched, which holds while
    // batches only move forward. When the rest is too short, the batch starts at 0 in fresh memory
    // with DISCARD. Testing vstart against the capacity first keeps the subtraction from wrapping.
    if (vstart > g_vix_cap || g_vix_cap - vstart < uint64_t{bytes} + kVixSlack) {
        vstart = 0;
        vmode = PLAT_D3D_MAP_WRITE_DISCARD;
    }
    uint64_t istart = g_ixr_pos;
    uint32_t imode = PLAT_D3D_MAP_WRITE_NO_OVERWRITE;
    if (istart > g_ixr_cap || g_ixr_cap - istart < uint64_t{indices} + kIxrSlack) {
        istart = 0;
        imode = PLAT_D3D_MAP_WRITE_DISCARD;
    }
    auto* v = static_cast<uint8_t*>(g_ctx->map_buffer(g_vix, vmode));
    if (!v) return 0;
    auto* ix = static_cast<uint32_t*>(g_ctx->map_buffer(g_ixr, imode));
    // Either both buffers stay mapped or neither does, and g_mb is not touched on failure.
    if (!ix) {
        g_ctx->unmap_buffer(g_vix);
        return 0;
    }
    g_mb.vptr = v + vstart;
    g_mb.vstart = static_cast<uint32_t>(vstart);
    g_mb.vavail = g_vix_cap - g_mb.vstart;
    g_mb.vbytes = 0;
    g_mb.iptr = ix + istart;
    g_mb.istart = static_cast<uint32_t>(istart);
    g_mb.iavail = g_ixr_cap - g_mb.istart;
    g_mb.icount = 0;
    g_mb.draws = 0;
    g_mb.ring_pos = 0;
    g_mb.open = 1;
    return 1;
}

void gpu_mb_flush() {
    if (g_mb_flush_probe) g_mb_flush_probe();
    if (!g_mb.open) return;
    const pt_scope timed(PROF_GATHERED_SENT);
    g_mb.open = 0;
    g_mb_skip_targets = 0;
    const bool ring = g_mb.ring && g_mb.icount;
    // Comes before the unmapping because it writes through vptr, and before g_vix_pos is taken
    // because it enlarges vbytes.
    if (ring) write_ring();
    std::atomic_thread_fence(std::memory_order_release);  // the streaming stores
    g_ctx->unmap_buffer(g_vix);
    g_ctx->unmap_buffer(g_ixr);
    g_vix_pos = g_mb.vstart + g_mb.vbytes;
    g_ixr_pos = g_mb.istart + g_mb.icount;
    if (!g_mb.icount) return;

    if (g_sh.topology != g_mb.topology) {
        g_ctx->set_topology(g_mb.topology);
        g_sh.topology = g_mb.topology;
    }
    if (g_sh.ib != g_ixr) {
        g_ctx->set_index_buffer(g_ixr, PLAT_DXGI_FORMAT_R32_UINT, 0);
        g_sh.ib = g_ixr;
    }
    int32_t base_vertex = 0;
    uint32_t offset = g_mb.vstart;
    // Only a start on a stride multiple can be given as a base vertex; otherwise the byte offset
    // carries it. Ring batches keep the offset, as their array counts vertices from the batch
    // start.
    if (!ring && base_vertex_on() && g_mb.stride && g_mb.vstart % g_mb.stride == 0) {
        base_vertex = static_cast<int32_t>(g_mb.vstart / g_mb.stride);
        offset = 0;
    }
    if (g_sh.vb0 != g_vix || g_sh.vb0_stride != g_mb.stride || g_sh.vb0_offset != offset) {
        g_ctx->set_vertex_buffers(0, 1, &g_vix, &g_mb.stride, &offset);
        g_sh.vb0 = g_vix;
        g_sh.vb0_stride = g_mb.stride;
        g_sh.vb0_offset = offset;
    }
    if (g_mb.absent && g_sh.vb1 != g_vconst) {
        const uint32_t zero = 0;
        g_ctx->set_vertex_buffers(1, 1, &g_vconst, &zero, &zero);
        g_sh.vb1 = g_vconst;
    }
    if (ring) {
        if (!g_cpool_ok || !ring_views()) {
            g_cpool_ok = false;  // for the rest of the run; this batch is dropped
            return;
        }
        plat_d3d_srv* const views[2] = {g_vix_srv4, g_vix_srv1};
        g_ctx->set_vs_views(14, 2, views);
        const uint32_t four = 4, zero = 0;
        // Vertex slot 2 is where the ring layouts read CBASE; the stride of four steps through
        // g_iota one word at a time.
        g_ctx->set_vertex_buffers(2, 1, &g_iota, &four, &zero);
        g_ctx->draw_indexed_instanced(g_mb.icount, 1, g_mb.istart, 0, g_mb.ring_pos);
        pt_count(PROF_D3D_DRAWS);
        return;
    }
    g_ctx->draw_indexed(g_mb.icount, g_mb.istart, base_vertex);
    pt_count(PROF_D3D_DRAWS);
}

void gpu_mb_reset_for_tests() {
    g_mb = {};
    g_mb_stride_next = 0;
    g_mb_skip_targets = 0;
    g_mb_joined = 0;
    drop(g_vix_srv4);
    drop(g_vix_srv1);
    drop(g_iota);
    drop(g_vix);
    drop(g_ixr);
    drop(g_vconst);
    g_vix_cap = g_vix_pos = g_ixr_cap = g_ixr_pos = 0;
    g_cp_views_for = nullptr;
    g_iota_n = 0;
    g_cp_nsets = g_cp_nrng = g_cp_verts = 0;
    g_cpool_on = g_cpool_ok = false;
    s_cpool_read = 0;
    s_base_vertex = -1;
}

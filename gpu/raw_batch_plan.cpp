/*
 * Decides whether the current draw can go to the card with its vertex bytes unchanged, and writes
 * its index list once it is accepted. raw_plan_draw checks the program, then the attributes, then
 * the index range, and last the source memory; a decline can leave the plan half filled, so its
 * fields count only after RAW_DRAW or RAW_NOTHING. raw_write_indices reads s_gpu again, so the
 * draw state must not change between the two calls.
 */
#include "gpu/raw_batch_plan.h"

#include "gpu/card_prims.h"
#include "gpu/hwvp.h"
#include "gpu/nv2a_state.h"
#include "gpu/raw_format.h"
#include "gpu/sw3d.h"
#include "gpu/written_ranges.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kMaxStride = 2048;
constexpr uint32_t kMaxSpan = 0x40000;

}  // namespace

raw_plan_result raw_plan_draw(const hwvp_entry& e, raw_plan* p) {
    const uint32_t n = s_gpu.index_count;
    // The compile thread publishes an entry by its state (release): read it
    // before anything else of the entry.
    if (e.state.load(std::memory_order_acquire) != HWVP_COMPILED) return RAW_DECLINE;
    const uint32_t topology = card_topology(s_gpu.prim);
    if (!e.n_inputs || e.n_inputs > 16 || e.bytecode.empty() || !topology || n < prim_min_indices(s_gpu.prim) ||
        n > NV2A_BUF_MAX)
        return RAW_DECLINE;
    const bool inline_src = s_gpu.inline_source != 0;

    // One stride for every present input; the base is the smallest offset.
    uint32_t stride = 0, base = 0xFFFFFFFFu;
    bool absent = false;
    for (uint32_t k = 0; k < e.n_inputs; k++) {
        const nv2a_attr& a = s_gpu.attr[e.inputs[k] & 15];
        if (!a.size || !a.stride) {
            absent = true;
            continue;
        }
        if (stride && a.stride != stride) return RAW_DECLINE;
        stride = a.stride;
        // Offset 0 declines only for attributes in guest memory; with inline data it is simply the
        // start of the inline words.
        if (!inline_src && a.offset == 0) return RAW_DECLINE;
        if (a.offset < base) base = a.offset;
    }
    if (!stride || stride % 4 || stride > kMaxStride) return RAW_DECLINE;

    uint32_t max_end = 0;
    for (uint32_t k = 0; k < e.n_inputs; k++) {
        const nv2a_attr& a = s_gpu.attr[e.inputs[k] & 15];
        if (!a.size || !a.stride) {
            p->desc[k] = RAW_DESC_ABSENT;
            continue;
        }
        raw_fmt f;
        if (!raw_format(a.type, a.size, &f)) return RAW_DECLINE;
        // Attributes at 0x1000 (three floats) and 0x100C (four bytes) with stride 24 get offsets 0
        // and 12, and max_end becomes 16. An input reaching past the stride would not lie within
        // one vertex, so it declines.
        const uint32_t offset = a.offset - base;
        if (offset % 4 || offset + f.bytes > stride) return RAW_DECLINE;
        p->desc[k] = raw_desc_word(f.format, offset);
        if (offset + f.bytes > max_end) max_end = offset + f.bytes;
    }

    uint32_t lo = s_gpu.index[0], hi = lo;
    bool consecutive = true;
    for (uint32_t i = 1; i < n; i++) {
        const uint32_t v = s_gpu.index[i];
        if (v < lo) lo = v;
        if (v > hi) hi = v;
        if (v != s_gpu.index[0] + i) consecutive = false;
    }
    const uint64_t span = uint64_t{hi} - lo + 1;
    // Limits the bytes copied for a few widely scattered indices: six indices may span at most 280
    // vertices. The span is 64-bit because a full 32-bit range would wrap to 0.
    if (span > kMaxSpan || span > 4ull * n + 256) return RAW_DECLINE;

    // The last vertex is copied only up to max_end, so nothing behind its last input is read.
    // Indices 10 to 13 with stride 24 and max_end 16 take 3 * 24 + 16 = 88 bytes, starting 240
    // bytes past base.
    const uint64_t copy = uint64_t{hi - lo} * stride + max_end;
    const uint64_t first = uint64_t{base} + uint64_t{stride} * lo;
    if (inline_src) {
        if (uint64_t{stride} * hi + base + max_end > 4ull * s_gpu.inline_count) return RAW_DECLINE;
        p->src = reinterpret_cast<const uint8_t*>(s_gpu.inline_words) + first;
    } else {
        // Base, stride and indices are the game's (or a capture file's).
        if (first > 0xFFFFFFFFull || !gpu_span_mapped(static_cast<uint32_t>(first), copy)) return RAW_DECLINE;
        p->src = vavodo_host(static_cast<uint32_t>(first));
    }

    p->stride = stride;
    p->base = base;
    p->smallest = lo;
    p->largest = hi;
    p->span = static_cast<uint32_t>(span);
    p->consecutive = consecutive;
    p->absent = absent;
    p->max_end = max_end;
    p->n_desc = e.n_inputs;
    p->copy_bytes = static_cast<uint32_t>(copy);
    p->topology = topology;
    p->index_count = card_index_count(s_gpu.prim, n);
    return p->index_count ? RAW_DRAW : RAW_NOTHING;
}

void raw_write_indices(const raw_plan& p, uint32_t base_vertex, uint32_t* out) {
    const uint32_t shift = base_vertex - p.smallest;  // wraps as the card's 32-bit indices do
    const uint32_t* ix = s_gpu.index;
    // The lists of independent primitives take their indices in order.
    const uint32_t prim = s_gpu.prim;
    // Consecutive indices begin at the smallest, so entry k is base_vertex + k, the same result as
    // the general path gives. There, smallest 10 and base_vertex 0 turn index 12 into 2.
    if ((prim == 1 || prim == 2 || prim == 5) && p.consecutive) {
        for (uint32_t k = 0; k < p.index_count; k++) out[k] = base_vertex + k;
        return;
    }
    uint32_t w = 0;
    const uint32_t per = card_prim_vertices(prim);
    card_primitives(prim, s_gpu.index_count, [&](const uint32_t* at) {
        for (uint32_t k = 0; k < per; k++) out[w++] = ix[at[k]] + shift;
    });
}

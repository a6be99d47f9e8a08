#include "gpu/blit.h"

#include <atomic>
#include <cstring>

#include "gpu/gpu_blit_copy.h"
#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/sw3d.h"
#include "gpu/written_ranges.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

gpu_blit_hooks g_blit_hooks;
uint32_t g_blit_count;
static std::atomic<int> s_outside_logged;

// Format 1 is the GPU's 8-bit format: the graphics library copies one-byte
// pixels and block-compressed runs with it, so taking it as 16-bit would copy
// twice the run and write past the destination.
static uint32_t bytes_per_pixel(uint32_t format) {
    if (format == 0 || format == 1) return 1;
    if (format == 2 || format == 4) return 2;
    return 4;
}

void gpu_blit(uint32_t size) {
    const uint32_t format = s_blit[0], pitches = s_blit[1];
    const uint32_t w_in = size & 0xFFFF, h = size >> 16;
    const uint32_t spitch = pitches & 0xFFFF, dpitch = pitches >> 16;
    const uint32_t sx = s_blit[4] & 0xFFFF, sy = s_blit[4] >> 16;
    const uint32_t dx = s_blit[5] & 0xFFFF, dy = s_blit[5] >> 16;
    const uint32_t bpp = bytes_per_pixel(format);
    const uint32_t src = dma_resolve(s_blit[2]), dst = dma_resolve(s_blit[3]);

    if (g_blit_count++ < 20)
        mk_dbg("  [BLIT] fmt %X pitch %08X src %08X dst %08X in %08X out %08X size %08X\n", format, pitches, src, dst,
               s_blit[4], s_blit[5], size);
    if (!w_in || !h || !spitch || !dpitch || format == 0) return;

    if (bpp == 4 && (g_blit_hooks.device_on ? g_blit_hooks.device_on() : gpu_on()) && gpu_blit_copy(src, dst, size))
        return;

    // The software depth buffer stands for its depth surface until written back.
    if (s_zbuf_dirty && s_zbuf_zeta && dma_resolve(s_zbuf_zeta) == src) sw3d_zeta_write();

    // Rows end at the destination pitch: a wider rectangle would write past
    // the span tested below.
    if (uint64_t{dx} * bpp >= dpitch) return;
    uint32_t w = w_in;
    if (w > dpitch / bpp - dx) w = dpitch / bpp - dx;
    const uint64_t row_bytes = uint64_t{w} * bpp;

    const uint64_t span_start = uint64_t{dst} + uint64_t{dy} * dpitch;
    const uint64_t span_len = uint64_t{h} * dpitch;
    const uint64_t src_first = uint64_t{src} + uint64_t{sy} * spitch + uint64_t{sx} * bpp;
    const uint64_t src_len = uint64_t{h - 1} * spitch + row_bytes;
    if (span_start > 0xFFFFFFFFull || src_first > 0xFFFFFFFFull ||
        !gpu_span_mapped(static_cast<uint32_t>(span_start), span_len) ||
        !gpu_span_mapped(static_cast<uint32_t>(src_first), src_len)) {
        if (!s_outside_logged.exchange(1, std::memory_order_relaxed))
            mk_dbg("  [BLIT] refused: src %08X dst %08X size %08X leave guest memory\n", src, dst, size);
        return;
    }
    if (gpu_refuse_image_overlap("blit", static_cast<uint32_t>(span_start), span_len)) return;
    for (uint32_t r = 0; r < h; r++) {
        uint64_t from = src_first + uint64_t{r} * spitch;
        uint64_t to = span_start + uint64_t{r} * dpitch + uint64_t{dx} * bpp;
        memmove(vavodo_host(static_cast<uint32_t>(to)), vavodo_host(static_cast<uint32_t>(from)), row_bytes);
    }
    gpu_note_write(static_cast<uint32_t>(span_start), static_cast<uint32_t>(span_len));
}

void gpu_blit_reset_for_tests() {
    g_blit_hooks = {};
    g_blit_count = 0;
    s_outside_logged.store(0);
}

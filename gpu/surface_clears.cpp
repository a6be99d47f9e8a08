// Software clears of the colour surface, the software depth and stencil
// buffers, and their write-back into the guest depth surface.
#include <cstdlib>
#include <cstring>

#include "gpu/nv2a_exec.h"
#include "gpu/sw3d.h"
#include "gpu/written_ranges.h"
#include "kernel/upper_hooks.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

// Fills the clipped part of the guest colour surface with the clear colour, and keeps float depth
// and byte stencil buffers on the host in place of the guest depth surface. The depth and stencil
// clears allocate and fill those buffers; sw3d_zbuf_link ties them to a depth surface and marks
// them dirty; sw3d_zeta_write packs them into guest memory and drops the mark. sw3d_zeta_sync
// triggers that write when a texture stage points at the linked surface. The colour clear and the
// write-back both test for image overlap and mapping before they store.
float* s_zbuf;
uint8_t* s_sbuf;
// Width and height are the allocated size shared by both buffers, and the width is also their row
// stride. The zeta offset and pitch are copies taken at link time.
uint32_t s_zbuf_w, s_zbuf_h, s_zbuf_zeta, s_zbuf_zpitch, s_zbuf_dirty;
uint32_t s_zbuf_zrows, s_zbuf_z16;

namespace {
uint32_t s_clear_colours[8];
int s_clear_colours_n;
uint32_t s_pixwatch_clears;
bool s_raster_test_logged;

// Bits 4 to 7 of the surface format hold the depth format: 0x15 gives 1 and so 16-bit depth, 0x25
// gives 2 and the 24-bit layout with stencil.
inline bool depth16() {
    return ((s_gpu.surface_format >> 4) & 0xF) == 1;
}
}  // namespace

// Flag bits 0x10, 0x20, 0x40 and 0x80 select red, green, blue and alpha. A call with none of them
// leaves the surface alone, and depth and stencil have their own functions.
void clear_surface(uint32_t flags) {
    if (vavodo_cgetenv("VAVODO_PIXWATCH")) {
        uint32_t n = ++s_pixwatch_clears;
        if (n >= 1501 && n <= 1599) mk_dbg("  [PIX] ---- clear %08X color %08X\n", n, s_gpu.clear_color);
    }
    if (!(flags & 0xF0)) return;
    // The clip width is tested first: the bytes-per-pixel estimate divides by it.
    if (!s_gpu.clip_w || !s_gpu.clip_h || !s_gpu.color_pitch || !s_gpu.color_offset) return;
    const uint32_t bpp = color_bytes_per_pixel();
    if (!bpp) return;
    const uint32_t address = dma_resolve(s_gpu.color_offset);
    // The span runs from row 0 of the surface, not from clip_y, to the end of the last clipped
    // row, because rows are addressed from the surface start.
    const uint64_t span = uint64_t{s_gpu.clip_y + s_gpu.clip_h} * s_gpu.color_pitch;
    if (gpu_refuse_image_overlap("clear", address, span)) return;
    if (!gpu_span_mapped(address, span)) return;  // never write outside guest memory
    s_gpu.clear_surface_addr = address;
    sw3d_note_write(address, static_cast<uint32_t>(span > 0xFFFFFFFFu ? 0xFFFFFFFFu : span));
    const uint32_t c = s_gpu.clear_color;
    // Columns stop at the pitch so that no row runs into the next one or past the span.
    const uint32_t row_px = s_gpu.color_pitch / bpp;
    // With a pitch of 2560 and 4-byte pixels a row holds 640 columns, so clip_x 100 and clip_w 600
    // clear columns 100 to 639 rather than 699.
    const uint32_t x0 = s_gpu.clip_x, x1 = s_gpu.clip_x + s_gpu.clip_w < row_px ? s_gpu.clip_x + s_gpu.clip_w : row_px;
    if (bpp == 4) {
        // Flags 0x30 give the mask 0x00FFFF00: red and green come from the clear colour, while
        // alpha and blue keep their stored bytes.
        uint32_t mask = 0;
        if (flags & 0x10) mask |= 0x00FF0000u;
        if (flags & 0x20) mask |= 0x0000FF00u;
        if (flags & 0x40) mask |= 0x000000FFu;
        if (flags & 0x80) mask |= 0xFF000000u;
        for (uint32_t y = s_gpu.clip_y; y < s_gpu.clip_y + s_gpu.clip_h; y++) {
            uint8_t* row = vavodo_host(address + y * s_gpu.color_pitch);
            for (uint32_t x = x0; x < x1; x++) {
                uint32_t v;
                if (mask == 0xFFFFFFFFu) {
                    v = c;
                } else {
                    memcpy(&v, row + 4 * x, 4);
                    v = (v & ~mask) | (c & mask);
                }
                memcpy(row + 4 * x, &v, 4);
            }
        }
    } else if (bpp == 2 && (flags & 0x70)) {
        // Packs to R5G6B5 by dropping low bits: 0x00FF8040 gives 31, 32 and 8, stored as 0xFC08.
        // The format has no alpha, so an alpha-only clear skips this branch.
        const uint16_t v = static_cast<uint16_t>(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
        for (uint32_t y = s_gpu.clip_y; y < s_gpu.clip_y + s_gpu.clip_h; y++) {
            uint8_t* row = vavodo_host(address + y * s_gpu.color_pitch);
            for (uint32_t x = x0; x < x1; x++) memcpy(row + 2 * x, &v, 2);
        }
    }
    if (++s_gpu.clears % 100 == 0) mk_dbg("  [GPU] clear #%u\n", s_gpu.clears);
    bool known = false;
    for (int i = 0; i < s_clear_colours_n; i++) known |= s_clear_colours[i] == c;
    if (!known && s_clear_colours_n < 8) {
        s_clear_colours[s_clear_colours_n++] = c;
        mk_dbg("  [GPU] clear colour 0x%08X -> surface 0x%08X (%ubpp)\n", c, address, bpp);
    }
    if (vavodo_cgetenv("VAVODO_RASTER_TEST")) {
        const float w = static_cast<float>(s_gpu.clip_w), h = static_cast<float>(s_gpu.clip_h);
        const float p0[2] = {0.5f * w, 0.15f * h}, p1[2] = {0.85f * w, 0.85f * h}, p2[2] = {0.15f * w, 0.85f * h};
        raster_triangle(p0, p1, p2, 0xFFFF00FFu, nullptr);
        if (!s_raster_test_logged) {
            s_raster_test_logged = true;
            mk_dbg("  [GPU] raster self-test: triangle (%.0f,%.0f) (%.0f,%.0f) (%.0f,%.0f) into 0x%08X %ubpp\n", p0[0],
                   p0[1], p1[0], p1[1], p2[0], p2[1], address, bpp);
        }
    }
    if (s_gpu.flips == 0) xbox_FramebufferWindowSet(address, s_gpu.color_pitch);
    xbox_FramebufferWindowStart();
}

// Fills the whole depth buffer, not just the clip rectangle. Stencil is untouched unless the
// buffers are reallocated, when it starts at zero.
void sw3d_zbuf_clear() {
    const uint32_t need_w = s_gpu.clip_x + s_gpu.clip_w, need_h = s_gpu.clip_y + s_gpu.clip_h;
    if (!need_w || !need_h) return;
    if (!s_zbuf || !s_sbuf || s_zbuf_w < need_w || s_zbuf_h < need_h) {
        // Each side only grows: 640x480 buffers asked for 512x600 become 640x600. Old depth need
        // not be copied, since the fill below replaces it.
        uint32_t w = need_w > s_zbuf_w ? need_w : s_zbuf_w, h = need_h > s_zbuf_h ? need_h : s_zbuf_h;
        if (w < 640) w = 640;
        if (h < 480) h = 480;
        free(s_zbuf);
        free(s_sbuf);
        const size_t n = size_t{w} * h;
        s_zbuf = static_cast<float*>(malloc(n * sizeof(float)));
        s_sbuf = static_cast<uint8_t*>(calloc(n, 1));
        // Both buffers exist or neither does. Zero sizes make the next clear try the allocation
        // again.
        if (!s_zbuf || !s_sbuf) {
            free(s_zbuf);
            free(s_sbuf);
            s_zbuf = nullptr;
            s_sbuf = nullptr;
            s_zbuf_w = s_zbuf_h = 0;
            return;
        }
        s_zbuf_w = w;
        s_zbuf_h = h;
    }
    const uint32_t word = s_cb_scratch[0];
    // Depth is kept in raw integer units, not scaled to 0..1. A float holds every 24-bit integer
    // exactly, so 0xFFFFFF00 becomes 16777215 without loss.
    const float v = static_cast<float>(depth16() ? (word & 0xFFFF) : (word >> 8));
    const size_t n = size_t{s_zbuf_w} * s_zbuf_h;
    for (size_t i = 0; i < n; i++) s_zbuf[i] = v;
}

void sw3d_sbuf_clear() {
    // The depth clear is what allocates both buffers, so here it also fills depth. If it fails,
    // the next test returns.
    if (!s_sbuf) sw3d_zbuf_clear();
    if (!s_sbuf) return;
    memset(s_sbuf, s_cb_scratch[0] & 0xFF, size_t{s_zbuf_w} * s_zbuf_h);
}

void sw3d_zbuf_link() {
    s_zbuf_zeta = s_zeta_offset;
    s_zbuf_zpitch = s_zeta_pitch;
    // The rows and depth format of the surface the buffers now stand for: the
    // write-back must not run past a smaller depth surface.
    s_zbuf_zrows = s_gpu.clip_y + s_gpu.clip_h;
    s_zbuf_z16 = depth16() ? 1 : 0;
    s_zbuf_dirty = 1;
}

void sw3d_zeta_sync() {
    if (g_draw_entry_probe) g_draw_entry_probe(3);
    if (!s_zbuf_dirty || !s_zbuf_zeta) return;
    const uint32_t zeta = dma_resolve(s_zbuf_zeta);
    for (int stage = 0; stage < 4; stage++) {
        const uint32_t offset = s_tex_reg[16 * stage], control0 = s_tex_reg[16 * stage + 3];
        // Resolved addresses are compared, not raw offsets. Stage 2, for instance, has its offset
        // in register 32 and its control word in register 35.
        if ((control0 & (1u << 30)) && offset && dma_resolve(offset) == zeta) {
            sw3d_zeta_write();
            return;
        }
    }
}

// An early return leaves the dirty mark set, so a later call tries again.
void sw3d_zeta_write() {
    if (!s_zbuf_dirty || !s_zbuf || !s_sbuf) return;
    const uint32_t address = dma_resolve(s_zbuf_zeta);
    const uint32_t bpp = s_zbuf_z16 ? 2 : 4;
    const uint32_t pitch = s_zbuf_zpitch ? s_zbuf_zpitch : s_zbuf_w * bpp;
    const uint32_t rows = s_zbuf_zrows < s_zbuf_h ? s_zbuf_zrows : s_zbuf_h;
    const uint64_t span = uint64_t{pitch} * rows;
    if (gpu_refuse_image_overlap("zeta sync", address, span)) return;
    if (!gpu_span_mapped(address, span)) return;  // never write outside guest memory
    const uint32_t per_row = s_zbuf_w < pitch / bpp ? s_zbuf_w : pitch / bpp;
    for (uint32_t y = 0; y < rows; y++) {
        uint8_t* row = vavodo_host(address + y * pitch);
        const float* z = s_zbuf + size_t{y} * s_zbuf_w;
        const uint8_t* st = s_sbuf + size_t{y} * s_zbuf_w;
        for (uint32_t x = 0; x < per_row; x++) {
            const float d = z[x];
            if (bpp == 4) {
                // The negated test sends NaN as well as negatives to 0, and the upper limit keeps
                // the cast in range. Depth 16777215 with stencil 0x80 is stored as 0xFFFFFF80.
                uint32_t depth = !(d > 0.0f) ? 0u : d > 16777215.0f ? 16777215u : static_cast<uint32_t>(d);
                uint32_t v = depth << 8 | st[x];
                memcpy(row + 4 * x, &v, 4);
            } else {
                uint16_t v = !(d > 0.0f) ? 0 : d > 65535.0f ? 65535 : static_cast<uint16_t>(d);
                memcpy(row + 2 * x, &v, 2);
            }
        }
    }
    sw3d_note_write(address, static_cast<uint32_t>(span > 0xFFFFFFFFu ? 0xFFFFFFFFu : span));
    s_zbuf_dirty = 0;
}

void surface_clears_reset_for_tests() {
    free(s_zbuf);
    free(s_sbuf);
    s_zbuf = nullptr;
    s_sbuf = nullptr;
    s_zbuf_w = s_zbuf_h = s_zbuf_zeta = s_zbuf_zpitch = s_zbuf_dirty = s_zbuf_zrows = s_zbuf_z16 = 0;
    s_clear_colours_n = 0;
    s_pixwatch_clears = 0;
    s_raster_test_logged = false;
}

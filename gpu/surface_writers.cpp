// The colour surface of the software road: where it lies, the image guard
// shared by every software writer of guest memory, and the pixel writers of
// the surface rasteriser and of the 3D pixel pipeline.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "gpu/nv2a_exec.h"
#include "gpu/sw3d.h"
#include "gpu/written_ranges.h"
#include "runtime/address_space.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

// Finds the host address of the colour surface and stores pixels there. surface_begin_batch must
// return 1 before a pixel writer runs, since the writers use s_surface unchecked. put_pixel clips
// for itself and blends in integers; the 3D writers leave clipping to their caller and apply float
// blending and the colour mask. The flat writers store what put_pixel3d would, but reuse the last
// result while the old pixel value repeats. With single_band set, the 3D writers also update the
// shared counters and the pixel watch.
uint8_t* s_surface;
uint32_t s_bl_px;
double s_bl_sum[4];

namespace {
std::atomic<int> s_refused_logged;
// Address and write generation of the last surface recorded by surface_begin_batch, used to avoid
// recording it again for each batch.
uint32_t s_batch_addr, s_batch_wgen;
bool s_batch_known;

// The watched pixel of VAVODO_PIXWATCH ("x,y"), parsed again when the
// setting's value changes; writes to it are counted.
const char* s_pixwatch_src;
bool s_pixwatch_on;
int s_pixwatch_x, s_pixwatch_y;
uint32_t s_pixwatch_writes;

bool pixwatch_target(int* x, int* y) {
    const char* v = vavodo_cgetenv("VAVODO_PIXWATCH");
    // The pointer is compared, not the text, so the string is parsed only when a different pointer
    // comes back.
    if (v != s_pixwatch_src) {
        s_pixwatch_src = v;
        // Both numbers must parse: "12,34" watches column 12 of row 34, while "12" leaves the
        // watch off.
        s_pixwatch_on = v && sscanf(v, "%d,%d", &s_pixwatch_x, &s_pixwatch_y) == 2;
    }
    *x = s_pixwatch_x;
    *y = s_pixwatch_y;
    return s_pixwatch_on;
}

void pixwatch(int x, int y, const float c[4]) {
    int wx, wy;
    if (!pixwatch_target(&wx, &wy) || x != wx || y != wy) return;
    // Logs the first 60 of every 3000 writes to the watched pixel: counts 0 to 59, then 3000 to
    // 3059, and so on.
    if (s_pixwatch_writes++ % 3000 >= 60) return;
    mk_dbg("  [PIX] batch %u src %.3f %.3f %.3f %.3f blend %u %X/%X cmask %08X st %u comb %08X t0 %08X/%02X t1 "
           "%08X/%02X prim %u n %u\n",
           s_3d.batch_number, c[0], c[1], c[2], c[3], s_gpu.blend_enable, s_gpu.blend_src, s_gpu.blend_dst,
           s_3d.color_mask, s_3d.stencil_test, s_3d.color_icw[0], s_tex_reg[0], (s_tex_reg[1] >> 8) & 0xFF,
           s_tex_reg[16], (s_tex_reg[17] >> 8) & 0xFF, s_gpu.prim, s_gpu.index_count);
}
}  // namespace

// Both ranges are half-open, so a surface ending exactly where the image begins is allowed. With
// no image range set (hi not above lo) nothing is refused.
bool gpu_refuse_image_overlap(const char* what, uint32_t start, uint64_t length) {
    // The end is computed in 64 bits, so a start near the top of the 32-bit range cannot wrap to a
    // small end and miss the overlap.
    const uint64_t s = start, e = s + length;
    if (!(g_xbox_image_hi > g_xbox_image_lo && s < g_xbox_image_hi && e > g_xbox_image_lo)) return false;
    // The exchange lets exactly one caller see 0 and log, even with several threads. Relaxed order
    // is enough because no other data depends on the flag.
    if (!s_refused_logged.exchange(1, std::memory_order_relaxed))
        mk_dbg("  [GPU] REFUSING to %s surface 0x%08X..0x%08X: that overlaps the loaded image (0x%08X..0x%08X).\n"
               "  [GPU]   SET_SURFACE_COLOR_OFFSET is a DMA-object offset, not a guest VA, and this executor treats "
               "it as one. Writing here would destroy the title's own code and globals.\n",
               what, start, static_cast<uint32_t>(e), g_xbox_image_lo, g_xbox_image_hi);
    return true;
}

void sw3d_note_write(uint32_t start, uint32_t length) {
    gpu_note_write(start, length);
}

// The pixel writers handle only 4-byte and 2-byte pixels, so every other size is reported as 0.
uint32_t surface_pixel_size() {
    // A pitch below the clip width gives 0: no drawable surface.
    if (!s_gpu.clip_w) return 0;
    uint32_t size = color_bytes_per_pixel();
    return size == 4 || size == 2 ? size : 0;
}

// Returns 0 without changing s_surface when the surface overlaps the image or is not mapped, so
// the caller must not draw then. `base` is the host address that guest address 0 maps to.
int surface_begin_batch(uintptr_t base) {
    const uint32_t address = dma_resolve(s_gpu.color_offset);
    const uint64_t span = uint64_t{s_gpu.clip_y + s_gpu.clip_h} * s_gpu.color_pitch;
    const uint64_t e = uint64_t{address} + span;
    if (g_xbox_image_hi > g_xbox_image_lo && address < g_xbox_image_hi && e > g_xbox_image_lo) return 0;
    // A surface outside mapped guest memory is never written.
    if (!gpu_span_mapped(address, span)) return 0;
    s_surface = reinterpret_cast<uint8_t*>(base + address);
    // The same address at an unchanged write generation is already recorded, so the note is
    // skipped.
    if (s_batch_known && address == s_batch_addr && s_wgen == s_batch_wgen) return 1;
    sw3d_note_write(address, static_cast<uint32_t>(span > 0xFFFFFFFFu ? 0xFFFFFFFFu : span));
    s_batch_known = true;
    s_batch_addr = address;
    // Read after the note, so that a generation change made by the note itself would not force
    // another one on the next batch.
    s_batch_wgen = s_wgen;
    return 1;
}

// Shifts without filling the low bits: 0xFFFF becomes 0xFFF8FCF8. pack565 therefore returns
// exactly the original 16 bits.
static inline uint32_t expand565(uint16_t p) {
    uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return 0xFF000000u | (r << 3) << 16 | (g << 2) << 8 | (b << 3);
}

// Keeps the top 5, 6 and 5 bits and drops alpha: 0xFF204060 gives 4, 16 and 12, stored as 0x220C.
static inline uint16_t pack565(uint32_t c) {
    return static_cast<uint16_t>(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
}

void put_pixel(uint32_t size, int x, int y, uint32_t colour) {
    if (x < static_cast<int>(s_gpu.clip_x) || y < static_cast<int>(s_gpu.clip_y) ||
        x >= static_cast<int>(s_gpu.clip_x + s_gpu.clip_w) || y >= static_cast<int>(s_gpu.clip_y + s_gpu.clip_h))
        return;
    s_gpu.pixels_written++;
    // Compared as one 24-bit number, so red outweighs green and green outweighs blue.
    if ((colour & 0xFFFFFF) > (s_gpu.brightest_pixel & 0xFFFFFF)) s_gpu.brightest_pixel = colour;
    uint8_t* p = s_surface + size_t(y) * s_gpu.color_pitch + size_t(x) * size;
    // Only source alpha with one minus source alpha is blended here; under other blend states the
    // colour is stored as given.
    if (s_gpu.blend_enable && s_gpu.blend_src == 0x302 && s_gpu.blend_dst == 0x303) {
        const uint32_t a = colour >> 24;
        if (a == 0) return;
        if (a < 255) {
            uint32_t dst = 0;
            if (size == 4)
                memcpy(&dst, p, 4);
            else if (size == 2) {
                uint16_t d;
                memcpy(&d, p, 2);
                dst = expand565(d);
            }
            uint32_t out = 0xFF000000u;
            for (int sh = 0; sh <= 16; sh += 8) {
                uint32_t s = (colour >> sh) & 0xFF, d = (dst >> sh) & 0xFF;
                // Adding 127 rounds to the nearest value: source 200 over 100 at alpha 128 is
                // (25600 + 12700 + 127) / 255 = 150.
                out |= ((s * a + d * (255 - a) + 127) / 255) << sh;
            }
            colour = out;
        }
    }
    if (size == 2) {
        uint16_t v = pack565(colour);
        memcpy(p, &v, 2);
    } else if (size == 4) {
        memcpy(p, &colour, 4);
    }
}

static inline float clamp01(float x) {
    // NaN fails the first comparison and becomes 0, which keeps the integer cast in to8 defined.
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// blend_factor's body, inlined into the pixel writer.
[[gnu::always_inline]] static inline float blend_factor_of(uint32_t factor, int i, const float* s, const float* d,
                                                           const float* k) {
    // The codes are OpenGL's blend factor values. Component i is 0 to 3 for red, green, blue and
    // alpha, so index 3 is the alpha of each colour.
    switch (factor) {
        case 0: return 0.0f;
        case 0x300: return s[i];
        case 0x301: return 1.0f - s[i];
        case 0x302: return s[3];
        case 0x303: return 1.0f - s[3];
        case 0x304: return d[3];
        case 0x305: return 1.0f - d[3];
        case 0x306: return d[i];
        case 0x307: return 1.0f - d[i];
        // Source alpha saturate: the colour components use the smaller of source alpha and one
        // minus destination alpha, so 0.75 over 0.5 gives 0.5.
        case 0x308: return i == 3 ? 1.0f : (s[3] < 1.0f - d[3] ? s[3] : 1.0f - d[3]);
        case 0x8001: return k[i];
        case 0x8002: return 1.0f - k[i];
        case 0x8003: return k[3];
        case 0x8004: return 1.0f - k[3];
        // Factor 1 and unrecognised codes both end here.
        default: return 1.0f;
    }
}

float blend_factor(uint32_t factor, int i, const float* s, const float* d, const float* k) {
    return blend_factor_of(factor, i, s, d, k);
}

static inline uint32_t to8(float v) {
    return static_cast<uint32_t>(clamp01(v) * 255.0f + 0.5f);
}

// What `p` holds as stored: 4 bytes, or R5G6B5 in 2.
static inline uint32_t pixel3d_stored(uint32_t size, const uint8_t* p) {
    if (size == 4) {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

// The value put_pixel3d stores at `p` (4 bytes, or R5G6B5 in 2) for `colour`:
// the blend and the colour mask over what `p` holds.
static uint32_t pixel3d_value(uint32_t size, const uint8_t* p, const float colour[4]) {
    const uint32_t stored = pixel3d_stored(size, p);
    const uint32_t dst = size == 4 ? stored : expand565(static_cast<uint16_t>(stored));
    // The stored word is laid out as ARGB, while the float arrays run red, green, blue, alpha.
    const float d[4] = {g_unorm8[(dst >> 16) & 0xFF], g_unorm8[(dst >> 8) & 0xFF], g_unorm8[dst & 0xFF],
                        g_unorm8[dst >> 24]};
    float out[4];
    if (s_gpu.blend_enable) {
        const uint32_t bc = s_3d.blend_color;
        const float k[4] = {g_unorm8[(bc >> 16) & 0xFF], g_unorm8[(bc >> 8) & 0xFF], g_unorm8[bc & 0xFF],
                            g_unorm8[bc >> 24]};
        const uint32_t src = s_gpu.blend_src, dst_factor = s_gpu.blend_dst;
        for (int i = 0; i < 4; i++) {
            float sv = colour[i] * blend_factor_of(src, i, colour, d, k);
            float dv = d[i] * blend_factor_of(dst_factor, i, colour, d, k);
            float r;
            // Minimum and maximum compare the unweighted colours and ignore both factors. Codes
            // not listed here add.
            switch (s_3d.blend_eq) {
                case 0x8007: r = colour[i] < d[i] ? colour[i] : d[i]; break;
                case 0x8008: r = colour[i] > d[i] ? colour[i] : d[i]; break;
                case 0x800A: r = sv - dv; break;
                case 0x800B: r = dv - sv; break;
                default: r = sv + dv; break;
            }
            out[i] = clamp01(r);
        }
    } else {
        for (int i = 0; i < 4; i++) out[i] = colour[i];
    }
    const uint32_t m = s_3d.color_mask;
    // A masked component takes back its old value after blending. The trip through g_unorm8 and
    // to8 returns the same byte, so its stored bits do not change.
    if (!(m & 0x00010000u)) out[0] = d[0];
    if (!(m & 0x00000100u)) out[1] = d[1];
    if (!(m & 0x00000001u)) out[2] = d[2];
    if (!(m & 0x01000000u)) out[3] = d[3];
    const uint32_t v = to8(out[3]) << 24 | to8(out[0]) << 16 | to8(out[1]) << 8 | to8(out[2]);
    return size == 4 ? v : pack565(v);
}

static inline void pixel3d_store(uint32_t size, uint8_t* p, uint32_t v) {
    if (size == 4) {
        memcpy(p, &v, 4);
    } else {
        const uint16_t w = static_cast<uint16_t>(v);
        memcpy(p, &w, 2);
    }
}

// The batch log's sums and the pixel watch for one pixel (the render
// thread's road only).
static inline void pixel_noted(int x, int y, const float colour[4]) {
    s_bl_px++;
    for (int i = 0; i < 4; i++) s_bl_sum[i] += colour[i];
    pixwatch(x, y, colour);
}

// The counters are plain variables, so only the render thread's road may pass single_band. The
// pixel must already lie inside the surface.
void put_pixel3d(uint32_t size, int x, int y, const float colour[4], bool single_band) {
    if (single_band) pixel_noted(x, y, colour);
    uint8_t* p = s_surface + size_t(y) * s_gpu.color_pitch + size_t(x) * size;
    // With no blending and all four components enabled the old pixel cannot matter, so it is not
    // read. The stored value matches the general path.
    if (size == 4 && s_3d.color_mask == 0x01010101u && !s_gpu.blend_enable) {
        uint32_t v = to8(colour[3]) << 24 | to8(colour[0]) << 16 | to8(colour[1]) << 8 | to8(colour[2]);
        memcpy(p, &v, 4);
        if (single_band) s_gpu.pixels_written++;
        return;
    }
    pixel3d_store(size, p, pixel3d_value(size, p, colour));
    if (single_band) s_gpu.pixels_written++;
}

// The stored value put_pixel3d writes over `p` depends on the old one alone:
// the last pair is kept, and a run of equal old values is blended once.
static inline void flat_store(uint32_t size, uint8_t* p, sw_flat_colour& flat) {
    const uint32_t old = pixel3d_stored(size, p);
    // The kept pair holds only while the colour, pixel size, blend state and mask stay the same; a
    // new flat colour must start with `known` false.
    if (!flat.known || old != flat.old) {
        flat.value = pixel3d_value(size, p, flat.colour);
        flat.old = old;
        flat.known = true;
    }
    pixel3d_store(size, p, flat.value);
}

void put_pixel3d_flat(uint32_t size, int x, int y, sw_flat_colour& flat, bool single_band) {
    if (single_band) pixel_noted(x, y, flat.colour);
    flat_store(size, s_surface + size_t(y) * s_gpu.color_pitch + size_t(x) * size, flat);
    if (single_band) s_gpu.pixels_written++;
}

void put_span3d_flat(uint32_t size, int x0, int x1, int y, sw_flat_colour& flat, bool single_band) {
    if (x0 >= x1) return;
    if (single_band) {
        // The sums as put_pixel3d_flat adds them, pixel by pixel.
        for (int x = x0; x < x1; x++)
            for (int i = 0; i < 4; i++) s_bl_sum[i] += flat.colour[i];
        s_bl_px += static_cast<uint32_t>(x1 - x0);
        int wx, wy;
        // One test for the row replaces a test per pixel, as at most one pixel of the span can be
        // the watched one.
        if (pixwatch_target(&wx, &wy) && wy == y && wx >= x0 && wx < x1) pixwatch(wx, y, flat.colour);
    }
    uint8_t* p = s_surface + size_t(y) * s_gpu.color_pitch + size_t(x0) * size;
    // Each old pixel is still read, but a run of 100 equal ones needs only one blend.
    for (int x = x0; x < x1; x++, p += size) flat_store(size, p, flat);
    if (single_band) s_gpu.pixels_written += static_cast<uint32_t>(x1 - x0);
}

void surface_reset_for_tests() {
    s_refused_logged.store(0);
    s_batch_known = false;
    s_surface = nullptr;
    s_bl_px = 0;
    for (double& v : s_bl_sum) v = 0;
    s_pixwatch_src = nullptr;
    // Must be cleared along with the pointer: an unset variable also gives null, which would match
    // and leave an old watch on.
    s_pixwatch_on = false;
    s_pixwatch_writes = 0;
}

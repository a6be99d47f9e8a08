/*
 * Writes the guest's colour surface or a texture to disk as a 24-bit bitmap when an environment
 * switch names the target. Each dump checks its source, then gives the shared bitmap builder a
 * callback that returns one pixel at a time. A common writer stores the bytes and removes a file
 * it could not complete. The surface counters are atomic because dumps can come from more than one
 * thread.
 */
#include "gpu/dumps.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/written_ranges.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

bool (*g_dump_texture_source)(dump_texture_source* out);

// The executor report on the acknowledge thread dumps too.
static std::atomic<uint32_t> s_fb_dumps;
static std::atomic<int> s_fb_noted;

static void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
static void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> bmp24_build(uint32_t w, uint32_t h, uint32_t (*pixel)(void*, uint32_t, uint32_t), void* ctx) {
    // Bitmap rows are padded to a multiple of 4 bytes, and w % 4 is exactly the padding needed: a
    // width of 5 gives 15 + 1 = 16, a width of 7 gives 21 + 3 = 24.
    const uint64_t row = 3ull * w + w % 4;
    const uint64_t total = 54 + uint64_t{h} * row;
    std::vector<uint8_t> out(static_cast<size_t>(total), 0);
    uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, static_cast<uint32_t>(total));
    put32(p + 10, 54);
    put32(p + 14, 40);
    put32(p + 18, w);
    put32(p + 22, h);
    put16(p + 26, 1);
    put16(p + 28, 24);
    uint8_t* d = p + 54;
    // A positive height in the header means the bottom row is stored first, so y runs downwards.
    for (uint32_t y = h; y-- > 0;) {
        for (uint32_t x = 0; x < w; x++) {
            uint32_t c = pixel(ctx, x, y);
            *d++ = static_cast<uint8_t>(c);
            *d++ = static_cast<uint8_t>(c >> 8);
            *d++ = static_cast<uint8_t>(c >> 16);
        }
        d += w % 4;
    }
    return out;
}

std::vector<uint8_t> pgm8_build(uint32_t w, uint32_t h, const uint8_t* bytes) {
    char head[48];
    int n = snprintf(head, sizeof head, "P5 %u %u 255\n", w, h);
    std::vector<uint8_t> out(head, head + n);
    out.insert(out.end(), bytes, bytes + size_t{w} * h);
    return out;
}

bool dump_file_write(const char* path, const std::vector<uint8_t>& data) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
    // write.
    if (fclose(f) != 0) ok = false;
    if (!ok) remove(path);
    return ok;
}

namespace {
struct surface_view {
    uint32_t base, pitch, bpp;
};
uint32_t surface_pixel(void* ctx, uint32_t x, uint32_t y) {
    const surface_view& v = *static_cast<surface_view*>(ctx);
    uint32_t a = v.base + y * v.pitch + x * v.bpp;
    if (v.bpp == 4) return rd32(a) & 0xFFFFFF;
    // The 5 and 6 bit channels are shifted up without filling the low bits, so 0xFFFF becomes
    // 0xF8FCF8.
    uint32_t s = rd16(a);
    uint8_t b = static_cast<uint8_t>(s << 3), g = static_cast<uint8_t>((s >> 3) & 0xFC),
            r = static_cast<uint8_t>((s >> 8) & 0xF8);
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}
}  // namespace

int dump_surface_bmp() {
    const char* prefix = mk_getenv("VAVODO_FB_DUMP");
    if (!prefix) return 0;
    const uint32_t w = s_gpu.clip_w, h = s_gpu.clip_h, pitch = s_gpu.color_pitch;
    // The width comes first: no surface clip yet means nothing to divide by.
    if (!w || !h || !s_gpu.color_offset) return 0;
    // The pixel size is worked out from the pitch: at a width of 640, 2560 gives 4 and 1280 gives
    // 2. A little row padding is lost in the division, so 2624 still gives 4.
    const uint32_t bpp = pitch / w;
    if (bpp != 2 && bpp != 4) return 0;
    uint32_t surface = s_gpu.draw_surface_addr ? s_gpu.draw_surface_addr : s_gpu.color_offset;
    uint32_t base = dma_resolve(surface);
    uint64_t first = uint64_t{base} + uint64_t{s_gpu.clip_y} * pitch + uint64_t{s_gpu.clip_x} * bpp;
    // The last row counts only its visible pixels, so unmapped padding behind it does not prevent
    // the dump.
    uint64_t length = uint64_t{h - 1} * pitch + uint64_t{w} * bpp;
    if (first > 0xFFFFFFFFull || !gpu_span_mapped(static_cast<uint32_t>(first), length)) return 0;

    char name[600];
    // The number is taken before the write, so a failed write leaves a gap in the sequence.
    uint32_t number = s_fb_dumps.fetch_add(1, std::memory_order_relaxed);
    snprintf(name, sizeof name, "%s%03d.bmp", prefix, static_cast<int>(number));
    surface_view view{static_cast<uint32_t>(first), pitch, bpp};
    if (!dump_file_write(name, bmp24_build(w, h, surface_pixel, &view))) return 0;
    if (!s_fb_noted.exchange(1, std::memory_order_relaxed))
        mk_dbg("[GPU] framebuffer dump: %s (%ux%u from 0x%08X %ubpp)\n", name, w, h, s_gpu.color_offset, bpp);
    return 1;
}

void dump_texture_name(char* out, uint32_t size, const char* setting, uint32_t index, uint32_t address,
                       uint32_t format) {
    size_t n = strlen(setting);
    // A setting that ends in a slash or names an existing directory gets files called raw_ inside
    // it; anything else is a plain name prefix. "out/" with index 3 starts "out/raw_03_", while
    // "out/t" starts "out/t03_" unless that is a directory.
    if (n && (setting[n - 1] == '/' || setting[n - 1] == '\\'))
        snprintf(out, size, "%sraw_%02u_%08X_fmt%02X.bmp", setting, index, address, format);
    else if (std::error_code ec; std::filesystem::is_directory(setting, ec))
        snprintf(out, size, "%s/raw_%02u_%08X_fmt%02X.bmp", setting, index, address, format);
    else
        snprintf(out, size, "%s%02u_%08X_fmt%02X.bmp", setting, index, address, format);
}

namespace {
uint32_t texture_pixel(void* ctx, uint32_t x, uint32_t y) {
    const dump_texture_source& t = *static_cast<dump_texture_source*>(ctx);
    uint32_t c = t.texel(x, y), a = c >> 24, out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Each channel is blended over mid grey by the texel's alpha, so clear texels show as 128.
        // A channel of 255 at alpha 128 gives (32640 + 16256) / 255 = 191.
        uint32_t ch = (c >> shift) & 0xFF;
        out |= ((ch * a + 128 * (255 - a)) / 255) << shift;
    }
    return out;
}
}  // namespace

int dump_texture_bmp(uint32_t index) {
    const char* setting = mk_getenv("VAVODO_TEX_DUMP");
    dump_texture_source t{};
    if (!setting || !g_dump_texture_source || !g_dump_texture_source(&t) || !t.texel) return 0;
    if (t.width < 1 || t.width > 4096 || t.height < 1 || t.height > 4096) return 0;
    char name[600];
    dump_texture_name(name, sizeof name, setting, index, t.address, t.format);
    if (!dump_file_write(name, bmp24_build(t.width, t.height, texture_pixel, &t))) return 0;
    mk_dbg("[TEXDUMP] %s (%ux%u fmt 0x%02X)\n", name, t.width, t.height, t.format);
    return 1;
}

void dumps_reset_for_tests() {
    s_fb_dumps.store(0);
    s_fb_noted.store(0);
}

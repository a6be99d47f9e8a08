/*
 * Takes the shown picture out of the GPU by two separate paths: a guest surface is written back to
 * guest memory, or the back buffer is copied through a staging texture into a bitmap file. Each
 * path has its own present counter in file-level state, and its rate is read from the environment.
 * On the bitmap path a pending request goes before the periodic dump, and both end in the same
 * writer.
 */
#include "gpu/present_dump.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/d3d_device.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/swap_chain.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"
#include "window/present_request.h"

namespace {

uint32_t s_fb_presents;    // presents seen by the window-dump readback
uint32_t s_dump_presents;  // presents that reached the dumps
uint32_t s_dump_no;        // the running number of periodic dumps
bool s_prefix_read;
const char* s_prefix;

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Gives 0 when the variable is unset or not a number and can give a negative value, so callers
// test for > 0 before using it.
long positive(const char* name) {
    const char* v = vavodo_cgetenv(name);
    return v ? strtol(v, nullptr, 10) : 0;
}

// The header, then each row's first 4 × width bytes; every write checked.
bool write_bmp(const char* name, const uint8_t* rows, uint32_t pitch, uint32_t width, uint32_t height) {
    FILE* f = fopen(name, "wb");
    if (!f) return false;
    const uint32_t image = 4 * width * height;
    uint8_t header[54] = {'B', 'M'};
    put32(header + 2, 54 + image);
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, width);
    put32(header + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));  // top-down rows
    put16(header + 26, 1);
    put16(header + 28, 32);
    put32(header + 34, image);
    bool ok = fwrite(header, 1, sizeof header, f) == sizeof header;
    for (uint32_t y = 0; ok && y < height; y++) ok = fwrite(rows + size_t{y} * pitch, 1, 4 * width, f) == 4 * width;
    // The file is closed even after a failed write, and a failing close counts as well, since
    // buffered bytes may only be written then.
    ok = fclose(f) == 0 && ok;
    if (!ok) remove(name);
    return ok;
}

}  // namespace

void present_fb_readback(uint32_t address, uint32_t pitch, bool have_surface) {
    if (!vavodo_cgetenv("VAVODO_FB_DUMP")) return;
    const long every = positive("VAVODO_FB_WINDOW_DUMP_EVERY");
    // A quarter of the interval, but at least 1: 60 gives 15 and 2 gives 1; unset, zero or
    // negative gives 15.
    const uint32_t n = every > 0 ? (every / 4 > 0 ? static_cast<uint32_t>(every / 4) : 1) : 15;
    // The counter moves even without a surface, so a due present that has none is skipped, not
    // made up at the next.
    if (s_fb_presents++ % n == 0 && have_surface) gpu_readback(address, pitch);
}

bool present_dump_back_buffer(const char* name) {
    bool ok = false;
    if (g_sc_tex && g_dev && g_ctx) {
        const uint32_t w = g_sc_w, h = g_sc_h;
        auto& src = g_sc_tex;
        // The staging copy must match the back buffer in size and format, so the format follows
        // g_hdr_on.
        plat_d3d_texture_desc d{w, h, 1, 1, g_hdr_on ? PLAT_DXGI_FORMAT_R16G16B16A16_FLOAT : PLAT_DXGI_FORMAT_B8G8R8A8_UNORM,
                                1, 0, PLAT_D3D_USAGE_STAGING, 0, PLAT_D3D_CPU_ACCESS_READ, 0};
        plat_d3d_texture* staging = nullptr;
        if (g_dev->create_texture(d, nullptr, &staging) == 0 && staging) {
            g_ctx->copy_texture(staging, src);
            const uint8_t* bytes = nullptr;
            uint32_t pitch = 0;
            if (g_ctx->map_read(staging, &bytes, &pitch)) {
                // An HDR buffer's rows are written as their first 4 × width bytes.
                ok = bytes && pitch >= 4 * w && write_bmp(name, bytes, pitch, w, h);
                g_ctx->unmap(staging);
            }
            staging->release();
        }
    }
    if (!ok) mk_dbg("[D3D11] frame dump %s could not be written\n", name);
    return ok;
}

void present_dumps() {
    // Read once; the separate flag is needed because null is a valid answer.
    if (!s_prefix_read) {
        s_prefix = vavodo_cgetenv("VAVODO_PRESENT_DUMP");
        s_prefix_read = true;
    }
    // Counted before the request is looked at, so a screenshot does not shift the periodic rhythm,
    // though it replaces a periodic dump due at the same present.
    const uint32_t k = s_dump_presents++;
    char name[600];
    if (present_dump_take(name, sizeof name)) {
        present_dump_back_buffer(name);
        return;
    }
    if (!s_prefix) return;
    const long every = positive("VAVODO_PRESENT_DUMP_EVERY");
    const uint32_t p = every > 0 ? static_cast<uint32_t>(every) : 300;
    // Dumps fall in the middle of each period: with p = 300 at k = 150, 450, 750; with p = 1 at
    // every present.
    if (k % p != p / 2) return;
    snprintf(name, sizeof name, "%s%03u.bmp", s_prefix, s_dump_no++);
    present_dump_back_buffer(name);
}

void present_dump_reset_for_tests() {
    s_fb_presents = s_dump_presents = s_dump_no = 0;
    s_prefix_read = false;
    s_prefix = nullptr;
}

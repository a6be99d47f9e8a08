// Texture decoding for the texture cache: the format table, whole-block
// DXT1/3/5, swizzled textures through deposit tables, linear textures with a
// pitch, and the software sampler for everything else.
#include <cstring>

#include "gpu/texel_formats.h"
#include "gpu/texture_cache.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

using namespace texel_formats;

// Smallest power of two not below v (v <= 2048 here).
inline uint64_t pow2_ceil(uint32_t v) {
    // Gives 1 for 0 and 1, and 8 for 5. The 64-bit counter cannot wrap before it reaches a 32-bit
    // v.
    uint64_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Blocks lie one after another with no pitch, so src simply runs on, past partial blocks too. A 6
// x 6 texture takes four blocks, and the right and bottom ones fill only two columns or rows.
void texc_decode_dxt(const tex_record& t, uint32_t* out) {
    const uint32_t bs = t.format == 0x0C ? 8 : 16, bw = (t.width + 3) / 4, bh = (t.height + 3) / 4;
    const uint8_t* src = vavodo_host(t.address);
    for (uint32_t by = 0; by < bh; by++) {
        const uint32_t y0 = by * 4, ny = t.height - y0 < 4 ? t.height - y0 : 4;
        uint32_t* row = out + size_t(y0) * t.width;
        for (uint32_t bx = 0; bx < bw; bx++, src += bs) {
            const uint32_t x0 = bx * 4, nx = t.width - x0 < 4 ? t.width - x0 : 4;
            dxt_block(t.format, src, row + x0, t.width, nx, ny);
        }
    }
}

// Each coordinate's swizzled bits are tabulated once, then joined per texel. The static tables are
// rebuilt on each call, so calls must not overlap, and they hold 2048 entries, the largest side
// texc_get accepts.
void texc_decode_fast(const tex_record& t, uint32_t twin, uint32_t* out) {
    static uint32_t tx[2048], ty[2048];
    // Address bits go alternately to x and y (x first) while both need
    // them, then to whichever still does.
    uint32_t xm = 0, ym = 0, xb = 0, yb = 0, bit = 0;
    // An 8 x 2 texture gives bit 0 to x, bit 1 to y and bits 2 and 3 to x, so xm is binary 1101
    // and ym 0010.
    for (;;) {
        const bool xn = (1u << xb) < t.width, yn = (1u << yb) < t.height;
        if (!xn && !yn) break;
        if (xn) xm |= 1u << bit++, xb++;
        if (yn) ym |= 1u << bit++, yb++;
    }
    tx[0] = ty[0] = 0;
    // Counts within the mask: setting the bits outside it lets the carry run through them to the
    // next x bit. With xm 1101 the entries go 0, 1, 4, 5, 8.
    for (uint32_t i = 1; i < t.width; i++) tx[i] = ((tx[i - 1] | ~xm) + 1) & xm;
    for (uint32_t i = 1; i < t.height; i++) ty[i] = ((ty[i - 1] | ~ym) + 1) & ym;
    const uint8_t* base = vavodo_host(t.address);
    with_format(twin, [&](auto fc) {
        constexpr uint32_t F = decltype(fc)::value;
        // Only codes swizzled_twin returns get here. A new twin of four bytes has to be added to
        // this list, since the rest count as two.
        constexpr uint32_t bpp = F == 0x13 || F == 0x1F ? 1 : F == 0x12 || F == 0x1E ? 4 : 2;
        for (uint32_t y = 0; y < t.height; y++) {
            const uint32_t row = ty[y];
            uint32_t* o = out + size_t(y) * t.width;
            // The two masks share no bit, so OR adds the offsets. They count texels, hence the
            // factor bpp.
            for (uint32_t x = 0; x < t.width; x++) o[x] = conv<F>(base + size_t(tx[x] | row) * bpp);
        }
    });
}

void texc_decode_linear(const tex_record& t, uint32_t* out) {
    with_format(t.format, [&](auto fc) {
        constexpr uint32_t F = decltype(fc)::value;
        constexpr uint32_t bpp = F == 0x13 || F == 0x1F ? 1 : F == 0x10 || F == 0x11 || F == 0x1C || F == 0x1D ? 2 : 4;
        for (uint32_t y = 0; y < t.height; y++) {
            const uint8_t* row = vavodo_host(t.address) + size_t(y) * t.pitch;
            uint32_t* o = out + size_t(y) * t.width;
            for (uint32_t x = 0; x < t.width; x++) o[x] = conv<F>(row + size_t(x) * bpp);
        }
    });
}

uint8_t s_unsampled_noted[257];  // per format; the last one for codes above 255

// sample_texture is given only coordinates and takes the texture from s_cur_tex, so texc_decode
// must have set that first.
void texc_decode_sampled(const tex_record& t, uint32_t* out) {
    bool failed = false;
    for (uint32_t y = 0; y < t.height; y++)
        for (uint32_t x = 0; x < t.width; x++) {
            uint32_t v;
            if (!sample_texture(x, y, &v)) {
                // Opaque magenta marks a texel the sampler refused, and the loop goes on so that
                // the whole output is filled.
                v = 0xFFFF00FFu;
                failed = true;
            }
            out[size_t(y) * t.width + x] = v;
        }
    uint8_t& noted = s_unsampled_noted[t.format < 256 ? t.format : 256];
    if (failed && !noted) {
        noted = 1;
        mk_dbg("  [GPU3D] texture format 0x%02X not sampled (%ux%u at %08X)\n", t.format, t.width, t.height,
               t.address);
    }
}

uint32_t s_verify_n, s_verify_bad;

// Compares a finished decode with the sampler, texel by texel, while s_cur_tex still points at
// this texture. Any difference is logged; otherwise only the 1st, 257th and so on are, as a sign
// of progress.
void texc_verify(const tex_record& t, const uint32_t* texels) {
    uint32_t differ = 0;
    for (uint32_t y = 0; y < t.height; y++)
        for (uint32_t x = 0; x < t.width; x++) {
            uint32_t v;
            if (!sample_texture(x, y, &v)) v = 0xFFFF00FFu;
            if (v != texels[size_t(y) * t.width + x]) differ++;
        }
    s_verify_n++;
    if (differ) s_verify_bad++;
    if (differ || (s_verify_n - 1) % 256 == 0)
        mk_dbg("  [TEXVERIFY] %ux%u fmt %02X: %u texels differ (%u of %u textures so far)\n", t.width, t.height,
               t.format, differ, s_verify_bad, s_verify_n);
}

}  // namespace

// Covers more codes than swizzled_twin: 0x01 counts as swizzled but has no twin, so texc_decode
// leaves it to the sampler.
int d3d8_format_is_swizzled(uint32_t f) {
    return f <= 0x0B || f == 0x0D || f == 0x19 || f == 0x1A || (f >= 0x21 && f <= 0x23) || (f >= 0x26 && f <= 0x29) ||
           (f >= 0x32 && f <= 0x34) || (f >= 0x38 && f <= 0x3C) || (f >= 0x42 && f <= 0x53) || f == 0x64 || f >= 0x7B;
}

int texc_conv(uint32_t format, const uint8_t* src, uint32_t* dst) {
    return with_format(format, [&](auto fc) { *dst = conv<decltype(fc)::value>(src); }) ? 1 : 0;
}

uint64_t texc_byte_size(uint32_t f, uint32_t w, uint32_t h, uint32_t pitch) {
    if (texel_compressed(f)) return uint64_t{(w + 3) / 4} * ((h + 3) / 4) * (f == 0x0C ? 8 : 16);
    // Swizzled offsets reach beyond width times height: in a 5 x 3 texture the last texel is
    // number 24, so the sides are rounded up to 8 x 4.
    if (uint32_t twin = swizzled_twin(f)) return conv_bpp(twin) * pow2_ceil(w) * pow2_ceil(h);
    // Linear: rows of `pitch`, the last row read in full even when the pitch
    // is shorter than a row (pitch 0 reads row 0 only).
    uint64_t row;
    if (uint32_t bpp = conv_bpp(f))
        row = uint64_t{bpp} * w;
    else if (f == 0x24 || f == 0x25)
        row = uint64_t{(w + 1) / 2} * 4;
    else
        return 0;
    // Without this, h - 1 would wrap for a height of 0.
    if (!w || !h) return 0;
    // With 4 rows, a pitch of 16 and 40 bytes per row, the pitch alone gives 64 bytes but the last
    // row ends at 88, so 88 is returned.
    const uint64_t rows = uint64_t{h} * pitch, reach = uint64_t{h - 1} * pitch + row;
    return rows > reach ? rows : reach;
}

void texc_decode(const tex_record& t, uint32_t* out) {
    // This may point at a local of the caller, as in texc_get, so every path must reach
    // sample_texture_use_stage0 before returning.
    s_cur_tex = &t;
    const uint32_t twin = swizzled_twin(t.format);
    const bool sized = t.width && t.height;
    if (mk_getenv("VAVODO_TEX_SLOWDEC") || !sized)
        texc_decode_sampled(t, out);
    else if (texel_compressed(t.format))
        texc_decode_dxt(t, out);
    else if (twin)
        texc_decode_fast(t, twin, out);
    else if (conv_bpp(t.format) && t.pitch)
        texc_decode_linear(t, out);
    else
        texc_decode_sampled(t, out);
    if (mk_getenv("VAVODO_TEX_VERIFY")) texc_verify(t, out);
    sample_texture_use_stage0();
}

uint32_t texc_fingerprint(uint32_t address, uint64_t size, bool dense) {
    uint64_t len = size < (16u << 20) ? size : (16u << 20);
    if (len < 16) return 0;
    uint64_t s;
    if (dense) {
        // The step grows with the size and stays a multiple of 4: 64 KB is read every 16 bytes and
        // 16 MB every 4096, 4096 words each.
        s = len <= 0x4000 ? 4 : (len >> 12) & 0x1FFC;
    } else {
        s = 64;
        len &= ~uint64_t{3};
    }
    const uint8_t* p = vavodo_host(address);
    uint32_t lane[4] = {0x811C9DC5u, 0x01000193u, 0x9E3779B9u, 0x85EBCA6Bu}, last[4] = {};
    uint64_t i = 0;
    bool ran = false;
    while (3 * s + 4 + i <= len) {
        for (int k = 0; k < 4; k++) {
            const uint32_t x = lane[k] ^ ld32(p + i + k * s);
            lane[k] = x * 0x01000193u;
            last[k] = x;
        }
        ran = true;
        i += 4 * s;
    }
    // The factors are 7, 5 and 3 times the lane multiplier, so this equals lanes 3, 2 and 1 times
    // 7, 5 and 3, XORed. The constant is the same mix of the starting lanes.
    const uint32_t mix =
        ran ? (last[3] * 0x07000B05u) ^ (last[2] * 0x050007DFu) ^ (last[1] * 0x030004B9u) : 0xBD67ECC9u;
    // At most three sampled words are left over, and they go into lane 0.
    for (; i + 4 <= len; i += s) lane[0] = (lane[0] ^ ld32(p + i)) * 0x01000193u;
    return lane[0] ^ mix;
}

void texc_decode_reset_for_tests() {
    std::memset(s_unsampled_noted, 0, sizeof s_unsampled_noted);
    s_verify_n = s_verify_bad = 0;
}

// Texture sampling of the software pixel pipeline: the texture-shader modes,
// bilinear filtering in 8.8 fixed point, point sampling, and the address
// modes (wrap, mirror, clamp) applied to the decoded texels in place. Stages
// without decoded texels read guest memory through the texel decoder.
#include <cmath>

#include "gpu/pixel_pipeline.h"
#include "runtime/env.h"

namespace {

// One flag per low format byte. The exchange lets only the first caller print, so an unsupported
// format does not log for each texel.
std::atomic<uint8_t> s_format_logged[256];

// Coordinates far outside any texture are pulled in before the integer
// conversion (a NaN reads as 0); the address modes still see them as outside.
inline float safe_coord(float v) {
    // A NaN fails both v > -1.0e9f and v == v, so it ends at 0. The limit of 1.0e9 fits an int32_t
    // with room to spare, so x0 + 1 in the bilinear path cannot overflow.
    return v > -1.0e9f ? (v < 1.0e9f ? v : 1.0e9f) : (v == v ? -1.0e9f : 0.0f);
}

// Maps v into 0 to size - 1: mode 1 repeats, mode 2 mirrors, other values clamp. The size must not
// be 0; tex_fetch returns before the call in that case.
inline int64_t address(int64_t v, int64_t size, uint32_t mode) {
    if (mode == 1) {
        // For a power of two the mask handles negatives too: -1 & 7 is 7.
        if ((size & (size - 1)) == 0) return v & (size - 1);
        const int64_t m = v % size;
        return m < 0 ? m + size : m;
    }
    if (mode == 2) {
        // One period is the texture followed by its mirror image. With size 4, v = 5 gives 2 * 4 -
        // 1 - 5 = 2, and v = -1 becomes 7, then 0.
        int64_t m = v % (2 * size);
        if (m < 0) m += 2 * size;
        return m < size ? m : 2 * size - 1 - m;
    }
    return v < 0 ? 0 : v >= size ? size - 1 : v;
}

inline uint32_t channel(uint32_t texel, int i) {
    static const int shift[4] = {16, 8, 0, 24};  // R, G, B, A
    return (texel >> shift[i]) & 0xFF;
}

}  // namespace

uint32_t tex_fetch(const sw_stage& stage, int32_t x, int32_t y) {
    const tex_record& t = stage.tex;
    if (stage.texture) {
        if (!t.width || !t.height) return 0;
        const int64_t xi = address(x, t.width, t.wrap_u), yi = address(y, t.height, t.wrap_v);
        return stage.texture[static_cast<size_t>(yi) * t.width + static_cast<size_t>(xi)];
    }
    if (x < 0 && t.wrap_u != 1) x = 0;
    if (y < 0 && t.wrap_v != 1) y = 0;
    uint32_t texel = 0;
    if (sample_texture_at(t, static_cast<uint32_t>(x), static_cast<uint32_t>(y), &texel)) return texel;
    if (!s_format_logged[t.format & 0xFF].exchange(1, std::memory_order_relaxed))
        mk_dbg("  [GPU3D] texture format 0x%02X not sampled (%ux%u at %08X)\n", t.format, t.width, t.height,
               t.address);
    return 0;
}

void sw3d_sample(int stage, const float coord[4], float out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    if (stage < 0 || stage > 3) return;
    const sw_stage& st = s_stage[stage];
    if (st.mode == 0) {
        out[3] = 0.0f;
        return;
    }
    if (st.mode == 4) {
        for (int k = 0; k < 4; k++) out[k] = coord[k] > 0.0f ? (coord[k] < 1.0f ? coord[k] : 1.0f) : 0.0f;
        return;
    }
    if (!st.enabled) return;
    float s = coord[0], t = coord[1];
    const float q = coord[3];
    // A q of 0 would divide by zero and a q of 1 changes nothing, so both leave s and t as they
    // are.
    if (st.mode == 1 && q != 0.0f && q != 1.0f) {
        s /= q;
        t /= q;
    }
    if (st.normalised) {
        s *= static_cast<float>(st.tex.width);
        t *= static_cast<float>(st.tex.height);
    }
    s = safe_coord(s);
    t = safe_coord(t);
    if (st.bilinear) {
        // Texel centres lie at half coordinates. An s of 3.0 becomes 2.5, so texels 2 and 3 are
        // blended with fx = 128.
        const float fx0 = std::floor(s - 0.5f), fy0 = std::floor(t - 0.5f);
        const int32_t x0 = static_cast<int32_t>(fx0), y0 = static_cast<int32_t>(fy0);
        uint32_t fx = static_cast<uint32_t>((s - 0.5f - fx0) * 256.0f);
        uint32_t fy = static_cast<uint32_t>((t - 0.5f - fy0) * 256.0f);
        // The difference can round up to 1.0, which gives 256 and weight 0 for the left texel; a
        // larger value would make 256 - fx wrap around.
        if (fx > 256) fx = 256;
        if (fy > 256) fy = 256;
        const uint32_t t00 = tex_fetch(st, x0, y0), t10 = tex_fetch(st, x0 + 1, y0), t01 = tex_fetch(st, x0, y0 + 1),
                       t11 = tex_fetch(st, x0 + 1, y0 + 1);
        for (int i = 0; i < 4; i++) {
            const uint32_t top = (channel(t00, i) * (256 - fx) + channel(t10, i) * fx) / 256;
            const uint32_t bottom = (channel(t01, i) * (256 - fx) + channel(t11, i) * fx) / 256;
            out[i] = static_cast<float>((top * (256 - fy) + bottom * fy) / 256) / 255.0f;
        }
        return;
    }
    const uint32_t texel = tex_fetch(st, static_cast<int32_t>(std::floor(s)), static_cast<int32_t>(std::floor(t)));
    for (int i = 0; i < 4; i++) out[i] = static_cast<float>(channel(texel, i)) / 255.0f;
}

bool sw3d_sample_reads_coord(int stage) {
    if (stage < 0 || stage > 3) return false;
    const sw_stage& st = s_stage[stage];
    if (st.mode == 0) return false;
    if (st.mode == 4) return true;
    if (!st.enabled) return false;
    // In a decoded 1 × 1 texture each address mode leads to texel 0, so the coordinate cannot
    // change the result.
    return !(st.texture && st.tex.width == 1 && st.tex.height == 1);
}

void texture_sampling_reset_for_tests() {
    for (auto& f : s_format_logged) f.store(0);
}

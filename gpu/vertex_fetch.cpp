// Vertex attribute fetch: guest vertex arrays or the inline vertex words, in
// every attribute type the NV2A knows, to four floats.
#include <cmath>
#include <cstring>

#include "gpu/sw3d.h"
#include "gpu/written_ranges.h"
#include "runtime/guest_memory.h"

namespace {

// Reads `n` bytes at byte position `pos` of the attribute's data. Inline
// data past the end of the inline array reads as zero: nothing outside the
// array is ever touched.
struct attr_reader {
    bool inline_mode;
    uint64_t base;
    void read(uint32_t pos, void* out, uint32_t n) const {
        if (!inline_mode) {
            vavodo_copy_out(out, static_cast<uint32_t>(base + pos), n);
            return;
        }
        const uint8_t* words = reinterpret_cast<const uint8_t*>(s_gpu.inline_words);
        uint64_t at = base + pos;
        uint8_t* o = static_cast<uint8_t*>(out);
        for (uint32_t i = 0; i < n; i++)
            o[i] = at + i < sizeof s_gpu.inline_words ? words[at + i] : 0;
    }
};

inline float s11(uint32_t v) {
    int32_t s = static_cast<int32_t>(v << 21) >> 21;
    return static_cast<float>(s);
}

}  // namespace

int fetch_attr(const nv2a_attr& a, uint32_t index, float out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    if (!a.size || !a.stride) return 0;
    if (a.type == 3 || a.type > 6) return 0;
    attr_reader r{s_gpu.inline_source != 0, 0};
    uint64_t at = uint64_t{index} * a.stride + a.offset;
    if (r.inline_mode) {
        if (at + 4 > uint64_t{s_gpu.inline_count} * 4) return 0;
    } else if (!a.offset) {
        return 0;
    }
    r.base = r.inline_mode ? at : (at & 0xFFFFFFFFu);
    const uint32_t n = a.size < 4 ? a.size : 4;
    // A vertex array outside mapped guest memory (a wild offset, or a capture
    // file's) fails the fetch instead of faulting.
    if (!r.inline_mode) {
        const uint32_t bytes = a.type == 0 || a.type == 6 ? 4 : a.type == 4 ? n : a.type == 2 ? 4 * n : 2 * n;
        if (!gpu_span_mapped(static_cast<uint32_t>(r.base), bytes)) return 0;
    }
    switch (a.type) {
        case 0: {
            uint8_t b[4];
            r.read(0, b, 4);
            out[0] = b[2] / 255.0f;
            out[1] = b[1] / 255.0f;
            out[2] = b[0] / 255.0f;
            out[3] = b[3] / 255.0f;
            break;
        }
        case 1:
        case 5:
            for (uint32_t i = 0; i < n; i++) {
                int16_t v;
                r.read(2 * i, &v, 2);
                // Normalised: -32768 reads as -1 like -32767, as the card reads it.
                out[i] = a.type == 1 ? std::fmax(v / 32767.0f, -1.0f) : static_cast<float>(v);
            }
            break;
        case 2:
            for (uint32_t i = 0; i < n; i++) r.read(4 * i, &out[i], 4);
            break;
        case 4:
            for (uint32_t i = 0; i < n; i++) {
                uint8_t v;
                r.read(i, &v, 1);
                out[i] = v / 255.0f;
            }
            break;
        case 6: {
            uint32_t v;
            r.read(0, &v, 4);
            out[0] = s11(v & 0x7FF) / 1023.0f;
            out[1] = s11((v >> 11) & 0x7FF) / 1023.0f;
            int32_t z = static_cast<int32_t>((v >> 22) << 22) >> 22;
            out[2] = static_cast<float>(z) / 511.0f;
            break;
        }
        default: return 0;
    }
    return 1;
}

uint32_t vertex_color(uint32_t index) {
    const nv2a_attr* a = &s_gpu.attr[3];
    if (!(a->size && a->stride)) {
        for (const nv2a_attr& c : s_gpu.attr)
            if (c.type == 0 && c.size == 4 && c.offset && c.stride) {
                a = &c;
                break;
            }
    }
    float v[4];
    if (!fetch_attr(*a, index, v)) return 0xFFFFFFFFu;
    auto ch = [](float f) { return static_cast<uint32_t>(static_cast<int32_t>(f * 255.0f)) & 0xFF; };
    return ch(v[3]) << 24 | ch(v[0]) << 16 | ch(v[1]) << 8 | ch(v[2]);
}

int fetch_texcoord(uint32_t index, float out[2]) {
    const nv2a_attr* a = &s_gpu.attr[9];
    if (!(a->size && a->stride)) {
        for (const nv2a_attr& c : s_gpu.attr)
            if (c.type == 2 && c.size == 2 && c.offset && c.stride) {
                a = &c;
                break;
            }
    }
    float v[4];
    if (!fetch_attr(*a, index, v)) return 0;
    out[0] = v[0];
    out[1] = v[1];
    uint32_t f = s_gpu.tex0_format;
    if (texel_swizzled(f) || texel_compressed(f)) {
        out[0] *= static_cast<float>(s_gpu.tex0_width);
        out[1] *= static_cast<float>(s_gpu.tex0_height);
    }
    return 1;
}

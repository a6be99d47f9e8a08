// Vertex attribute fetch: guest vertex arrays or the inline vertex words, in
// every attribute type the NV2A knows, to four floats.
#include <climits>
#include <cmath>
#include <cstring>

#include "gpu/sw3d.h"
#include "gpu/written_ranges.h"
#include "runtime/guest_memory.h"

const float g_unorm8[256] = {
#define VAVODO_UNORM8(i) (i) / 255.0f, ((i) + 1) / 255.0f, ((i) + 2) / 255.0f, ((i) + 3) / 255.0f
#define VAVODO_UNORM8_16(i) VAVODO_UNORM8(i), VAVODO_UNORM8((i) + 4), VAVODO_UNORM8((i) + 8), VAVODO_UNORM8((i) + 12)
    VAVODO_UNORM8_16(0),   VAVODO_UNORM8_16(16),  VAVODO_UNORM8_16(32),  VAVODO_UNORM8_16(48),
    VAVODO_UNORM8_16(64),  VAVODO_UNORM8_16(80),  VAVODO_UNORM8_16(96),  VAVODO_UNORM8_16(112),
    VAVODO_UNORM8_16(128), VAVODO_UNORM8_16(144), VAVODO_UNORM8_16(160), VAVODO_UNORM8_16(176),
    VAVODO_UNORM8_16(192), VAVODO_UNORM8_16(208), VAVODO_UNORM8_16(224), VAVODO_UNORM8_16(240),
#undef VAVODO_UNORM8_16
#undef VAVODO_UNORM8
};

int fetch_attr(const nv2a_attr& a, uint32_t index, float out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    if (!a.size || !a.stride) return 0;
    if (a.type == 3 || a.type > 6) return 0;
    const bool inline_mode = s_gpu.inline_source != 0;
    const uint64_t at = uint64_t{index} * a.stride + a.offset;
    if (inline_mode) {
        if (at + 4 > uint64_t{s_gpu.inline_count} * 4) return 0;
    } else if (!a.offset) {
        return 0;
    }
    const uint32_t n = a.size < 4 ? a.size : 4, bytes = attr_bytes(a.type, n);
    if (inline_mode) {
        // Inline data past the end of the inline array reads as zero: nothing
        // outside the array is ever touched.
        const uint8_t* words = reinterpret_cast<const uint8_t*>(s_gpu.inline_words);
        uint8_t b[16];
        for (uint32_t i = 0; i < bytes; i++) b[i] = at + i < sizeof s_gpu.inline_words ? words[at + i] : 0;
        attr_decode(a.type, n, b, out);
        return 1;
    }
    // A vertex array outside mapped guest memory (a wild offset, or a capture
    // file's) fails the fetch instead of faulting.
    const uint32_t base = static_cast<uint32_t>(at);
    if (!gpu_span_mapped(base, bytes)) return 0;
    attr_decode(a.type, n, vavodo_host(base), out);
    return 1;
}

void index_bounds(const uint32_t* indices, uint32_t count, uint32_t* least, uint32_t* greatest) {
    // Four lanes at a time, each keeping its own least and greatest; the
    // lanes are merged at the end, and the rest taken one by one. The lanes
    // hold the indices with the top bit flipped, so that a signed compare
    // orders them as unsigned numbers.
    typedef int32_t v4i __attribute__((vector_size(16)));
    const v4i flip = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    v4i lo4 = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, hi4 = flip;
    uint32_t i = 0;
    for (; count - i >= 4; i += 4) {
        v4i v;
        memcpy(&v, indices + i, sizeof v);
        v ^= flip;
        const v4i below = v < lo4, above = v > hi4;
        lo4 = (v & below) | (lo4 & ~below);
        hi4 = (v & above) | (hi4 & ~above);
    }
    lo4 ^= flip;
    hi4 ^= flip;
    uint32_t lo = 0xFFFFFFFFu, hi = 0;
    for (int k = 0; k < 4; k++) {
        const uint32_t l = static_cast<uint32_t>(lo4[k]), h = static_cast<uint32_t>(hi4[k]);
        lo = l < lo ? l : lo;
        hi = h > hi ? h : hi;
    }
    for (; i < count; i++) {
        lo = indices[i] < lo ? indices[i] : lo;
        hi = indices[i] > hi ? indices[i] : hi;
    }
    *least = lo;
    *greatest = hi;
}

void fetch_plan_build(fetch_plan* plan, const uint32_t* indices, uint32_t count) {
    uint32_t lo, hi;
    index_bounds(indices, count, &lo, &hi);
    plan->lo = lo;
    plan->hi = hi;
    for (uint32_t k = 0; k < 16; k++) {
        const nv2a_attr& a = s_gpu.attr[k];
        plan->how[k] = fetch_plan::CHECKED_EACH;
        plan->op[k] = fetch_plan::OP_CHECKED;
        plan->base[k] = 0;
        plan->stride[k] = 0;
        if (!a.size || !a.stride || a.type == 3 || a.type > 6 || (!s_gpu.inline_source && !a.offset)) {
            plan->how[k] = fetch_plan::DEFAULTS;
            plan->op[k] = fetch_plan::OP_NONE;
            continue;
        }
        if (s_gpu.inline_source || !count) continue;
        const uint32_t n = a.size < 4 ? a.size : 4;
        // Every index's span lies inside [first, end): when that is mapped
        // (and short of 4 GB, so no address wraps) each vertex's own check
        // would pass.
        const uint64_t first = uint64_t{lo} * a.stride + a.offset;
        const uint64_t end = uint64_t{hi} * a.stride + a.offset + attr_bytes(a.type, n);
        if (end > 0x100000000ull || !gpu_span_mapped(static_cast<uint32_t>(first), end - first)) continue;
        plan->how[k] = fetch_plan::IN_PLACE;
        plan->op[k] = static_cast<uint8_t>(a.type == 2   ? fetch_plan::OP_FLOAT1 + n - 1
                                           : a.type == 0 ? uint32_t{fetch_plan::OP_COLOUR}
                                                         : uint32_t{fetch_plan::OP_OTHER});
        plan->type[k] = static_cast<uint8_t>(a.type);
        plan->n[k] = static_cast<uint8_t>(n);
        plan->stride[k] = a.stride;
        plan->base[k] = reinterpret_cast<uintptr_t>(vavodo_host(a.offset));
    }
    fetch_plan_fixed_function(plan);
}

void fetch_plan_fixed_function(fetch_plan* plan) {
    static constexpr uint8_t kInputs[] = {3, 4, 5, 9, 10, 11, 12};
    auto fetches = [plan](uint32_t k) {
        return plan->how[k] != fetch_plan::DEFAULTS && s_gpu.attr[k].size && s_gpu.attr[k].stride;
    };
    plan->ff_position = fetches(0);
    plan->ff_fetch_n = 0;
    for (uint8_t k : kInputs)
        if (fetches(k)) plan->ff_fetch[plan->ff_fetch_n++] = k;
    plan->ff_clamp = 0;
    for (uint32_t k : {3u, 4u})
        if (fetches(k) && s_gpu.attr[k].type != 0 && s_gpu.attr[k].type != 4) plan->ff_clamp = 1;
    // Without a diffuse colour the vertex is white, without a specular one
    // black; a colour that is set but fetches nothing is (0, 0, 0, 1).
    float* r = plan->ff_rest;
    const bool diffuse = s_gpu.attr[3].size != 0, specular = s_gpu.attr[4].size != 0;
    plan->ff_rest_kind = static_cast<uint8_t>(diffuse | specular << 1);
    for (int i = 0; i < 4; i++) {
        r[i] = diffuse ? (i == 3 ? 1.0f : 0.0f) : 1.0f;
        r[4 + i] = specular && i == 3 ? 1.0f : 0.0f;
    }
    r[8] = 0.0f;  // fog
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) plan->ff_columns[i][j] = s_3d.composite[4 * j + i];
    for (int t = 0; t < 4; t++)
        for (int i = 0; i < 4; i++) r[9 + 4 * t + i] = i == 3 ? 1.0f : 0.0f;
}

void fetch_plan_each(fetch_plan* plan) {
    plan->lo = 0;
    plan->hi = 0xFFFFFFFFu;
    for (uint8_t& h : plan->how) h = fetch_plan::CHECKED_EACH;
    for (uint8_t& o : plan->op) o = fetch_plan::OP_CHECKED;
    for (uintptr_t& b : plan->base) b = 0;
    for (uint32_t& s : plan->stride) s = 0;
    fetch_plan_fixed_function(plan);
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

// Draws of the movie device. Fans and quad lists have no Direct3D 11
// topology: they are drawn as triangle lists, through a temporary vertex
// list (pointer draws) or a temporary index buffer (the others).
#include "movie/d3d8_draws.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "movie/d3d8_buffers.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"
#include "movie/ff_draw_prep.h"
#include "movie/nv2a_combiners.h"
#include "platform/d3d11_host.h"

using namespace d3d8_bind;

namespace {

// The ring of dev_DrawPrimitiveUP: created on its first accepted draw, null before that and after
// d3d8_up_ring_release.
plat_d3d_buffer* g_up_ring_buffer;
uint32_t g_up_ring_offset;

constexpr uint32_t kFan = 6, kQuads = 8;

// Vertices (or indices) of `primitives` primitives of a type, with the
// Direct3D 11 topology; false for a type without one or a count of 0.
bool vertex_count(uint32_t type, uint32_t primitives, uint32_t* count, uint32_t* topology) {
    uint32_t c = 0, t = 0;
    switch (type) {
        case 1: c = primitives, t = 1; break;
        case 2: c = 2 * primitives, t = 2; break;
        case 3: c = primitives + 1, t = 3; break;
        case 4: c = 3 * primitives, t = 4; break;
        case 5: c = primitives + 2, t = 5; break;
        // A fan of n triangles and a list of n quads are counted as the triangle list they become:
        // 3 fan triangles give 9 entries, 2 quads give 12.
        case kFan: c = 3 * primitives, t = 4; break;
        case kQuads: c = 6 * primitives, t = 4; break;
        default: return false;
    }
    if (c == 0) return false;
    *count = c;
    *topology = t;
    return true;
}

// Position in the draw's vertices (or index list) of triangle-list entry i
// of a fan or a quad list.
uint32_t triangle_source(uint32_t type, uint32_t i) {
    const uint32_t corner = i % 3;
    if (type == kFan) {
        // Every fan triangle starts at vertex 0. Entry 4 is corner 1 of triangle 1, so it reads 1
        // + 1 = 2, and that whole triangle reads 0, 2, 3.
        const uint32_t tri = i / 3;
        return corner == 0 ? 0 : tri + corner;
    }
    // Six entries make a quad of two triangles that share corners 0 and 2. Entry 10 lies in quad
    // 1, second half, corner 1, so it reads 4 * 1 + 2 = 6; the whole of quad 1 reads 4, 5, 6, 4,
    // 6, 7.
    const uint32_t quad = i / 6, half = (i / 3) & 1;
    static const uint32_t kCorners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    return 4 * quad + kCorners[half][corner];
}

bool fan_or_quads(uint32_t type) { return type == kFan || type == kQuads; }

// The draws come here only once nothing can refuse them any more, so a refused draw leaves the
// shaders, combiners, states and topology alone.
void prepare(plat_d3d_device* dev, uint32_t topology) {
    d3d8_shaders_prepare_draw(g_device_state.vertex_shader);
    d3d8_combiners_prepare_draw();
    d3d8_states_apply();
    dev->set_topology(topology);
}

// Code 102 is the 32-bit index format, as in the table of movie/d3d8_formats.cpp; any other code
// counts as 16-bit.
uint32_t index_format(uint32_t code) {
    return code == 102 ? PLAT_DXGI_FORMAT_R32_UINT : PLAT_DXGI_FORMAT_R16_UINT;
}

// The recorded stream and index buffer back in place of a draw's own. A
// temporary buffer of the draw is unbound when nothing was recorded, so
// that nothing keeps a buffer the draw gave back.
void bind_back_stream(bool unbind_otherwise) {
    const uint32_t offset = 0;
    if (g_cur_vb) {
        g_device_state.device->set_vertex_buffers(0, 1, &g_cur_vb->buffer, &g_cur_vb_stride, &offset);
    } else if (unbind_otherwise) {
        plat_d3d_buffer* none = nullptr;
        const uint32_t stride = 0;
        g_device_state.device->set_vertex_buffers(0, 1, &none, &stride, &offset);
    }
}
void bind_back_indices() {
    if (g_cur_ib)
        g_device_state.device->set_index_buffer(g_cur_ib->buffer, index_format(g_cur_ib->format), 0);
    else
        g_device_state.device->set_index_buffer(nullptr, PLAT_DXGI_FORMAT_R16_UINT, 0);
}

// The caller owns the buffer and releases it. On failure *out is null, so there is nothing to
// release.
uint32_t make_immutable(plat_d3d_device* dev, uint32_t bind, const void* data, uint32_t size, plat_d3d_buffer** out) {
    *out = nullptr;
    const plat_d3d_buffer_desc d{size, PLAT_D3D_USAGE_IMMUTABLE, bind, 0, 0, 0};
    uint32_t rc = dev->create_buffer(d, data, out);
    // Success without a buffer becomes a failure, since the draws use the buffer without a check
    // of their own.
    if (!rc && !*out) rc = D3D8_E_FAIL;
    if (rc) *out = nullptr;
    return rc;
}

// A triangle-list index buffer for a fan or a quad list: entry i is
// `base` + the position, or, with a source list, that list's entry there.
uint32_t make_triangle_indices(plat_d3d_device* dev, uint32_t type, uint32_t count, uint32_t base,
                               const uint8_t* source, bool wide_source, plat_d3d_buffer** out) {
    // Keeps count * 4 within 32 bits: 0x3FFFFFFF * 4 is 0xFFFFFFFC, while one more entry would
    // wrap to 0.
    if (count > 0x3FFFFFFFu) return D3D8_E_OUTOFMEMORY;
    std::vector<uint32_t> list;
    list.resize(count);
    // Without a source list, base 10 and a fan of 2 triangles give 10, 11, 12, 10, 12, 13. With
    // one, the base is not used. The result is 32-bit whatever the source's width, so the draws
    // bind it as R32_UINT.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = triangle_source(type, i);
        if (!source) {
            list[i] = base + at;
        } else if (wide_source) {
            std::memcpy(&list[i], source + 4 * size_t{at}, 4);
        } else {
            uint16_t v;
            std::memcpy(&v, source + 2 * size_t{at}, 2);
            list[i] = v;
        }
    }
    return make_immutable(dev, PLAT_D3D_BIND_INDEX_BUFFER, list.data(), count * 4, out);
}

// Index-list entries a fan or quad list of `count` triangle vertices reads.
uint32_t source_indices(uint32_t type, uint32_t primitives, uint32_t count) {
    if (type == kFan) return primitives + 2;
    if (type == kQuads) return 4 * primitives;
    return count;
}

}  // namespace

uint32_t d3d8_up_ring_offset() { return g_up_ring_offset; }
void d3d8_up_ring_release() {
    if (g_up_ring_buffer) g_up_ring_buffer->release();
    g_up_ring_buffer = nullptr;
    g_up_ring_offset = 0;
}

uint32_t dev_DrawPrimitive(d3d8_device_object*, uint32_t type, uint32_t start_vertex, uint32_t primitives) {
    // Counted before the checks, so refused draws are in the statistics too.
    ++g_d3d8_stats.draws;
    uint32_t count, topology;
    if (!vertex_count(type, primitives, &count, &topology)) return D3D8_E_INVALIDARG;
    plat_d3d_device* dev = g_device_state.device;
    if (!dev) return D3D8_E_FAIL;
    if (!fan_or_quads(type)) {
        prepare(dev, topology);
        dev->draw(count, start_vertex);
        return D3D8_OK;
    }
    plat_d3d_buffer* indices = nullptr;
    // The start vertex goes into the indices themselves, so the indexed draw below runs with start
    // 0 and base 0.
    if (uint32_t rc = make_triangle_indices(dev, type, count, start_vertex, nullptr, false, &indices)) return rc;
    dev->set_index_buffer(indices, PLAT_DXGI_FORMAT_R32_UINT, 0);
    prepare(dev, topology);
    dev->draw_indexed(count, 0, 0);
    // The index buffer serves this one draw; the recorded one is then bound again so that a later
    // indexed draw reads its own list.
    indices->release();
    bind_back_indices();
    return D3D8_OK;
}

// The two unnamed parameters, the minimum index and the vertex count, play no part here: the
// vertices come from the bound stream.
uint32_t dev_DrawIndexedPrimitive(d3d8_device_object*, uint32_t type, uint32_t, uint32_t, uint32_t start_index,
                                  uint32_t primitives) {
    ++g_d3d8_stats.draws;
    uint32_t count, topology;
    if (!vertex_count(type, primitives, &count, &topology)) return D3D8_E_INVALIDARG;
    plat_d3d_device* dev = g_device_state.device;
    if (!dev) return D3D8_E_FAIL;
    // Both paths leave the base vertex to the draw call, so the rewritten list keeps the raw
    // indices and is built with a base of 0.
    const int32_t base = static_cast<int32_t>(g_cur_ib_base_vertex);
    if (!fan_or_quads(type)) {
        prepare(dev, topology);
        dev->draw_indexed(count, start_index, base);
        return D3D8_OK;
    }
    // The triangles are formed from the bound index list's system copy.
    if (!g_cur_ib || !g_cur_ib->system) return D3D8_E_INVALIDARG;
    const bool wide = g_cur_ib->format == 102;
    const uint64_t size = wide ? 4 : 2;
    // Summed in 64 bits so that a large start index cannot wrap past the length check. Start 6
    // with 2 quads of 16-bit indices needs (6 + 8) * 2 = 28 bytes.
    const uint64_t needed = (uint64_t{start_index} + source_indices(type, primitives, count)) * size;
    if (needed > g_cur_ib->length) return D3D8_E_INVALIDARG;
    plat_d3d_buffer* indices = nullptr;
    if (uint32_t rc = make_triangle_indices(dev, type, count, 0, g_cur_ib->system + start_index * size, wide,
                                            &indices))
        return rc;
    dev->set_index_buffer(indices, PLAT_DXGI_FORMAT_R32_UINT, 0);
    prepare(dev, topology);
    dev->draw_indexed(count, 0, base);
    indices->release();
    bind_back_indices();
    return D3D8_OK;
}

// Fans and quads are written out as separate vertices, so the ring limit applies to the expanded
// size: 100 quads of 24-byte vertices take 600 * 24 = 14400 bytes. No length comes with the
// pointer; the caller must supply all the vertices the primitives read.
uint32_t dev_DrawPrimitiveUP(d3d8_device_object*, uint32_t type, uint32_t primitives, const void* vertices,
                             uint32_t stride) {
    ++g_d3d8_stats.draws;
    if (!vertices || stride == 0) return D3D8_E_INVALIDARG;
    uint32_t count, topology;
    if (!vertex_count(type, primitives, &count, &topology)) return D3D8_E_INVALIDARG;
    plat_d3d_device* dev = g_device_state.device;
    if (!dev) return D3D8_E_FAIL;
    const uint64_t bytes64 = uint64_t{stride} * count;
    if (bytes64 > D3D8_UP_RING_BYTES) return D3D8_E_OUTOFMEMORY;
    const uint32_t bytes = static_cast<uint32_t>(bytes64);
    if (!g_up_ring_buffer) {
        const plat_d3d_buffer_desc d{D3D8_UP_RING_BYTES, PLAT_D3D_USAGE_DYNAMIC, PLAT_D3D_BIND_VERTEX_BUFFER,
                                     PLAT_D3D_CPU_ACCESS_WRITE, 0, 0};
        if (dev->create_buffer(d, nullptr, &g_up_ring_buffer) || !g_up_ring_buffer) {
            g_up_ring_buffer = nullptr;
            return D3D8_E_OUTOFMEMORY;
        }
    }
    const uint8_t* source = static_cast<const uint8_t*>(vertices);
    uint8_t* ordered = nullptr;
    if (fan_or_quads(type)) {
        ordered = static_cast<uint8_t*>(std::malloc(bytes));
        if (!ordered) return D3D8_E_OUTOFMEMORY;
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(ordered + size_t{i} * stride, source + size_t{triangle_source(type, i)} * stride, stride);
        source = ordered;
    }
    // NO_OVERWRITE promises that bytes which earlier draws may still be reading stay untouched,
    // which holds while the offset moves forward. When the rest of the ring is too short, DISCARD
    // asks for fresh storage and writing starts again at 0.
    uint32_t mode = PLAT_D3D_MAP_WRITE_NO_OVERWRITE;
    if (uint64_t{g_up_ring_offset} + bytes > D3D8_UP_RING_BYTES) {
        g_up_ring_offset = 0;
        mode = PLAT_D3D_MAP_WRITE_DISCARD;
    }
    uint8_t* ring = static_cast<uint8_t*>(dev->map_buffer(g_up_ring_buffer, mode));
    if (!ring) {
        std::free(ordered);
        return D3D8_E_OUTOFMEMORY;
    }
    const uint32_t offset = g_up_ring_offset;
    std::memcpy(ring + offset, source, bytes);
    dev->unmap_buffer(g_up_ring_buffer);
    // Rounded up to 16: 100 bytes at offset 0 leave 112. The result is at most the ring size,
    // itself a multiple of 16, and a ring filled to its end makes the next draw start over.
    g_up_ring_offset = (offset + bytes + 15) & ~15u;
    std::free(ordered);

    dev->set_vertex_buffers(0, 1, &g_up_ring_buffer, &stride, &offset);
    prepare(dev, topology);
    dev->draw(count, 0);
    // The ring outlives the draw, so it may stay bound when no stream is recorded.
    bind_back_stream(false);
    return D3D8_OK;
}

uint32_t dev_DrawIndexedPrimitiveUP(d3d8_device_object*, uint32_t type, uint32_t minimum_index,
                                    uint32_t vertex_count_, uint32_t primitives, const void* index_data,
                                    uint32_t index_format_code, const void* vertex_data, uint32_t stride) {
    ++g_d3d8_stats.draws;
    if (!vertex_data || !index_data || stride == 0) return D3D8_E_INVALIDARG;
    uint32_t count, topology;
    if (!vertex_count(type, primitives, &count, &topology)) return D3D8_E_INVALIDARG;
    plat_d3d_device* dev = g_device_state.device;
    if (!dev) return D3D8_E_FAIL;
    // Indices run from the minimum index: the vertices below it are uploaded
    // too, so that every index finds the vertex it names.
    const uint64_t vertex_bytes = (uint64_t{minimum_index} + vertex_count_) * stride;
    // Vertex 0 is at vertex_data: minimum index 10 with 4 vertices of 16 bytes uploads 14 * 16 =
    // 224 bytes. The buffer size is passed in 32 bits, hence the upper bound.
    if (vertex_bytes == 0 || vertex_bytes > 0xFFFFFFFFu) return D3D8_E_INVALIDARG;
    plat_d3d_buffer* vb = nullptr;
    if (uint32_t rc = make_immutable(dev, PLAT_D3D_BIND_VERTEX_BUFFER, vertex_data,
                                     static_cast<uint32_t>(vertex_bytes), &vb))
        return rc;
    const bool wide = index_format_code == 102;
    plat_d3d_buffer* ib = nullptr;
    uint32_t format = index_format(index_format_code);
    uint32_t rc;
    if (fan_or_quads(type)) {
        rc = make_triangle_indices(dev, type, count, 0, static_cast<const uint8_t*>(index_data), wide, &ib);
        format = PLAT_DXGI_FORMAT_R32_UINT;
    } else if (count > 0x3FFFFFFFu) {
        rc = D3D8_E_INVALIDARG;
    } else {
        rc = make_immutable(dev, PLAT_D3D_BIND_INDEX_BUFFER, index_data, count * (wide ? 4 : 2), &ib);
    }
    // Nothing is bound yet at this point, so giving back the vertex buffer undoes the whole draw.
    if (rc) {
        vb->release();
        return rc;
    }
    const uint32_t offset = 0;
    dev->set_vertex_buffers(0, 1, &vb, &stride, &offset);
    dev->set_index_buffer(ib, format, 0);
    prepare(dev, topology);
    dev->draw_indexed(count, 0, 0);
    vb->release();
    ib->release();
    bind_back_stream(true);
    bind_back_indices();
    return D3D8_OK;
}

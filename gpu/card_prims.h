// How the Direct3D 11 roads hand a primitive type to the card: as a list of
// independent primitives (points, line segments, triangles), so that alike
// draws join into one indexed draw and a primitive whose vertex failed its
// transform can be left out alone. Strips and loops become their segments:
// the card rasterises each segment of a strip on its own anyway, so the
// pixels are those of the strip.
#pragma once
#include <cstdint>

#include "gpu/sw3d.h"
#include "platform/d3d11_host.h"

// The topology of `prim` on the card; 0 for a type the card does not draw.
inline uint32_t card_topology(uint32_t prim) {
    if (prim == 1) return PLAT_D3D_TOPOLOGY_POINT_LIST;
    if (prim_is_points_or_lines(prim)) return PLAT_D3D_TOPOLOGY_LINE_LIST;
    return prim >= 5 && prim <= 10 ? PLAT_D3D_TOPOLOGY_TRIANGLE_LIST : 0;
}

// The vertices of one primitive of `prim`: 1, 2 or 3 (0: not drawn).
inline uint32_t card_prim_vertices(uint32_t prim) {
    if (prim == 1) return 1;
    if (prim_is_points_or_lines(prim)) return 2;
    return prim >= 5 && prim <= 10 ? 3 : 0;
}

// The list indices card_primitives gives for `count` indices of `prim`.
inline uint32_t card_index_count(uint32_t prim, uint32_t count) {
    switch (prim) {
        case 1: return count;
        case 2: return count / 2 * 2;
        case 3: return count >= 2 ? 2 * count : 0;
        case 4: return count >= 2 ? 2 * (count - 1) : 0;
        default: return 3 * prim_triangle_count(prim, count);
    }
}

// The triangles among `indices` list indices of `prim` (statistics).
inline uint32_t card_triangles(uint32_t prim, uint32_t indices) {
    return card_prim_vertices(prim) == 3 ? indices / 3 : 0;
}

// The primitives of `prim` over `count` indices, in draw order: `primitive`
// gets the index-list positions of each (card_prim_vertices of them). A
// point list gives each index; lines give prim_segments' segments (a loop
// closed by its last index back to its first; a loop of two there and
// back); triangles prim_triangles' (strips alternating). Returns the number
// of primitives.
template <class F>
uint32_t card_primitives(uint32_t prim, uint32_t count, F&& primitive) {
    if (prim == 1) {
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t at[1] = {i};
            primitive(at);
        }
        return count;
    }
    if (prim_is_points_or_lines(prim))
        return prim_segments(prim, count, [&](uint32_t a, uint32_t b) {
            const uint32_t at[2] = {a, b};
            primitive(at);
        });
    return prim_triangles(prim, count, true, [&](uint32_t a, uint32_t b, uint32_t c) {
        const uint32_t at[3] = {a, b, c};
        primitive(at);
    });
}

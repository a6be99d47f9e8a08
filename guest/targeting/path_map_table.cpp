// The path-map table: clear, per-frame step, map by index, which map holds a
// point; a map's grid test and box test.
#include "guest/targeting/path_map.h"

using namespace path_map;

// Clear (table): the 32 map slots by a string store (the direction flag
// applies), then the map count and both search-pool counters; eax 0.
void sub_0005CC20() {
    const uint32_t table = g_ecx, saved_edi = g_edi;
    g_edi = table + kMapSlots;
    g_eax = 0;
    g_ecx = kRoom;
    vavodo_rep_stos(4);
    g_edi = saved_edi;
    wr32(table + kMapCount, 0);
    wr32(kPathNodeCount, 0);
    wr32(kBranchNodeCount, 0);
    g_ecx = table;
    g_eax = 0;
    vavodo_ret();
}

// Per-frame step (table): the occupant counts of slots 0 .. N-1 emptied. The
// count is the one the loader kept, at most 32.
void sub_0005CC40() {
    const uint32_t table = g_ecx;
    const int32_t n = static_cast<int32_t>(rd32(table + kMapCount));
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(kRoom); i++) {
        const uint32_t map = rd32(table + kMapSlots + 4 * i);
        if (map != 0) wr32(map + Map::kOccupantCount, 0);
    }
    vavodo_ret();
}

// Map by index (table; index): 0 for a negative index or one past the slots.
void sub_0005CC70() {
    const int32_t index = static_cast<int32_t>(vavodo_arg(0));
    g_eax = index >= 0 && index < static_cast<int32_t>(kRoom) ? rd32(g_ecx + kMapSlots + 4 * index) : 0;
    vavodo_ret(4);
}

// Has the map a grid? (map or 0): al.
void sub_0005C940() {
    const uint32_t map = g_ecx;
    const bool grid = map != 0 && rd32(map + Map::kCellSize) != 0;
    g_eax = (g_eax & ~0xFFu) | (grid ? 1u : 0u);
    vavodo_ret();
}

namespace {
// A point (x, y, z) inside the map's box, faces included; NaN never.
bool in_box(uint32_t map, uint32_t point) {
    for (uint32_t k = 0; k < 3; k++) {
        const float v = rdf(point + 4 * k);
        if (!(rdf(map + Map::kMin + 4 * k) <= v && v <= rdf(map + Map::kMax + 4 * k))) return false;
    }
    return true;
}
}  // namespace

// Is the point inside the map's box? (map or 0; point): al.
void sub_0005ADB0() {
    const bool inside = g_ecx != 0 && in_box(g_ecx, vavodo_arg(0));
    g_eax = (g_eax & ~0xFFu) | (inside ? 1u : 0u);
    vavodo_ret(4);
}

// Which map holds the point? (table; point): the lowest index, or -1.
void sub_0005CBD0() {
    const uint32_t table = g_ecx, point = vavodo_arg(0);
    const int32_t n = static_cast<int32_t>(rd32(table + kMapCount));
    int32_t found = -1;
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(kRoom) && found < 0; i++) {
        const uint32_t map = rd32(table + kMapSlots + 4 * i);
        if (map == 0) continue;
        g_ecx = map;
        vavodo_call_args(sub_0005ADB0, 0x0005CBD1, {point});
        if ((g_eax & 0xFF) != 0) found = i;
    }
    g_ecx = table;
    g_eax = static_cast<uint32_t>(found);
    vavodo_ret(4);
}

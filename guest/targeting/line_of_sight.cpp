// Grid line of sight: the walk from a point to a cell's centre, step by step
// through the cell walk's cells, stopped by the first closed side (the
// overlay's included); the wall probe's distance beyond the first wall. The cell walk writes only cells inside the grid and
// the wall code reads none outside it.
#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {
constexpr uint32_t kBufferBytes = 0x200;  // 256 cells
}  // namespace

// Walk to a cell (map; start relative to the minimum corner, cell, overlay
// flag byte): eax 1 when no wall stops it.
void sub_0005D140() {
    const uint32_t map = g_ecx, start = vavodo_arg(0), target = vavodo_arg(1) & 0xFFFF, flag = vavodo_arg(2) & 0xFF;
    if (rd32(map + Map::kWidth) == 0) {
        VAVODO_LOG_ONCE("[PATH] line of sight in a grid of width 0: clear\n");
        g_eax = 1;
        vavodo_ret(12);
        return;
    }
    g_esp -= kBufferBytes + 16;
    const uint32_t point = g_esp, buffer = g_esp + 16;
    int32_t cx, cy;
    cell_centre(map, target, cx, cy);
    wrf(point, static_cast<float>(cx));
    wrf(point + 4, static_cast<float>(cy));
    wrf(point + 8, 0.0f);
    wrf(point + 12, 1.0f);
    vavodo_call_args(sub_0005AE10, 0x0005D141, {start, point, buffer});
    g_ecx = map;
    const int32_t n = static_cast<int32_t>(g_eax);
    uint32_t clear = 1;
    for (int32_t i = 1; i < n && clear; i++) {
        const uint32_t v = rd16(buffer + 2 * (i - 1)), to = rd16(buffer + 2 * i);
        vavodo_call_args(sub_0005B7F0, 0x0005D142, {v, step_direction(v, to), flag});
        g_ecx = map;
        if (g_eax != 0) clear = 0;
    }
    g_esp += kBufferBytes + 16;
    g_eax = clear;
    vavodo_ret(12);
}

// Line of sight (map; P, Q): eax 1 = nothing in the way.
void sub_0005D240() {
    const uint32_t map = g_ecx, p = vavodo_arg(0), q = vavodo_arg(1);
    const int32_t c = static_cast<int32_t>(rd32(map + Map::kCellSize));
    if (c == 0) {
        g_eax = 1;
        vavodo_ret(8);
        return;
    }
    const int32_t qx = floor_int(static_cast<double>(rdf(q)) - rdf(map + Map::kMin), 0x0005D241);
    const int32_t qy = floor_int(static_cast<double>(rdf(q + 4)) - rdf(map + Map::kMin + 4), 0x0005D243);
    const uint32_t cell = offset_cell(map, qx, qy);
    g_esp -= 16;
    const uint32_t rel = g_esp;
    for (uint32_t k = 0; k < 4; k++)
        wrf(rel + 4 * k, vavodo_f32(static_cast<double>(rdf(p + 4 * k)) - rdf(map + Map::kMin + 4 * k)));
    vavodo_call_args(sub_0005D140, 0x0005D245, {rel, cell, 1});
    g_ecx = map;
    g_esp += 16;
    vavodo_ret(8);
}

// Wall probe (map; P, Q, unread, out direction, out code-2 flag): how far Q
// lies beyond the first wall of the map's own cells (the overlay not read),
// or the zero constant when none blocks.
void sub_0005D320() {
    constexpr uint32_t kProbeCount = 0x00408BD4, kZero = 0x0018AC58;
    const uint32_t map = g_ecx, p = vavodo_arg(0), q = vavodo_arg(1), out_direction = vavodo_arg(3);
    const uint32_t out_flag = vavodo_arg(4);
    wr32(kProbeCount, rd32(kProbeCount) + 1);
    g_esp -= kBufferBytes + 32;
    const uint32_t rel_p = g_esp, rel_q = g_esp + 16, buffer = g_esp + 32;
    const uint32_t points[2][2] = {{rel_p, p}, {rel_q, q}};
    for (const auto& pq : points) {
        wrf(pq[0], vavodo_f32(static_cast<double>(rdf(pq[1])) - rdf(map + Map::kMin)));
        wrf(pq[0] + 4, vavodo_f32(static_cast<double>(rdf(pq[1] + 4)) - rdf(map + Map::kMin + 4)));
        wrf(pq[0] + 8, 0.0f);
        wrf(pq[0] + 12, 1.0f);
    }
    vavodo_call_args(sub_0005AE10, 0x0005D321, {rel_p, rel_q, buffer});
    g_ecx = map;
    const int32_t n = static_cast<int32_t>(g_eax);
    double result = rdf(kZero);
    const int32_t w = static_cast<int32_t>(rd32(map + Map::kWidth));
    for (int32_t i = 0; i + 1 < n && w != 0; i++) {
        const uint32_t v = rd16(buffer + 2 * i), d = step_direction(v, rd16(buffer + 2 * (i + 1)));
        wr32(out_direction, d);
        const uint32_t code = side_code(rd8(rd32(map + Map::kCells) + v), d);
        if (code == 0) continue;
        wr8(out_flag, code == 2 ? 1 : 0);
        const double s = static_cast<int32_t>(rd32(map + Map::kCellSize));
        const double column = static_cast<int32_t>(v) % w, row = static_cast<int32_t>(v) / w;
        switch (d) {
        case 0: result = static_cast<double>(rdf(rel_q + 4)) - row * s - s; break;
        case 1: result = static_cast<double>(rdf(rel_q)) - column * s - s; break;
        case 2: result = row * s - rdf(rel_q + 4); break;
        default: result = column * s - rdf(rel_q); break;
        }
        break;
    }
    g_esp += kBufferBytes + 32;
    vavodo_fpush(result);
    vavodo_ret(20);
}

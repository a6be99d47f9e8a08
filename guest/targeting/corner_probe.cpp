// The cell-corner probe: from a cell's closed sides, how far a point stands
// clear of the corner they make, or which way a dead end opens.
#include <cmath>

#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {
constexpr uint32_t kZero = 0x0018AC58;
constexpr uint32_t kSideTable = 0x0005BA8C, kCornerTable = 0x0005BA9C;
}  // namespace

// Probe (map; cell, out code, x, y, reach, out byte): x87, eax the code of a
// three-walled cell. A cell outside the grid (level data) counts as walled.
void sub_0005B890() {
    const uint32_t map = g_ecx, cell = vavodo_arg(0) & 0xFFFF, out = vavodo_arg(1), clear = vavodo_arg(5);
    const float x = rdf(g_esp + 12), y = rdf(g_esp + 16), reach = rdf(g_esp + 20);
    const double zero = rdf(kZero);
    auto leave = [&](double v) {
        vavodo_fpush(v);
        g_ecx = map;
        vavodo_ret(24);
    };
    wr8(clear, 1);
    uint32_t byte = 0xFF;
    if (static_cast<int64_t>(cell) < cell_count(map)) {
        byte = rd8(rd32(map + Map::kCells) + cell);
    } else {
        VAVODO_LOG_ONCE("[PATH] corner probe of cell %u outside the grid: walled\n", cell);
    }
    uint32_t code[4], closed = 0;
    for (uint32_t s = 0; s < 4; s++) {
        uint32_t shift;
        switch (const uint32_t target = rd32(kSideTable + 4 * s)) {
        case 0x0005B8C5: shift = 6; break;
        case 0x0005B8CD: shift = 4; break;
        case 0x0005B8D2: shift = 2; break;
        case 0x0005B8D5: shift = 0; break;
        default: vavodo_ijump(target); return;
        }
        code[s] = (byte >> shift) & 3;
        if (code[s] != 0) closed++;
        if (code[s] == 3) wr8(clear, 0);
    }
    if (closed == 2) {
        uint32_t corner = 0;
        if (code[0] != 0 && code[3] != 0) {
            corner = 3;
        } else {
            while (code[corner] == 0) corner++;
        }
        if (code[(corner + 1) & 3] == 0) {
            wr8(clear, 0);
            return leave(zero);
        }
        const float c = vavodo_f32(static_cast<int32_t>(rd32(map + Map::kCellSize)));
        float s1[2], s2[2];
        switch (const uint32_t target = rd32(kCornerTable + 4 * corner)) {
        case 0x0005B9A4:
            s1[0] = c, s1[1] = c, s2[0] = 0, s2[1] = 0;
            wr32(out, corner == 1 ? 5 : 7);
            break;
        case 0x0005B9D3:
            s1[0] = c, s1[1] = 0, s2[0] = 0, s2[1] = c;
            wr32(out, corner != 0 ? 6 : 4);
            break;
        default: vavodo_ijump(target); return;
        }
        const double q = static_cast<double>(reach) - std::sqrt(segment_distance_squared(s1, s2, x, y, 0x0005B891));
        return leave(q < zero ? zero : q);
    }
    if (closed == 3) {
        uint32_t open = 0;
        while (code[open] != 0) open++;
        wr32(out, (open + 2) & 3);
        g_eax = (open + 2) & 3;
        return leave(reach);
    }
    if (closed < 2) wr8(clear, 0);
    leave(zero);
}
void sub_0005B889() { vavodo_jump(sub_0005B890); }  // seven bytes that fall into it

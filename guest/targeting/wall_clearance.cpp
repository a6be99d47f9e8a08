// Wall clearance: how deep a circle round a point reaches into a map's walls,
// the corner probe first, then the two own sides of the point's quadrant,
// then the sides of the two neighbours beside the quadrant's corner; and the
// reach into one side of one cell, a slanted wall where a blocked neighbour
// cuts the corner.
#include <cmath>

#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {

constexpr uint32_t kZero = 0x0018AC58, kHalf = 0x0018AC34, kProbeCount = 0x00408BD4;
constexpr uint32_t kNone = 0xFFFF;

uint32_t own_code(uint32_t map, uint32_t cell, uint32_t direction) {
    return side_code(rd8(rd32(map + Map::kCells) + cell), direction);
}

// The slanted wall of side d when the neighbour's side d + 1 (first) or
// d + 3 (second) is closed: its ends in cell sizes from the cell's corner
// and the code written.
struct Slant {
    int8_t ends[4];
    uint32_t code;
};
constexpr Slant kSlants[2][4] = {
    {{{1, 2, 0, 1}, 7}, {{2, 0, 1, 1}, 4}, {{0, -1, 1, 0}, 5}, {{-1, 1, 0, 0}, 6}},
    {{{0, 2, 1, 1}, 4}, {{2, 1, 1, 0}, 5}, {{1, -1, 0, 0}, 6}, {{-1, 0, 0, 1}, 7}},
};

}  // namespace

// Reach into one side (map; cell, direction word in and out, x, y in the
// cell, radius, flag byte): x87 the depth, or the zero constant for no wall.
// A direction above 3 or a cell outside the grid (level data) is no wall, as
// is a side open onto the grid's edge.
void sub_0005D7D0() {
    const uint32_t map = g_ecx, cell = vavodo_arg(0) & 0xFFFF, word = vavodo_arg(1), flag = vavodo_arg(5);
    const float x = rdf(g_esp + 12), y = rdf(g_esp + 16), r = rdf(g_esp + 20);
    const double zero = rdf(kZero);
    auto leave = [&](double v) {
        vavodo_fpush(v);
        g_ecx = map;
        vavodo_ret(24);
    };
    const uint32_t d = rd32(word);
    if (d > 3 || static_cast<int64_t>(cell) >= cell_count(map)) {
        VAVODO_LOG_ONCE("[PATH] wall clearance of side %u of cell %u refused: no wall\n", d, cell);
        return leave(zero);
    }
    const double s = static_cast<int32_t>(rd32(map + Map::kCellSize));
    const double own[4] = {r - (s - y), r - (s - x), static_cast<double>(r) - y, static_cast<double>(r) - x};
    const uint32_t w = own_code(map, cell, d);
    if (w != 0) {
        wr8(flag, w == 2 ? 1 : 0);
        return leave(own[d]);
    }
    g_ecx = map;
    vavodo_call_args(sub_0005BAB0, 0x0005D7D1, {d, cell});
    g_ecx = map;
    const uint32_t n = g_eax & 0xFFFF;
    if (n == kNone || static_cast<int64_t>(n) >= cell_count(map) || own_code(map, n, d) == 0) return leave(zero);
    const uint32_t a = own_code(map, n, (d + 1) & 3), b = own_code(map, n, (d + 3) & 3);
    if (a != 0 && b != 0) {
        wr8(flag, a == 3 || b == 3 ? 0 : 1);
        return leave(own[d]);
    }
    if (a == 0 && b == 0) return leave(zero);
    wr8(flag, (a != 0 ? a : b) == 2 ? 1 : 0);
    const Slant& slant = kSlants[a != 0 ? 0 : 1][d];
    wr32(word, slant.code);
    const int32_t c = static_cast<int32_t>(rd32(map + Map::kCellSize));
    const float s1[2] = {static_cast<float>(slant.ends[0] * c), static_cast<float>(slant.ends[1] * c)};
    const float s2[2] = {static_cast<float>(slant.ends[2] * c), static_cast<float>(slant.ends[3] * c)};
    const double value = static_cast<double>(r) - std::sqrt(segment_distance_squared(s1, s2, x, y, 0x0005D7D2));
    leave(value < zero ? zero : value);
}

// Clearance (map; P, radius, out direction word, out code-2 flag): x87 the
// deepest reach into a wall, the zero constant when P lies outside the map.
// A map without a grid, or a point beyond the grid, reaches no wall.
void sub_0005DFF0() {
    const uint32_t map = g_ecx, p = vavodo_arg(0), radius = vavodo_arg(1), out_word = vavodo_arg(2), out_flag = vavodo_arg(3);
    auto leave = [&](double v) {
        vavodo_fpush(v);
        g_ecx = map;
        vavodo_ret(16);
    };
    g_ecx = map;
    vavodo_call_args(sub_0005ADB0, 0x0005DFF1, {p});
    g_ecx = map;
    if ((g_eax & 0xFF) == 0) return leave(rdf(kZero));
    wr32(kProbeCount, rd32(kProbeCount) + 1);
    const int32_t c = static_cast<int32_t>(rd32(map + Map::kCellSize));
    const int32_t width = static_cast<int32_t>(rd32(map + Map::kWidth)), height = static_cast<int32_t>(rd32(map + Map::kHeight));
    if (c == 0) {
        VAVODO_LOG_ONCE("[PATH] wall clearance in a map without a grid: no wall\n");
        return leave(rdf(kZero));
    }
    const float rx = vavodo_f32(static_cast<double>(rdf(p)) - rdf(map + Map::kMin));
    const float ry = vavodo_f32(static_cast<double>(rdf(p + 4)) - rdf(map + Map::kMin + 4));
    const uint32_t saved_control = g_fp_control_word;
    g_fp_control_word |= 0x0C00;  // truncation
    const int32_t column = vavodo_fist32(static_cast<double>(rx) / c);
    const int32_t row = vavodo_fist32(static_cast<double>(ry) / c);
    g_fp_control_word = saved_control;
    if (column < 0 || row < 0 || column >= width || row >= height) {
        VAVODO_LOG_ONCE("[PATH] wall clearance at a point beyond the %d x %d grid: no wall\n", width, height);
        return leave(rdf(kZero));
    }
    const uint32_t cell = static_cast<uint16_t>(static_cast<uint32_t>(column) +
                                                static_cast<uint16_t>(static_cast<uint16_t>(width) * static_cast<uint16_t>(row)));
    const float x = vavodo_f32(static_cast<double>(rx) - static_cast<double>(column) * c);
    const float y = vavodo_f32(static_cast<double>(ry) - static_cast<double>(row) * c);

    g_esp -= 8;
    const uint32_t word = g_esp, flag = g_esp + 4;
    // One measurement of side `direction` of `at`, its word and flag its own.
    auto measure = [&](uint32_t at, uint32_t direction, uint32_t return_address) {
        wr32(word, direction);
        wr8(flag, 0);
        g_ecx = map;
        vavodo_call_args(sub_0005D7D0, return_address, {at, word, vavodo_bits(x), vavodo_bits(y), radius, flag});
        g_ecx = map;
        return vavodo_fpop();
    };
    auto take = [&](uint32_t code) {
        wr32(out_word, code);
        wr8(out_flag, rd8(flag));
    };
    g_ecx = map;
    vavodo_call_args(sub_0005B890, 0x0005DFF2, {cell, out_word, vavodo_bits(x), vavodo_bits(y), radius, out_flag});
    g_ecx = map;
    const double first_stage = vavodo_fpop();
    const double zero = rdf(kZero);
    if (first_stage != zero) {
        g_esp += 8;
        return leave(first_stage);
    }
    double best = 0.0;
    const double half = rdf(kHalf) * c;
    const bool left = x <= half, low = y <= half;
    const uint32_t vertical = low ? 2 : 0, horizontal = left ? 3 : 1;
    const double first = measure(cell, vertical, 0x0005DFF3);
    if (first > zero) best = first, take(rd32(word));
    const double second = measure(cell, horizontal, 0x0005DFF4);
    if (second > best && (!(low && left) || second > zero)) best = second, take(rd32(word));

    if (!(best > zero)) {
        // The two neighbours beside the quadrant's corner: across the own
        // vertical side, then across the own horizontal side, each measured
        // on the side facing the corner, with the code the quadrant names.
        static constexpr uint32_t kCodes[2][2][2] = {{{12, 8}, {14, 9}}, {{13, 10}, {15, 11}}};
        const uint32_t* codes = kCodes[low ? 1 : 0][left ? 1 : 0];
        const bool across_vertical = low ? row >= 1 : row < height - 1;
        const bool across_horizontal = left ? column >= 1 : column < width - 1;
        if (across_vertical && own_code(map, cell, vertical) == 0) {
            const uint32_t n = low ? cell - static_cast<uint32_t>(width) : cell + static_cast<uint32_t>(width);
            const double v = measure(n & 0xFFFF, horizontal, 0x0005DFF5);
            if (low && left ? v > zero : v > best) {
                best = v;
                const uint32_t got = rd32(word);
                take(got >= 4 && got <= 7 ? got : codes[0]);
            }
        }
        if (across_horizontal && own_code(map, cell, horizontal) == 0) {
            const uint32_t n = left ? cell - 1 : cell + 1;
            const double v = measure(n & 0xFFFF, vertical, 0x0005DFF6);
            if (v > best) {
                best = v;
                const uint32_t got = rd32(word);
                take(got >= 4 && got <= 7 ? got : codes[1]);
            }
        }
    }
    g_esp += 8;
    leave(best);
}

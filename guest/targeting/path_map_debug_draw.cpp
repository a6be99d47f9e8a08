// A map's walls drawn for debugging: every cell's sides of code 3 (blue) and
// code 2 (green) as lines a little inside the cell, at the player's height.
#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {
constexpr uint32_t kInset = 0x0018AC68, kHeightAbove = 0x0018AC9C, kShrink = 0x001706A4;
constexpr uint32_t kPlayer = 0x0043B15C;
}  // namespace

// Draw (map; unread, draw context): pops 8. A grid larger than the overlay
// (level data) is not drawn.
void sub_0005CC90() {
    const uint32_t map = g_ecx, context = vavodo_arg(1);
    const int32_t w = static_cast<int32_t>(rd32(map + Map::kWidth)), h = static_cast<int32_t>(rd32(map + Map::kHeight));
    // The product is taken in 64 bits so that large level-data sizes cannot overflow it. Past this
    // test, each index the loops form stays below 16384, so it reads inside the overlay and the
    // 16-bit mask below never changes it.
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > static_cast<int64_t>(kOverlayBytes)) {
        VAVODO_LOG_ONCE("[PATH] debug draw of a %d x %d grid refused\n", w, h);
        vavodo_ret(8);
        return;
    }
    // Guest stack space, because the line routine is handed guest addresses: four 16-byte corners
    // at 0x00 to 0x3F, then the two colours at 0x40 and 0x50.
    g_esp -= 0x60;
    const uint32_t corners = g_esp, blue = g_esp + 0x40, green = g_esp + 0x50;
    const float colours[2][4] = {{0, 0, 1, 1}, {0, 1, 0, 1}};
    for (uint32_t c = 0; c < 4; c++) wrf(blue + 4 * c, colours[0][c]), wrf(green + 4 * c, colours[1][c]);
    const int32_t cell = static_cast<int32_t>(rd32(map + Map::kCellSize));
    const uint32_t bytes = rd32(map + Map::kCells);
    // Read once, so the whole grid is drawn in one flat plane; the map's own z range plays no
    // part.
    const float z = vavodo_f32(static_cast<double>(rdf(rd32(kPlayer) + 0xF8)) + rdf(kHeightAbove));
    const float side = vavodo_f32(static_cast<double>(cell) - rdf(kShrink));
    // Lines per side in visiting order: direction, from corner, to corner.
    const uint32_t lines[4][3] = {{2, 0, 1}, {1, 1, 2}, {0, 2, 3}, {3, 3, 0}};
    for (int32_t o = 0; o < w; o++)
        for (int32_t i = 0; i < h; i++) {
            const float x0 = vavodo_f32(static_cast<double>(rdf(map + Map::kMin)) + static_cast<int32_t>(o * cell) + rdf(kInset));
            const float y0 =
                vavodo_f32(static_cast<double>(rdf(map + Map::kMin + 4)) + static_cast<int32_t>(i * cell) + rdf(kInset));
            const float x1 = vavodo_f32(static_cast<double>(x0) + side), y1 = vavodo_f32(static_cast<double>(y0) + side);
            // Corners run round the square from the minimum one, so direction 2 (-y) joins 0 and
            // 1, both at y0.
            const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            for (uint32_t k = 0; k < 4; k++) {
                wrf(corners + 16 * k, xy[k][0]);
                wrf(corners + 16 * k + 4, xy[k][1]);
                wrf(corners + 16 * k + 8, z);
                wrf(corners + 16 * k + 12, 1.0f);
            }
            // Cells are stored row by row: column 5 of row 2 in a grid 32 wide is 5 + 2 * 32 = 69.
            const uint32_t index = static_cast<uint32_t>(o + i * w) & 0xFFFF;
            const uint32_t cell_byte = rd8(bytes + index), over = rd8(kOverlay + index);
            for (uint32_t s = 0; s < 4; s++) {
                const uint32_t d = lines[s][0];
                // A nonzero overlay code replaces the map's, as in sub_0005B7F0 with its flag set;
                // an overlay 1 over a map 3 therefore draws nothing.
                const uint32_t code = side_code(over, d) != 0 ? side_code(over, d) : side_code(cell_byte, d);
                if (code < 2) continue;
                // Set again for each line, since ecx is not relied on to survive the call.
                g_ecx = context;
                vavodo_call_args(sub_0004EC10, 0x0005CC91 + s,
                                 {corners + 16 * lines[s][1], corners + 16 * lines[s][2], code == 3 ? blue : green});
            }
        }
    g_esp += 0x60;
    g_ecx = map;
    vavodo_ret(8);
}

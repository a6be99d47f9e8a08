// The overlay rebuild: every occupant's footprint closes the way into the
// cells it covers (its four-corner outline traced by the cell walk, its part
// object's corners pushed outward, or its square by rows and columns). Only
// overlay bytes of the map's cells are written; a grid larger than the
// overlay (level data) is not rebuilt.
#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {

// Clears the overlay bytes of the grid's cells, then goes through the map's occupants and ORs in
// bits that close cell sides. Each byte holds four two-bit fields, one for each side of the cell,
// and a side is closed on the neighbour that looks into the occupied cell, not on that cell
// itself. Two of the footprint kinds become four corners relative to the grid's minimum and are
// traced by the cell walk; the third marks a rectangle of cell indices directly. The buffers the
// guest calls use lie in one block of guest stack, released at the end.
constexpr uint32_t kHalf = 0x0018AC34, kOne = 0x0018AC38;
// The order matters because `trace` joins each entry to the next and the last to the first; the
// third and fourth pairs are deliberately not in memory order.
constexpr uint32_t kFootprintCorners[4][2] = {{0x2CC, 0x2D0}, {0x2D8, 0x2DC}, {0x308, 0x30C}, {0x2FC, 0x300}};
constexpr uint32_t kPartPoints[4] = {0x80, 0x90, 0xC0, 0xD0};
// 128 two-byte cells fill exactly the 0x100 bytes between `buffer` and `corners` in the frame
// below, so the two sizes must change together.
constexpr uint32_t kBufferCells = 128;

struct Grid {
    uint32_t map;
    int32_t w, h;
    void mark(int64_t k, uint32_t bits) const {
        // This checks the flat index, not the column: a 10 x 5 grid accepts 0 to 49. The product
        // is taken in 64 bits so that it cannot overflow.
        if (k < 0 || k >= static_cast<int64_t>(w) * h) return;
        // OR keeps the sides already closed by other occupants, and makes marking a cell twice
        // harmless.
        wr8(kOverlay + static_cast<uint32_t>(k), static_cast<uint8_t>(rd8(kOverlay + static_cast<uint32_t>(k)) | bits));
    }
    // The way into cell k closed from its four neighbours.
    void block(uint32_t k) const {
        // The edge tests stop a mark from wrapping into another row. With w = 10, cell 20 is
        // column 0 of row 2, and k - 1 would be cell 19, the far end of row 1.
        const int32_t column = static_cast<int32_t>(k) % w, row = static_cast<int32_t>(k) / w;
        if (column > 0) mark(k - 1, 0x30);
        if (row > 0) mark(static_cast<int64_t>(k) - w, 0xC0);
        if (column < w - 1) mark(k + 1, 0x03);
        if (row < h - 1) mark(static_cast<int64_t>(k) + w, 0x0C);
    }
    // The outline through the four corners (16-byte points at `corners`).
    void trace(uint32_t corners, uint32_t buffer, uint32_t return_address) const {
        for (uint32_t j = 0; j < 4; j++) {
            g_ecx = map;
            // `(j + 1) & 3` brings corner 3 back to corner 0, which closes the outline.
            vavodo_call_args(sub_0005AE10, return_address, {corners + 16 * j, corners + 16 * ((j + 1) & 3), buffer});
            const uint32_t n = g_eax;
            for (uint32_t i = 0; i < n && i < kBufferCells; i++) block(rd16(buffer + 2 * i));
        }
    }
};

int32_t to_int(double v, uint32_t return_address) {
    // The value travels on the x87 stack and the integer comes back in eax.
    vavodo_fpush(v);
    vavodo_call(sub_000FF7BC, return_address);
    return static_cast<int32_t>(g_eax);
}

}  // namespace

// Rebuild the overlay (map).
void sub_0005C280() {
    const uint32_t map = g_ecx;
    const Grid grid{map, static_cast<int32_t>(rd32(map + Map::kWidth)), static_cast<int32_t>(rd32(map + Map::kHeight))};
    const int64_t cells = cell_count(map);
    // A refusal returns before the clearing loop, so the overlay keeps its earlier contents. The
    // width test also protects the division by w in `block`.
    if (cells > static_cast<int64_t>(kOverlayBytes) || grid.w <= 0) {
        VAVODO_LOG_ONCE("[PATH] overlay of a %d x %d grid refused\n", grid.w, grid.h);
        vavodo_ret();
        return;
    }
    for (int64_t k = 0; k < cells; k++) wr8(kOverlay + static_cast<uint32_t>(k), 0);
    g_esp -= 0x180;
    const uint32_t buffer = g_esp, corners = g_esp + 0x100, dir_in = g_esp + 0x140, dir_out = g_esp + 0x150;
    const double half = rdf(kHalf);
    const float min[4] = {rdf(map + Map::kMin), rdf(map + Map::kMin + 4), rdf(map + Map::kMin + 8), rdf(map + Map::kMin + 12)};
    const uint32_t n = rd32(map + Map::kOccupantCount);
    for (uint32_t i = 0; i < n && i < Map::kOccupantRoom; i++) {
        const uint32_t actor = rd32(map + Map::kOccupants + 4 * i);
        // This flag is tested first, so an actor that has it is traced from its footprint corners
        // even if its word at +0x2A0 is 3.
        if ((rd32(actor + 0x110) & 0x100000) != 0) {
            for (uint32_t j = 0; j < 4; j++) {
                const uint32_t p = corners + 16 * j;
                wrf(p, vavodo_f32(static_cast<double>(rdf(actor + kFootprintCorners[j][0])) - min[0]));
                wrf(p + 4, vavodo_f32(static_cast<double>(rdf(actor + kFootprintCorners[j][1])) - min[1]));
                // Together with the next write this gives the point a third component of 0 and a
                // fourth of kOne before the grid's minimum is subtracted.
                wrf(p + 8, -min[2]);
                wrf(p + 12, vavodo_f32(static_cast<double>(rdf(kOne)) - min[3]));
            }
            grid.trace(corners, buffer, 0x0005C281);
        } else if (rd32(actor + 0x2A0) == 3) {
            for (uint32_t j = 0; j < 4; j++) {
                // The slot is called anew for each corner, with return addresses 0x0005C282 to
                // 0x0005C285.
                vavodo_vcall(actor, 0x84, 0x0005C282 + j);
                const uint32_t part = g_eax, p = corners + 16 * j;
                for (uint32_t k = 0; k < 4; k++)
                    wrf(p + 4 * k, vavodo_f32(static_cast<double>(rdf(part + kPartPoints[j] + 4 * k)) - min[k]));
            }
            // The centre comes from the opposite corners 0 and 2 (32 bytes apart) and must be
            // complete before the next loop, which moves the corners in place.
            float centre[2];
            for (uint32_t k = 0; k < 2; k++)
                centre[k] = vavodo_f32(half * (static_cast<double>(rdf(corners + 4 * k)) + rdf(corners + 32 + 4 * k)));
            for (uint32_t j = 0; j < 4; j++) {
                const uint32_t p = corners + 16 * j;
                for (uint32_t k = 0; k < 4; k++)
                    wrf(dir_in + 4 * k, k < 2 ? vavodo_f32(static_cast<double>(rdf(p + 4 * k)) - centre[k]) : 0.0f);
                // The input is the corner's offset from the centre with its last two components
                // zeroed, so only x and y take part; the call's result is then added to the
                // corner.
                vavodo_call_args(sub_000FF043, 0x0005C286, {dir_out, dir_in});
                for (uint32_t k = 0; k < 2; k++)
                    wrf(p + 4 * k, vavodo_f32(static_cast<double>(rdf(p + 4 * k)) + rdf(dir_out + 4 * k)));
            }
            grid.trace(corners, buffer, 0x0005C287);
        } else {
            const double s = rdf(actor + 0x2AC);
            const double x = vavodo_f32(static_cast<double>(rdf(actor + 0xF0)) - min[0]);
            const double y = vavodo_f32(static_cast<double>(rdf(actor + 0xF4)) - min[1]);
            // kHalf turns coordinates into cell indices here. The unclamped `left` is kept because
            // the column loop below tests it.
            const int32_t left = to_int(half * (x - s), 0x0005C288);
            const int32_t x0 = left > 0 ? left : 0;
            const int32_t right = to_int(half * (x + s), 0x0005C289);
            const int32_t x1 = right < grid.w - 1 ? right : grid.w - 1;
            const int32_t low = to_int(half * (y - s), 0x0005C28A);
            const int32_t y0 = low > 0 ? low : 0;
            const int32_t high = to_int(half * (y + s), 0x0005C28B);
            const int32_t y1 = high < grid.h - 1 ? high : grid.h - 1;
            auto at = [&](int32_t column, int32_t row) {
                return static_cast<int64_t>(row) * grid.w + column;
            };
            // The ranges are half-open, and x1 and y1 are themselves the cells marked beyond the
            // square. In a 10 x 10 grid, left 3, right 5, low 2 and high 4 cover columns 3 and 4
            // of rows 2 and 3: rows 1 and 4 are marked under those columns, then columns 2 and 5
            // beside those rows. Unlike `block`, this leaves the covered cells unmarked.
            if (x0 < x1) {
                for (int32_t c = x0; c < x1; c++) {
                    if (y0 > 0) grid.mark(at(c, y0 - 1), 0xC0);
                    grid.mark(at(c, y1), 0x0C);
                }
            }
            if (y0 < y1) {
                for (int32_t r = y0; r < y1; r++) {
                    if (left > 0) grid.mark(at(x0 - 1, r), 0x30);
                    grid.mark(at(x1, r), 0x03);
                }
            }
        }
    }
    g_esp += 0x180;
    // The guest calls may have changed ecx, so it is set back to the map for the caller.
    g_ecx = map;
    vavodo_ret();
}

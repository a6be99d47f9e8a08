// A path map's cells: the wall code of a side, the neighbour across a side
// and across an open side; the occupant list. A cell index is the low 16
// bits of its word; one outside the map's width x height (level data) reads
// no cell byte: its sides count as closed.
#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {

constexpr uint32_t kZero = 0x0018AC58;  // the path maps' zero

uint32_t cell_byte(uint32_t map, uint32_t cell) { return rd8(rd32(map + Map::kCells) + cell); }

// The cell lies in the map's grid (and its overlay byte in the overlay).
bool on_grid(uint32_t map, uint32_t cell) {
    if (static_cast<int64_t>(cell) < cell_count(map) && cell < kOverlayBytes) return true;
    VAVODO_LOG_ONCE("[PATH] cell %u outside the %d x %d grid: its sides closed\n", cell,
                    static_cast<int32_t>(rd32(map + Map::kWidth)), static_cast<int32_t>(rd32(map + Map::kHeight)));
    return false;
}

bool has(uint32_t map, uint32_t actor) {
    const uint32_t n = rd32(map + Map::kOccupantCount);
    for (uint32_t i = 0; i < n && i < Map::kOccupantRoom; i++)
        if (rd32(map + Map::kOccupants + 4 * i) == actor) return true;
    return false;
}

}  // namespace

// Wall code (map; cell, direction, overlay flag byte): 0 .. 3, -1 above 3.
void sub_0005B7F0() {
    const uint32_t map = g_ecx, cell = vavodo_arg(0) & 0xFFFF, direction = vavodo_arg(1);
    const bool overlay = (vavodo_arg(2) & 0xFF) != 0;
    if (direction > 3) {
        g_eax = 0xFFFFFFFF;
    } else if (!on_grid(map, cell)) {
        g_eax = 3;
    } else {
        const uint32_t over = overlay ? side_code(rd8(kOverlay + cell), direction) : 0;
        g_eax = over != 0 ? over : side_code(cell_byte(map, cell), direction);
    }
    vavodo_ret(12);
}

// Neighbour (map; direction, cell): ax, 0xFFFF off the grid, the cell itself
// for a direction of 4 or more. A grid of width 0 has no neighbours.
static void body_0005BAB0() {
    const uint32_t map = g_ecx, direction = vavodo_arg(0), cell = vavodo_arg(1) & 0xFFFF;
    const int32_t w = static_cast<int32_t>(rd32(map + Map::kWidth)), h = static_cast<int32_t>(rd32(map + Map::kHeight));
    uint32_t next = cell;
    if (direction <= 3 && w == 0) {
        VAVODO_LOG_ONCE("[PATH] neighbour in a grid of width 0: none\n");
        next = 0xFFFF;
    } else if (direction <= 3) {
        const int32_t column = static_cast<int32_t>(cell) % w, row = static_cast<int32_t>(cell) / w;
        switch (direction) {
        case 0: next = row == h - 1 ? 0xFFFF : cell + static_cast<uint32_t>(w); break;
        case 1: next = column + 1 == w ? 0xFFFF : cell + 1; break;
        case 2: next = row == 0 ? 0xFFFF : cell - static_cast<uint32_t>(w); break;
        default: next = column == 0 ? 0xFFFF : cell - 1; break;
        }
    }
    vavodo_set_ax(static_cast<uint16_t>(next));
    vavodo_ret(8);
}
void sub_0005BAB0() { body_0005BAB0(); }
void sub_0005BAAE() { vavodo_jump(sub_0005BAB0); }  // two bytes that fall into it

// Open neighbour (map; direction, cell): 0 when the direction is above 3 or
// the side is closed in the overlay or the map, else the neighbour.
void sub_0005BB50() {
    const uint32_t map = g_ecx, cell = vavodo_arg(1) & 0xFFFF;
    int32_t direction = static_cast<int32_t>(vavodo_arg(0));
    if (direction < 0) direction += 4;
    if (direction > 3 || direction < 0 || !on_grid(map, cell) ||
        side_code(rd8(kOverlay + cell), static_cast<uint32_t>(direction)) != 0 ||
        side_code(cell_byte(map, cell), static_cast<uint32_t>(direction)) != 0) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    vavodo_call_args(sub_0005BAB0, 0x0005BB51, {static_cast<uint32_t>(direction), vavodo_arg(1)});
    g_ecx = map;
    vavodo_ret(8);
}

// Register an occupant (map; actor): a placed actor that takes part and
// registers, inside the map's box, appended once; a full list of 64 refuses.
void sub_0005C160() {
    const uint32_t map = g_ecx, actor = vavodo_arg(0);
    const float zero = rdf(kZero);
    if ((rd32(actor + 0x124) & 4) == 0 || (rdf(actor + 0xF0) == zero && rdf(actor + 0xF4) == zero) ||
        (rd32(actor + 0x110) & 0x5020) != 0x5020) {
        vavodo_ret(4);
        return;
    }
    vavodo_call_args(sub_0005ADB0, 0x0005C161, {actor + 0xF0});
    g_ecx = map;
    if ((g_eax & 0xFF) != 0 && !has(map, actor)) {
        const uint32_t n = rd32(map + Map::kOccupantCount);
        if (n >= Map::kOccupantRoom) {
            VAVODO_LOG_ONCE("[PATH] map %d holds 64 occupants; actor 0x%08X not added\n",
                            static_cast<int32_t>(rd32(map + Map::kIndex)), actor);
        } else {
            wr32(map + Map::kOccupants + 4 * n, actor);
            wr32(map + Map::kOccupantCount, n + 1);
        }
    }
    vavodo_ret(4);
}

// Remove an occupant (map; actor): the last entry moves into its place;
// eax = its position, or the old count when it was not listed.
void sub_0005C200() {
    const uint32_t map = g_ecx, actor = vavodo_arg(0);
    const uint32_t n = rd32(map + Map::kOccupantCount);
    uint32_t i = 0;
    while (i < n && i < Map::kOccupantRoom && rd32(map + Map::kOccupants + 4 * i) != actor) i++;
    if (i < n && i < Map::kOccupantRoom) {
        wr32(map + Map::kOccupantCount, n - 1);
        wr32(map + Map::kOccupants + 4 * i, rd32(map + Map::kOccupants + 4 * (n - 1)));
    }
    g_eax = i < Map::kOccupantRoom ? i : n;
    vavodo_ret(4);
}

// Is the actor an occupant? (map; actor): al, edx the count.
void sub_0005C250() {
    const uint32_t map = g_ecx;
    g_eax = has(map, vavodo_arg(0)) ? 1 : 0;
    g_edx = rd32(map + Map::kOccupantCount);
    vavodo_ret(4);
}

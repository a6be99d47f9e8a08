// The level's path maps: the map, portal and link records, the table at
// g:0x41F428 with its map slots, the two path-search pools and their counters
// below it, the overlay grid and the cell sides. The host's co-op code reads
// these records directly: every offset is the game's.
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/vavodo.h"

namespace path_map {

// PathMap (0x3A8 bytes from the game pool).
namespace Map {
constexpr uint32_t kBytes = 0x3A8;
constexpr uint32_t kPortalList = 0x000, kPortalListWord = 0x020, kIndex = 0x040, kPortalCount = 0x044;
constexpr uint32_t kMin = 0x048, kMax = 0x058;  // x, y, z (the fourth float not loaded)
constexpr uint32_t kCellSize = 0x068, kCells = 0x06C, kWidth = 0x070, kHeight = 0x074;
constexpr uint32_t kOccupants = 0x07C, kOccupantCount = 0x17C;
constexpr uint32_t kRouteCost = 0x380, kBestCost = 0x38C, kRoot = 0x390, kLeg = 0x394, kLegStart = 0x398;
constexpr uint32_t kTailTurn3 = 0x39C, kTailOther = 0x3A0, kSearchFlag = 0x3A4;
constexpr uint32_t kPortalListRoom = 8, kOccupantRoom = 64;
}  // namespace Map

// MapPortal (0x178 bytes): corners A and B, the plane's normal, the maps on
// either side, then four 80-byte triangles.
namespace Portal {
constexpr uint32_t kBytes = 0x178;
constexpr uint32_t kA = 0x00, kB = 0x10, kNormal = 0x20, kNegativeMap = 0x30, kPositiveMap = 0x34;
constexpr uint32_t kTriangles[4] = {0x38, 0x88, 0xD8, 0x128};
}  // namespace Portal

// MapLink (16 bytes): a portal-list position, two words, the next link.
namespace Link {
constexpr uint32_t kBytes = 16;
constexpr uint32_t kPosition = 0x0, kNext = 0xC;
}  // namespace Link

// PathMapTable.
constexpr uint32_t kTable = 0x0041F428;
constexpr uint32_t kMapCount = 0x0000, kPortalCount = 0x0004, kPortals = 0x0008, kLinkHeads = 0x0088;
constexpr uint32_t kMapSlots = 0x1088;
constexpr uint32_t kRoom = 32;  // maps and portals; the link matrix is 32 x 32
constexpr uint32_t kMapSlotBase = kTable + kMapSlots;  // g:0x4204B0

// The search pools below the table: PathNode (512) and BranchNode (256, which
// ends where the table begins), and their counters.
constexpr uint32_t kPathNodeCount = 0x0041CC04, kBranchNodeCount = 0x0041CC08;
constexpr uint32_t kPathNodeRoom = 512, kBranchNodeRoom = 256;
constexpr uint32_t kPathNodes = 0x0041CC18, kBranchNodes = 0x0041E420;

// PathNode (12 bytes): cost, next node, u16 cell.
namespace PathNode {
constexpr uint32_t kBytes = 12, kCost = 0, kNext = 4, kCell = 8;
}
// BranchNode (16 bytes): kind (3 when taken), two children, first PathNode.
namespace BranchNode {
constexpr uint32_t kBytes = 16, kKind = 0, kFirst = 4, kSecond = 8, kChain = 0xC;
}

// The next PathNode of the pool, cost 0, next 0 and cell 0xFFFF; 0 once the
// 512 are in use.
uint32_t take_path_node();

// The next BranchNode of the pool, kind 3 and empty; 0 once the 256 are in
// use (the pool ends where the table begins), logged once.
uint32_t take_branch_node();

// OverlayGrid: one byte per cell of the last rebuilt map, up to the counter.
constexpr uint32_t kOverlay = 0x00418C00, kOverlayBytes = 16384;

// Cell sides: 0 +y, 1 +x, 2 -y, 3 -x; a cell byte holds side d's code in
// bits 7-6, 5-4, 3-2, 1-0.
inline uint32_t side_code(uint32_t cell_byte, uint32_t direction) {
    return (cell_byte >> (6 - 2 * direction)) & 3;
}

// width x height of a map's grid, wide enough for any level data.
inline int64_t cell_count(uint32_t map) {
    return static_cast<int64_t>(static_cast<int32_t>(rd32(map + Map::kWidth))) *
           static_cast<int32_t>(rd32(map + Map::kHeight));
}

// Direction of the step from cell v to cell w (16-bit cells) along a walk.
inline uint32_t step_direction(uint32_t v, uint32_t w) {
    const int32_t d = static_cast<int32_t>(w) - static_cast<int32_t>(v);
    if (w > v) return d == 1 ? 1 : 0;
    return d == -1 || d == 0 ? 3 : 2;
}

// The integer of floor(v) by the game's floor and conversion, the floor
// stored as a float first where the guest stores it.
inline int32_t floor_int(double v, uint32_t return_address, bool through_float = false) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    vavodo_call_cdecl(sub_0010004F, return_address, {static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32)});
    if (through_float) vavodo_fpush(vavodo_f32(vavodo_fpop()));
    vavodo_call(sub_000FF7BC, return_address + 1);
    return static_cast<int32_t>(g_eax);
}

// The cell of offsets (x, y) from the minimum corner: the column plus the
// 16-bit product of the row and the width. The cell size is not 0.
inline uint32_t offset_cell(uint32_t map, int32_t x, int32_t y) {
    const int32_t c = static_cast<int32_t>(rd32(map + Map::kCellSize));
    const uint16_t product = static_cast<uint16_t>(static_cast<uint16_t>(y / c) * static_cast<uint16_t>(rd32(map + Map::kWidth)));
    return static_cast<uint16_t>(static_cast<uint32_t>(x / c) + product);
}

// Column and row of a cell; a grid of width 0 (level data) has only cell 0.
inline void cell_place(uint32_t map, uint32_t cell, int32_t& column, int32_t& row) {
    const int32_t w = static_cast<int32_t>(rd32(map + Map::kWidth));
    column = w == 0 ? 0 : static_cast<int32_t>(cell) % w;
    row = w == 0 ? 0 : static_cast<int32_t>(cell) / w;
}

// The centre of a cell in offsets from the minimum corner, in whole units.
inline void cell_centre(uint32_t map, uint32_t cell, int32_t& x, int32_t& y) {
    const int32_t c = static_cast<int32_t>(rd32(map + Map::kCellSize));
    int32_t column, row;
    cell_place(map, cell, column, row);
    x = column * c + c / 2;
    y = row * c + c / 2;
}

// The squared distance from (x, y) to the segment s1 s2 in a cell's own
// coordinates (z 0, w 1), by the guest's point-to-segment routine.
inline double segment_distance_squared(const float s1[2], const float s2[2], float x, float y, uint32_t return_address) {
    g_esp -= 48;
    const uint32_t a = g_esp, b = g_esp + 16, p = g_esp + 32;
    const float points[3][2] = {{s1[0], s1[1]}, {s2[0], s2[1]}, {x, y}};
    const uint32_t at[3] = {a, b, p};
    for (uint32_t k = 0; k < 3; k++) {
        wrf(at[k], points[k][0]), wrf(at[k] + 4, points[k][1]), wrf(at[k] + 8, 0), wrf(at[k] + 12, 1.0f);
    }
    const uint32_t saved_esi = g_esi;
    g_eax = a, g_ecx = b, g_esi = p;
    vavodo_call(sub_0005AAF0, return_address);
    g_esi = saved_esi;
    g_esp += 48;
    return vavodo_fpop();
}

inline uint32_t slot(uint32_t index) { return rd32(kMapSlotBase + 4 * index); }
inline uint32_t link_head(uint32_t table, uint32_t from, uint32_t to) {
    return table + kLinkHeads + 4 * (kRoom * from + to);
}

}  // namespace path_map

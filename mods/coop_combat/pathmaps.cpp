// The walk grids: which grid a character stands on, the class of a cell
// from its two layers, the straight walk between cells, and the listing of
// the registered objects near a point.
#include "mods/coop_combat/pathmaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "guest/targeting/path_map.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

// The record's words are the game's, as the translation names them.
static_assert(PathMap::kOriginX == path_map::Map::kMin && PathMap::kCellSize == path_map::Map::kCellSize &&
              PathMap::kCells == path_map::Map::kCells && PathMap::kWidth == path_map::Map::kWidth &&
              PathMap::kHeight == path_map::Map::kHeight && PathMap::kTable == path_map::kMapSlotBase &&
              PathMap::kOverride == path_map::kOverlay);

namespace {

int32_t side(uint32_t map, uint32_t field) { return static_cast<int32_t>(rd32(map + field)); }

bool inside(uint32_t map, int x, int y) {
    return map >= 0x10000u && x >= 0 && y >= 0 && x < side(map, PathMap::kWidth) && y < side(map, PathMap::kHeight);
}

// The class bits (bits 2 and 3, unshifted) of a cell inside the grid: the
// override layer's, then the grid's own. Both layers are read at the same
// 16-bit index, which wraps on grids of more than 65536 cells as the game's
// own lookups do.
struct cell_bits {
    uint32_t over, own;
};
cell_bits bits_of(uint32_t map, int x, int y) {
    const uint32_t width = static_cast<uint32_t>(side(map, PathMap::kWidth));
    const uint32_t index = (width * static_cast<uint32_t>(y) + static_cast<uint32_t>(x)) & 0xFFFFu;
    return {rd8(PathMap::kOverride + index) & 0x0Cu, rd8(rd32(map + PathMap::kCells) + index) & 0x0Cu};
}

}  // namespace

uint32_t coop_pathmap(uint32_t character) {
    if (!coop_read_ok(character, PathMap::kAreaWord, 4)) return 0;
    const uint32_t area = rd32(character + PathMap::kAreaWord);
    if (area >= PathMap::kAreas) return 0;
    return coop_pm_valid(rd32(PathMap::kTable + 4 * area));
}

int coop_pm_cell(uint32_t map, int x, int y) {
    if (!inside(map, x, y)) return -1;
    const cell_bits b = bits_of(map, x, y);
    return static_cast<int>((b.over != 0 ? b.over : b.own) >> 2);
}

bool coop_pm_walkable(uint32_t map, int x, int y) {
    if (!inside(map, x, y)) return false;
    const cell_bits b = bits_of(map, x, y);
    if ((b.over | b.own) == 0) return true;  // open ground in both layers
    return ((b.over != 0 ? b.over : b.own) >> 2) == 2;
}

int coop_pm_line(uint32_t map, int x0, int y0, int x1, int y1) {
    const int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
    const int64_t n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    // The walk leaves a grid of at most 4096 cells a side within 4097 steps,
    // so a far end costs no more than that.
    for (int64_t i = 0; i <= n; i++) {
        const int64_t x = n == 0 ? x0 : x0 + (i * dx) / n;
        const int64_t y = n == 0 ? y0 : y0 + (i * dy) / n;
        if (!coop_pm_walkable(map, static_cast<int>(x), static_cast<int>(y))) return 0;
    }
    return 1;
}

void mk_objs_near(float x, float y, float r) {
    const int linked = mk_nallobj;
    mk_dbg("[OBJNEAR] objects within %.0f of %.1f %.1f (of %d linked):\n", static_cast<double>(r),
           static_cast<double>(x), static_cast<double>(y), linked);
    const int n = linked < 0 ? 0 : linked > kAllObjects ? kAllObjects : linked;
    constexpr uint32_t kPos = 0xF0, kLastWord = 0x2F0;
    for (int i = 0; i < n; i++) {
        const uint32_t o = mk_allobj[i];
        if (!coop_read_ok(o, 0, kLastWord + 4)) continue;
        const float ox = rdf(o + kPos), oy = rdf(o + kPos + 4), oz = rdf(o + kPos + 8);
        if (r > 0.0f) {
            if (std::isnan(ox)) continue;
            const float ddx = ox - x, ddy = oy - y;
            if (!(ddx * ddx + ddy * ddy <= r * r)) continue;
        }
        char name[64];
        coop_actor_name(o, name);
        mk_dbg("[OBJNEAR] %08X type %u vt %08X '%s' at %.1f %.1f %.1f | +10 %08X +14 %08X +1C %08X +20 %08X +24 %08X "
               "+110 %08X +114 %08X +2F0 %08X\n",
               o, mk_allobj_t[i], rd32(o), name, static_cast<double>(ox), static_cast<double>(oy),
               static_cast<double>(oz), rd32(o + 0x10), rd32(o + 0x14), rd32(o + 0x1C), rd32(o + 0x20),
               rd32(o + 0x24), rd32(o + 0x110), rd32(o + 0x114), rd32(o + kLastWord));
    }
}

// The frame's draw lists: sixteen records handed out in order and chained
// per area, the per-area chain heads allocated at level start and emptied
// every frame. Without tables (the pool gave none) or for an area outside
// them, nothing is handed out.
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using L = DrawList;

int32_t area_count() { return static_cast<int32_t>(rd32(L::kAreaCount)); }

// Area k's chain head, or 0 when k lies outside the tables.
uint32_t head_slot(uint32_t k) {
    const uint32_t table = rd32(L::kFirst);
    if (table == 0 || static_cast<int32_t>(k) < 0 || static_cast<int32_t>(k) >= area_count()) {
        VAVODO_LOG_ONCE("[WORLD] draw list of area %d asked for (%d areas, table %08X)\n", static_cast<int32_t>(k),
                        area_count(), table);
        return 0;
    }
    return table + 4 * k;
}

void clear_tables() {
    for (int32_t k = 0; k < area_count(); k++) {
        wr32(rd32(L::kTableA) + 4 * static_cast<uint32_t>(k), 0);
        wr32(rd32(L::kFirst) + 4 * static_cast<uint32_t>(k), 0);
    }
}

}  // namespace

// Level start: the tables for the world's areas, cleared; pops 0.
void sub_00042600() {
    const int32_t c = static_cast<int32_t>(rd32(rd32(WorldGlobals::kWorld) + World::kAreaCount));
    wr32(L::kAreaCount, static_cast<uint32_t>(c));
    vavodo_call_cdecl(sub_000E6B50, 0x00042601, {4 * static_cast<uint32_t>(c)});
    const uint32_t a = g_eax;
    vavodo_call_cdecl(sub_000E6B50, 0x00042602, {4 * static_cast<uint32_t>(c)});
    const uint32_t b = g_eax;
    wr32(L::kHandedOut, 0);
    if (a == 0 || b == 0) {
        // The game would clear through the missing table every frame.
        VAVODO_LOG_ONCE("[WORLD] no memory for the draw-list tables of %d areas\n", c);
        wr32(L::kAreaCount, 0);
        wr32(L::kTableA, 0);
        wr32(L::kFirst, 0);
    } else {
        wr32(L::kTableA, a);
        wr32(L::kFirst, b);
        clear_tables();
    }
    vavodo_ret();
}

// Frame start: no list handed out, every chain head 0; pops 0.
void sub_00042530() {
    wr32(L::kHandedOut, 0);
    clear_tables();
    vavodo_ret();
}

// (k): eax a new list at the end of area k's chain, or 0 when all sixteen
// are taken; the caller fills its clip data. cdecl.
void sub_00042580() {
    const uint32_t slot = head_slot(vavodo_arg(0)), n = rd32(L::kHandedOut);
    uint32_t list = 0;
    if (slot != 0 && n < L::kMax) {
        wr32(L::kHandedOut, n + 1);
        list = L::kRecords + L::kBytes * n;
        uint32_t at = slot;
        while (rd32(at) != 0) at = rd32(at) + L::kNext;
        wr32(at, list);
        wr32(list + L::kNext, 0);
    }
    g_eax = list;
    vavodo_ret();
}

// (k): eax area k's first list, or 0. cdecl.
void sub_000425F0() {
    const uint32_t slot = head_slot(vavodo_arg(0));
    g_eax = slot ? rd32(slot) : 0;
    vavodo_ret();
}
